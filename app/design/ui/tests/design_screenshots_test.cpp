// Pictures of every tab of a three-way design after a full design of the made-up stereo
// speaker (TriAmpStereo.h), with the real numeric chain run on the test's thread.
#include "DesignUiFixture.h"

#include "link/BoxInfo.h"
#include "shell/RindleCalls.h"

#include <QTabWidget>

namespace {

using namespace design_rules;

class DesignScreenshots : public DesignUiFixture
{
};

TEST_F(DesignScreenshots, EveryTabOfATriAmpDesign)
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
    Poster poster(doc->GetTargetId());
    auto left = AddMeasurement(u"Left", 0);
    auto right = AddMeasurement(u"Right", 1);
    doc->AcceptItem(measurements.Get());
    CDesignSpkrProcess* worker = doc->GetWorker();
    ASSERT_NE(worker, nullptr);
    ASSERT_EQ(worker->GetSpeakerCount(), 2);

    // The limits and crossovers as the limit and crossover plots would give them.
    worker->SetCrossoverData(Row({300, 3000}), Row({1, 1}));
    worker->SetLimitData(Row({20, 200, 20000}), Row({3, 6}), Row({-12, -12}));
    // Every stage up to the corrections, each result handed to the document as it is posted.
    worker->SetCommand(6);
    for (int pass = 0; pass < 8; ++pass) {
        worker->RunPass();
        for (UINT id : poster.Posts())
            doc->RunCommand(id);
    }
    EXPECT_EQ(worker->GetErrorText(), "");
    EXPECT_FALSE(worker->GetCrossoverResponse().IsEmpty());

    ASSERT_TRUE(doc->CreateFrame(false));
    CDesignFrame* frame = doc->GetDesignFrame();
    frame->resize(1000, 680);
    frame->show();
    doc->Refresh();
    doc->SendToViews(HINT_DESIGN_RELOADED, doc.get());
    const char* names[] = {"anechoic", "smoothed", "crossovers", "limits"};
    ASSERT_EQ(frame->TabCount(), 4);
    for (int t = 0; t < frame->TabCount(); ++t) {
        frame->GetTabWindow()->setCurrentIndex(t);
        QApplication::processEvents();
        const QString file = ScreenshotFile(std::string("design-") + names[t]);
        EXPECT_TRUE(frame->grab().save(file)) << file.toStdString();
    }
    CDesignSpkr::SetBoxInfoSource({});
}

} // namespace
