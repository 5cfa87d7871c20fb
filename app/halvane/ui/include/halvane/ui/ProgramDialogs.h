#pragma once

// The program's options sheet and link debug window, handed to the commands that open them.
#include "halvane/DialogServices.h"
#include "halvane/ui/LinkDebugWindow.h"
#include "halvane/ui/MainFrame.h"

class COptionsSheet;

class CProgramDialogs final : public IOptionsSheet
{
public:
    CProgramDialogs(CVeskelApp& app, CAppCommands& commands, CDocumentList& documents,
                    QWidget* mainWindow);
    ~CProgramDialogs();
    CProgramDialogs(const CProgramDialogs&) = delete;
    CProgramDialogs& operator=(const CProgramDialogs&) = delete;

    // Makes the Configuration command and the first-run offer open the options sheet.
    void InstallOptionsSheet();
    void ShowModal(QWidget* owner) override;
    // The sheet while it is up, else null.
    COptionsSheet* OpenSheet() const { return m_pSheet; }
    CLinkDebugWindow& DebugWindow() { return m_debugWindow; }

private:
    CVeskelApp& m_app;
    CAppCommands& m_commands;
    CDocumentList& m_documents;
    CPelmoDataModel m_dataModel;
    CAppConfigActions m_actions;
    CRegistrySettingsStore m_debugStore;
    CLinkDebugWindow m_debugWindow;
    COptionsSheet* m_pSheet = nullptr;
};
