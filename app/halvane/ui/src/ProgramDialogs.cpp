/*
 * Shows the options sheet and ties the debug window to the link for as long as this object lives.
 * The constructor and InstallOptionsSheet register pointers to this object or its members, and the
 * destructor withdraws them.
 */
#include "halvane/ui/ProgramDialogs.h"

#include "halvane/BoxCfgPropPgModel.h"
#include "halvane/PlotPageModel.h"
#include "halvane/ui/OptionsSheet.h"
#include "link/LinkRS232.h"
#include "link/UsbBackend.h"

CProgramDialogs::CProgramDialogs(CVeskelApp& app, CAppCommands& commands, CDocumentList& documents,
                                 QWidget* mainWindow)
    : m_app(app), m_commands(commands), m_documents(documents),
      m_actions(app, m_dataModel, documents), m_debugStore(kRegistryKey, kLinkDebugApplication),
      m_debugWindow(m_debugStore, mainWindow)
{
    m_app.Link().SetDebugWindow(&m_debugWindow);
}

void CProgramDialogs::InstallOptionsSheet()
{
    m_commands.SetOptionsSheet(this);
}

CProgramDialogs::~CProgramDialogs()
{
    m_app.Link().SetDebugWindow(nullptr);
    // Another object may have been installed since, and its registration must stay.
    if (m_commands.OptionsSheet() == this)
        m_commands.SetOptionsSheet(nullptr);
}

void CProgramDialogs::ShowModal(QWidget* owner)
{
    // The models are declared before the sheet that uses them, so they outlive it. The device
    // lists are read anew at each opening.
    CConfigPageModel model(m_app.Settings(), m_actions, CLinkRS232::GetSerialDevices(),
                           ListUsbDevices());
    CPlotPageModel plot(m_app.Settings());
    plot.updateAllViews = [this](int hint) { m_documents.UpdateAllViews(hint); };
    CBoxCfgPropPgModel boxCfg(m_app.Settings());
    boxCfg.updateAllViews = [this](int hint) { m_documents.UpdateAllViews(hint); };
    COptionsSheet sheet(model, owner, &plot, &boxCfg);
    // Points to a local, so it is set only while exec runs.
    m_pSheet = &sheet;
    sheet.exec();
    m_pSheet = nullptr;
}
