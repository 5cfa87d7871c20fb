// The small services: texts as the program shows them, help mapping, the file prompt's answer,
// the banner layout, item popup menus, the status-bar panes and the main frame's decisions.
#include "AppTestSupport.h"

#include "halvane/AppHelpers.h"
#include "halvane/MainFrameModel.h"
#include "halvane/Messages.h"
#include "halvane/StatusBarModel.h"
#include "pelmo/classes/BoxCfgInterfaces.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

using namespace app_test;

namespace {

// The texts are compared letter by letter, unusual spellings included, so any change of wording
// has to be made here as well.
TEST(Messages, TextsAsTheProgramShowsThem)
{
    EXPECT_STREQ(kOleInitFailed, "Ole initialization failed");
    EXPECT_STREQ(kSocketsInitFailed, "Sockers initialization failed");
    EXPECT_STREQ(kPathTooLong,
                 "File path exceeds maximum specifications. Registry settings will be lost.\n");
    EXPECT_STREQ(kNameLibraryUnusable, "Unable to access PELMO.DLL resources, please contact Tavo");
    EXPECT_EQ(LoadMessage(51474), "The first time that you use Tavo Calibration, you should "
                                  "configure communications with the Tavo.  Would you like to "
                                  "do that now?");
    EXPECT_EQ(LoadMessage(51481),
              "Prior to performing a measurement, you should install a microphone calibration "
              "file from your installation CD. Would you like to do that now?");
    EXPECT_EQ(LoadMessage(IDS_TITLE_CHART_TOOLS), "Chart Tools");
    EXPECT_EQ(LoadMessage(IDS_TITLE_WIZARDS), "Wizards");
    EXPECT_EQ(LoadMessage(IDS_TITLE_STANDARD), "Standard");
    EXPECT_EQ(LoadMessage(IDS_TITLE_PROJECT_EXPLORER), "Project Explorer");
    EXPECT_EQ(LoadMessage(IDS_ALL_FILES), "All Files");
    // An unknown id gives an empty text, not an error.
    EXPECT_EQ(LoadMessage(1), "");
    EXPECT_EQ(MakeApplicationName("Halvane", 3), "Halvane V3");
    EXPECT_EQ(MakeFrameTitle("Halvane", ""), "Halvane - No Project");
    EXPECT_EQ(MakeFrameTitle("Halvane", "Studio A"), "Halvane - Studio A");
    EXPECT_EQ(WarningFlagName(51474), "DontShow51474");
}

// Parts are dropped from the end only. In 1, 2, 0, 7 the zero stays because a 7 follows it; 1, 0,
// 0, 0 still keeps two parts and gives "v1.00". Parts after the first are padded to two digits.
TEST(Messages, VersionTextsDropTrailingZeroParts)
{
    EXPECT_EQ(FormatVersion("", 1, 2, 3, 4), "v1.02.03.04");
    EXPECT_EQ(FormatVersion("", 1, 2, 3, 0), "v1.02.03");
    EXPECT_EQ(FormatVersion("", 1, 0, 0, 0), "v1.00");
    EXPECT_EQ(FormatVersion("", 1, 2, 0, 7), "v1.02.00.07");
    EXPECT_EQ(FormatVersion("Software ", 2, 5, 0, 0), "Software v2.05");
}

TEST(AppHelpers, HelpCommandsMapToTheViewer)
{
    const auto context = MapHelpCommand(HELP_CONTEXT, 4711);
    // Stops the test here when there is no mapping, since the next lines read through the result.
    ASSERT_TRUE(context);
    EXPECT_EQ(context->command, HH_HELP_CONTEXT);
    EXPECT_EQ(context->data, 4711u);
    EXPECT_EQ(MapHelpCommand(HELP_INDEX, 9)->command, HH_DISPLAY_TOC);
    // Only the context command carries its number on: the 9 given with HELP_INDEX is dropped.
    EXPECT_EQ(MapHelpCommand(HELP_INDEX, 9)->data, 0u);
    EXPECT_EQ(MapHelpCommand(HELP_FINDER, 0)->command, HH_DISPLAY_INDEX);
    // A command without a counterpart gives an empty result, which callers have to check for.
    EXPECT_FALSE(MapHelpCommand(2, 0));
}

// The answer is 1 for a workspace, 2 for a project and 0 for nothing to open.
TEST(AppHelpers, TheFilePromptTellsWhatWasChosen)
{
    struct Case
    {
        UINT kinds;
        int filter;
        bool ok;
        int expected;
    };
    // The filter number counts only the filters on offer. With kinds 7, filter 1 is the workspace
    // and 2 the project; with kinds 6, which has no workspace filter, filter 1 is already the
    // project. "All Files" comes last and means a project when both kinds are offered, but 0 when
    // there is just one. A cancelled prompt gives 0 whatever the filter.
    const Case cases[] = {
        {6 | 1, 1, true, 1},                   // workspace filter
        {7, 2, true, 2},                       // project filter
        {7, 3, true, 2},                       // "All Files" opens a project
        {5, 2, true, 0},                       // workspace only, "All Files"
        {6, 1, true, 2},                       // project only
        {6, 2, true, 0},     {7, 1, false, 0}, // cancel
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, as all rows share one check.
        SCOPED_TRACE(testing::Message() << c.kinds << "/" << c.filter);
        EXPECT_EQ(PromptResult(c.kinds, c.filter, c.ok), c.expected);
    }
}

TEST(AppHelpers, TheStampSitsLeftOfTheBannerByAFifthOfItsWidth)
{
    const CRect area(0, 0, 1000, 100);
    // The frame is scaled to the area's height and set against its right edge: 300 by 100 in a
    // height of 100 stays 300 wide and starts at 1000 - 300 = 700. The stamp ends a fifth of that
    // width, 60, further left, at 640.
    const CRect banner = BannerRect(area, 300, 100); // frame 3:1
    EXPECT_EQ(banner, CRect(700, 0, 1000, 100));
    EXPECT_EQ(StampArea(area, banner), CRect(0, 0, 640, 100));
    // Wider than the area: clipped to it.
    EXPECT_EQ(BannerRect(CRect(0, 0, 100, 100), 500, 100), CRect(0, 0, 100, 100));
    // A frame without height gives an empty banner instead of a division by zero.
    EXPECT_EQ(BannerRect(area, 300, 0).Width(), 0);
}

// Uses objects of the real data model, because the menu depends on the interfaces an object
// answers to. No object at all gives 0, meaning no menu.
TEST(AppHelpers, AnItemGetsTheMenuOfItsFirstInterface)
{
    EXPECT_EQ(ItemPopupMenu(nullptr), 0u);
    CPelmoDataModel model;
    com::ComPtr<IProject> project;
    ASSERT_EQ(model.CreateProject(project), S_OK);
    EXPECT_EQ(ItemPopupMenu(project.Get()), 1231u);
    com::ComPtr<IBoxCfgs> configs;
    ASSERT_EQ(project->get_BoxCfgs(configs.Put()), S_OK);
    EXPECT_EQ(ItemPopupMenu(configs.Get()), 1263u);
    com::ComBstr name;
    name.Attach(com::AllocBstrFromUtf8("one"));
    com::ComPtr<IBoxCfg> config;
    ASSERT_EQ(configs->Add(name, config.Put()), S_OK);
    // A configuration is a collectable too; its own menu wins.
    EXPECT_EQ(ItemPopupMenu(config.Get()), 1261u);
}

TEST(StatusBar, PanesTextsAndTheLinkIndicator)
{
    const auto& panes = StatusPanes();
    const UINT ids[] = {0, 35104, 35098, 35086, 35085, 35088, 35087, 35084};
    // Entries 4 and 6 are left empty because the loop skips owner-drawn panes; their table texts,
    // which only set the width, are checked after it.
    const char* texts[] = {"", "Firmware Target:", "Tavo 60.0+", "X:", "", "Y:", "", "      "};
    CStatusBarModel bar;
    for (int i = 0; i < kStatusPaneCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panes[static_cast<std::size_t>(i)].id, ids[i]);
        if (!panes[static_cast<std::size_t>(i)].ownerDrawn) {
            EXPECT_EQ(bar.GetPaneText(i), texts[i]);
        }
    }
    EXPECT_STREQ(panes[4].text, "0000000Hz/0000000m");
    EXPECT_STREQ(panes[6].text, "0000000");
    EXPECT_EQ(bar.GetPaneText(4), "");
    EXPECT_TRUE(panes[7].ownerDrawn);
    // Without any call to SetLinkState the bar reports no link.
    EXPECT_STREQ(bar.GetLinkToolTip(), "No Tavo Link");
    bar.SetLinkState(TRUE);
    EXPECT_STREQ(bar.GetLinkToolTip(), "Tavo Link OK");
    bar.SetPaneText(2, "Auto");
    EXPECT_EQ(bar.GetPaneText(2), "Auto");

    // Clip 109 is the busy clip; any other, such as 110, must not start the animation.
    bar.StartAnimation(110);
    EXPECT_FALSE(bar.IsAnimating());
    bar.StartAnimation(109);
    EXPECT_TRUE(bar.IsAnimating());
    bar.StopAnimation();
    EXPECT_FALSE(bar.IsAnimating());

    // The link area reaches 30 to the left of the pane, so 470 is its first position and 469 is
    // outside. The right edge, 560, no longer belongs to it.
    EXPECT_EQ(CStatusBarModel::HitTestLinkArea(470, 500, 560), kLinkPane);
    EXPECT_EQ(CStatusBarModel::HitTestLinkArea(469, 500, 560), -1);
    EXPECT_EQ(CStatusBarModel::HitTestLinkArea(560, 500, 560), -1);
}

class MainFrameModelTest : public AppFixture
{
};

TEST_F(MainFrameModelTest, TwoBusyWorkersAndOneIdleKeepTheAnimation)
{
    CVeskelApp& app = MakeApp();
    CMainFrameModel frame(app);
    // Drops the lines logged so far, so that the comparisons below see only the busy calls.
    m_log.clear();
    frame.OnWorkerBusy();
    frame.OnWorkerBusy();
    frame.OnWorkerIdle();
    // The application sets the animation at each begin that leaves its count above zero. A single
    // line therefore shows that the frame model passed on only the first of the two busy calls.
    EXPECT_EQ(m_log, std::vector<std::string>{"window: busy 109"});
    frame.OnWorkerIdle();
    EXPECT_EQ(m_log, (std::vector<std::string>{"window: busy 109", "window: idle"}));
    // Passed on, it would log another "window: idle" and take the application's count below zero,
    // so that the next begin would start nothing.
    frame.OnWorkerIdle(); // an extra idle changes nothing
    EXPECT_EQ(m_log.size(), 2u);
}

TEST_F(MainFrameModelTest, CommunicationsAreOfferedOnlyWhenNoDeviceEverAnswered)
{
    CVeskelApp& app = MakeApp();
    app.Link().SetLinkType(LINK_TYPE_USB, "", 0);
    CMainFrameModel frame(app);
    bool offer = true;
    // No device: the first tick stops the timer and offers.
    EXPECT_TRUE(frame.OnCommsOfferTimer(offer));
    EXPECT_TRUE(offer);
    EXPECT_FALSE(app.Link().WasDeviceEverFound());

    CMainFrameModel later(app);
    // The connection is made in the background, so the poll is repeated until it stands. Polling
    // through the model also lets it notice that a device has answered.
    ASSERT_TRUE(WaitForCondition([&] {
        later.OnLinkPollTimer();
        return app.Link().IsLinkConnected() != 0;
    }));
    // While the link is connected the timer keeps running. The variable is still true from the
    // first model, so this also shows that the call resets it.
    EXPECT_FALSE(later.OnCommsOfferTimer(offer));
    EXPECT_FALSE(offer);
    EXPECT_TRUE(later.HasDeviceAnswered());
    // Disconnected later: the timer stops without an offer; the device was there once.
    app.Link().SetLinkType(LINK_TYPE_RS232, "", 2);
    EXPECT_TRUE(later.OnCommsOfferTimer(offer));
    EXPECT_FALSE(offer);
    EXPECT_TRUE(app.Link().WasDeviceEverFound());
    // ExitInstance does not run in this test, so the links are released by hand; TearDown then
    // waits for the link thread to end.
    app.Link().ReleaseLinks();
}

TEST(MainFrameModel, AnUpdateHandlerThatThrowsLeavesItsCommandDisabled)
{
    EXPECT_TRUE(CMainFrameModel::SafeUpdate([] { return true; }));
    // The return type is written out because a lambda that only throws would otherwise return
    // void. The int thrown below shows that exceptions not derived from std::exception are caught
    // too.
    EXPECT_FALSE(CMainFrameModel::SafeUpdate([]() -> bool { throw std::runtime_error("no bar"); }));
    EXPECT_FALSE(CMainFrameModel::SafeUpdate([]() -> bool { throw 42; }));
}

// The numeric library's start leaves OpenBLAS on the calling thread unless the environment
// asks for a thread count.
TEST(NumericLibrary, StartKeepsOpenBlasOnTheCallingThread)
{
    using SetThreads = void (*)(int);
    using GetThreads = int (*)();
    // Looked up at run time, so the test also builds and loads with another BLAS; it is skipped
    // when either function is missing.
    const auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
    const auto get = reinterpret_cast<GetThreads>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
    if (!set || !get)
        GTEST_SKIP() << "the BLAS in use is not OpenBLAS";
    const char* given = std::getenv("OPENBLAS_NUM_THREADS");
    // A copy is needed: changing the variable below can make the pointer from getenv invalid.
    // Later the pointer is only compared with null.
    const std::string saved = given ? given : "";
    const int threads = get();
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen);
        if (chosen)
            setenv("OPENBLAS_NUM_THREADS", "2", 1);
        else
            unsetenv("OPENBLAS_NUM_THREADS");
        set(2);
        // The count was just set to 2, so a 1 afterwards can only come from Initialize, and a 2
        // shows that it respected the variable.
        CRindleLibrary numeric;
        numeric.Initialize();
        EXPECT_EQ(get(), chosen ? 2 : 1);
        numeric.Terminate();
    }
    set(threads);
    // The thread count and the variable belong to the whole process, so both are put back for the
    // tests that follow, and a variable that was not set is removed again.
    if (given)
        setenv("OPENBLAS_NUM_THREADS", saved.c_str(), 1);
    else
        unsetenv("OPENBLAS_NUM_THREADS");
}

} // namespace
