// The main window's own layout as a user meets it: the Project Explorer wide enough for its names
// and widened by its edge, that width kept for the next run; a viewer opening inside the window
// area at a size to read; the Window menu arranging and listing the open windows. Pictured as
// screenshots/explorer-default.png, viewer-opened.png and window-menu.png.
#include "GuiTestSupport.h"

#include "halvane/AppHelpers.h"
#include "halvane/Messages.h"
#include "halvane/ui/MainCommands.h"
#include "widgets/ui/TavoFrame.h"
#include "tesk/ChartView.h"
#include "workspace/ProjectDoc.h"
#include "workspace/WorkspaceDoc.h"
#include "workspace/ui/ProjectsView.h"
#include "workspace/ui/ViewerWiz.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <functional>

using namespace gui_test;

namespace {

namespace fs = std::filesystem;

class FrameLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application();
        // A message box (the save question at closing) is answered with its default.
        m_watch.setInterval(50);
        QObject::connect(&m_watch, &QTimer::timeout, [] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                    if (QAbstractButton* button = box->defaultButton())
                        button->click();
                    else
                        box->reject();
                }
        });
        m_watch.start();
    }
    void TearDown() override
    {
        m_watch.stop();
        Stop();
        fs::current_path(m_workingFolder);
    }

    // The program without a device, its window at the size given, with a new project open.
    void Start(QSize size = {1280, 800})
    {
        CRegistrySettingsStore(kRegistryKey, "Halvane V1")
            .WriteInt(kSectionWarnings, WarningFlagName(IDS_FIRST_RUN_COMMS), 1);
        CAppEnvironment environment;
        environment.executablePath = (m_private.Folder().Path() / "bin" / "halvane").string();
        environment.folders = m_private.Folders();
        fs::create_directories(environment.folders.documentsFolder);
        const std::string project =
            (fs::path(environment.folders.documentsFolder) / "Studio.pqd").string();
        m_program = std::make_unique<CProgram>(std::move(environment));
        m_program->Window().SetSplashHold(0);
        m_program->App().SetWorkerWait(300);
        m_program->Workspace().SetFileDialog(
            [project](std::string& name, const std::string&, UINT, DWORD, UINT kinds) {
                name = project;
                return (kinds & kPromptWorkspace) ? 2 : 1;
            });
        ASSERT_TRUE(m_program->Start());
        Frame().resize(size);
        Frame().show();
        Settle();
        if (Workspace() == nullptr || Workspace()->GetActiveProjectDoc() == nullptr) {
            ASSERT_TRUE(Frame().Router().Run(ID_NEW_PROJECT));
        }
        ASSERT_NE(Workspace()->GetActiveProjectDoc(), nullptr);
        Settle();
    }
    void Stop()
    {
        if (m_program) {
            m_program->Stop();
            m_program.reset();
        }
        // The windows closed on the way go now, not in a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void Settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    CMainFrame& Frame() { return *m_program->MainFrame(); }
    CWorkspaceDoc* Workspace() { return m_program->Workspace().Workspace(); }
    QMdiArea& Area() { return *Frame().MdiArea(); }
    QDockWidget& Explorer() { return *Frame().ProjectExplorer(); }

    // Drags the edge between the explorer and the window area by `dx`, as the mouse does.
    void DragExplorerEdge(int dx)
    {
        const QRect dock = Explorer().geometry();
        const QPoint from(dock.right() + 2, dock.center().y());
        const QPoint to = from + QPoint(dx, 0);
        const auto send = [this](QEvent::Type type, QPoint at, Qt::MouseButton button,
                                 Qt::MouseButtons held) {
            QMouseEvent event(type, at, Frame().mapToGlobal(at), button, held, Qt::NoModifier);
            QCoreApplication::sendEvent(&Frame(), &event);
            // The frame moves the edge on its next turn of the event loop.
            Settle();
        };
        send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, from + QPoint(dx / 2, 0), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        Settle();
    }

    // A new viewer, as the project's Viewer command and its wizard open one.
    QMdiSubWindow* OpenViewer()
    {
        const int before = static_cast<int>(Area().subWindowList().size());
        EXPECT_TRUE(Frame().Router().Run(project_commands::ID_PROJECT_VIEWER));
        QPointer<CViewerWiz> wizard = CViewerWiz::OpenWizard();
        EXPECT_NE(wizard, nullptr);
        if (wizard == nullptr)
            return nullptr;
        // Next through the pages with their first choices (a blank viewer, shown in a new
        // window), then Finish.
        for (int i = 0; i < 6 && wizard && wizard->isVisible(); ++i) {
            if (auto* choice = dynamic_cast<CWizardOldNew*>(wizard->currentPage()))
                choice->NewButton()->click();
            QAbstractButton* finish = wizard->button(QWizard::FinishButton);
            (finish->isVisible() ? finish : wizard->button(QWizard::NextButton))->click();
            Settle();
        }
        EXPECT_TRUE(wizard.isNull() || !wizard->isVisible()) << "the wizard ends";
        const QList<QMdiSubWindow*> windows = Area().subWindowList(QMdiArea::CreationOrder);
        EXPECT_EQ(windows.size(), before + 1);
        return windows.size() > before ? windows.back() : nullptr;
    }

    fs::path m_workingFolder = fs::current_path();
    app_test::PrivateSettings m_private;
    std::unique_ptr<CProgram> m_program;
    QTimer m_watch;
};

// The items of the tree never cut short; `inView`: nor past the view's edge either, else reached
// by scrolling sideways.
void ExpectNamesReadInFull(CProjectsView& view, bool inView = true)
{
    QAbstractItemModel* model = view.model();
    ASSERT_NE(model, nullptr);
    int seen = 0;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const QRect shown = view.visualRect(index);
            if (shown.isEmpty())
                continue;
            ++seen;
            const QString name = index.data().toString();
            EXPECT_GE(shown.width(), view.sizeHintForIndex(index).width()) << name.toStdString();
            if (inView) {
                EXPECT_LE(shown.right(), view.viewport()->width()) << name.toStdString();
            }
            if (view.isExpanded(index))
                walk(index);
        }
    };
    walk(QModelIndex());
    EXPECT_GT(seen, 1);
}

TEST_F(FrameLayoutTest, TheExplorerReadsItsNamesItsEdgeWidensItAndTheNextRunKeepsThat)
{
    Start();
    ASSERT_FALSE(HasFailure());
    CProjectsView* view = Frame().ProjectExplorer()->ActiveProjectsView();
    ASSERT_NE(view, nullptr);
    view->expandToDepth(1);
    Settle();
    EXPECT_TRUE(Frame().grab().save(ScreenshotFile("explorer-default")));
    // Never narrower than the bar is made, nor more than a third of the window.
    EXPECT_GE(Explorer().width(), 200);
    EXPECT_LE(Explorer().width(), Frame().width() / 3);
    ExpectNamesReadInFull(*view);

    // A window open in the area, with its wide bar of buttons, leaves the edge free to move.
    ASSERT_NE(OpenViewer(), nullptr);
    const int before = Explorer().width();
    DragExplorerEdge(250);
    EXPECT_EQ(Explorer().width(), before + 250) << "the edge between explorer and windows";
    const int dragged = Explorer().width();
    // Narrower than its names want: the user's choice, which the next run keeps too.
    DragExplorerEdge(-300);
    EXPECT_EQ(Explorer().width(), dragged - 300);
    ExpectNamesReadInFull(*view, false);
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(Frame().grab().save(ScreenshotFile("explorer-dragged")));
    const int kept = Explorer().width();

    Frame().close();
    Stop();
    Start();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(Explorer().width(), kept) << "the width the user left";
}

TEST_F(FrameLayoutTest, AViewerOpensInsideTheWindowAreaWithAChartToRead)
{
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        Start(size);
        ASSERT_FALSE(HasFailure());
        QMdiSubWindow* viewer = OpenViewer();
        ASSERT_NE(viewer, nullptr);
        Settle();
        if (size.width() == 1280) {
            EXPECT_TRUE(Frame().grab().save(ScreenshotFile("viewer-opened")));
        }
        const QRect area = Area().viewport()->rect();
        EXPECT_TRUE(area.contains(viewer->geometry())) << "inside the window area";
        EXPECT_GE(viewer->width(), area.width() * 2 / 3);
        EXPECT_GE(viewer->height(), area.height() * 2 / 3);
        auto* frame = dynamic_cast<CTavoFrame*>(viewer);
        ASSERT_NE(frame, nullptr);
        QWidget* chart = frame->GetTabPane(0, 0);
        ASSERT_NE(chart, nullptr);
        EXPECT_GE(chart->height(), viewer->height() / 3) << "the chart, not its legend, leads";
        Stop();
    }
}

// The Window menu's items as the user sees them after opening it.
QMenu* WindowMenu(CMainFrame& frame)
{
    for (QAction* entry : frame.menuBar()->actions())
        if (QString(entry->text()).remove('&') == "Window" && entry->menu()) {
            emit entry->menu()->aboutToShow();
            return entry->menu();
        }
    return nullptr;
}

QAction* Item(QMenu& menu, const QString& text)
{
    for (QAction* item : menu.actions())
        if (item->text() == text)
            return item;
    return nullptr;
}

bool Overlap(const QList<QMdiSubWindow*>& windows)
{
    for (qsizetype i = 0; i < windows.size(); ++i)
        for (qsizetype j = i + 1; j < windows.size(); ++j)
            if (windows[i]->geometry().intersects(windows[j]->geometry()))
                return true;
    return false;
}

TEST_F(FrameLayoutTest, TheWindowMenuArrangesAndListsTheOpenWindows)
{
    Start();
    ASSERT_FALSE(HasFailure());
    QMdiSubWindow* first = OpenViewer();
    QMdiSubWindow* second = OpenViewer();
    ASSERT_TRUE(first && second);
    QMenu* menu = WindowMenu(Frame());
    {
        QImage picture = Frame().grab().toImage();
        if (menu != nullptr) {
            // The menu as it drops from the menu bar, drawn over the window; drawn unshown, so
            // that no popup takes the input from the tests after this one.
            menu->ensurePolished();
            menu->resize(menu->sizeHint());
            QAction* title = nullptr;
            for (QAction* entry : Frame().menuBar()->actions())
                if (entry->menu() == menu)
                    title = entry;
            const QRect bar = Frame().menuBar()->actionGeometry(title);
            QPainter painter(&picture);
            painter.drawPixmap(Frame().menuBar()->mapTo(&Frame(), bar.bottomLeft()), menu->grab());
            painter.end();
        }
        EXPECT_TRUE(picture.save(ScreenshotFile("window-menu")));
    }
    ASSERT_NE(menu, nullptr) << "the main window has a Window menu";
    const QStringList texts = {"&Cascade", "&Tile", "&Arrange Icons"};
    for (const QString& text : texts)
        ASSERT_NE(Item(*menu, text), nullptr) << text.toStdString();
    // The open windows follow, numbered, the active one ticked.
    // The open windows follow in the order they were opened (the control panel first),
    // numbered, the active one ticked.
    QList<QMdiSubWindow*> open;
    for (QMdiSubWindow* window : Area().subWindowList(QMdiArea::CreationOrder))
        if (window->isVisible())
            open.push_back(window);
    ASSERT_GE(open.size(), 2);
    ASSERT_EQ(open.back(), second);
    const auto listed = [&](QMdiSubWindow* window) {
        const qsizetype at = open.indexOf(window);
        return Item(*menu, QStringLiteral("&%1 ").arg(at + 1) + window->windowTitle());
    };
    for (QMdiSubWindow* window : open) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        ASSERT_NE(listed(window), nullptr);
        EXPECT_EQ(listed(window)->isChecked(), window == second);
    }
    listed(first)->trigger();
    Settle();
    EXPECT_EQ(Area().activeSubWindow(), first);
    menu = WindowMenu(Frame());
    EXPECT_TRUE(listed(first)->isChecked());
    EXPECT_FALSE(listed(second)->isChecked());
    for (QMdiSubWindow* window : open)
        if (window != first && window != second)
            window->hide();

    const QList<QMdiSubWindow*> windows = {first, second};
    Item(*menu, "&Tile")->trigger();
    Settle();
    EXPECT_FALSE(Overlap(windows)) << "tiled side by side";
    for (QMdiSubWindow* window : windows)
        EXPECT_TRUE(Area().viewport()->rect().contains(window->geometry().topLeft()));

    WindowMenu(Frame());
    Item(*menu, "&Cascade")->trigger();
    Settle();
    EXPECT_TRUE(Overlap(windows)) << "cascaded over each other";
    EXPECT_NE(first->pos(), second->pos());

    // Arrange Icons is offered once a window is minimised; minimised windows lie along the
    // bottom of the area, one beside the other.
    WindowMenu(Frame());
    EXPECT_FALSE(Item(*menu, "&Arrange Icons")->isEnabled());
    for (QMdiSubWindow* window : windows)
        window->showMinimized();
    Settle();
    WindowMenu(Frame());
    ASSERT_TRUE(Item(*menu, "&Arrange Icons")->isEnabled());
    Item(*menu, "&Arrange Icons")->trigger();
    Settle();
    EXPECT_FALSE(Overlap(windows));
    for (QMdiSubWindow* window : windows)
        EXPECT_EQ(window->geometry().bottom(), Area().viewport()->rect().bottom());

    // With no window open, nothing is there to arrange.
    for (QMdiSubWindow* window : windows)
        window->close();
    Settle();
    menu = WindowMenu(Frame());
    for (const QString& text : texts)
        EXPECT_FALSE(Item(*menu, text)->isEnabled()) << text.toStdString();
}

} // namespace
