// The correction wizard over a real speaker design document whose worker runs on its own thread:
// the full design of the made-up stereo three-way speaker into a new correction set, flagged
// results, Back during the calculation, the crossover-error wizard, and a picture of every page.
#include "DesignUiFixture.h"

#include "design/ui/CorrectionWiz.h"

#include "com/Bstr.h"
#include "link/BoxInfo.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "shell/RindleCalls.h"
#include "shell/ThreadRegistry.h"
#include "testing/WaitFor.h"

#include <QAbstractButton>
#include <QTabWidget>

#include <atomic>

namespace {

using namespace design_rules;

std::string NameOf(IUnknown* item)
{
    com::ComBstr name;
    const auto collectable = com::QueryAs<_Collectable>(item);
    if (!collectable || FAILED(collectable->get_Name(name.Put())) || !name.Get())
        return {};
    return com::Utf8FromBstr(name.Get());
}

class CorrectionWizard : public DesignUiFixture
{
protected:
    void SetUp() override
    {
        DesignUiFixture::SetUp();
        StartupGate().SetEvent();
        // The worker's own thread, as the program runs it.
        CDesignSpkr::SetWorkerStarter({});
        CDesignSpkr::SetBoxInfoSource([](float) { return &Box(); });
    }
    void TearDown() override
    {
        delete CCorrectionWiz::Open();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        doc.reset();
        // The workers' threads end before the calls they use and the poster they post to go.
        for (const auto& worker : workers)
            EXPECT_TRUE(sorvan::testing::WaitFor([&] { return !worker->IsRunning(); }, 60000));
        poster.reset();
        CDesignSpkr::SetBoxInfoSource({});
        DesignUiFixture::TearDown();
    }

    static const CBoxInfo& Box()
    {
        static const CBoxInfo box;
        return box;
    }

    // A design of the configuration in its shown frame, with the stereo pair measured.
    void OpenWithMeasurements(LONG configId)
    {
        Open(configId);
        doc->Refresh();
        poster = std::make_unique<Poster>(doc->GetTargetId());
        left = AddMeasurement(u"Left", 0);
        right = AddMeasurement(u"Right", 1);
        doc->AcceptItem(measurements.Get());
        ASSERT_TRUE(doc->CreateFrame(false));
        DesignFrameOf(*doc)->resize(1000, 680);
        DesignFrameOf(*doc)->show();
        ASSERT_NE(doc->GetWorker(), nullptr);
    }

    CCorrectionWiz* Launch()
    {
        CorrectionWizServices services;
        services.cachedBoxInfo = [] { return &Box(); };
        CCorrectionWiz* wiz = LaunchCorrectionWiz(*doc, std::move(services), nullptr);
        if (wiz)
            QApplication::processEvents();
        return wiz;
    }

    // Runs the event loop, handing the worker's posts to the document as the main window does,
    // until `done` or the time is up. The full design under ASan takes most of a minute.
    template <class F> bool PumpUntil(F done, int timeoutMs = 240000)
    {
        return sorvan::testing::WaitFor(
            [&] {
                QApplication::processEvents();
                const std::vector<UINT> posts = poster->Posts();
                for (; handed < posts.size(); ++handed)
                    doc->RunCommand(posts[handed]);
                return done();
            },
            timeoutMs, 10);
    }

    static CCorrectionWizProgress* ProgressPage(CCorrectionWiz* wiz)
    {
        return dynamic_cast<CCorrectionWizProgress*>(wiz->page(CCorrectionWizModel::kProgress));
    }
    static bool Finished(CCorrectionWiz* wiz)
    {
        const unsigned buttons = ProgressPage(wiz)->Progress().Buttons();
        return (buttons & (PSWIZB_NEXT | PSWIZB_FINISH)) != 0;
    }

    static void Shoot(CCorrectionWiz* wiz, int n)
    {
        QApplication::processEvents();
        const QString file = ScreenshotFile("correction-" + std::to_string(n));
        EXPECT_TRUE(wiz->grab().save(file)) << file.toStdString();
    }

    std::unique_ptr<Poster> poster;
    std::size_t handed = 0;
    com::ComPtr<IMeasurement> left, right;
};

// The program's run: a design without correction sets, its parameters taken, the full design
// followed to its end and its corrections stored in a new set.
TEST_F(CorrectionWizard, AFullDesignThroughTheWizardStoresItsCorrectionsInANewSet)
{
    CDesignSpkr::SetWorkerFactory([this] {
        auto* made = new CDesignSpkrProcess(GetRindleCalls());
        workers.emplace_back(made);
        return made;
    });
    OpenWithMeasurements(PQ_TRIAMP);
    // The step bar offers the wizard from the limits step, whose chart shows the target.
    DesignFrameOf(*doc)->ActivateTabOfKind(kLimits);
    ASSERT_TRUE(PumpUntil([&] { return InOrder(poster->Posts(), {ID_DESIGN_TARGET}); }));
    CCorrectionWiz* wiz = Launch();
    ASSERT_NE(wiz, nullptr);
    EXPECT_TRUE(IsCorrectionWizOpen());
    EXPECT_EQ(wiz->windowTitle(), "Correction Wizard");
    ASSERT_EQ(wiz->PageCount(), 3);
    auto* param = dynamic_cast<CCorrectionWizParam*>(wiz->currentPage());
    ASSERT_NE(param, nullptr);
    // Without a set there is nothing to overwrite.
    EXPECT_FALSE(param->OverwriteButton()->isEnabled());
    EXPECT_TRUE(param->NewSetButton()->isChecked());
    EXPECT_TRUE(param->SetNameEdit()->isEnabled());
    EXPECT_EQ(param->SetNameEdit()->text(), "Correction set 1");
    EXPECT_LE(param->MaxDelayEdit()->text().toFloat(),
              doc->GetMaxCrossoverDelay(1) - doc->GetCrossoverPointDelay(1));
    EXPECT_FALSE(wiz->button(QWizard::BackButton)->isEnabled());
    // A second launch while one is open does nothing.
    EXPECT_EQ(Launch(), nullptr);
    Shoot(wiz, 1);

    param->GDTolEdit()->setText("0.5");
    wiz->next();
    ASSERT_EQ(wiz->currentId(), CCorrectionWizModel::kProgress);
    EXPECT_FLOAT_EQ(doc->Params().GetGDTol(), 0.5f);
    EXPECT_EQ(doc->Params().GetOptMethod(), 1);
    EXPECT_FALSE(doc->GetReuseLastSet());
    CCorrectionWizProgress* progress = ProgressPage(wiz);
    EXPECT_TRUE(progress->IsTimerActive());
    ASSERT_TRUE(PumpUntil([&] { return Finished(wiz); }));
    EXPECT_EQ(doc->GetWorker()->GetErrorText(), "");
    // One of the pair's drivers comes out of phase, which the after-error page reports.
    EXPECT_EQ(wiz->Model().PartialFlag(), 1);
    EXPECT_EQ(progress->Progress().Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
    EXPECT_EQ(progress->ProgressBar()->value(), 100);
    EXPECT_EQ(progress->Progress().CurrentStep(), 3);
    EXPECT_FALSE(progress->IsTimerActive());
    Shoot(wiz, 2);
    // The results that follow the status reach the document.
    ASSERT_TRUE(PumpUntil([&] {
        return InOrder(poster->Posts(), {ID_DESIGN_CORRECTIONS, ID_DESIGN_CORRECTION_DISPLAY});
    }));
    EXPECT_TRUE(InOrder(poster->Posts(), {ID_DESIGN_CROSSOVERS, ID_DESIGN_DISPLAY, ID_DESIGN_TARGET,
                                          ID_DESIGN_CORRECTIONS, ID_DESIGN_CORRECTION_DISPLAY}));
    wiz->next();
    ASSERT_EQ(wiz->currentId(), CCorrectionWizModel::kPostError);
    Shoot(wiz, 3);
    wiz->button(QWizard::FinishButton)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(IsCorrectionWizOpen());

    com::ComPtr<ISpkrCorrectionGroups> sets;
    ASSERT_EQ(design->get_SpkrCorrectionGroups(sets.Put()), S_OK);
    LONG count = 0;
    ASSERT_EQ(sets->get_Count(&count), S_OK);
    ASSERT_EQ(count, 1);
    com::ComPtr<ISpkrCorrectionGroup> set;
    ASSERT_EQ(sets->get_Item(1, set.Put()), S_OK);
    EXPECT_EQ(NameOf(set.Get()), "Correction set 1");
    const auto links = LinksOf(set.Get());
    ASSERT_EQ(links->get_Count(&count), S_OK);
    ASSERT_EQ(count, 2);
    for (LONG k = 1; k <= count; ++k) {
        com::ComPtr<ISpkrCorrectionLink> link;
        ASSERT_EQ(links->get_Item(k, link.Put()), S_OK);
        com::ComPtr<ICorrection> correction;
        ASSERT_EQ(link->get_Correction(correction.Put()), S_OK);
        EXPECT_EQ(NameOf(correction.Get()), "Correction Filter " + std::to_string(k));
    }
}

struct Flags
{
    bool partial, limit;
};

class CorrectionWizardFlags : public CorrectionWizard, public testing::WithParamInterface<Flags>
{
};

// The stand-in for the numeric library flags the group-delay design as it is told to: a partial
// flag from drivers of both polarities, a limit warning from its warning output.
TEST_P(CorrectionWizardFlags, AFlaggedResultLeadsToTheAfterErrorPage)
{
    const Flags c = GetParam();
    const auto plain = calls.handlers["gddesire"];
    calls.handlers["gddesire"] = [plain, c](const std::vector<numrt::Array>& in) {
        std::vector<numrt::Array> out = plain(in);
        if (c.limit)
            out[6] = numrt::Array(1.0);
        if (c.partial)
            out[8](1, 1) = numrt::Array(0.0);
        return out;
    };
    OpenWithMeasurements(PQ_TRIAMP);
    CCorrectionWiz* wiz = Launch();
    ASSERT_NE(wiz, nullptr);
    wiz->next();
    ASSERT_TRUE(PumpUntil([&] { return Finished(wiz); }, 60000));
    const bool flagged = c.partial || c.limit;
    EXPECT_EQ(wiz->Model().PartialFlag(), c.partial ? 1 : 0);
    EXPECT_EQ(wiz->Model().LimitWarning(), c.limit ? 1 : 0);
    EXPECT_EQ(ProgressPage(wiz)->Progress().Buttons(),
              PSWIZB_BACK | (flagged ? PSWIZB_NEXT : PSWIZB_FINISH));
    EXPECT_EQ(wiz->button(QWizard::FinishButton)->isVisible(), !flagged);
    EXPECT_EQ(wiz->button(QWizard::NextButton)->isVisible(), flagged);
    EXPECT_TRUE(wiz->button(QWizard::BackButton)->isEnabled());
    if (flagged) {
        wiz->next();
        EXPECT_EQ(wiz->currentId(), CCorrectionWizModel::kPostError);
        EXPECT_TRUE(wiz->button(QWizard::FinishButton)->isEnabled());
        EXPECT_FALSE(wiz->button(QWizard::BackButton)->isEnabled());
    }
    wiz->button(QWizard::FinishButton)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(IsCorrectionWizOpen());
}

INSTANTIATE_TEST_SUITE_P(Results, CorrectionWizardFlags,
                         testing::Values(Flags{false, false}, Flags{true, false},
                                         Flags{false, true}),
                         [](const testing::TestParamInfo<Flags>& info) {
                             return std::string(info.param.partial ? "Partial"
                                                : info.param.limit ? "LimitWarning"
                                                                   : "Clear");
                         });

TEST_F(CorrectionWizard, BackWhileTheWorkerIsBusyCancelsTheCalculation)
{
    std::atomic<bool> entered{false}, release{false};
    const auto plain = calls.handlers["gddesire"];
    calls.handlers["gddesire"] = [&, plain](const std::vector<numrt::Array>& in) {
        entered = true;
        sorvan::testing::WaitFor([&] { return release.load(); }, 60000);
        return plain(in);
    };
    OpenWithMeasurements(PQ_TRIAMP);
    CCorrectionWiz* wiz = Launch();
    ASSERT_NE(wiz, nullptr);
    wiz->next();
    ASSERT_TRUE(PumpUntil([&] { return entered.load(); }, 60000));
    CDesignSpkrProcess* worker = doc->GetWorker();
    ASSERT_TRUE(worker->IsBusy());
    EXPECT_EQ(worker->IsCancelled(), 0);
    wiz->back();
    EXPECT_EQ(wiz->currentId(), CCorrectionWizModel::kParam);
    EXPECT_NE(worker->IsCancelled(), 0);
    EXPECT_FALSE(ProgressPage(wiz)->IsTimerActive());
    release = true;
    // The worker clears the flag once the cancelled pass has ended.
    ASSERT_TRUE(PumpUntil([&] { return worker->IsCancelled() == 0; }, 60000));
    // The parameters stay as they were set, and Next starts over.
    EXPECT_EQ(dynamic_cast<CCorrectionWizParam*>(wiz->currentPage())->GDTolEdit()->text(),
              CCorrectionWizParamModel::Shown(doc->Params().GetGDTol()).c_str());
    wiz->next();
    ASSERT_TRUE(PumpUntil([&] { return Finished(wiz); }, 60000));
    CancelCorrectionWiz();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(IsCorrectionWizOpen());
}

// A device whose filters leave a bi-amp crossover no delay: the wizard is its error page alone,
// and Finish shows the crossovers.
TEST_F(CorrectionWizard, ACrossoverTheDeviceCannotRealiseGivesTheErrorPageAlone)
{
    CDesignSpkr::SetBoxInfoSource([](float) { return static_cast<const CBoxInfo*>(nullptr); });
    OpenWithMeasurements(PQ_BIAMP);
    ASSERT_LT(doc->GetMaxCrossoverDelay(2), doc->GetCrossoverPointDelay(2));
    CDesignFrame* frame = DesignFrameOf(*doc);
    frame->ActivateTabOfKind(kAnechoic);
    CCorrectionWiz* wiz = Launch();
    ASSERT_NE(wiz, nullptr);
    ASSERT_EQ(wiz->PageCount(), 1);
    ASSERT_NE(dynamic_cast<CCorrectionWizError*>(wiz->currentPage()), nullptr);
    EXPECT_TRUE(wiz->button(QWizard::FinishButton)->isVisible());
    EXPECT_FALSE(wiz->button(QWizard::NextButton)->isVisible());
    Shoot(wiz, 4);
    wiz->button(QWizard::FinishButton)->click();
    const int tab = frame->GetTabWindow()->currentIndex();
    EXPECT_EQ(frame->TabChart(tab)->GetKind(), kCrossovers);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(IsCorrectionWizOpen());
}

// A design with a set and its reuse flag on proposes to overwrite it; the name is for a new set
// only. The design's window going takes the wizard with it.
TEST_F(CorrectionWizard, AnExistingSetIsOverwrittenUnlessANewOneIsChosen)
{
    OpenWithMeasurements(PQ_TRIAMP);
    AddGroup(u"Correction set 1");
    doc->SetReuseLastSet(true);
    CCorrectionWiz* wiz = Launch();
    ASSERT_NE(wiz, nullptr);
    auto* param = dynamic_cast<CCorrectionWizParam*>(wiz->currentPage());
    ASSERT_NE(param, nullptr);
    EXPECT_TRUE(param->OverwriteButton()->isEnabled());
    EXPECT_TRUE(param->OverwriteButton()->isChecked());
    EXPECT_FALSE(param->SetNameEdit()->isEnabled());
    EXPECT_EQ(param->SetNameEdit()->text(), "Correction set 2");
    param->NewSetButton()->click();
    EXPECT_TRUE(param->SetNameEdit()->isEnabled());
    param->OverwriteButton()->click();
    EXPECT_FALSE(param->SetNameEdit()->isEnabled());

    // A refused number keeps the page and the design as they were.
    Sink sink;
    const float gdTol = doc->Params().GetGDTol();
    param->GDTolEdit()->setText("11");
    wiz->next();
    EXPECT_EQ(wiz->currentId(), CCorrectionWizModel::kParam);
    EXPECT_EQ(sink.boxes, std::vector<std::string>{"Please enter a number between 0 and 10."});
    EXPECT_FLOAT_EQ(doc->Params().GetGDTol(), gdTol);

    doc.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(IsCorrectionWizOpen());
}

} // namespace
