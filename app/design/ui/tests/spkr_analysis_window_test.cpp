// The calibration wizard's window: every page in order (pictures screenshots/calibration-<n>.png)
// up to the template it creates and opens, the tree without measurements of the configuration,
// the configuration list of a model-version-1 device, and an existing template opened instead.
#include "CalibrationFixture.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace {

// Runs the calibration wizard as a modeless window on the fixture's project and document. A test
// opens it through the launch function or puts it straight on one page with StartAt, then turns
// pages, ticks tree items and presses Finish or cancels. Closing is not immediate, so the event
// loop is pumped before the outcome is checked. Device data such as `info` and `activeConfig` is
// set before the wizard opens, because its pages and launch checks depend on it.
class SpkrAnalysisWindow : public CalibrationFixture
{
protected:
    // Goes around the launch function and its checks, so the project, document and configuration
    // are set by hand before the window runs. Starting at a later page skips the ones that would
    // choose the configuration; `config` supplies that choice, and 0 is passed where none has been
    // made yet.
    CSpkrAnalysisWiz* StartAt(int page, int config)
    {
        sheet = new CSpkrAnalysisWiz({});
        sheet->SetProject(document->GetProject());
        sheet->SetProjectDoc(document);
        sheet->m_nConfig = config;
        sheet->setStartId(page);
        sheet->resize(620, 520);
        sheet->RunModeless(true);
        QApplication::processEvents();
        return sheet;
    }
    QStringList Entries(CPelmComboBox* combo)
    {
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i)
            entries << combo->itemText(i);
        return entries;
    }
    // Becomes null by itself when the wizard is destroyed, which is how the tests see that it has
    // closed.
    QPointer<CSpkrAnalysisWiz> sheet;
};

TEST_F(SpkrAnalysisWindow, WalksThePagesCreatesTheTemplateAndOpensIt)
{
    ASSERT_TRUE(LaunchSpkrAnalysisWiz({}));
    sheet = CSpkrAnalysisWiz::Open();
    ASSERT_NE(sheet, nullptr);
    // One wizard at a time: while this one is open, both the query and a second launch must
    // refuse.
    EXPECT_FALSE(CanLaunchSpkrAnalysisWiz());
    EXPECT_FALSE(LaunchSpkrAnalysisWiz({}));
    EXPECT_EQ(sheet->windowTitle(), "Calibration Wizard");
    sheet->resize(620, 520);
    Save(sheet, "calibration-1");
    sheet->next();
    ASSERT_EQ(sheet->currentId(), CSpkrAnalysisWiz::kPageOldNew);
    Save(sheet, "calibration-2");
    sheet->next();
    ASSERT_EQ(sheet->currentId(), CSpkrAnalysisWiz::kPageCfg);
    auto* cfg = dynamic_cast<CSpkrAnalysisWizCfg*>(sheet->currentPage());
    // "ActiveConfig" 3 chooses the third entry.
    EXPECT_EQ(cfg->Configs()->currentText(), "Tri amp");
    Save(sheet, "calibration-3");
    sheet->next();
    ASSERT_EQ(sheet->currentId(), CSpkrAnalysisWiz::kPageMeas);
    // The choice takes effect on leaving the configuration page: it is kept in the sheet and
    // stored once.
    EXPECT_EQ(sheet->m_nConfig, PQ_TRIAMP);
    EXPECT_EQ(storedConfigs, std::vector<int>{PQ_TRIAMP});

    auto* meas = dynamic_cast<CSpkrAnalysisWizMeas*>(sheet->currentPage());
    CPelmTreeModel& tree = meas->Tree().Model();
    // With nothing ticked there is only Back; the first ticked measurement brings Next.
    EXPECT_EQ(meas->WizardButtons(), PSWIZB_BACK);
    CPelmTreeItems::Item* leftItem = tree.FindItem(left.Get());
    CPelmTreeItems::Item* rightItem = tree.FindItem(right.Get());
    ASSERT_TRUE(leftItem && rightItem);
    ASSERT_TRUE(tree.ToggleByUser(leftItem));
    EXPECT_EQ(meas->WizardButtons(), PSWIZB_BACK | PSWIZB_NEXT);
    meas->Tree().ExpandEverything();
    Save(sheet, "calibration-4");
    // One measurement: the advice to calibrate all speakers together.
    sheet->next();
    ASSERT_EQ(sheet->currentId(), CSpkrAnalysisWiz::kPageWarning);
    Save(sheet, "calibration-5");
    sheet->back();
    ASSERT_EQ(sheet->currentId(), CSpkrAnalysisWiz::kPageMeas);
    // With both measurements ticked, Next goes past the warning page straight to the name.
    ASSERT_TRUE(tree.ToggleByUser(rightItem));
    sheet->next();
    ASSERT_EQ(sheet->currentId(), CSpkrAnalysisWiz::kPageName);
    EXPECT_TRUE(sheet->m_bSeveralMeasurements);
    // Two calls for two ticked measurements, although Next has by now been pressed twice on that
    // page.
    EXPECT_EQ(calls.Named("estimatexover").size(), 2u);

    auto* name = dynamic_cast<CSpkrAnalysisWizName*>(sheet->currentPage());
    EXPECT_EQ(name->NameEdit()->text().toStdString(), ConfigPrefix() + "_Run Template 1");
    // An empty name must block Next, since the template is created under this text.
    name->NameEdit()->setText("");
    EXPECT_EQ(name->WizardButtons(), PSWIZB_BACK);
    name->NameEdit()->setText("Front Template");
    EXPECT_EQ(name->WizardButtons(), PSWIZB_BACK | PSWIZB_NEXT);
    // A typed name survives Back and Next.
    sheet->back();
    ASSERT_EQ(sheet->currentId(), CSpkrAnalysisWiz::kPageMeas);
    sheet->next();
    ASSERT_EQ(sheet->currentId(), CSpkrAnalysisWiz::kPageName);
    // `name` was fetched before going back and is still the same page; entering it again must not
    // put the suggested name over the typed one.
    EXPECT_EQ(name->NameEdit()->text(), "Front Template");
    Save(sheet, "calibration-6");
    sheet->next();
    ASSERT_EQ(sheet->currentId(), CSpkrAnalysisWiz::kPageFinish);

    auto* finish = dynamic_cast<CSpkrAnalysisWizFnsh*>(sheet->currentPage());
    QTreeWidget* list = finish->Parameters();
    ASSERT_EQ(list->topLevelItemCount(), 12);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "96000 Hz");
    EXPECT_EQ(list->topLevelItem(2)->text(0), "Crossover frequency 1");
    // The frequencies shown here, 3010 and 410, are looked for again in the finished template, at
    // indexes 0 and 2 of its crossover data.
    EXPECT_EQ(list->topLevelItem(2)->text(1), "3010 Hz");
    EXPECT_EQ(list->topLevelItem(3)->text(1), "410 Hz");
    EXPECT_EQ(list->topLevelItem(4)->text(1), "54 dB/Octave");
    EXPECT_EQ(list->topLevelItem(9)->text(1), "-20");
    Save(sheet, "calibration-7");
    ASSERT_TRUE(sheet->button(QWizard::FinishButton)->isVisible());
    sheet->button(QWizard::FinishButton)->click();
    // Finishing must raise no message; if it does, the texts are printed with the failure.
    EXPECT_TRUE(sink.Texts().empty()) << testing::PrintToString(sink.Texts());
    // Long enough for the wizard to be deleted, but short of the quarter second after which the
    // design's window opens, so the test can still see the design without one.
    Pump(50);
    EXPECT_EQ(sheet.data(), nullptr);
    EXPECT_TRUE(CanLaunchSpkrAnalysisWiz());

    const com::ComPtr<ISpkrEQDesign> made = TemplateNamed(u"Front Template");
    ASSERT_TRUE(made);
    com::ComPtr<ISpkrMeasureLinks> links;
    ASSERT_EQ(made->get_SpkrMeasureLinks(links.Put()), S_OK);
    LONG count = 0;
    links->get_Count(&count);
    // One link for each ticked measurement.
    EXPECT_EQ(count, 2);
    com::ComVariant crossovers;
    ASSERT_EQ(made->get_CrossoverData(&crossovers), S_OK);
    EXPECT_EQ(speaker_test::FloatAt(crossovers, 0), 3010.0f);
    EXPECT_EQ(speaker_test::FloatAt(crossovers, 2), 410.0f);
    ASSERT_EQ(document->GetDesignCount(), 1);
    auto* design = dynamic_cast<CDesignSpkr*>(document->GetDesign(0));
    ASSERT_NE(design, nullptr);
    // Its window comes a quarter of a second later, and with it the worker.
    EXPECT_EQ(design->Window(), nullptr);
    Pump(400);
    EXPECT_NE(design->Window(), nullptr);
    EXPECT_TRUE(design->IsProcessRunning());
}

TEST_F(SpkrAnalysisWindow, WithoutMeasurementsOfTheConfigurationTheTreeSaysSo)
{
    // The fixture's measurements do not belong to this configuration, so the tree has nothing to
    // offer.
    StartAt(CSpkrAnalysisWiz::kPageMeas, PQ_BIAMP);
    auto* meas = dynamic_cast<CSpkrAnalysisWizMeas*>(sheet->currentPage());
    ASSERT_NE(meas, nullptr);
    CPelmTreeModel& tree = meas->Tree().Model();
    // The single row is the message itself. It is no measurement to choose, so Next stays off.
    ASSERT_EQ(tree.RootItems().size(), 1u);
    EXPECT_EQ(tree.data(tree.IndexOf(tree.FirstRootItem()), Qt::DisplayRole).toString(),
              kSpkrAnalysisNoMeasurements);
    EXPECT_EQ(meas->WizardButtons(), PSWIZB_BACK);
    EXPECT_FALSE(sheet->button(QWizard::NextButton)->isEnabled());
}

TEST_F(SpkrAnalysisWindow, AModelVersionOneDeviceOffersNoTriAmp)
{
    info.m_unCodeVersion = 1u << 28;
    for (int active : {2, 4}) {
        SCOPED_TRACE(active);
        // Set before StartAt because the page picks its entry from this value when it opens.
        activeConfig = active;
        StartAt(CSpkrAnalysisWiz::kPageCfg, 0);
        auto* cfg = dynamic_cast<CSpkrAnalysisWizCfg*>(sheet->currentPage());
        ASSERT_NE(cfg, nullptr);
        const QStringList entries = Entries(cfg->Configs());
        EXPECT_FALSE(entries.contains("Tri amp", Qt::CaseInsensitive))
            << entries.join(", ").toStdString();
        // Without tri-amp three entries remain, at indexes 0 to 2. The stored value counts from 1,
        // so 2 selects index 1, while 4 would be index 3 and leaves nothing selected.
        EXPECT_EQ(entries.size(), 3);
        // "ActiveConfig" 4 names an entry that is no longer there.
        EXPECT_EQ(cfg->Configs()->currentIndex(), active == 4 ? -1 : 1);
        // Without a selected entry the page must not let go, so the wizard stays where it is.
        sheet->next();
        EXPECT_EQ(sheet->currentId(),
                  active == 4 ? CSpkrAnalysisWiz::kPageCfg : CSpkrAnalysisWiz::kPageMeas);
        // The wizard was not finished and is still open, so it is deleted before the next turn
        // makes another.
        delete sheet.data();
    }
}

TEST_F(SpkrAnalysisWindow, AnExistingTemplateIsOpenedInstead)
{
    auto designs = CSpkrAnalysisWizModel::TemplatesOf(document->GetProject(), PQ_TRIAMP);
    com::ComPtr<ISpkrEQDesign> earlier;
    // The template goes into the project before the wizard starts, so that the tree of existing
    // templates can list it.
    ASSERT_EQ(designs->Add(com::ComBstr(u"Earlier"), earlier.Put()), S_OK);
    StartAt(CSpkrAnalysisWiz::kPageOldNew, 0);
    auto* oldNew = dynamic_cast<CSpkrAnalysisWizOldNew*>(sheet->currentPage());
    ASSERT_NE(oldNew, nullptr);
    oldNew->ExistingButton()->click();
    CPelmTreeModel& tree = oldNew->Tree().Model();
    CPelmTreeItems::Item* item = tree.FindItem(earlier.Get());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(tree.ToggleByUser(item));
    // Choosing an existing template makes the second page the last one; configuration,
    // measurements and name are not asked for.
    ASSERT_TRUE(sheet->button(QWizard::FinishButton)->isVisible());
    sheet->button(QWizard::FinishButton)->click();
    Pump(50);
    EXPECT_EQ(sheet.data(), nullptr);
    ASSERT_EQ(document->GetDesignCount(), 1);
    EXPECT_EQ(document->FindDesign(earlier.Get()), 0);
    // Here the window is already there after the short pump, unlike that of a newly created
    // template.
    EXPECT_NE(document->GetDesign(0)->Window(), nullptr);
}

} // namespace

namespace {

TEST_F(SpkrAnalysisWindow, LaunchingAsksBeforeAnUnconnectedDeviceAndRefusesHardware14)
{
    // The two codes differ only in their last byte: 0x0E, which is 14, is refused, and 0x02 is
    // accepted.
    info.m_unCodeVersion = 0x0060080E;
    EXPECT_FALSE(CanLaunchSpkrAnalysisWiz());
    EXPECT_FALSE(host.wizards.Launch(WizardKind::SpkrAnalysis));
    info.m_unCodeVersion = 0x00600802;
    EXPECT_TRUE(CanLaunchSpkrAnalysisWiz());
    // No device has answered yet: No to the warning ends the launch, Yes goes on.
    info.m_bIdentified = 0;
    std::vector<std::pair<UINT, std::string>> asked;
    int answer = IDNO;
    // Takes the place of the message box and answers with the current value of `answer`, so the
    // same hook serves both the No and the Yes.
    GetSpkrAnalysisWizServices().askWarning = [&](UINT id, const std::string& text, UINT) {
        asked.push_back({id, text});
        return answer;
    };
    EXPECT_FALSE(LaunchSpkrAnalysisWiz({}));
    EXPECT_EQ(CSpkrAnalysisWiz::Open(), nullptr);
    answer = IDYES;
    EXPECT_TRUE(LaunchSpkrAnalysisWiz({}));
    // One question per launch: the No of the first attempt is not remembered for the second.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, 51484u);
    EXPECT_EQ(asked[0].second, kSpkrAnalysisConnectFirst);
    EXPECT_TRUE(host.wizards.IsOpen(WizardKind::SpkrAnalysis));
    EXPECT_EQ(CancelSpkrAnalysisWiz(), 1);
    // Cancelling reports success at once, but the wizard counts as closed only after its events
    // have run.
    Pump(50);
    EXPECT_FALSE(host.wizards.IsOpen(WizardKind::SpkrAnalysis));
}

} // namespace
