#pragma once

// The program started as a user starts it, over the simulated device on a pseudo-terminal: a
// private settings folder, the serial link set up, every message box answered with its default
// (all but the notices every run shows noted in m_boxes), and the idle passes the event loop
// gives the program.
#include "GuiTestSupport.h"
#include <testing/ChildProcess.h>

#include "halvane/AppHelpers.h"
#include "halvane/Messages.h"
#include "halvane/ui/MainCommands.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "workspace/ProjectDoc.h"
#include "workspace/WorkspaceDoc.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class DevsimProgramFixture : public ::testing::Test
{
protected:
    // Starts the simulated device with `arguments` after its link options.
    void StartDevice(std::vector<std::string> arguments = {})
    {
        gui_test::Application();
        m_watch.setInterval(100);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                    const std::string text = box->text().toStdString();
                    // The device muted for its microphone input at start-up, the save question
                    // at exit.
                    if (text.rfind("As the microphone is currently selected as the input", 0) !=
                            0 &&
                        text.rfind("Save changes to ", 0) != 0)
                        m_boxes.push_back(text);
                    if (QAbstractButton* button = box->defaultButton())
                        button->click();
                    else
                        box->reject();
                }
        });
        m_watch.start();
        m_port = m_private.Folder().File("port");
        std::vector<std::string> command{sorvan::testing::ChildProcess::Program("devsim"), "--pty",
                                         "--link", m_port};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ASSERT_TRUE(m_devsim.Start(command, true));
    }
    void TearDown() override
    {
        m_idle.stop();
        if (m_program) {
            m_program->Stop();
            m_program.reset();
        }
        std::filesystem::current_path(m_workingFolder);
    }

    // The program on the device's port, its main window at the given size, once the link is up.
    void StartProgram(int width, int height)
    {
        CRegistrySettingsStore user(kRegistryKey, "Halvane V1");
        user.WriteInt(kSectionApplication, "PortType", 2);
        user.WriteString(kSectionApplication, "CommPort", m_port);
        user.WriteInt(kSectionWarnings, WarningFlagName(IDS_FIRST_RUN_COMMS), 1);
        user.WriteInt(kSectionWarnings, WarningFlagName(IDS_INSTALL_MICROPHONE), IDNO);
        CAppEnvironment environment;
        environment.executablePath = (m_private.Folder().Path() / "bin" / "halvane").string();
        environment.folders = m_private.Folders();
        std::filesystem::create_directories(environment.folders.documentsFolder);
        m_project =
            (std::filesystem::path(environment.folders.documentsFolder) / "Home.pqd").string();
        m_program = std::make_unique<CProgram>(std::move(environment));
        m_program->Window().SetSplashHold(0);
        m_program->App().SetWorkerWait(300);
        // The new project's file dialog answers with the test's file.
        m_program->Workspace().SetFileDialog(
            [this](std::string& name, const std::string&, UINT, DWORD, UINT kinds) {
                name = m_project;
                return (kinds & kPromptWorkspace) ? 2 : 1;
            });
        ASSERT_TRUE(m_program->Start());
        CVeskelApp& app = m_program->App();
        app.OnIdle(2);
        QObject::connect(&m_idle, &QTimer::timeout, [&app] {
            app.OnIdle(2);
            app.OnIdle(100);
        });
        m_idle.start(1000);
        Frame().resize(width, height);
        ASSERT_TRUE(Until([&] {
            return Frame().StatusBarWidget()->LinkPane()->toolTip() == "Tavo Link OK" &&
                   m_program->App().GetControlPanelBar().IsBarConnected();
        }));
    }

    template <class Condition> bool Until(Condition condition, int ms = 60000)
    {
        return app_test::WaitForCondition(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return condition();
            },
            ms);
    }

    CMainFrame& Frame() { return *m_program->MainFrame(); }
    CWorkspaceDoc* Workspace() { return m_program->Workspace().Workspace(); }
    CProjectDoc* Project() { return Workspace() ? Workspace()->GetActiveProjectDoc() : nullptr; }
    // The one room of the active project (a failure when there is not exactly one).
    com::ComPtr<IRoomEQ> OnlyRoom()
    {
        com::ComPtr<IRoomEQs> rooms;
        LONG count = 0;
        EXPECT_EQ(Project()->GetProject()->get_Rooms(rooms.Put()), S_OK);
        rooms->get_Count(&count);
        EXPECT_EQ(count, 1);
        com::ComPtr<IRoomEQ> room;
        if (count == 1) {
            EXPECT_EQ(rooms->get_Item(1, room.Put()), S_OK);
        }
        return room;
    }

    std::filesystem::path m_workingFolder = std::filesystem::current_path();
    app_test::PrivateSettings m_private;
    sorvan::testing::ChildProcess m_devsim;
    std::string m_port;
    std::string m_project;
    std::unique_ptr<CProgram> m_program;
    QTimer m_watch;
    QTimer m_idle;
    std::vector<std::string> m_boxes;
};
