// The viewer wizard over the real data model, the workspace's viewer registry and the viewer's
// worker with stand-in numeric calls: blank and filled viewers, an open viewer as destination,
// the missing control panel, one wizard at a time, and a picture of each page.
#include "workspace/ui/ViewerWiz.h"

#include "ControlsTestSupport.h"
#include "DocumentFixture.h"
#include "ViewerFixture.h"

#include "../../../shell/tests/FakePoster.h"
#include "../../../shell/tests/StubCalls.h"

#include "workspace/TavoViewerSubDoc.h"

#include "shell/ThreadRegistry.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace viewer_test;
using numrt::Array;
using Item = CPelmTreeItems::Item;

// The item labelled `text` and its date.
Item* FindByText(const std::vector<std::unique_ptr<Item>>& items, const QString& text)
{
    // Depth-first: an item's own text is tried before its children, and its children before its
    // next sibling, so the first match in tree order is returned. Null means nothing matched at
    // any depth.
    for (const auto& item : items) {
        // The " (" that precedes the date ends the name. "One" therefore matches "One (" plus a
        // date, but not an item called "One more".
        if (item->text.startsWith(text + " ("))
            return item.get();
        if (Item* found = FindByText(item->children, text))
            return found;
    }
    return nullptr;
}

// Gives each test a new workspace, a project with the measurements `one` and `two`, and an empty
// MDI area. The wizard and the viewers reach these through static hooks, which SetUp points at
// this object and TearDown clears again. Viewers made in a test are found and deleted through the
// workspace's registry, so a test need not keep or free them.
class ViewerWizTest : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        App();
        StartupGate().SetEvent();
        GetThreadRegistry().Open();
        // The first input comes back unchanged, with a fixed number and an empty array as the
        // second and third results, so the worker's calls complete without real numerics.
        calls.handlers["initpreprocess"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{in[0], Array(7.0), Array()};
        };
        calls.handlers["preprocess"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{in[0]};
        };
        // These hooks are static and outlive the test, while the lambdas capture this fixture.
        // TearDown has to empty them before the fixture is destroyed.
        CTavoViewerSubDoc::SetWorkerFactory([this] { return new CTavoViewerProcess(calls); });
        CTavoViewerSubDoc::SetScratchProject([this] { return project.Get(); });
        CViewerWiz::SetViewerArea([this] { return &area; });
        // Empty functions mean that no control panel is present, which the equaliser test depends
        // on.
        CViewerWiz::SetControlPanel({}, {});
        // The path must be in the host before the workspace is built on it in the next statement.
        host.libraryPath = (folder.Path() / "namelib.pqs").string();
        workspace = std::make_unique<CWorkspaceDoc>(host);
        ASSERT_TRUE(workspace->OnNewDocument());
        area.resize(900, 600);
        AddSpeakerAndConfig(u"Left", PQ_SINGLEAMP);
        one = AddMeasurement(u"One", 48000, {Decay(512, 10, 1.0)});
        two = AddMeasurement(u"Two", 48000, {Decay(512, 12, 0.5)});
    }
    void TearDown() override
    {
        // Counted references keep the workers alive after their viewers are deleted, so that they
        // can still be asked whether they run.
        std::vector<TInstancePtr<CTavoViewerProcess>> workers;
        // Index 0 is taken each time because deleting a viewer also removes it from the registry.
        // The loop ends only through that falling count.
        while (workspace->GetViewerCount() > 0) {
            CTavoViewerSubDoc* viewer = nullptr;
            workspace->GetViewer(0, &viewer);
            workers.emplace_back(viewer->GetWorker());
            delete viewer;
        }
        // Workers were built on `calls`, a member of this fixture, so they get time to stop before
        // it goes. Each is polled at most 1000 times at 5 ms, about five seconds in all. A viewer
        // without a worker leaves a null entry, which is passed over.
        for (auto& worker : workers)
            for (int i = 0; worker && i < 1000 && worker->IsRunning(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        workspace->DeleteContents();
        workspace.reset();
        CTavoViewerSubDoc::SetWorkerFactory({});
        CTavoViewerSubDoc::SetScratchProject({});
        CViewerWiz::SetViewerArea({});
        CViewerWiz::SetControlPanel({}, {});
    }

    // A wizard past its project page, on the fixture's project.
    std::unique_ptr<CViewerWiz> StartOnItems()
    {
        // The project has to be set before show(), because QWizard enters its start page when it
        // is first shown. With start id 1 the project page never runs, so its work of handing over
        // the project is done here.
        auto wizard = std::make_unique<CViewerWiz>();
        wizard->SetProject(project.Get());
        wizard->setStartId(1);
        wizard->show();
        return wizard;
    }
    CViewerWizOldNew& ItemsPage(CViewerWiz& wizard)
    {
        // Page ids are 0 for the project, 1 for the items and 2 for the destination.
        return *dynamic_cast<CViewerWizOldNew*>(wizard.page(1));
    }
    CViewerWizFnsh& FinishPage(CViewerWiz& wizard)
    {
        return *dynamic_cast<CViewerWizFnsh*>(wizard.page(2));
    }
    // Both measurements ticked, then on to the last page.
    void TickBothAndGoOn(CViewerWiz& wizard)
    {
        // An ASSERT that fails here leaves only this helper, not the calling test, and it needs a
        // function returning void. Callers go on to use page 2, so the last check confirms that it
        // was reached.
        CViewerWizOldNew& page = ItemsPage(wizard);
        page.SetChoice(CWizardOldNew::Existing);
        CPelmTreeModel& tree = page.Tree().Model();
        for (IMeasurement* measurement : {one.Get(), two.Get()}) {
            Item* item = tree.FindItem(measurement);
            ASSERT_NE(item, nullptr);
            ASSERT_TRUE(tree.ToggleByUser(item));
        }
        wizard.next();
        ASSERT_EQ(wizard.currentId(), 2);
    }
    CTavoViewerSubDoc* LastViewer()
    {
        // New viewers are added at the end of the registry, so the highest index is the latest.
        // The result is null when none is open.
        CTavoViewerSubDoc* viewer = nullptr;
        if (workspace->GetViewerCount() > 0)
            workspace->GetViewer(workspace->GetViewerCount() - 1, &viewer);
        return viewer;
    }
    CTavoViewerSubDoc* OpenViewer()
    {
        // The pointer is not owned here: TearDown deletes the viewer through the registry. EXPECT
        // is used because ASSERT cannot return from a function with a result.
        auto* viewer = new CTavoViewerSubDoc;
        EXPECT_TRUE(viewer->CreateFrame(true, &area));
        return viewer;
    }

    QApplication& app = App(); // before any widget of the fixture
    FakePoster poster;
    StubCalls calls;
    doc_test::ScriptedSink sink;
    doc_test::FakeHost host;
    std::unique_ptr<CWorkspaceDoc> workspace;
    // Parent of the viewers' frames. The length of its window list shows whether a wizard run
    // opened a new window.
    QMdiArea area;
    com::ComPtr<IMeasurement> one, two;
};

TEST_F(ViewerWizTest, ABlankViewerHidesTheDestinationAndOpensTheNextNumberedViewer)
{
    // The number is read, not assumed, so the test holds whatever number the first viewer gets. If
    // it is 3, the new one must be 4 and its title "Viewer (4) ", with the trailing space.
    const int before = OpenViewer()->GetNumber();
    auto wizard = StartOnItems();
    EXPECT_EQ(ItemsPage(*wizard).GetChoice(), CWizardOldNew::Existing) << "offered first";
    // With nothing to load there is nothing to direct, so the last page has no destination to ask
    // for.
    ItemsPage(*wizard).SetChoice(CWizardOldNew::New);
    wizard->next();
    ASSERT_EQ(wizard->currentId(), 2);
    CViewerWizFnsh& finish = FinishPage(*wizard);
    EXPECT_TRUE(finish.Destination()->isHidden());
    EXPECT_TRUE(finish.DestinationLabel()->isHidden());
    EXPECT_TRUE(finish.WindowText()->isHidden());
    EXPECT_EQ(finish.WizardButtons(), PSWIZB_BACK | PSWIZB_FINISH);
    // The last page puts the word on the Next button instead of showing QWizard's own Finish
    // button.
    EXPECT_EQ(wizard->buttonText(QWizard::NextButton), "Finish");

    wizard->accept();
    EXPECT_EQ(finish.LastOutcome(), ViewerWizOutcome::NewViewer);
    ASSERT_EQ(workspace->GetViewerCount(), 2);
    CTavoViewerSubDoc* viewer = LastViewer();
    EXPECT_EQ(viewer->GetNumber(), before + 1);
    char title[32];
    std::snprintf(title, sizeof title, "Viewer (%d) ", before + 1);
    EXPECT_EQ(viewer->GetTitleText(), title);
    EXPECT_TRUE(viewer->Model().Items().empty());
    // One window from OpenViewer and one from the wizard.
    EXPECT_EQ(area.subWindowList().size(), 2);
}

TEST_F(ViewerWizTest, TwoMeasurementsIntoANewViewerMakeOneViewerWithBoth)
{
    auto wizard = StartOnItems();
    TickBothAndGoOn(*wizard);
    ASSERT_EQ(wizard->ChosenCount(), 2);
    QComboBox& combo = *FinishPage(*wizard).Destination();
    EXPECT_FALSE(combo.isHidden());
    // A new viewer is the preselected destination, so accepting without touching the combo opens
    // one.
    EXPECT_EQ(combo.currentText(), "New Viewer");
    wizard->accept();
    ASSERT_EQ(workspace->GetViewerCount(), 1);
    // Both items share a single viewer: two items and two plots, but one window.
    EXPECT_EQ(LastViewer()->Model().Items().size(), 2u);
    EXPECT_EQ(LastViewer()->GetChartData().GetPlotCount(), 2);
    EXPECT_EQ(area.subWindowList().size(), 1);
}

TEST_F(ViewerWizTest, AnOpenViewerIsOfferedAndTakesTheItemsWithoutANewWindow)
{
    CTavoViewerSubDoc* first = OpenViewer();
    CTavoViewerSubDoc* second = OpenViewer();
    auto wizard = StartOnItems();
    TickBothAndGoOn(*wizard);
    QComboBox& combo = *FinishPage(*wizard).Destination();
    // The two fixed entries come first, then the numbered viewers in the order they were opened.
    QStringList expected{"New Viewer", "Control-Panel Equalizer"};
    for (CTavoViewerSubDoc* viewer : {first, second})
        if (viewer->GetNumber() != 0) // the control panel's own is offered as the equaliser
            expected << QString("Viewer (%1)").arg(viewer->GetNumber());
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    EXPECT_EQ(texts, expected);

    // The last entry is the second viewer. With both listed it is index 3 of four; if the first
    // has number 0 and is left out, it is index 2 of three.
    combo.setCurrentIndex(combo.count() - 1);
    wizard->accept();
    EXPECT_EQ(FinishPage(*wizard).LastOutcome(), ViewerWizOutcome::OpenViewer);
    // Both counts stay at the two opened above, and only the chosen viewer receives the items.
    EXPECT_EQ(workspace->GetViewerCount(), 2);
    EXPECT_EQ(area.subWindowList().size(), 2);
    EXPECT_EQ(second->Model().Items().size(), 2u);
    EXPECT_TRUE(first->Model().Items().empty());
}

TEST_F(ViewerWizTest, TheControlPanelEqualiserWithoutAPanelIsReportedAndOpensNothing)
{
    auto wizard = StartOnItems();
    TickBothAndGoOn(*wizard);
    // Index 1 is the control panel entry, which is listed even though SetUp installed no panel.
    FinishPage(*wizard).Destination()->setCurrentIndex(1);
    wizard->accept();
    // Comparing the whole list also proves that exactly one message was given.
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Problem Loading Data into Equaliser"});
    EXPECT_EQ(workspace->GetViewerCount(), 0);
    EXPECT_TRUE(area.subWindowList().isEmpty());
}

TEST_F(ViewerWizTest, OnlyOneWizardOpensAndCancelEndsIt)
{
    EXPECT_FALSE(CViewerWiz::IsViewerWizOpen());
    CViewerWiz* wizard = CViewerWiz::ShowViewerWizard(nullptr);
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(CViewerWiz::IsViewerWizOpen());
    EXPECT_EQ(CViewerWiz::ShowViewerWizard(nullptr), nullptr) << "a second command";
    EXPECT_EQ(CViewerWiz::OpenWizard(), wizard);

    // The wizard is deleted through a deferred delete event. No event loop runs in the test, so
    // these events are delivered by hand before the state is checked.
    CViewerWiz::CancelViewerWiz();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(CViewerWiz::IsViewerWizOpen());
    EXPECT_NE(CViewerWiz::ShowViewerWizard(nullptr), nullptr) << "again once it has gone";
    // The open wizard is shared static state, so this second one must also end here or it would
    // still be open for the next test.
    CViewerWiz::CancelViewerWiz();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(CViewerWiz::IsViewerWizOpen());
}

TEST_F(ViewerWizTest, PicturesOfEachPage)
{
    AddRoomPosition({Decay(512, 10, 1.0), Decay(512, 20, 0.25)});
    const std::filesystem::path lounge = SaveProject("Lounge.pqd");
    // Lounge is opened last, and the project page preselects the project opened last.
    ASSERT_NE(workspace->OpenProject(doc_test::SaveProjectFile(folder.Path(), "Studio").string()),
              nullptr);
    ASSERT_NE(workspace->OpenProject(lounge.string()), nullptr);
    // Open viewers give the destination list on the third page more than its fixed entries.
    OpenViewer();
    OpenViewer();
    CViewerWiz wizard;
    // A fixed size keeps the pictures alike from run to run.
    wizard.resize(620, 460);
    wizard.show();
    ASSERT_EQ(wizard.currentId(), 0);
    auto* projects = dynamic_cast<CWizardPrj*>(wizard.page(0));
    ASSERT_EQ(projects->ProjectCombo()->currentText(), "Lounge.pqd");
    EXPECT_TRUE(wizard.grab().save(ScreenshotFile("viewer-wizard-1")));

    wizard.next();
    ASSERT_EQ(wizard.currentId(), 1);
    CPelmTreeModel& tree = ItemsPage(wizard).Tree().Model();
    // Expanded so that the ticked measurements are visible in the picture. Existing items are the
    // default choice, so no SetChoice is needed.
    ItemsPage(wizard).Tree().expandAll();
    for (const char* name : {"One", "Two"}) {
        // The tree shows the project opened from the file, not the fixture's own, so items are
        // looked up by text and not by `one` and `two`.
        Item* item = FindByText(tree.RootItems(), name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(tree.ToggleByUser(item));
    }
    EXPECT_TRUE(wizard.grab().save(ScreenshotFile("viewer-wizard-2")));

    wizard.next();
    ASSERT_EQ(wizard.currentId(), 2);
    EXPECT_TRUE(wizard.grab().save(ScreenshotFile("viewer-wizard-3")));
}

} // namespace
