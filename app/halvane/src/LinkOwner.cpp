/*
 * Owns the application's link to the device and replaces it when the type, port or USB device
 * changes. SetLinkType builds the new link and moves the attached wrappers over to it. PollLink,
 * called again and again, reads the result of the last test message and posts the next, which
 * decides whether the device counts as connected. Suspending goes through SetLinkType too, with a
 * special port name. GetCondition gathers this state for DescribeLink, which words it for the
 * user.
 */
#include "halvane/LinkOwner.h"

#include "common/SorvanException.h"
#include "halvane/Messages.h"
#include "link/LinkRS232.h"
#include "link/LinkUSB.h"
#include "shell/MessageSink.h"

#include <cstdio>
#include <vector>

TInstancePtr<CLink> CDeviceLinkFactory::CreateLink(int type)
{
    if (type == LINK_TYPE_USB)
        return TInstancePtr<CLink>(new CLinkUSB);
    return TInstancePtr<CLink>(new CLinkRS232);
}

// The first row is the automatic choice, which GetBoxInfo skips. The others must stay in rising
// order of version, because that search keeps the last row that fits.
const std::array<FirmwareTarget, 4>& FirmwareTargetTable()
{
    static const std::array<FirmwareTarget, 4> table = {{
        {0.0f, "Auto", 51662, CBoxInfo(0, 0x364100, 0)},
        {48.0f, "Kwt 48.x +", 51663, CBoxInfo(0x480000, 0x364100, 4)},
        {60.0f, "Kwt 60.x +", 51664, CBoxInfo(0x600000, 0x364100, 5)},
        {107.0f, "ZvA 107.x +", 51665, CBoxInfo(0x1070050, 0x364100, 2)},
    }};
    return table;
}

CLinkOwner::CLinkOwner(ILinkFactory& factory) : m_factory(factory), m_pPollMsg(new CLinkMsg) {}

CLinkOwner::~CLinkOwner()
{
    ReleaseLinks();
}

void CLinkOwner::SetLinkType(int type, const std::string& port, int flow)
{
    // Cleared even when the link is kept below: the device counts as missing until the next
    // successful poll, and a suspension ends.
    m_bDeviceFound = 0;
    m_bSuspended = 0;
    // Re-selecting USB keeps the link; RS-232 is always rebuilt so a new port takes effect.
    if (type == m_nLinkType && type != LINK_TYPE_RS232)
        return;
    m_nLinkType = type;
    if (type == LINK_TYPE_RS232) {
        m_nCurFlow = flow == FLOW_HARDWARE ? FLOW_HARDWARE : FLOW_NONE;
        m_strCurPort = port;
        // The port and flow control go into the class's static members before CreateLink runs, so
        // they are in place when the new link is constructed.
        CLink::ms_strPortName = port;
        CLink::ms_bUseHWFlowCtrl = m_nCurFlow == FLOW_HARDWARE;
    } else {
        m_strCurPort.clear();
        m_nCurFlow = 0;
    }
    // The window was opened on the old link, so it is closed while that link still exists.
    if (m_pLink && m_pDebugWindow != nullptr)
        m_pDebugWindow->CloseDebugWindow();

    // Remembers the wrappers that had a link, so that exactly these get the new one; a wrapper
    // that was detached stays detached, apart from the owner's own two below.
    std::vector<CLinkWrap*> attached;
    const BOOL iterating = CLinkWrap::BeginIterateLinks();
    if (iterating) {
        while (CLinkWrap* wrap = CLinkWrap::GetNextLink()) {
            if (wrap->GetLink()) {
                wrap->SetLink(nullptr);
                attached.push_back(wrap);
            }
        }
    }
    // Gives up the old link before the new one is created. A single assignment would keep it until
    // the new link had been built.
    m_pLink = nullptr;
    m_pLink = CreateLink();
    for (CLinkWrap* wrap : attached)
        wrap->SetLink(m_pLink.get());
    if (iterating)
        CLinkWrap::EndIterateLinks();
    if (!m_AppWrap.GetLink())
        m_AppWrap.SetLink(m_pLink.get());
    if (!m_WorkerWrap.GetLink())
        m_WorkerWrap.SetLink(m_pLink.get());
}

void CLinkOwner::SetUsbDevice(int vendorId, int productId)
{
    const bool changed = vendorId != m_nUsbVendorId || productId != m_nUsbProductId;
    m_nUsbVendorId = vendorId;
    m_nUsbProductId = productId;
    CLinkUSB::ms_nVendorId = vendorId;
    CLinkUSB::ms_nProductId = productId;
    // Under RS-232, which includes a suspension, the ids are only stored; the next switch to USB
    // builds its link after they are set.
    if (changed && m_nLinkType == LINK_TYPE_USB) {
        // Re-selecting USB keeps the link: forget the type so that it is built anew.
        m_nLinkType = 0;
        SetLinkType(LINK_TYPE_USB, "", 0);
    }
}

LinkCondition CLinkOwner::GetCondition() const
{
    LinkCondition c;
    c.connected = IsLinkConnected() != 0;
    c.suspended = m_bSuspended != 0;
    c.hasLink = static_cast<bool>(m_pLink);
    c.linkType = m_nLinkType;
    c.port = m_strCurPort;
    c.usbVendorId = m_nUsbVendorId;
    c.usbProductId = m_nUsbProductId;
    if (m_pLink) {
        c.portProblem = m_pLink->GetPortProblem();
        sLinkInfo info;
        m_pLink->GetLinkInfo(info);
        c.linkState = info.nState;
    }
    return c;
}

// Returns the tool tip first and the status bar text second. The order of the tests matters: a
// suspension is reported before a missing link or port problem, and a problem reported by the port
// itself goes before the general "does not answer".
LinkReport DescribeLink(const LinkCondition& c)
{
    if (c.connected)
        return {kLinkOkTip, ""};
    // The status bar's message pane cannot wrap and, beside the read-outs, has little more than
    // half a small window's width: it says what is wrong and where to mend it, the indicator's
    // tool tip says the rest.
    if (c.suspended)
        return {std::string(kNoLinkTip) +
                    "\nCommunications are suspended.\nChoose Suspend in the Link menu to resume.",
                "Communications are suspended: Link > Suspend resumes them."};
    if (!c.hasLink)
        return {kNoLinkTip, ""};
    std::string reason;
    if (!c.portProblem.empty()) {
        reason = c.portProblem;
    } else if (c.linkState != LS_OPEN_PORT) {
        // The port is open but nothing answers on it.
        char usb[40];
        std::snprintf(usb, sizeof usb, "the USB device %04x:%04x", c.usbVendorId & 0xFFFF,
                      c.usbProductId & 0xFFFF);
        reason = "The Kwt does not answer on " +
                 (c.linkType == LINK_TYPE_USB ? std::string(usb)
                  : c.port.empty()            ? std::string("the serial port")
                                              : c.port) +
                 ".";
    } else {
        // The link is still in LS_OPEN_PORT and reports no problem, so there is no cause to name
        // and the status bar text stays empty.
        return {kNoLinkTip, ""};
    }
    return {std::string(kNoLinkTip) + "\n" + reason + "\n" + kLinkDownTipAdvice,
            std::string(kNoLinkTip) + ": " + reason + kLinkDownPromptAdvice};
}

// An invalid type is reported and replaced by RS-232 for this link only; m_nLinkType keeps its
// value.
TInstancePtr<CLink> CLinkOwner::CreateLink()
{
    int type = m_nLinkType;
    if (type != LINK_TYPE_USB && type != LINK_TYPE_RS232) {
        AfxMessageBox(LoadMessage(IDS_INVALID_LINK_TYPE), MB_ICONWARNING);
        type = LINK_TYPE_RS232;
    }
    return m_factory.CreateLink(type);
}

// Builds the link on first use. Wrappers are not attached here; that is done in SetLinkType.
TInstancePtr<CLink> CLinkOwner::GetLink()
{
    if (!m_pLink)
        m_pLink = CreateLink();
    return m_pLink;
}

// Detaches the wrappers before dropping the owner's own reference, so none of them goes on holding
// the link. The type and port are kept, and GetLink can build a link from them again.
void CLinkOwner::ReleaseLinks()
{
    if (m_pDebugWindow != nullptr)
        m_pDebugWindow->CloseDebugWindow();
    if (CLinkWrap::BeginIterateLinks()) {
        while (CLinkWrap* wrap = CLinkWrap::GetNextLink())
            wrap->SetLink(nullptr);
        CLinkWrap::EndIterateLinks();
    }
    m_AppWrap.SetLink(nullptr);
    m_WorkerWrap.SetLink(nullptr);
    m_pLink = nullptr;
    m_bDeviceFound = 0;
}

BOOL CLinkOwner::IsLinkConnected() const
{
    return m_bDeviceFound && m_pLink;
}

// Each call first takes in the answer to an earlier poll and then posts a new one, so the state
// lags behind the device by at least one call. Returns TRUE only when the connection state has
// flipped.
BOOL CLinkOwner::PollLink()
{
    if (!m_pPollMsg)
        throw CSorvanException(CSorvanException::kMissingObject);
    BOOL changed = FALSE;
    if (m_pPollMsg->IsMsgProcessed()) {
        const BOOL before = IsLinkConnected();
        m_bDeviceFound = m_pPollMsg->GetMsgItems().nResult == RC_OK ? 1 : 0;
        // Copied on success only, so after a loss of connection the details of the last device
        // that answered remain.
        if (m_bDeviceFound && m_AppWrap.GetLink())
            m_CachedInfo = m_AppWrap.GetCachedInfo();
        if (m_bDeviceFound)
            m_bEverFound = true;
        changed = before != IsLinkConnected();
    }
    // A poll that has not completed is never posted twice.
    if (!m_pPollMsg->IsMsgInQueue() && m_pPollMsg->IsMsgProcessed() && m_AppWrap.GetLink())
        m_AppWrap.TestCmd(m_pPollMsg.get());
    // Only a port on which a device has answered is committed. OnLinkRs232 goes back to it, and
    // the suspended port is kept out by the last test.
    if (m_bDeviceFound && m_nLinkType == LINK_TYPE_RS232 && !m_bSuspended) {
        m_strCommittedPort = m_strCurPort;
        m_nCommittedFlow = m_nCurFlow;
    }
    return changed;
}

// Picks the highest table version not above the target: 75 passes 48 and 60 but not 107, so the
// row for 60 is used. A target below 48, like the automatic 0, gives the connected device's cached
// details. The pointer belongs to this object or the static table and must not be freed.
const CBoxInfo* CLinkOwner::GetBoxInfo(float target) const
{
    if (target == 0.0f)
        return &m_CachedInfo;
    const CBoxInfo* found = &m_CachedInfo;
    for (std::size_t i = 1; i < FirmwareTargetTable().size(); ++i)
        if (FirmwareTargetTable()[i].fVersion <= target)
            found = &FirmwareTargetTable()[i].info;
    return found;
}

std::string CLinkOwner::FirmwareTargetText(float target)
{
    if (target == 0.0f)
        return "Auto";
    char text[48];
    // No decimals are printed, so 60.0 becomes "v60.x +".
    std::snprintf(text, sizeof text, "v%.0f.x +", static_cast<double>(target));
    return text;
}

BOOL CLinkOwner::CheckRoomMeasurementSupport() const
{
    if (m_CachedInfo.SupportsRoomMeasurements())
        return TRUE;
    AfxMessageBox(kRoomMeasurementUnsupported, MB_OK);
    return FALSE;
}

void CLinkOwner::OnLinkUsb()
{
    SetLinkType(LINK_TYPE_USB, "", 0);
}

void CLinkOwner::OnLinkRs232()
{
    SetLinkType(LINK_TYPE_RS232, m_strCommittedPort, m_nCommittedFlow);
}

void CLinkOwner::OnLinkSuspend()
{
    if (m_bSuspended) {
        // Resuming from a USB link does rebuild it, because the type in force during the
        // suspension is RS-232.
        SetLinkType(m_nSuspendedType, m_strSuspendedPort, m_nCurFlow);
        return;
    }
    // Type and port have to be saved first, since SetLinkType overwrites both.
    m_nSuspendedType = m_nLinkType;
    m_strSuspendedPort = m_strCurPort;
    SetLinkType(LINK_TYPE_RS232, kSuspendedPortName, m_nCurFlow);
    // Set last, because SetLinkType clears the flag.
    m_bSuspended = 1;
}

void CLinkOwner::OnLinkDebugWindow()
{
    TInstancePtr<CLink> link = m_pLink;
    if (!link)
        throw CSorvanException(CSorvanException::kMissingObject);
    if (m_pDebugWindow != nullptr)
        m_pDebugWindow->OpenDebugWindow(*link);
}

// Each pair is enabled, then checked. While suspended, the two link types cannot be picked, but
// Suspend stays enabled so that it can be undone; starting a suspension needs a connected device.
LinkCommandState CLinkOwner::GetCommandState(UINT id) const
{
    const bool connected = IsLinkConnected();
    switch (id) {
    case ID_LINK_USB:
        return {!m_bSuspended, connected && m_nLinkType == LINK_TYPE_USB};
    case ID_LINK_RS232:
        return {!m_bSuspended, connected && m_nLinkType == LINK_TYPE_RS232};
    case ID_LINK_SUSPEND:
        return {m_bSuspended || connected, m_bSuspended != 0};
    case ID_LINK_DEBUG_WINDOW:
        // Reachable while the device does not answer: that is when its traffic tells most.
        return {static_cast<bool>(m_pLink), false};
    default:
        return {};
    }
}
