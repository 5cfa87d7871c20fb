// The step bar of a speaker design's window: it is the program's speaker designs' bar, its
// buttons move through the steps and show their charts, the limits step leads to the results
// only with a correction group, the controls reach the design, the results step lists the
// group's corrections and opens the verification and configuration wizards through the
// program's table; and a picture of every step.
#include "DesignUiFixture.h"

#include "design/ui/DesignSpkrDlgBar.h"
#include "design/ui/DesignWizards.h"

#include "link/BoxInfo.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "shell/RindleCalls.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using namespace design_rules;

// Drives the step bar of a real design window through clicks, commands and model changes, then
// reads back the step, the chart, the controls and the design's parameters. The tests create the
// design and its frame first and reach the bar through the frame. Corrections are added straight
// to the data model, so LoadFromModel has to run before the bar shows them. Wizard launches go
// through the table TheDesignWizards() returns, where the tests put lambdas that record the calls.
class SpeakerStepBar : public DesignUiFixture
{
protected:
    // The table outlives a test, and its lambdas hold references to the test's locals. It is
    // emptied before the base class tears down the design, so nothing that runs from there on can
    // reach a local that is gone.
    void TearDown() override
    {
        TheDesignWizards() = DesignWizards{};
        DesignUiFixture::TearDown();
    }

    // A design of the configuration with a measured speaker, in a frame with its step bar.
    CDesignSpkrDlgBarHld& OpenWithBar(LONG configId, int width = 1000)
    {
        Open(configId);
        // The factory is set before CreateFrame because the frame is asked for its bar as soon as
        // it exists.
        doc->SetBarFactory(&CDesignSpkrDlgBarHld::Make);
        left = AddMeasurement(u"Left", 0);
        doc->AcceptItem(measurements.Get());
        EXPECT_TRUE(doc->CreateFrame(false));
        frame = DesignFrameOf(*doc);
        frame->resize(width, 680);
        frame->show();
        auto* bar = dynamic_cast<CDesignSpkrDlgBarHld*>(frame->GetDialogBar());
        EXPECT_NE(bar, nullptr);
        return *bar;
    }
    // A correction group of corrections of the measurement; `verified` of them, from the
    // first, have a verification measurement.
    com::ComPtr<ISpkrCorrectionGroup> Group(const std::vector<const char16_t*>& names,
                                            int verified = 0)
    {
        // The corrections are made from `left`, so the measurement must have been added before
        // this is called.
        auto group = AddGroup(u"Correction set 1");
        for (std::size_t k = 0; k < names.size(); ++k) {
            auto correction = AddCorrection(names[k], left.Get());
            // The delay grows with the index, 1.5, 2.5, 3.5, so that a test can tell from a row's
            // delay which correction it shows.
            EXPECT_EQ(correction->put_ActDelay(1.5f + static_cast<float>(k)), S_OK);
            EXPECT_EQ(correction->put_ActMagError(0.31f), S_OK);
            EXPECT_EQ(correction->put_ActGDError(0.12f), S_OK);
            // Verification data goes to the lowest indexes: three names with `verified` 2 leave
            // just the third correction without it.
            if (static_cast<int>(k) < verified) {
                EXPECT_EQ(correction->put_VerifyMeas(design_test::SpeakerData(1, DataColumns())),
                          S_OK);
            }
            LinkCorrection(group.Get(), correction.Get());
        }
        return group;
    }
    // Refreshes the controls before the lookup, so isEnabled() on the result reflects the present
    // state. The button belongs to the panel shown at the time of the call; after a change of step
    // it has to be fetched again.
    static QToolButton* StepButton(CDesignSpkrDlgBarHld& bar, unsigned id)
    {
        bar.UpdateControls();
        return bar.CurrentDialog()->Button(id);
    }
    int ActiveKind() const
    {
        // A tab without chart data gives -1, which equals no step number, so a comparison with the
        // bar's step then fails instead of matching by chance.
        const CDesignChartData* chart = frame->TabChart(frame->GetTabWindow()->currentIndex());
        return chart ? chart->GetKind() : -1;
    }

    // Null until a test has created the frame. ActiveKind reads through it without a check.
    CDesignFrame* frame = nullptr;
    com::ComPtr<IMeasurement> left;
};

// Builds the design with the program's factory instead of the fixture's helper, which sets the bar
// factory itself and so could not show that the program does.
TEST_F(SpeakerStepBar, TheProgramsSpeakerDesignsHaveTheBar)
{
    MakeDesign(PQ_BIAMP);
    CDesignSpkrFactory factory;
    const auto made = factory.Create(design.Get());
    ASSERT_NE(made, nullptr);
    auto* speaker = dynamic_cast<CDesignSpkr*>(made.get());
    ASSERT_NE(speaker, nullptr);
    ASSERT_TRUE(speaker->GetBarFactory());
    ASSERT_TRUE(speaker->CreateFrame(false));
    auto* bar = dynamic_cast<CDesignSpkrDlgBarHld*>(DesignFrameOf(*speaker)->GetDialogBar());
    ASSERT_NE(bar, nullptr);
    // Step numbers are not consecutive: 3 is the crossover step, and 7, the results step, is
    // missing because this design has no correction group.
    EXPECT_EQ(bar->Model().Steps(), (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(bar->GetCurrentStep(), kStepWindow);
    EXPECT_NE(dynamic_cast<CDesignSpkrDlgBarAn*>(bar->CurrentDialog()), nullptr);
    // This design is a local of the test and not the fixture's `doc`, so its window is closed
    // here, before `made` goes out of scope.
    speaker->CloseFrame();
}

// Through the buttons: each step shows its panel and its chart; a design without crossovers
// passes over that step both ways.
struct StepWalk
{
    LONG config;
    // Holds the starting step too. The way back is compared with the same list reversed, so {0, 2,
    // 4} must return as {4, 2, 0}.
    std::vector<int> forward;
};

class SpeakerStepWalk : public SpeakerStepBar, public testing::WithParamInterface<StepWalk>
{
};

TEST_P(SpeakerStepWalk, NextAndBackShowTheStepsCharts)
{
    CDesignSpkrDlgBarHld& bar = OpenWithBar(GetParam().config);
    std::vector<int> visited{bar.GetCurrentStep()};
    // The button is looked up anew on each turn because the click changes the current panel. The
    // loop ends at the first step whose Next is off.
    while (StepButton(bar, ID_STEP_NEXT)->isEnabled()) {
        StepButton(bar, ID_STEP_NEXT)->click();
        visited.push_back(bar.GetCurrentStep());
        EXPECT_EQ(ActiveKind(), bar.GetCurrentStep());
        EXPECT_EQ(bar.findChild<QStackedWidget*>()->currentWidget(), bar.CurrentDialog());
        // Stops the test if Next never turns off; the longest expected walk has four entries, well
        // below the limit.
        ASSERT_LT(visited.size(), 10u);
    }
    EXPECT_EQ(visited, GetParam().forward);
    std::vector<int> back{bar.GetCurrentStep()};
    while (StepButton(bar, ID_STEP_BACK)->isEnabled()) {
        StepButton(bar, ID_STEP_BACK)->click();
        back.push_back(bar.GetCurrentStep());
        EXPECT_EQ(ActiveKind(), bar.GetCurrentStep());
        ASSERT_LT(back.size(), 10u);
    }
    EXPECT_EQ(back, std::vector<int>(GetParam().forward.rbegin(), GetParam().forward.rend()));
}

// Single-amp has no crossover, so its walk goes from 2 straight to 4. No case reaches 7, since
// none of these designs has a correction group.
INSTANTIATE_TEST_SUITE_P(Configurations, SpeakerStepWalk,
                         testing::Values(StepWalk{PQ_SINGLEAMP, {0, 2, 4}},
                                         StepWalk{PQ_BIAMP, {0, 2, 3, 4}},
                                         StepWalk{PQ_TRIAMP, {0, 2, 3, 4}}));

TEST_F(SpeakerStepBar, TheLimitsStepLeadsToTheResultsOnlyWithAGroup)
{
    CDesignSpkrDlgBarHld& bar = OpenWithBar(PQ_BIAMP);
    frame->ActivateTabOfKind(kLimits);
    ASSERT_EQ(bar.GetCurrentStep(), kStepLimits);
    // Without a group the limits step is the last one, so there is nothing for Next to lead to.
    EXPECT_FALSE(StepButton(bar, ID_STEP_NEXT)->isEnabled());

    Group({u"Correction Filter 1"});
    // The group so far exists in the data model alone. Loading rebuilds the bar's steps from four
    // to five, and the current step has to be carried over.
    doc->LoadFromModel();
    EXPECT_EQ(bar.Model().Steps(), (std::vector<int>{0, 2, 3, 4, 7}));
    EXPECT_EQ(bar.GetCurrentStep(), kStepLimits) << "the step survives the rebuild";
    ASSERT_TRUE(StepButton(bar, ID_STEP_NEXT)->isEnabled());
    StepButton(bar, ID_STEP_NEXT)->click();
    EXPECT_EQ(bar.GetCurrentStep(), 7);
    EXPECT_NE(dynamic_cast<CDesignSpkrDlgBarCor*>(bar.CurrentDialog()), nullptr);
    EXPECT_FALSE(StepButton(bar, ID_STEP_NEXT)->isEnabled());
}

// The worker's level moves the bar, the tabs stay; a step the bar does not have leaves it.
TEST_F(SpeakerStepBar, TheWorkerLevelShowsItsStep)
{
    CDesignSpkrDlgBarHld& bar = OpenWithBar(PQ_TRIAMP);
    const int tab = frame->GetTabWindow()->currentIndex();
    doc->SetProcessLevel(kCrossovers);
    EXPECT_EQ(bar.GetCurrentStep(), kStepCrossover);
    EXPECT_EQ(frame->GetTabWindow()->currentIndex(), tab);
    // A tri-amp design without a group has the steps 0, 2, 3 and 4 and none for this level, so the
    // bar must keep the crossover step and not jump to a neighbour.
    doc->SetProcessLevel(kEqualizer);
    EXPECT_EQ(bar.GetCurrentStep(), kStepCrossover);
}

TEST_F(SpeakerStepBar, FinishOpensTheCorrectionWizardUnlessOneIsOpen)
{
    CDesignSpkrDlgBarHld& bar = OpenWithBar(PQ_BIAMP);
    int launched = 0;
    bool open = false;
    DesignWizards& wizards = TheDesignWizards();
    wizards.launchCorrection = [&](CDesignSpkr& design) {
        EXPECT_EQ(&design, doc.get());
        ++launched;
    };
    // Reads the flag at each call, so setting `open` later changes the answer without replacing
    // the hook.
    wizards.isCorrectionOpen = [&] { return open; };
    frame->ActivateTabOfKind(kSmoothed);
    // The command is sent directly because the button itself is disabled in this setup, as the
    // loop at the end of the test checks; a click would do nothing.
    ASSERT_TRUE(bar.CurrentDialog()->RunCommand(ID_STEP_FINISH));
    EXPECT_EQ(launched, 1);
    open = true;
    bar.CurrentDialog()->RunCommand(ID_STEP_FINISH);
    EXPECT_EQ(launched, 1);
    // The worker here never runs its thread, so Finish stays off on every step.
    for (int step : bar.Model().Steps()) {
        SCOPED_TRACE(step);
        bar.ShowStep(step);
        EXPECT_FALSE(StepButton(bar, ID_STEP_FINISH)->isEnabled());
    }
}

TEST_F(SpeakerStepBar, TheControlsChangeTheDesign)
{
    CDesignSpkrDlgBarHld& bar = OpenWithBar(PQ_TRIAMP);
    doc->Params().SetMeasSmooth(0.4f);
    doc->LoadFromModel();
    auto* smoothing = dynamic_cast<CDesignSpkrDlgBarSmth*>(bar.StepDialog(kStepSmoothing));
    ASSERT_NE(smoothing, nullptr);
    // The slider works in whole percent of the parameter: 0.4 shows as 40, and moving it to 70
    // must store 0.7.
    EXPECT_EQ(smoothing->Slider()->value(), 40);
    EXPECT_EQ(smoothing->Percent()->text(), "40%");
    smoothing->Slider()->setValue(70);
    EXPECT_FLOAT_EQ(doc->Params().GetMeasSmooth(), 0.7f);
    EXPECT_EQ(smoothing->Percent()->text(), "70%");

    auto* crossover = dynamic_cast<CDesignSpkrDlgBarXo*>(bar.StepDialog(kStepCrossover));
    ASSERT_NE(crossover, nullptr);
    // The second entry of the list stands for PQ_NONE; the choice has to reach the parameters
    // without any further command.
    crossover->Combo()->setCurrentIndex(1);
    EXPECT_EQ(doc->Params().GetCrossoverMethod(), PQ_NONE);
    EXPECT_FALSE(crossover->Readout(IDC_XOVER_FREQ_1)->isHidden()) << "tri-amp shows both";

    // The check box reaches the design's own handler through the frame.
    bar.ShowStep(kStepCrossover);
    auto* align = qobject_cast<QCheckBox*>(crossover->Control(ID_BAR_TIME_ALIGN));
    ASSERT_NE(align, nullptr);
    // The starting value is read and not assumed, so the test holds whichever way the parameter
    // begins.
    const bool before = doc->Params().IsTimeAlignChecked();
    bar.UpdateControls();
    EXPECT_TRUE(align->isEnabled());
    EXPECT_EQ(align->isChecked(), before);
    align->click();
    EXPECT_NE(doc->Params().IsTimeAlignChecked(), before);
    // The box is checked as well as the parameter: a refresh that put back the old value would
    // leave the two apart.
    EXPECT_EQ(align->isChecked(), !before);
}

TEST_F(SpeakerStepBar, ABiAmpDesignHidesTheLowerCrossover)
{
    CDesignSpkrDlgBarHld& bar = OpenWithBar(PQ_BIAMP);
    auto* crossover = dynamic_cast<CDesignSpkrDlgBarXo*>(bar.StepDialog(kStepCrossover));
    ASSERT_NE(crossover, nullptr);
    // isHidden() tells whether the readout itself was hidden. isVisible() would also be false for
    // both readouts just because their panel is not the one on show.
    EXPECT_TRUE(crossover->Readout(IDC_XOVER_FREQ_1)->isHidden());
    EXPECT_FALSE(crossover->Readout(IDC_XOVER_FREQ_2)->isHidden());
}

TEST_F(SpeakerStepBar, TheResultsStepListsTheGroupAndItsParameters)
{
    CDesignSpkrDlgBarHld& bar = OpenWithBar(PQ_BIAMP);
    Group({u"Correction Filter 1", u"Correction Filter 2"});
    doc->LoadFromModel();
    // The results step comes into being with the group, so its panel can be asked for only after
    // the load above.
    auto* results = dynamic_cast<CDesignSpkrDlgBarCor*>(bar.StepDialog(7));
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->Results()->topLevelItemCount(), 2);
    EXPECT_EQ(results->Results()->headerItem()->text(3), "GD");
    EXPECT_EQ(results->Results()->topLevelItem(1)->text(0), "Correction Filter 2");
    // The second correction was given 1.5 + 1 = 2.5 by Group.
    EXPECT_EQ(results->Results()->topLevelItem(1)->text(1), "2.5ms");
    ASSERT_EQ(results->Parameters()->topLevelItemCount(), 8);
    // A new correction's firmware target is 0: the program picks it.
    EXPECT_EQ(results->Parameters()->topLevelItem(4)->text(0), "Firmware Target");
    EXPECT_EQ(results->Parameters()->topLevelItem(4)->text(1), "Auto");
}

TEST_F(SpeakerStepBar, VerifyResultsTakesTheFirstCorrectionWithoutAVerification)
{
    CDesignSpkrDlgBarHld& bar = OpenWithBar(PQ_BIAMP);
    // A and B get a verification measurement and C does not, so the button has to pass over the
    // first two.
    Group({u"A", u"B", u"C"}, 2);
    doc->LoadFromModel();
    bar.ShowStep(7);
    std::vector<std::string> verified;
    bool measuring = false, canVerify = true;
    DesignWizards& wizards = TheDesignWizards();
    wizards.launchVerify = [&](CDesignSpkr& design, ICorrection* correction) {
        EXPECT_EQ(&design, doc.get());
        // A null correction is recorded as "none", so a launch without a target shows up in the
        // comparison below.
        verified.push_back(correction ? CItemDispatch(correction).GetName() : "none");
    };
    wizards.canLaunchVerify = [&] { return canVerify; };
    wizards.isMeasureWizOpen = [&] { return measuring; };

    QWidget* verify = bar.CurrentDialog()->Control(ID_VERIFY_RESULTS);
    bar.UpdateControls();
    ASSERT_TRUE(verify->isEnabled());
    qobject_cast<QPushButton*>(verify)->click();
    EXPECT_EQ(verified, std::vector<std::string>{"C"});
    // Each pair breaks one condition: first a measuring wizard is open while launching is allowed,
    // then none is open but launching is not. Either must be enough to turn the button off.
    for (auto [measure, can] : {std::pair{true, true}, std::pair{false, false}}) {
        measuring = measure;
        canVerify = can;
        bar.UpdateControls();
        EXPECT_FALSE(verify->isEnabled());
    }
}

TEST_F(SpeakerStepBar, ConfigureTavoRunsTheConfigurationWizardWithTheGroup)
{
    CDesignSpkrDlgBarHld& bar = OpenWithBar(PQ_BIAMP);
    auto group = Group({u"A"});
    doc->LoadFromModel();
    bar.ShowStep(7);
    std::vector<IDispatch*> started;
    bool canMeasure = false;
    DesignWizards& wizards = TheDesignWizards();
    wizards.runBoxCfg = [&](IDispatch* item) { started.push_back(item); };
    wizards.canRunBoxCfg = [] { return true; };
    wizards.canMeasure = [&] { return canMeasure; };
    QToolButton* configure = StepButton(bar, ID_CONFIGURE_TAVO);
    EXPECT_FALSE(configure->isEnabled());
    canMeasure = true;
    // Going through StepButton again refreshes the controls; the step has not changed, so
    // `configure` is still the button being tested.
    ASSERT_TRUE(StepButton(bar, ID_CONFIGURE_TAVO)->isEnabled());
    configure->click();
    ASSERT_EQ(started.size(), 1u);
    // Compared with IsSame because two interface pointers to one COM object need not be equal as
    // addresses.
    EXPECT_EQ(com::QueryAs<_Collectable>(started[0])->IsSame(group.Get(), nullptr), S_OK);
}

// A full design of a stereo tri-amp speaker on the real numeric chain: the new correction group
// brings its results step in and shows it; then a picture of every step.
TEST_F(SpeakerStepBar, AFullDesignEndsOnItsResultsStep)
{
    // The numeric chain runs on the test's own thread: the worker made here is kept in `workers`
    // and driven by hand through RunPass further down.
    CDesignSpkr::SetWorkerFactory([this] {
        auto* made = new CDesignSpkrProcess(GetRindleCalls());
        workers.emplace_back(made);
        return made;
    });
    // Static because the source set below hands out its address, which has to stay valid for as
    // long as the design may use it.
    static const CBoxInfo box;
    CDesignSpkr::SetBoxInfoSource([](float) { return &box; });
    Open(PQ_TRIAMP);
    doc->SetBarFactory(&CDesignSpkrDlgBarHld::Make);
    doc->Refresh();
    Poster poster(doc->GetTargetId());
    left = AddMeasurement(u"Left", 0);
    AddMeasurement(u"Right", 1);
    doc->AcceptItem(measurements.Get());
    ASSERT_TRUE(doc->CreateFrame(false));
    frame = DesignFrameOf(*doc);
    frame->resize(1100, 720);
    frame->show();
    auto* bar = dynamic_cast<CDesignSpkrDlgBarHld*>(frame->GetDialogBar());
    ASSERT_NE(bar, nullptr);
    CDesignSpkrProcess* worker = doc->GetWorker();
    ASSERT_NE(worker, nullptr);
    doc->StartCalculation();
    // Each pass does a piece of the work and then delivers the commands it posted, standing in for
    // the message loop. The order matters: the design answers one pass before the next begins.
    for (int pass = 0; pass < 8; ++pass) {
        worker->RunPass();
        for (UINT id : poster.Posts())
            doc->RunCommand(id);
    }
    ASSERT_EQ(worker->GetErrorText(), "");
    EXPECT_EQ(bar->Model().Steps(), (std::vector<int>{0, 2, 3, 4, 7}));
    // Nothing in the test chose this step; the bar went there by itself when the group arrived.
    EXPECT_EQ(bar->GetCurrentStep(), 7);
    auto* results = dynamic_cast<CDesignSpkrDlgBarCor*>(bar->CurrentDialog());
    ASSERT_NE(results, nullptr);
    // One correction for each of the two measurements, left and right.
    EXPECT_EQ(results->Results()->topLevelItemCount(), 2);

    // The program could open every wizard now.
    DesignWizards& wizards = TheDesignWizards();
    wizards.launchVerify = [](CDesignSpkr&, ICorrection*) {};
    wizards.canLaunchVerify = [] { return true; };
    wizards.runBoxCfg = [](IDispatch*) {};
    wizards.canRunBoxCfg = [] { return true; };
    wizards.canMeasure = [] { return true; };
    doc->Refresh();
    doc->UpdateAllViews(nullptr, HINT_DESIGN_RELOADED, doc.get());
    for (int step : bar->Model().Steps()) {
        SCOPED_TRACE(step);
        frame->ActivateTabOfKind(step);
        bar->ShowStep(step);
        // Lets pending layout and paint events run, so that the picture shows the step just
        // chosen.
        QApplication::processEvents();
        bar->UpdateControls();
        const QString file = ScreenshotFile("design-stepbar-" + std::to_string(step));
        EXPECT_TRUE(frame->grab().save(file)) << file.toStdString();
        // CheckDesignTab gives an empty text when it has nothing to report; each tab is checked at
        // single and double pixel ratio.
        for (double ratio : {1.0, 2.0})
            EXPECT_EQ(CheckDesignTab(*frame, frame->GetTabWindow()->currentIndex(), ratio), "")
                << ratio;
    }
    // The source is set on the class, not on this design, so it is cleared to keep it from
    // reaching later tests.
    CDesignSpkr::SetBoxInfoSource({});
}

} // namespace
