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

// Closing the window takes its views out of the project's hints at once; the project may then
// close the design before the event loop deletes the window.
TEST_F(DesignViewStateTest, AClosedWindowLeavesTheProjectAndMayOutliveItsDesign)
{
    ASSERT_NE(project, nullptr);
    const com::ComPtr<ISpkrEQDesign> design =
        design_test::AddTemplate(project->GetProject(), PQ_TRIAMP, u"Front");
    ASSERT_NE(design, nullptr);
    ASSERT_EQ(project->AddDesign(2, true, design.Get()), 0);
    auto* speaker = dynamic_cast<CDesignSpkr*>(project->GetDesign(0));
    ASSERT_NE(speaker, nullptr);
    QPointer<CDesignFrame> frame = DesignFrameOf(*speaker);
    ASSERT_NE(frame, nullptr);

    const auto chartViews = [this] {
        return std::count_if(project->Views().begin(), project->Views().end(),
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

} // namespace
