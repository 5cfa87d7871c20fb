// A full design of the made-up stereo three-way speaker (TriAmpStereo.h) through its document,
// with the real numeric chain run on the test's thread: its corrections, and a picture of every
// tab.
#include "DesignUiFixture.h"

#include "design/MeasWndPlot.h"

#include "com/Bstr.h"
#include "link/BoxInfo.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "shell/RindleCalls.h"

#include <QTabWidget>

namespace {

using namespace design_rules;

class DesignScreenshots : public DesignUiFixture
{
};

std::string NameOf(IUnknown* item)
{
    com::ComBstr name;
    const auto collectable = com::QueryAs<_Collectable>(item);
    if (!collectable || FAILED(collectable->get_Name(name.Put())) || !name.Get())
        return {};
    return com::Utf8FromBstr(name.Get());
}

bool IsSame(IUnknown* a, IUnknown* b)
{
    const auto collectable = com::QueryAs<_Collectable>(a);
    return collectable && b && collectable->IsSame(b, nullptr) == S_OK;
}

// A full design through the document: the plots give the worker its limits and crossovers,
// the calculation stores a correction set with a correction per measured speaker and shows its
// tab, "Reassign Colors" gives the corrections their measurements' colours; then a picture of
// every tab.
TEST_F(DesignScreenshots, AFullTriAmpDesignStoresItsCorrectionsAndShowsTheirTab)
{
    CDesignSpkr::SetWorkerFactory([this] {
        auto* made = new CDesignSpkrProcess(GetRindleCalls());
        workers.emplace_back(made);
        return made;
    });
    // The device of the design's firmware target gives the filter lengths.
    static const CBoxInfo box;
    CDesignSpkr::SetBoxInfoSource([](float) { return &box; });
    Open(PQ_TRIAMP);
    doc->Refresh();
    EXPECT_NE(dynamic_cast<CMeasWndPlot*>(doc->GetChart(kAnechoic)->GetPlot(0)), nullptr);
    Poster poster(doc->GetTargetId());
    auto left = AddMeasurement(u"Left", 0);
    auto right = AddMeasurement(u"Right", 1);
    doc->AcceptItem(measurements.Get());
    ASSERT_TRUE(doc->CreateFrame(false));
    CDesignFrame* frame = DesignFrameOf(*doc);
    frame->resize(1000, 680);
    frame->show();
    ASSERT_EQ(frame->TabCount(), 4);
    // The frame's worker, which holds both speakers.
    CDesignSpkrProcess* worker = doc->GetWorker();
    ASSERT_NE(worker, nullptr);
    ASSERT_EQ(worker->GetSpeakerCount(), 2);
    // Every stage through the corrections, each result handed to the document as it is posted.
    doc->StartCalculation();
    for (int pass = 0; pass < 8; ++pass) {
        worker->RunPass();
        for (UINT id : poster.Posts())
            doc->RunCommand(id);
    }
    EXPECT_EQ(worker->GetErrorText(), "");
    EXPECT_FALSE(worker->GetCrossoverResponse().IsEmpty());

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
    IMeasurement* measured[] = {left.Get(), right.Get()};
    for (LONG k = 1; k <= count; ++k) {
        SCOPED_TRACE(k);
        com::ComPtr<ISpkrCorrectionLink> link;
        ASSERT_EQ(links->get_Item(k, link.Put()), S_OK);
        com::ComPtr<ICorrection> correction;
        ASSERT_EQ(link->get_Correction(correction.Put()), S_OK);
        EXPECT_EQ(NameOf(correction.Get()), "Correction Filter " + std::to_string(k));
        com::ComPtr<IMeasurement> of;
        ASSERT_EQ(correction->get_Measurement(of.Put()), S_OK);
        EXPECT_TRUE(IsSame(of.Get(), measured[k - 1]));
        // Its filters, and the calibrated response that the second result adds.
        com::ComVariant data, calibrated;
        ASSERT_EQ(correction->get_Data(&data), S_OK);
        ASSERT_EQ(correction->get_Data2(&calibrated), S_OK);
        EXPECT_NE(V_VT(&data) & VT_ARRAY, 0);
        EXPECT_NE(V_VT(&calibrated) & VT_ARRAY, 0);
        int slot = 0, index = 0;
        EXPECT_TRUE(doc->FindItemPlot(correction.Get(), slot, index, kFirstCorrectionSlot));
        EXPECT_EQ(slot, kFirstCorrectionSlot);
    }
    // "Reassign Colors" gives each correction's driver plots its measurement's colours.
    for (int p = 0; p < doc->GetChart(kFirstCorrectionSlot)->GetPlotCount(); ++p)
        doc->GetChart(kFirstCorrectionSlot)->GetPlot(p)->SetPenStyle(RGB(1, 2, 3), 0, 1, 2);
    ASSERT_TRUE(doc->RunCommand(35230));
    const CDesignChartData* corrections = doc->GetChart(kFirstCorrectionSlot);
    const CDesignChartData* anechoic = doc->GetChart(kAnechoic);
    int matched = 0;
    for (int p = 0; p < corrections->GetPlotCount(); ++p) {
        const CPlot* plot = corrections->GetPlot(p);
        const auto correction = com::QueryAs<ICorrection>(PelmCubeOf(plot)->GetItem());
        com::ComPtr<IMeasurement> of;
        ASSERT_EQ(correction->get_Measurement(of.Put()), S_OK);
        for (int q = 0; q < anechoic->GetPlotCount(); ++q) {
            const CPlot* driver = anechoic->GetPlot(q);
            const CPelmCube* cube = PelmCubeOf(driver);
            // A data-model cube's plot shows the series of its face.
            if (cube && IsSame(cube->GetItem(), of.Get()) &&
                driver->GetCubeFace() % cube->GetSeriesCount() ==
                    plot->GetCubeFace() % PelmCubeOf(plot)->GetSeriesCount()) {
                EXPECT_EQ(plot->GetColor(), driver->GetColor()) << p;
                ++matched;
            }
        }
    }
    EXPECT_EQ(matched, 6); // three drivers of each of the two corrections
    ASSERT_EQ(frame->TabCount(), 5);
    EXPECT_EQ(frame->TabChart(4)->GetKind(), kFirstCorrectionSlot);
    EXPECT_EQ(frame->GetTabWindow()->currentIndex(), 4);

    doc->Refresh();
    doc->UpdateAllViews(nullptr, HINT_DESIGN_RELOADED, doc.get());
    const char* names[] = {"anechoic", "smoothed", "crossovers", "limits", "corrections"};
    for (int t = 0; t < frame->TabCount(); ++t) {
        frame->GetTabWindow()->setCurrentIndex(t);
        QApplication::processEvents();
        const QString file = ScreenshotFile(std::string("design-") + names[t]);
        EXPECT_TRUE(frame->grab().save(file)) << file.toStdString();
        // Each tab shows its legend, and its chart reads right at either pixel ratio.
        EXPECT_NE(dynamic_cast<QTableView*>(frame->GetTabLegend(t)), nullptr) << names[t];
        if (QWidget* legend = frame->GetTabLegend(t)) {
            EXPECT_TRUE(legend->isVisible()) << names[t];
        }
        for (double ratio : {1.0, 2.0})
            EXPECT_EQ(CheckDesignTab(*frame, t, ratio), "") << names[t] << " at " << ratio;
        // A gain axis spans what a reader looks at, not the stop bands' noise.
        if (t > 0) {
            const CZoomData axes = frame->GetTabPane(t, 0)->GetChartCtrl()->GetAxes();
            EXPECT_LE(axes.m_fYMax - axes.m_fYMin, kGainFloorDb + 20.0f) << names[t];
        }
    }
    // A design for 96 kHz stamps its banner; the stamp keeps clear of the curves too.
    doc->Params().SetSampleRate(96000);
    frame->GetTabWindow()->setCurrentIndex(4);
    QApplication::processEvents();
    EXPECT_TRUE(frame->grab().save(ScreenshotFile("design-corrections-96k")));
    for (double ratio : {1.0, 2.0})
        EXPECT_EQ(CheckDesignTab(*frame, 4, ratio), "") << "96 kHz at " << ratio;
    CDesignSpkr::SetBoxInfoSource({});
}

} // namespace
