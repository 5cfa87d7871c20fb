#pragma once

// The program's windows in a test: one application object for the process, and the
// application with the real window side over logged fakes.
#include "AppTestSupport.h"

#include "halvane/ConfigPageModel.h"
#include "halvane/ui/MainFrame.h"
#include "halvane/ui/Program.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QWizard>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gui_test {

// The options page's actions, recording the link changes asked for.
class CountingActions final : public IConfigActions
{
public:
    explicit CountingActions(bool warningFlags = false) : m_bWarningFlags(warningFlags) {}
    bool IsReadableNameLibrary(const std::string&) override { return true; }
    bool ChangeNameLibrary(const std::string&) override { return true; }
    void SetLinkType(int type, const std::string& port, int) override
    {
        links.push_back(std::to_string(type) + ":" + port);
    }
    bool HasWarningFlags() override { return m_bWarningFlags; }
    void ResetWarningFlags() override {}
    void UnitsChanged(int) override {}
    std::vector<std::string> links;

private:
    bool m_bWarningFlags;
};

inline QApplication& Application()
{
    static int argc = 1;
    static char name[] = "halvane_halvane_ui_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own globals go before a static one would.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Where a test leaves the pictures it made, for a reader to look at: <build>/screenshots.
inline std::string PictureFile(const std::string& name)
{
    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// The pictures a reviewer looks at after a build: <build>/screenshots/<name>.png.
inline QString ScreenshotFile(const std::string& name)
{
    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    return QString::fromStdString((folder / (name + ".png")).string());
}

// The item of the command in the main window's menu of that title ("&File" or "File"), null when
// that menu does not carry it; what a user picks, updated as the menu is about to show.
inline QAction* MenuItem(CMainFrame& frame, const QString& title, unsigned id)
{
    for (QAction* entry : frame.menuBar()->actions()) {
        if (QString(entry->text()).remove('&') != QString(title).remove('&') || !entry->menu())
            continue;
        emit entry->menu()->aboutToShow();
        for (QAction* item : entry->menu()->actions())
            if (CommandActions::CommandId(item) == id)
                return item;
    }
    return nullptr;
}

// The button of the command on the main window's tool bar of that title, null when it has none.
inline QAction* ToolBarButton(CMainFrame& frame, const QString& title, unsigned id)
{
    QToolBar* bar = frame.ToolBar(title);
    if (bar == nullptr)
        return nullptr;
    for (QAction* item : bar->actions())
        if (CommandActions::CommandId(item) == id)
            return item;
    return nullptr;
}

class WindowFixture : public app_test::AppFixture
{
protected:
    void SetUp() override { Application(); }
    void TearDown() override
    {
        if (m_app)
            m_app->Link().ReleaseLinks();
        m_qtWindow.reset();
        m_commands.reset();
        AppFixture::TearDown();
    }
    // The application with its real window side, started (on the logged links unless told).
    CVeskelApp& StartApp() { return StartApp(m_links); }
    CVeskelApp& StartApp(ILinkFactory& links)
    {
        m_app = std::make_unique<CVeskelApp>(
            CVeskelApp::Parts{m_store, links, m_dataModel, m_numeric, m_late, m_workspace},
            Environment());
        m_app->SetWorkerWait(300);
        m_commands = std::make_unique<CAppCommands>(*m_app, m_workspace);
        m_qtWindow = std::make_unique<CQtAppWindow>(*m_commands, m_workspace);
        m_qtWindow->SetApp(*m_app);
        m_qtWindow->SetSplashHold(0);
        m_late.SetWindow(m_qtWindow.get());
        EXPECT_TRUE(m_app->InitInstance());
        m_app->OnIdle(2);
        return *m_app;
    }
    CMainFrame& Frame() { return *m_qtWindow->MainFrame(); }

    CLateAppWindow m_late;
    std::unique_ptr<CAppCommands> m_commands;
    std::unique_ptr<CQtAppWindow> m_qtWindow;
};

// Next as the user clicks it; the sheet must have moved on to `page`.
template <class Page> Page* NextPage(QWizard& sheet, int page)
{
    const int from = sheet.currentId();
    sheet.button(QWizard::NextButton)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.currentId(), page) << "Next from page " << from;
    return dynamic_cast<Page*>(sheet.currentPage());
}

// Typed into an editable combo box, then Tab on: the focus leaves the box, which is where the
// window system tells it.
inline void TypeInCombo(QComboBox* combo, const QString& text)
{
    combo->lineEdit()->setFocus(Qt::TabFocusReason);
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), text);
    QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(combo, &left);
    QCoreApplication::processEvents();
}

} // namespace gui_test
