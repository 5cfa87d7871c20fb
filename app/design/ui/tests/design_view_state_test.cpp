// A project saved with a speaker design's window open opens that window again, through the
// program's speaker-design kind.
#include "DesignApp.h"
#include "DesignModelFixture.h"
#include "DocumentFixture.h"

#include "design/DesignSpkr.h"
#include "design/ui/DesignFrame.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

class DesignViewStateTest : public doc_test::WorkspaceTest
{
protected:
    DesignViewStateTest()
    {
        App();
        CDesignSpkr::SetWorkerStarter([](CDesignSpkrProcess&) {});
        host.factories.Register(SubDocumentKind::SpeakerDesign, &factory);
        EXPECT_TRUE(workspace->OnNewDocument());
        project =
            workspace->OpenProject(doc_test::SaveProjectFile(folder.Path(), "Designs").string());
    }
    ~DesignViewStateTest() override
    {
        workspace->DeleteContents();
        CDesignSpkr::SetWorkerStarter({});
    }

    // A tri-amp design "Front" added to the project with its window open; null on failure.
    CDesignSpkr* OpenFrontDesign()
    {
        if (project == nullptr)
            return nullptr;
        const com::ComPtr<ISpkrEQDesign> design =
            design_test::AddTemplate(project->GetProject(), PQ_TRIAMP, u"Front");
        if (design == nullptr || project->AddDesign(2, true, design.Get()) != 0)
            return nullptr;
        return dynamic_cast<CDesignSpkr*>(project->GetDesign(0));
    }

    CProjectDoc* project = nullptr;
    CDesignSpkrFactory factory;
};

TEST_F(DesignViewStateTest, ASavedDesignWindowReopens)
{
    ASSERT_NE(project, nullptr);
    const com::ComPtr<ISpkrEQDesign> design =
        design_test::AddTemplate(project->GetProject(), PQ_TRIAMP, u"Front");
    ASSERT_NE(design, nullptr);

    ASSERT_EQ(project->AddDesign(2, true, design.Get()), 0);
    ASSERT_NE(project->GetDesign(0)->Window(), nullptr);

    const std::string path = project->GetPathName();
    ASSERT_TRUE(project->OnSaveDocument(path));
    workspace->RemoveProject(workspace->GetProjectIndex(project));
    project = workspace->OpenProject(path);
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->GetDesignCount(), 1);
    auto* reopened = dynamic_cast<CDesignSpkr*>(project->GetDesign(0));
    ASSERT_NE(reopened, nullptr);
    EXPECT_NE(reopened->Window(), nullptr) << "its window is open again";
    EXPECT_EQ(reopened->GetMode(), 2);
    ASSERT_NE(reopened->GetDesignFrame(), nullptr);
    EXPECT_EQ(DesignFrameOf(*reopened)->TabCount(), 4);
    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front().text;
}

// Closing the window takes its views out of the design's hints, and so the project's, at once;
// the project may then close the design before the event loop deletes the window.
TEST_F(DesignViewStateTest, AClosedWindowLeavesTheProjectAndMayOutliveItsDesign)
{
    CDesignSpkr* speaker = OpenFrontDesign();
    ASSERT_NE(speaker, nullptr);
    QPointer<CDesignFrame> frame = DesignFrameOf(*speaker);
    ASSERT_NE(frame, nullptr);

    // The views hear the project through their design.
    const auto chartViews = [speaker] {
        return std::count_if(speaker->Views().begin(), speaker->Views().end(),
                             [](IDocView* view) { return dynamic_cast<CDesignChartView*>(view); });
    };
    EXPECT_EQ(chartViews(), frame->TabCount());
    frame->close();
    EXPECT_EQ(chartViews(), 0);

    workspace->RemoveProject(workspace->GetProjectIndex(project));
    project = nullptr;
    EXPECT_EQ(frame, nullptr) << "the design takes its closed window with it";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A hint the design sends, or its project, reaches each chart view and legend of the design's
// window once: the views hear the project through the design alone.
TEST_F(DesignViewStateTest, AHintReachesEachViewOfTheWindowOnce)
{
    CDesignSpkr* speaker = OpenFrontDesign();
    ASSERT_NE(speaker, nullptr);
    CDesignFrame* frame = DesignFrameOf(*speaker);
    ASSERT_NE(frame, nullptr);

    const std::vector<IDocView*>& views = speaker->Views();
    const auto timesHeard = [&views](IDocView* view) {
        return std::count(views.begin(), views.end(), view);
    };
    std::vector<CTavoChartView*> charts;
    for (CChartView* view : frame->ChartViews()) {
        auto* chart = dynamic_cast<CTavoChartView*>(view);
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(timesHeard(chart), 1);
        charts.push_back(chart);
    }
    ASSERT_EQ(charts.size(), static_cast<std::size_t>(frame->TabCount()));
    int legends = 0;
    for (QWidget* widget : frame->Legends())
        if (auto* legend = dynamic_cast<CTavoLegendView*>(widget)) {
            EXPECT_EQ(timesHeard(legend), 1);
            ++legends;
        }
    EXPECT_GT(legends, 0);

    // Hint 285 redraws each chart view once, from the design as from its project.
    for (CDocument* sender : {static_cast<CDocument*>(speaker), static_cast<CDocument*>(project)}) {
        std::vector<int> before;
        for (CTavoChartView* chart : charts)
            before.push_back(chart->RedrawCount());
        sender->UpdateAllViews(nullptr, 285);
        for (std::size_t v = 0; v < charts.size(); ++v)
            EXPECT_EQ(charts[v]->RedrawCount(), before[v] + 1)
                << "view " << v << (sender == project ? " of the project's hint" : "");
    }
}

} // namespace
