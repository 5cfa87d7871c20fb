// The configuration window over a project of the workspace: opening, the charts built from the
// profiles, the tool bar's combos and buttons, the views, and the window's state in the project.
#include "BoxCfgWindowSupport.h"

#include "DocumentFixture.h"

#include "BoxCfgTestSupport.h"
#include "RecordingPaintTarget.h"

#include "device/ui/BoxCfgCtrl.h"
#include "device/ui/BoxCfgPropSht.h"
#include "widgets/ui/Splitters.h"
#include "pelmo/TypeLibEnums.h"
#include "shell/BoxMode.h"
#include "tesk/EqPlot.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace {

using namespace boxcfg_window_test;

// Each slot fills one column of this many rows, so it is also the stride in the flat array: slot 2
// starts at element 512.
constexpr int kRows = 256;

// Responses of six slots; slot `silent` all zero.
com::ComVariant Responses(int silent)
{
    // Everything starts at zero, so the silent slot needs no code of its own; the loop just passes
    // over it.
    std::vector<float> values(static_cast<std::size_t>(kRows) * 6, 0.0f);
    // A sounding slot c starts at (c + 1) * 0.1 and falls by a factor of 0.6 per row for 16 rows.
    // Slot 1 runs 0.2, 0.12, 0.072 and so on, and its remaining 240 rows stay zero.
    for (int c = 0; c < 6; ++c)
        if (c != silent)
            for (int r = 0; r < 16; ++r)
                values[static_cast<std::size_t>(c * kRows + r)] =
                    static_cast<float>(std::pow(0.6, r) * (c + 1) * 0.1);
    return boxcfg_test::FloatMatrix(kRows, 6, values, VT_R8);
}

// Fixture with one project holding one configuration of four equal profiles. WithApplication is
// the first base, so its constructor runs before the member area is built; Qt wants an application
// object before the first widget.
class ConfigWindowTest : public WithApplication, public doc_test::WorkspaceTest
{
protected:
    // The order matters: services is filled before the factory is built from it, and the factory
    // is registered before a project is opened. A constructor cannot use ASSERT macros, so
    // failures here are reported and the setup runs on.
    ConfigWindowTest()
    {
        App();
        area.resize(1000, 700);
        area.show();
        services.host = &docHost;
        services.mdiArea = [this] { return &area; };
        factory = std::make_unique<CBoxCfgSubDocFactory>(services);
        // Registered as a raw pointer; the fixture keeps ownership through the unique_ptr.
        host.factories.Register(SubDocumentKind::BoxCfg, factory.get());
        EXPECT_TRUE(workspace->OnNewDocument());
        project = workspace->OpenProject(doc_test::SaveProjectFile(folder.Path(), "Demo").string());
        EXPECT_NE(project, nullptr);
        com::ComPtr<IBoxCfgs> boxes;
        EXPECT_EQ(project->GetProject()->get_BoxCfgs(boxes.Put()), S_OK);
        EXPECT_EQ(boxes->Add(com::ComBstr(u"Living room"), config.Put()), S_OK);
        // All four profiles start alike, in tri-amp mode at 48000 with slot 3 silent. A test that
        // changes one profile, or expects a change in all of them, therefore has a known starting
        // point.
        for (LONG p = 0; p < 4; ++p) {
            com::ComPtr<IBoxCfgBank> bank = Bank(p);
            EXPECT_EQ(bank->put_Config(PQ_BM_TRIAMP), S_OK);
            EXPECT_EQ(bank->put_SampleRate(48000), S_OK);
            EXPECT_EQ(bank->put_Data(Responses(3)), S_OK);
            EXPECT_EQ(bank->put_Data2(Responses(3)), S_OK);
            for (LONG item = 1; item <= 4; ++item)
                EXPECT_EQ(Speaker(p, item)->put_Mode(item == 1 ? PQ_FM_BYPASS : PQ_FM_CROSSOVER),
                          S_OK);
        }
    }
    // The members of this class are destroyed before its bases, so area, services and factory
    // would already be gone if the inherited workspace were left to drop its projects later.
    // Clearing it in the destructor body avoids that.
    ~ConfigWindowTest() override
    {
        // The windows go with their project, before the area that holds them.
        workspace->DeleteContents();
    }

    // Profiles count from 0 to 3. A function that returns a value cannot use ASSERT, so a failing
    // call is only recorded and the caller goes on with whatever pointer came back.
    com::ComPtr<IBoxCfgBank> Bank(LONG p)
    {
        com::ComPtr<IBoxCfgBank> bank;
        EXPECT_EQ(config->get_Bank(p, bank.Put()), S_OK);
        return bank;
    }
    // Unlike profiles, speaker items count from 1 in this fixture. The returned pointer holds its
    // own reference, so it outlives the local collection.
    com::ComPtr<IBoxCfgSpkr> Speaker(LONG p, LONG item)
    {
        com::ComPtr<IBoxCfgSpkrs> speakers;
        EXPECT_EQ(Bank(p)->get_Spkrs(speakers.Put()), S_OK);
        com::ComPtr<IBoxCfgSpkr> speaker;
        EXPECT_EQ(speakers->get_Item(item, speaker.Put()), S_OK);
        return speaker;
    }
    // Opens the fixture's configuration and returns its document, or null when the project does
    // not hold exactly one window or the window is of another type. Tests check the result before
    // using it, and must close an earlier window if they need a fresh one.
    CBoxCfgSubDoc* Open()
    {
        EXPECT_TRUE(OpenBoxCfg(config.Get()));
        EXPECT_EQ(project->GetBoxCfgCount(), 1);
        if (project->GetBoxCfgCount() != 1)
            return nullptr;
        auto* doc = dynamic_cast<CBoxCfgSubDoc*>(project->GetBoxCfg(0));
        EXPECT_NE(doc, nullptr);
        // With a null doc the expression yields null, which fails the check instead of
        // dereferencing it.
        EXPECT_NE(doc ? doc->Frame() : nullptr, nullptr);
        return doc;
    }
    static std::vector<std::string> Titles(CTavoChartData& data)
    {
        std::vector<std::string> titles;
        for (int i = 0; i < data.GetPlotCount(); ++i)
            titles.push_back(data.GetPlot(i)->GetTitle().GetString());
        return titles;
    }
    // Reads the mode of each profile in order. The -1 start value makes a failed read show up in
    // the comparison, since no test here sets that mode.
    std::vector<LONG> Modes()
    {
        std::vector<LONG> modes;
        for (LONG p = 0; p < 4; ++p) {
            LONG mode = -1;
            Bank(p)->get_Config(&mode);
            modes.push_back(mode);
        }
        return modes;
    }

    // Members are destroyed in reverse order, so config and factory go before the services, host
    // and area that the factory was set up with. Keep that order when adding members.
    QMdiArea area;
    FakeDocHost docHost;
    BoxCfgDocServices services;
    std::unique_ptr<CBoxCfgSubDocFactory> factory;
    // Not owned. The reopening test removes this document from the workspace and then points the
    // member at the newly opened one.
    CProjectDoc* project = nullptr;
    com::ComPtr<IBoxCfg> config;
};

// The explorer's Open goes through the project document, which knows only the sub-document
// interface.
TEST_F(ConfigWindowTest, TheProjectsOpenMakesTheWindowAndThenActivatesIt)
{
    project->OpenBoxCfg(config.Get());
    ASSERT_EQ(project->GetBoxCfgCount(), 1);
    auto* doc = dynamic_cast<CBoxCfgSubDoc*>(project->GetBoxCfg(0));
    ASSERT_NE(doc, nullptr);
    CBoxCfgFrame* frame = doc->Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(area.activeSubWindow(), frame);

    // Another window takes the activation first; without it the frame would still be active and
    // the last check would pass even if the second open did nothing.
    QMdiSubWindow* other = area.addSubWindow(new QWidget);
    other->show();
    area.setActiveSubWindow(other);
    project->OpenBoxCfg(config.Get());
    EXPECT_EQ(project->GetBoxCfgCount(), 1);
    EXPECT_EQ(doc->Frame(), frame);
    EXPECT_EQ(area.activeSubWindow(), frame);
}

// Opening an output in the diagram runs its property sheet over the window.
TEST_F(ConfigWindowTest, TheDiagramsOutputOpensItsPropertySheet)
{
    CBoxCfgSubDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    BoxCfgOutputRequest request;
    request.caption = "L2: Filter Properties";
    request.configType = 3;
    request.position = 2;
    // Kept in a local so that a reference lasts through the whole open call; a temporary would be
    // released at the end of its statement.
    com::ComPtr<IBoxCfgSpkr> output = Speaker(0, 2);
    request.speaker = output.Get();
    std::string title;
    std::vector<std::string> tabs;
    // The sheet is modal, so the open call below does not return until it closes. The timer is
    // queued beforehand and fires inside the sheet's own event loop, where it reads the title and
    // tabs. If no sheet is up, both stay empty and the comparisons at the end fail.
    QTimer::singleShot(0, [&] {
        auto* sheet = dynamic_cast<CBoxCfgPropSht*>(QApplication::activeModalWidget());
        if (!sheet)
            return;
        title = sheet->windowTitle().toStdString();
        for (int i = 0; i < sheet->Tabs()->count(); ++i)
            tabs.push_back(sheet->Tabs()->tabText(i).toStdString());
        // Ends the modal loop; otherwise the test would hang. The open call reports this rejection
        // as false.
        sheet->reject();
    });
    auto& open = doc->Frame()->GetDiagram()->Model().m_onOpenOutput;
    ASSERT_TRUE(open);
    EXPECT_FALSE(open(request));
    EXPECT_EQ(title, "L2: Filter Properties");
    EXPECT_EQ(tabs,
              (std::vector<std::string>{"Main Filter", "Limit Filters", "Time/Level", "Advanced"}));
}

TEST_F(ConfigWindowTest, OpeningAnOpenConfigurationActivatesItsWindow)
{
    CBoxCfgSubDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    CBoxCfgFrame* frame = doc->Frame();
    EXPECT_EQ(frame->windowTitle().toStdString(),
              "Living room - Tavo Config in " + project->GetTitle());
    QMdiSubWindow* other = area.addSubWindow(new QWidget);
    other->show();
    area.setActiveSubWindow(other);
    ASSERT_EQ(area.activeSubWindow(), other);

    EXPECT_TRUE(OpenBoxCfg(config.Get()));
    EXPECT_EQ(project->GetBoxCfgCount(), 1);
    EXPECT_EQ(doc->Frame(), frame);
    EXPECT_EQ(area.activeSubWindow(), frame);
    // The frame and the other window: the second open added none.
    EXPECT_EQ(area.subWindowList().size(), 2);

    QTabWidget* tabs = frame->GetTabWindow();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Configuration");
    EXPECT_EQ(tabs->tabText(1), "Equalizer");
    EXPECT_EQ(tabs->tabText(2), "Filters");
    EXPECT_EQ(tabs->tabText(3), "Result");
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(ConfigWindowTest, ChartsHaveOnePlotPerOutputThatCarriesAResponse)
{
    CBoxCfgSubDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    // Slot 3 is silent: tri-amp slot 3 is output R1 (L1, L2, L3, R1, R2, R3 in slots).
    const int silent = SlotToOutput(PQ_BM_TRIAMP, 3);
    ASSERT_EQ(GetOutputName(silent), "R1");
    // Left and right outputs alternate here, whereas the slots list all left outputs first. Six
    // slots give five plots because R1, the silent one, is dropped.
    const std::vector<std::string> filters = Titles(doc->ChartData(CBoxCfgSubDoc::kFilters));
    EXPECT_EQ(filters, (std::vector<std::string>{"L1/Bypass/Woofer", "L2/Bypass/Mid-range",
                                                 "R2/Crossover/Mid-range", "L3/Bypass/Tweeter",
                                                 "R3/Crossover/Tweeter"}));
    const std::vector<std::string> result = Titles(doc->ChartData(CBoxCfgSubDoc::kResult));
    ASSERT_EQ(result.size(), 5u);
    EXPECT_EQ(result[1], "L2/Bypass/Mid-range/Calibrated");

    // One equalizer plot at index 0 plus the five responses makes six. The responses cannot be
    // selected here, though the filters chart lets its own be selected.
    CBoxCfgChartData& eq = doc->ChartData(CBoxCfgSubDoc::kEqualizer);
    ASSERT_EQ(eq.GetPlotCount(), 6);
    EXPECT_NE(dynamic_cast<CEqPlot*>(eq.GetPlot(0)), nullptr);
    EXPECT_EQ(eq.GetPlot(0)->GetTitle(), "Equalizer");
    EXPECT_FALSE(eq.GetPlot(1)->IsSelectable());
    EXPECT_TRUE(doc->ChartData(CBoxCfgSubDoc::kFilters).GetPlot(0)->IsSelectable());

    // A forced refresh builds the responses anew and keeps the one EQ plot.
    CPlot* eqPlot = eq.GetPlot(0);
    doc->RefreshPlots(doc->GetCurrentProfile(), true);
    EXPECT_EQ(eq.GetPlotCount(), 6);
    EXPECT_EQ(eq.GetPlot(0), eqPlot);

    // Nothing changed: an unforced refresh, selecting the current profile or attaching the
    // same configuration again keep the plots.
    CPlot* first = doc->ChartData(CBoxCfgSubDoc::kFilters).GetPlot(0);
    doc->RefreshPlots(doc->GetCurrentProfile(), false);
    doc->SetCurrentProfile(doc->GetCurrentProfile(), false);
    doc->SetBoxCfg(config.Get(), true);
    // The count alone would not reveal a rebuild, as that yields five plots too; comparing the
    // first plot's address is what tells the two apart.
    ASSERT_EQ(doc->ChartData(CBoxCfgSubDoc::kFilters).GetPlotCount(), 5);
    EXPECT_EQ(doc->ChartData(CBoxCfgSubDoc::kFilters).GetPlot(0), first);

    // The equalizer chart accepts only view type 2, the filters chart all five. Comparing with
    // FALSE first turns any non-zero answer into true before it is matched against the bool.
    for (int type = 0; type <= 4; ++type) {
        EXPECT_EQ(eq.IsViewTypeSupported(type) != FALSE, type == 2) << type;
        EXPECT_TRUE(doc->ChartData(CBoxCfgSubDoc::kFilters).IsViewTypeSupported(type));
    }
}

TEST_F(ConfigWindowTest, OnlyThreeRowsOfEqualiserDataMakePoints)
{
    CBoxCfgSubDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    struct Case
    {
        ULONG rows, columns;
        int points;
    };
    // Each column is one point, but only when there are exactly three rows: 3 x 2 gives two points
    // and 3 x 1 gives one. The 2 x 3 case holds the same number of values as 3 x 2 and still gives
    // none, so shape decides, not size.
    for (const Case& c : {Case{3, 2, 2}, Case{2, 3, 0}, Case{4, 2, 0}, Case{3, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
        std::vector<float> values(c.rows * c.columns, 0.0f);
        // Values are stored column by column, so column 1 of a 3 x 2 matrix starts at element 3
        // and gets 200 and 1 there. Rows past the second stay zero.
        for (ULONG col = 0; col < c.columns; ++col) {
            values[col * c.rows] = 100.0f * static_cast<float>(col + 1);
            values[col * c.rows + 1] = 1.0f;
        }
        ASSERT_EQ(Bank(doc->GetCurrentProfile())
                      ->put_EqualiserData(boxcfg_test::FloatMatrix(c.rows, c.columns, values)),
                  S_OK);
        // Forced, so that the plots are built again from the matrix just written although the
        // profile is the same.
        doc->RefreshPlots(doc->GetCurrentProfile(), true);
        ASSERT_NE(doc->GetEQPlot(), nullptr);
        EXPECT_EQ(doc->GetEQPlot()->GetPointCount(), c.points);
    }
}

TEST_F(ConfigWindowTest, TheModeComboWarnsOnceAndCancelPutsItBack)
{
    CBoxCfgSubDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    QComboBox* mode = doc->Frame()->ModeCombo();
    ASSERT_EQ(mode->count(), 5);
    EXPECT_EQ(mode->currentText(), "Tri-amp");

    // The answer must be in place before the signal, because the warning is answered while the
    // signal is being handled.
    docHost.answer = IDCANCEL;
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the test emits it by hand.
    mode->setCurrentIndex(2);
    emit mode->activated(2);
    // One warning covers the change, not one for each of the four profiles.
    EXPECT_EQ(docHost.warnings, std::vector<UINT>{IDS_MODE_CHANGE_WARNING});
    EXPECT_EQ(mode->currentText(), "Tri-amp");
    EXPECT_EQ(Modes(), std::vector<LONG>(4, PQ_BM_TRIAMP));

    docHost.answer = IDOK;
    docHost.warnings.clear();
    mode->setCurrentIndex(2);
    emit mode->activated(2);
    EXPECT_EQ(docHost.warnings.size(), 1u);
    EXPECT_EQ(Modes(), std::vector<LONG>(4, PQ_BM_BIAMPMONO));
    EXPECT_EQ(mode->currentText(), "Bi-amp with mono subs");

    // The mode every profile has already: no warning.
    docHost.warnings.clear();
    emit mode->activated(2);
    EXPECT_TRUE(docHost.warnings.empty());
}

TEST_F(ConfigWindowTest, TheRateComboShowsAndWritesTheRate)
{
    struct Case
    {
        LONG rate;
        const char* shown;
    };
    // 44100 has no entry of its own in this expectation and is shown as 48kHz. Only profile 0 is
    // changed while the others stay at 48000, and that is enough to bring up 96kHz.
    for (const Case& c : {Case{96000, "96kHz"}, Case{44100, "48kHz"}, Case{48000, "48kHz"}}) {
        SCOPED_TRACE(c.rate);
        ASSERT_EQ(Bank(0)->put_SampleRate(c.rate), S_OK);
        CBoxCfgSubDoc* doc = Open();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->Frame()->RateCombo()->currentText(), c.shown);
        // Without closing, the next pass would only activate the window already open instead of
        // building one for the new rate.
        project->CloseBoxCfg(0);
    }
    CBoxCfgSubDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    QComboBox* rate = doc->Frame()->RateCombo();
    rate->setCurrentIndex(1);
    emit rate->activated(1);
    // The choice is written to every profile, not just the one shown; the loop above left profile
    // 0 at 48000, so all four have to change.
    for (LONG p = 0; p < 4; ++p) {
        LONG value = 0;
        Bank(p)->get_SampleRate(&value);
        EXPECT_EQ(value, 96000) << p;
    }
}

TEST_F(ConfigWindowTest, ProfileButtonsShowNamesLiterallyAndCustomZefNeedsPartnerSupport)
{
    ASSERT_EQ(Bank(2)->put_Name(com::ComBstr(u"Movies & Music").Get()), S_OK);
    CBoxCfgSubDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    CBoxCfgFrame* frame = doc->Frame();
    QToolButton* second = frame->ToolButton(boxcfg_commands::ID_PROFILE2);
    ASSERT_NE(second, nullptr);
    // In Qt button text a single ampersand marks a shortcut key, so a literal one has to be
    // doubled.
    EXPECT_EQ(second->text(), "Movies && Music");
    EXPECT_TRUE(frame->ToolButton(boxcfg_commands::ID_PROFILE1)->isChecked());
    EXPECT_FALSE(second->isChecked());
    EXPECT_EQ(frame->ToolButton(boxcfg_commands::ID_ZEF_FILTERS), nullptr);

    second->click();
    EXPECT_EQ(doc->GetCurrentProfile(), 2);
    EXPECT_TRUE(second->isChecked());
    EXPECT_FALSE(frame->ToolButton(boxcfg_commands::ID_PROFILE1)->isChecked());

    docHost.partnerEdition = true;
    // The button appears once the tool bar is reset after the edition flag changes.
    frame->ResetToolbar();
    EXPECT_NE(frame->ToolButton(boxcfg_commands::ID_ZEF_FILTERS), nullptr);
}

TEST_F(ConfigWindowTest, TheControlPanelsTitleNamesConfigurationAndProfile)
{
    ASSERT_EQ(Bank(1)->put_Name(com::ComBstr(u"Evening").Get()), S_OK);
    CBoxCfgSubDoc panel(services);
    // Set before the frame is created. The title then names the configuration and its profile,
    // where a project window names the project.
    panel.Model().SetRealTime(true);
    panel.SetBoxCfg(config.Get(), true);
    ASSERT_TRUE(panel.CreateFrame());
    EXPECT_EQ(panel.Frame()->windowTitle(), "Living room - Evening");
    // This document was constructed directly and not opened through the project, so the test
    // closes it itself.
    panel.Close();
}

TEST_F(ConfigWindowTest, TheViewsShowTheirMessagesAndRefuseAddPoint)
{
    CBoxCfgSubDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    CBoxCfgFrame* frame = doc->Frame();
    CBoxCfgView* view = frame->GetConfigView();
    view->ShowDiagram(false);
    // Qt reports a widget as visible only if all its ancestors are, so this relies on the fixture
    // showing area and on the configuration tab being in front.
    EXPECT_TRUE(view->Message()->isVisible());
    EXPECT_EQ(view->Message()->text().toStdString(), kNoDiagramText);
    EXPECT_FALSE(view->Diagram()->isVisible());
    view->ShowDiagram(true);
    EXPECT_FALSE(view->Message()->isVisible());
    // The diagram follows the profile shown.
    ASSERT_EQ(view->Diagram(), frame->GetDiagram());
    EXPECT_EQ(frame->GetDiagram()->Model().GetTitle(), "Living room - Profile 1");
    doc->SetCurrentProfile(2, true);
    EXPECT_EQ(frame->GetDiagram()->Model().GetTitle(), "Living room - Profile 2");
    // Back to profile 1, because the hint checks below change the data flag of that profile.
    doc->SetCurrentProfile(1, true);

    CommandUpdate add(ID_ADD_POINT);
    // Enabled first, so that the disabled state found afterwards can only come from the view.
    add.Enable(true);
    EXPECT_TRUE(frame->GetEqualizerView()->UpdateCommand(add));
    EXPECT_FALSE(add.IsEnabled());
    EXPECT_EQ(frame->GetEqualizerView()->HintText().toStdString(), kEqualizerHint);

    // No refresh follows the write: the hint text has to reflect the flag at the moment it is
    // asked for.
    ASSERT_EQ(Bank(1)->put_DataValid(0), S_OK);
    EXPECT_EQ(frame->GetFiltersView()->HintText().toStdString(), kFiltersStaleHint);
    ASSERT_EQ(Bank(1)->put_DataValid(1), S_OK);
    EXPECT_TRUE(frame->GetFiltersView()->HintText().isEmpty());
}

// The hint a chart view draws beside its chart when asked, joined: what is neither the banner
// nor in the read-out column.
std::string DrawnHint(CTavoChartView& view)
{
    // Calls the view's drawing handler directly with the chart's own rectangles and a target that
    // records text instead of painting it.
    RecordingPaintTarget paint;
    CChartCtrl& chart = *view.GetChartCtrl();
    CHARTINFOTEXT record{chart.GetInfoBandRect(), chart.GetInfoRect(), chart.GetInfoLeftRect(),
                         &paint};
    view.OnDrawInfoText(&record);
    std::string hint;
    // Pieces are joined with a single space, so a hint drawn in several parts still compares equal
    // to its one-string constant. An empty result means that no hint was drawn.
    for (const RecordingPaintTarget::Text& t : paint.m_texts)
        if (t.text != "Halvane" && !(t.clip == chart.GetInfoRect()))
            hint += (hint.empty() ? "" : " ") + t.text;
    return hint;
}

TEST_F(ConfigWindowTest, TheEqualizerAndStaleFiltersChartsDrawTheirHints)
{
    CBoxCfgSubDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    CBoxCfgFrame* frame = doc->Frame();
    frame->showMaximized();
    QApplication::processEvents();
    ASSERT_EQ(Bank(1)->put_DataValid(0), S_OK);
    struct Case
    {
        const char* name;
        CTavoChartView* view;
        int tab;
        const char* hint;
    };
    // The result chart is expected to draw no hint even though the profile's data is marked stale.
    const Case cases[] = {
        {"equalizer", frame->GetEqualizerView(), CBoxCfgFrame::kEqualizerTab, kEqualizerHint},
        {"filters", frame->GetFiltersView(), CBoxCfgFrame::kFiltersTab, kFiltersStaleHint},
        {"result", frame->GetResultView(), CBoxCfgFrame::kResultTab, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.view, nullptr);
        frame->GetTabWindow()->setCurrentIndex(c.tab);
        (void)c.view->grab(); // lays the chart out
        // DrawnHint tells the read-out column by this rectangle, so it must have been laid out
        // before the texts are sorted.
        ASSERT_FALSE(c.view->GetChartCtrl()->GetInfoRect().IsRectEmpty());
        EXPECT_EQ(DrawnHint(*c.view), c.hint);
        // This switch is static and shared by the chart views, so it is turned on again before the
        // next case. The check in between is an EXPECT, which lets the reset run even when it
        // fails.
        CTavoChartView::ms_bShowChartHints = 0;
        EXPECT_EQ(DrawnHint(*c.view), "") << "chart hints off";
        CTavoChartView::ms_bShowChartHints = 1;
    }
    ASSERT_EQ(Bank(1)->put_DataValid(1), S_OK);
    EXPECT_EQ(DrawnHint(*frame->GetFiltersView()), "") << "filters up to date";

    // The loop left the result tab in front, so the equalizer is selected again for the picture.
    frame->GetTabWindow()->setCurrentIndex(CBoxCfgFrame::kEqualizerTab);
    SavePicture(*frame, "config-eq-hint");
}

TEST_F(ConfigWindowTest, SaveAllToAnotherModelAsksFirst)
{
    CBoxCfgSubDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    // Target and device differ in the first and last arguments and agree in the middle one, which
    // is enough to bring up the warning.
    docHost.target = CBoxInfo(0x01070050, 0x00364100, 2);
    docHost.device = CBoxInfo(0x00600802, 0x00364100, 4);
    docHost.answer = IDNO;
    doc->OnSaveAllToDevice();
    EXPECT_EQ(docHost.warnings, std::vector<UINT>{IDS_PARTNER_TARGET_WARNING});
    EXPECT_EQ(doc->Worker(), nullptr) << "No ends the command before any job";
}

TEST_F(ConfigWindowTest, AMaximisedWindowReopensMaximisedWithItsRows)
{
    CBoxCfgSubDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    CBoxCfgFrame* frame = doc->Frame();
    frame->showMaximized();
    frame->GetTabWindow()->setCurrentIndex(CBoxCfgFrame::kFiltersTab);
    App().processEvents();
    CLegendSplitter* splitter = frame->GetLegendSplitter(CBoxCfgFrame::kFiltersTab);
    ASSERT_NE(splitter, nullptr);
    // The two sizes add up to the current total, so the splitter has no need to rescale them: a
    // total of 600 becomes 450 and 150.
    const int total = splitter->sizes()[0] + splitter->sizes()[1];
    splitter->setSizes({total - 150, 150});
    // Qt does not emit splitterMoved for setSizes, so the sync is called explicitly. The sizes are
    // read only afterwards, so that what it settles on is what gets compared.
    frame->SyncSplitterRows(*splitter);
    const QList<int> saved = splitter->sizes();

    // Copied now, because the project is gone by the time the path is needed again.
    const std::string path = project->GetPathName();
    ASSERT_TRUE(project->OnSaveDocument(path));
    // From here until the reopen below, project refers to a removed document and must not be used.
    workspace->RemoveProject(workspace->GetProjectIndex(project));
    App().processEvents();
    EXPECT_TRUE(area.subWindowList().isEmpty());
    project = workspace->OpenProject(path);
    ASSERT_NE(project, nullptr);
    // The test does not call Open here: the window has to come back with the project itself.
    ASSERT_EQ(project->GetBoxCfgCount(), 1);
    auto* reopened = dynamic_cast<CBoxCfgSubDoc*>(project->GetBoxCfg(0));
    ASSERT_NE(reopened, nullptr);
    ASSERT_NE(reopened->Frame(), nullptr);
    App().processEvents();
    EXPECT_TRUE(reopened->Frame()->isMaximized());
    // The filters tab is brought to the front and events are processed first, so its splitter is
    // laid out before its sizes are read.
    reopened->Frame()->GetTabWindow()->setCurrentIndex(CBoxCfgFrame::kFiltersTab);
    App().processEvents();
    EXPECT_EQ(reopened->Frame()->GetLegendSplitter(CBoxCfgFrame::kFiltersTab)->sizes(), saved);
}

} // namespace
