// The logic of the wizard, warning, options, progress and link debug windows, without windows.
#include "AppTestSupport.h"

#include "halvane/ConfigPageModel.h"
#include "halvane/LinkDebugLog.h"
#include "halvane/MainFrameModel.h"
#include "halvane/ProgressModel.h"
#include "halvane/WarningModel.h"
#include "halvane/WizardModel.h"
#include "link/LinkMsg.h"
#include "link/LinkRS232.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

using app_test::TempFolder;
namespace fs = std::filesystem;

TEST(WizardNavigationTest, MovesOnePageAndNeverPastEitherEnd)
{
    struct Case
    {
        int index, active, count;
        std::optional<int> next, prev;
    };
    for (const Case& c :
         {Case{-1, 0, 3, 1, std::nullopt}, Case{-1, 1, 3, 2, 0}, Case{-1, 2, 3, std::nullopt, 1},
          Case{0, 2, 3, 1, std::nullopt}, Case{-1, 0, 1, std::nullopt, std::nullopt},
          Case{-1, 0, 0, std::nullopt, std::nullopt}, Case{5, 0, 3, std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(::testing::Message() << c.index << " " << c.active << " " << c.count);
        EXPECT_EQ(CWizardNavigation::NextPage(c.index, c.active, c.count), c.next);
        EXPECT_EQ(CWizardNavigation::PrevPage(c.index, c.active, c.count), c.prev);
    }
}

TEST(WizardNavigationTest, WarningPageButtons)
{
    EXPECT_EQ(WarningPageButtons(true, true), PSWIZB_NEXT);
    EXPECT_EQ(WarningPageButtons(false, true), PSWIZB_FINISH);
    EXPECT_EQ(WarningPageButtons(false, false), PSWIZB_BACK | PSWIZB_NEXT);
}

class FakeFlags final : public IWarningFlags
{
public:
    int GetWarningFlag(UINT id, int fallback) override
    {
        const auto it = values.find(id);
        return it == values.end() ? fallback : it->second;
    }
    void SetWarningFlag(UINT id, int value) override
    {
        values[id] = value;
        ++writes;
    }
    bool IsFirstCopy() const override { return firstCopy; }

    std::map<UINT, int> values;
    int writes = 0;
    bool firstCopy = true;
};

TEST(WarningModelTest, ASwitchedOffQuestionAnswersAsTheUserDid)
{
    struct Case
    {
        WarningClose how;
        int result;
        int remembered;
    };
    for (const Case& c :
         {Case{WarningClose::Accept, IDYES, IDYES}, Case{WarningClose::Decline, IDNO, IDNO}}) {
        SCOPED_TRACE(c.result);
        FakeFlags flags;
        CWarningModel asked(77, "Keep it?", MB_YESNO | MB_ICONQUESTION, flags);
        EXPECT_FALSE(asked.IsSwitchedOff());
        EXPECT_EQ(asked.CheckBoxText(), "Do not ask me next time");
        EXPECT_EQ(asked.Close(c.how, true), c.result);
        CWarningModel again(77, "Keep it?", MB_YESNO | MB_ICONQUESTION, flags);
        EXPECT_TRUE(again.IsSwitchedOff());
        EXPECT_EQ(again.RememberedAnswer(), c.remembered);
    }
}

TEST(WarningModelTest, CancelNeverStoresAndASecondCopyNeverStores)
{
    FakeFlags flags;
    CWarningModel cancelled(5, "Sure?", MB_OKCANCEL, flags);
    EXPECT_EQ(cancelled.Close(WarningClose::Cancel, true), IDCANCEL);
    CWarningModel closed(6, "Keep?", MB_YESNO, flags);
    EXPECT_EQ(closed.Close(WarningClose::Cancel, true), IDNO);
    EXPECT_EQ(flags.writes, 0);

    flags.firstCopy = false;
    CWarningModel second(5, "Sure?", MB_OKCANCEL, flags);
    EXPECT_EQ(second.Close(WarningClose::Accept, true), IDOK);
    EXPECT_EQ(flags.writes, 0);

    flags.firstCopy = true;
    flags.values[5] = 1;
    CWarningModel turnedOn(5, "Sure?", MB_OKCANCEL, flags);
    EXPECT_TRUE(turnedOn.IsSwitchedOff());
    EXPECT_EQ(turnedOn.Close(WarningClose::Accept, false), IDOK);
    EXPECT_EQ(flags.values[5], 0);
}

TEST(WarningModelTest, TextsIconsAndDefaults)
{
    FakeFlags flags;
    flags.values[9] = 1;
    const CWarningModel plain("Just\ntext", MB_OK);
    EXPECT_FALSE(plain.HasCheckBox());
    EXPECT_FALSE(plain.IsSwitchedOff());
    EXPECT_FALSE(plain.HasCancel());
    EXPECT_EQ(plain.Icon(), WarningIcon::Exclamation);
    const CWarningModel off(9, "Two\nlines", MB_OK | MB_ICONASTERISK, flags);
    EXPECT_TRUE(off.IsSwitchedOff());
    EXPECT_EQ(off.RememberedAnswer(), IDOK);
    EXPECT_EQ(off.StatusText(), "Two lines");
    EXPECT_EQ(off.Icon(), WarningIcon::Information);
    EXPECT_EQ(off.CheckBoxText(), "Do not show this message again");
    // A value stored before answers were kept still answers with the default.
    flags.values[10] = 1;
    EXPECT_EQ(CWarningModel(10, "Q", MB_YESNO, flags).RememberedAnswer(), IDYES);
    EXPECT_EQ(CWarningModel(11, "Q", MB_YESNO | MB_ICONHAND, flags).Icon(), WarningIcon::Hand);
}

TEST(ProgressTest, StepMarksTextsAndBold)
{
    CProgress progress(5);
    for (int i = 0; i < 5; ++i)
        progress.SetStepText(i, "Step " + std::to_string(i));
    progress.SetStepText(7, "ignored");
    progress.SetCurrentStep(2);
    const StepMark expected[] = {StepMark::Done, StepMark::Done, StepMark::Running,
                                 StepMark::Pending, StepMark::Pending};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const StepLine line = progress.Line(i);
        EXPECT_TRUE(line.visible);
        EXPECT_EQ(line.mark, expected[i]);
        EXPECT_EQ(line.bold, i == 2);
        EXPECT_EQ(line.text, "Step " + std::to_string(i));
    }
    progress.SetError(true);
    EXPECT_EQ(progress.Line(2).mark, StepMark::Failed);
    EXPECT_EQ(progress.Line(2).text, "Step 2 (Error)");
    progress.SetStepText(4, "");
    EXPECT_FALSE(progress.Line(4).visible);
    EXPECT_FALSE(progress.Line(-1).visible);
    progress.ClearStepTexts();
    EXPECT_FALSE(progress.Line(0).visible);
    EXPECT_EQ(CProgress(40).StepCount(), kMaxProgressSteps);
}

TEST(LinkDebugLogTest, FiltersByCommandType)
{
    CLinkDebugLog log;
    for (int i = 0; i < LDF_COUNT; ++i)
        log.SetFilter(static_cast<LinkDebugFilter>(i), false);
    log.SetFilter(LDF_INFO, true);
    EXPECT_TRUE(log.Shows(MSG_INFO));
    EXPECT_TRUE(log.Shows(0));
    EXPECT_FALSE(log.Shows(MSG_BUSE));
    log.SetFilter(LDF_INFO, false);
    log.SetFilter(LDF_READ_WRITE, true);
    EXPECT_TRUE(log.Shows(MSG_BWRITE));
    EXPECT_TRUE(log.Shows(MSG_MREAD));
    EXPECT_FALSE(log.Shows(MSG_BUSE));
    log.SetFilter(LDF_READ_WRITE, false);
    log.SetFilter(LDF_OTHER, true);
    for (const int type : {1, 10, 12, 25, 27, 31, 32, 33})
        EXPECT_TRUE(log.Shows(type)) << type;
    for (const int type : {0, 2, 5, 6, 9, 13})
        EXPECT_FALSE(log.Shows(type)) << type;
}

TEST(LinkDebugLogTest, DisplayTextAndStop)
{
    EXPECT_EQ(CLinkDebugLog::DisplayText("a\\b\tc\n\r"), "a\\\\b\\jc\\n\\r\n");
    CLinkDebugLog log;
    EXPECT_EQ(log.SetStopped(true), "LINK DEBUG STOPPED");
    EXPECT_TRUE(log.IsStopped());
    EXPECT_EQ(log.SetStopped(false), "");
    EXPECT_FALSE(log.IsStopped());
}

class FakeActions final : public IConfigActions
{
public:
    bool IsReadableNameLibrary(const std::string& path) override { return path == readable; }
    bool ChangeNameLibrary(const std::string& path) override
    {
        changedTo = path;
        return changeWorks;
    }
    void SetLinkType(int type, const std::string& port, int) override
    {
        links.push_back(std::to_string(type) + ":" + port);
    }
    bool HasWarningFlags() override { return hasFlags; }
    void ResetWarningFlags() override { hasFlags = false; }
    void UnitsChanged(int) override { ++unitChanges; }

    std::string readable;
    std::string changedTo;
    bool changeWorks = true;
    std::vector<std::string> links;
    bool hasFlags = true;
    int unitChanges = 0;
};

class ConfigPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings.m_strWorkspacePath = folder.Path().string();
        settings.m_strGlobalTemplate = folder.File("names.mdx");
        std::ofstream(settings.m_strGlobalTemplate) << "library";
        actions.readable = settings.m_strGlobalTemplate;
        settings.m_nPortType = LINK_TYPE_RS232;
        settings.m_strCommPort = "/dev/ttyUSB0";
    }
    CConfigPageModel Page()
    {
        return CConfigPageModel(settings, actions, {"/dev/ttyUSB0", "/dev/ttyUSB1"});
    }
    TempFolder folder;
    CAppSettings settings;
    FakeActions actions;
};

TEST_F(ConfigPageTest, ReconnectsOnlyOnAPortOrTypeChange)
{
    std::string error;
    CConfigPageModel page = Page();
    page.Values().bSaveMore = false;
    EXPECT_TRUE(page.Apply(error)) << error;
    EXPECT_TRUE(actions.links.empty());
    EXPECT_EQ(settings.m_bSaveMore, 0);
    EXPECT_EQ(settings.m_bConfigureKwt, 1);

    page.ChoosePort("/dev/ttyUSB1");
    EXPECT_TRUE(page.Apply(error));
    EXPECT_EQ(actions.links, std::vector<std::string>{"2:/dev/ttyUSB1"});
    EXPECT_TRUE(page.Apply(error));
    EXPECT_EQ(actions.links.size(), 1U);

    page.ChooseUsb();
    EXPECT_EQ(page.Values().strPort, "");
    EXPECT_TRUE(page.Apply(error));
    page.ChooseRs232();
    EXPECT_EQ(page.Values().strPort, "/dev/ttyUSB1");
    EXPECT_TRUE(page.Apply(error));
    EXPECT_EQ(actions.links, (std::vector<std::string>{"2:/dev/ttyUSB1", "1:", "2:/dev/ttyUSB1"}));
    EXPECT_EQ(settings.m_strCommPort, "/dev/ttyUSB1");
}

TEST_F(ConfigPageTest, ListsTheConfiguredPortEvenWhenAbsentAndHonoursTheUsbSwitch)
{
    settings.m_strCommPort = "/dev/ttyACM3";
    settings.m_nPortType = LINK_TYPE_USB;
    settings.m_bEnableUSB = 0;
    const CConfigPageModel page = Page();
    EXPECT_EQ(page.SerialDevices().front(), "/dev/ttyACM3");
    EXPECT_FALSE(page.UsbAllowed());
    EXPECT_EQ(page.Values().nPortType, LINK_TYPE_RS232);
    EXPECT_EQ(page.Values().strPort, "/dev/ttyACM3");
}

TEST_F(ConfigPageTest, NameLibraryMustBeReadableOrNew)
{
    std::string error;
    const std::string other = folder.File("other.mdx");
    std::ofstream(other) << "not a library";
    struct Case
    {
        std::string path;
        std::string error;
    };
    for (const Case& c : {Case{other, kNameLibraryNotReadable},
                          Case{folder.Path().string(), kNameLibraryNotReadable},
                          Case{folder.File("missing/new.mdx"), kNameLibraryCreateFailed},
                          Case{folder.File("new.mdx"), ""}}) {
        SCOPED_TRACE(c.path);
        CConfigPageModel page = Page();
        page.Values().strNameLibrary = c.path;
        EXPECT_EQ(page.Validate(), c.error);
        EXPECT_EQ(page.Apply(error), c.error.empty() ? TRUE : FALSE);
    }
    EXPECT_EQ(actions.changedTo, folder.File("new.mdx"));

    actions.changeWorks = false;
    settings.m_bConfigureKwt = 0;
    CConfigPageModel page = Page();
    page.Values().strNameLibrary = folder.File("new2.mdx");
    EXPECT_FALSE(page.Apply(error));
    EXPECT_EQ(error, kNameLibraryCreateFailed);
    EXPECT_EQ(settings.m_bConfigureKwt, 0);
}

TEST_F(ConfigPageTest, ProjectFolderMustExistAndWarningsReset)
{
    CConfigPageModel page = Page();
    EXPECT_TRUE(page.CanResetWarnings());
    page.ResetWarnings();
    EXPECT_FALSE(page.CanResetWarnings());
    EXPECT_FALSE(actions.hasFlags);
    page.Values().strWorkspacePath = folder.File("nowhere");
    std::string error;
    EXPECT_FALSE(page.Apply(error));
    EXPECT_EQ(error, kDirectoryMissing);
    page.Values().strWorkspacePath = folder.Path().string();
    page.Values().nUnits = 1;
    EXPECT_TRUE(page.Apply(error));
    EXPECT_EQ(actions.unitChanges, 1);
    EXPECT_EQ(settings.m_nUnits, 1);
}

TEST(ConfigSerialListTest, ListsTheDevicesOfAFakeDevTree)
{
    TempFolder dev;
    TempFolder sys;
    for (const char* name : {"ttyUSB0", "ttyACM1", "ttyS0", "ttyS1", "tty0"})
        std::ofstream(dev.Path() / name).put('\n');
    fs::create_directories(sys.Path() / "ttyS1");
    std::ofstream(sys.Path() / "ttyS1" / "type") << "4\n";
    CAppSettings settings;
    settings.m_strCommPort.clear();
    FakeActions actions;
    const CConfigPageModel page(settings, actions,
                                CLinkRS232::GetSerialDevices(dev.Path(), sys.Path()));
    const std::vector<std::string> expected = {dev.File("ttyUSB0"), dev.File("ttyACM1"),
                                               dev.File("ttyS1")};
    EXPECT_EQ(page.SerialDevices(), expected);
}

TEST_F(ConfigPageTest, UsbDevicesAreListedOncePerKindAndTheChosenOneStaysListed)
{
    const std::vector<UsbDeviceInfo> attached = {
        {0x1A2B, 0x00C4, 1, 4, "Tavo Kwt"},
        {0x046D, 0xC077, 1, 5, ""},
        {0x1A2B, 0x00C4, 2, 9, "Tavo Kwt"}, // a second one of the same kind
        {0, 0, 3, 1, "no ids"},
    };
    struct Case
    {
        const char* name;
        int vendor;
        int product;
        std::vector<std::string> texts;
        int chosen;
    };
    const Case cases[] = {
        {"none chosen", 0, 0, {"Tavo Kwt (1a2b:00c4)", "USB device 046d:c077 on bus 1 at 5"}, -1},
        {"an attached one",
         0x046D,
         0xC077,
         {"Tavo Kwt (1a2b:00c4)", "USB device 046d:c077 on bus 1 at 5"},
         1},
        {"one not attached",
         0x0ABC,
         0x0DEF,
         {"USB device 0abc:0def (not attached)", "Tavo Kwt (1a2b:00c4)",
          "USB device 046d:c077 on bus 1 at 5"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.m_nUsbVendorId = c.vendor;
        settings.m_nUsbProductId = c.product;
        const CConfigPageModel page(settings, actions, {}, attached);
        std::vector<std::string> texts;
        for (const UsbChoice& choice : page.UsbDevices())
            texts.push_back(choice.strText);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(page.ChosenUsbDevice(), c.chosen);
    }
}

TEST_F(ConfigPageTest, ChoosingAUsbDeviceReconnectsOnlyWhenItChanged)
{
    const std::vector<UsbDeviceInfo> attached = {{0x1A2B, 0x00C4, 1, 4, "Tavo Kwt"},
                                                 {0x046D, 0xC077, 1, 5, ""}};
    std::string error;
    settings.m_nPortType = LINK_TYPE_USB;
    CConfigPageModel page(settings, actions, {"/dev/ttyUSB0"}, attached);
    EXPECT_TRUE(page.Apply(error)) << error;
    EXPECT_TRUE(actions.links.empty());

    page.ChooseUsbDevice(0);
    EXPECT_TRUE(page.Apply(error)) << error;
    EXPECT_EQ(actions.links, std::vector<std::string>{"1:"});
    EXPECT_EQ(settings.m_nUsbVendorId, 0x1A2B);
    EXPECT_EQ(settings.m_nUsbProductId, 0x00C4);
    EXPECT_TRUE(page.Apply(error));
    EXPECT_EQ(actions.links.size(), 1U);

    page.ChooseUsbDevice(1);
    EXPECT_TRUE(page.Apply(error));
    EXPECT_EQ(actions.links, (std::vector<std::string>{"1:", "1:"}));
    EXPECT_EQ(settings.m_nUsbProductId, 0xC077);

    // From RS-232, choosing a USB device chooses USB too.
    page.ChooseRs232();
    EXPECT_TRUE(page.Apply(error));
    page.ChooseUsbDevice(0);
    EXPECT_EQ(page.Values().nPortType, LINK_TYPE_USB);
    EXPECT_TRUE(page.Apply(error));
    EXPECT_EQ(actions.links, (std::vector<std::string>{"1:", "1:", "2:/dev/ttyUSB0", "1:"}));
    page.ChooseUsbDevice(7); // no such entry
    EXPECT_EQ(page.Values().nUsbVendorId, 0x1A2B);

    // Without USB allowed no device is chosen.
    settings.m_bEnableUSB = 0;
    CConfigPageModel serialOnly(settings, actions, {"/dev/ttyUSB0"}, attached);
    serialOnly.ChooseUsbDevice(1);
    EXPECT_EQ(serialOnly.Values().nPortType, LINK_TYPE_RS232);
    EXPECT_EQ(serialOnly.Values().nUsbProductId, 0x00C4);
}

TEST(CommsOfferTest, AYesNoQuestionTheUserMaySwitchOff)
{
    FakeFlags flags;
    CWarningModel offer = MakeCommsOffer(flags);
    EXPECT_TRUE(offer.IsYesNo());
    EXPECT_TRUE(offer.HasCheckBox());
    EXPECT_EQ(offer.MessageId(), 51474U);
    EXPECT_EQ(offer.Icon(), WarningIcon::Question);
    EXPECT_NE(offer.Text().find("configure communications"), std::string::npos);
    EXPECT_FALSE(offer.IsSwitchedOff());
    EXPECT_EQ(offer.Close(WarningClose::Decline, true), IDNO);
    EXPECT_TRUE(MakeCommsOffer(flags).IsSwitchedOff());
}

} // namespace
