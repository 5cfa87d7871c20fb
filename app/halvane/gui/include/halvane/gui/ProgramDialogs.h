#pragma once

// The program's options sheet and link debug window, handed to the commands that open them.
#include "halvane/DialogServices.h"
#include "halvane/gui/LinkDebugWindow.h"
#include "halvane/gui/MainFrame.h"

class CProgramDialogs final : public IOptionsSheet
{
public:
    CProgramDialogs(CVeskelApp& app, CAppCommands& commands, QWidget* mainWindow);
    ~CProgramDialogs();
    CProgramDialogs(const CProgramDialogs&) = delete;
    CProgramDialogs& operator=(const CProgramDialogs&) = delete;

    // Makes the Configuration command and the first-run offer open the options sheet.
    void InstallOptionsSheet();
    void ShowModal(QWidget* owner) override;
    CLinkDebugWindow& DebugWindow() { return m_debugWindow; }

private:
    CVeskelApp& m_app;
    CAppCommands& m_commands;
    CPelmoDataModel m_dataModel;
    CAppConfigActions m_actions;
    CRegistrySettingsStore m_debugStore;
    CLinkDebugWindow m_debugWindow;
};
