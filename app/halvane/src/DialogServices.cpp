/*
 * Connects the configuration page's actions to the application. It tries out name library files,
 * reports the link in use, passes a change of units to the open projects and then to the views,
 * and carries the device switches between the page and the control panel bar.
 */
#include "halvane/DialogServices.h"

#include "com/Bstr.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "shell/ComError.h"
#include "shell/ErrorReport.h"

// Tests the file by really opening it on an object created for this call and closing it again. A
// failure to create that object also counts as not readable.
bool CAppConfigActions::IsReadableNameLibrary(const std::string& path)
{
    com::ComPtr<ISpecifications> root;
    if (FAILED(m_dataModel.CreateSpecifications(root)) || !root)
        return false;
    com::ComBstr file;
    file.Attach(com::AllocBstrFromUtf8(path));
    if (FAILED(root->OpenFile(file)))
        return false;
    root->CloseFile();
    return true;
}

// Writes type and port only when it returns true; otherwise the caller's values stay untouched.
bool CAppConfigActions::LinkInUse(int& type, std::string& port)
{
    // While suspended the link is a stand-in that never opens: the settings' link shows.
    const CLinkOwner& link = m_app.Link();
    if (link.IsSuspended() ||
        (link.GetLinkType() != LINK_TYPE_USB && link.GetLinkType() != LINK_TYPE_RS232))
        return false;
    type = link.GetLinkType();
    port = link.GetCurrentPort();
    return true;
}

void CAppConfigActions::UnitsChanged(int units)
{
    // A project that refuses is reported; the others and the views still follow.
    for (CDocument* document : m_documents.Documents())
        if (IProject* project = document->GetProject())
            RunReportingErrors([&] { ThrowIfFailed(project->put_Units(units)); });
    // Sent once, after the loop, so that the views redraw when the projects have had their new
    // units.
    m_documents.UpdateAllViews(kHintUnits);
}

DeviceSwitches CAppConfigActions::ReadDeviceSwitches()
{
    IIOManagerBar& bar = m_app.GetControlPanelBar();
    DeviceSwitches switches;
    switches.bFrontPanelDisabled = bar.IsFrontPanelDisabled() != FALSE;
    switches.bRemoteControlDisabled = bar.IsRemoteControlDisabled() != FALSE;
    switches.bLEDFadeDisabled = bar.IsLEDFadeDisabled() != FALSE;
    switches.bSeparateInputVolume = bar.IsSeparateInputVolume() != FALSE;
    // What the device can do is known only while it is connected. Without a connection the bCan
    // members keep their defaults, though the switches themselves are still read from the bar.
    if (m_app.Link().IsLinkConnected()) {
        const CBoxInfo& info = m_app.Link().GetCachedInfo();
        switches.bCanFrontPanel = info.SupportFPDisable() != 0;
        switches.bCanRemoteControl = info.SupportRCDisable() != 0;
        switches.bCanLEDFade = info.SupportLEDFadeDisable() != 0;
        switches.bCanSeparateInputVolume = info.SupportAnDigVol() != 0;
    }
    return switches;
}

void CAppConfigActions::ApplyDeviceSwitches(const DeviceSwitches& switches)
{
    IIOManagerBar& bar = m_app.GetControlPanelBar();
    // The first three switches are held as "disabled" while the bar is told "enable", so they are
    // inverted; the input volume switch has the same sense on both sides and passes straight
    // through.
    bar.EnableFrontPanel(switches.bFrontPanelDisabled ? FALSE : TRUE);
    bar.EnableRemoteControl(switches.bRemoteControlDisabled ? FALSE : TRUE);
    bar.EnableLEDFade(switches.bLEDFadeDisabled ? FALSE : TRUE);
    bar.EnableSeparateInputVolume(switches.bSeparateInputVolume ? TRUE : FALSE);
}
