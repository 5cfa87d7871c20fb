#pragma once

// The program's one shared device link: created of the configured kind, swapped when the link
// type changes (every wrapper of the process re-attached), polled every 500 ms to know whether
// the device answers, and the cached device description that the rest of the program reads,
// also while no device is connected. Also the fixed capability descriptions of older firmware.
#include "common/InstancePtr.h"
#include "link/BoxInfo.h"
#include "link/Link.h"
#include "link/LinkMsg.h"
#include "link/LinkWrap.h"

#include <array>
#include <string>

inline constexpr int LINK_TYPE_USB = 1;
inline constexpr int LINK_TYPE_RS232 = 2;
inline constexpr int FLOW_HARDWARE = 2;
inline constexpr int FLOW_NONE = 1;

// A port name that never opens (not a terminal): a suspended link sends nothing.
inline constexpr char kSuspendedPortName[] = "/dev/null";

inline constexpr UINT ID_LINK_USB = 35268;
inline constexpr UINT ID_LINK_RS232 = 35269;
inline constexpr UINT ID_LINK_SUSPEND = 35262;
inline constexpr UINT ID_LINK_DEBUG_WINDOW = 35163;
inline constexpr UINT ID_FIRMWARE_TARGET_AUTO = 51662;
inline constexpr UINT ID_INDICATOR_FWTARGET = 35098;
inline constexpr UINT IDS_INVALID_LINK_TYPE = 51470;

// Makes the transports; tests give in-memory ones.
class ILinkFactory
{
public:
    // A new link of the type (1 USB, 2 RS-232), with one reference for the caller.
    virtual TInstancePtr<CLink> CreateLink(int type) = 0;

protected:
    ~ILinkFactory() = default;
};

// USB through libusb, RS-232 through the serial port named in CLink::ms_strPortName.
class CDeviceLinkFactory final : public ILinkFactory
{
public:
    TInstancePtr<CLink> CreateLink(int type) override;
};

// The link library's debug window, shown by the program's window side.
class ILinkDebugWindow
{
public:
    virtual void OpenDebugWindow(CLink& link) = 0;
    virtual void CloseDebugWindow() = 0;

protected:
    ~ILinkDebugWindow() = default;
};

struct FirmwareTarget
{
    float fVersion;
    const char* szMenuText;
    UINT nCommandId;
    CBoxInfo info;
};

// "Auto", then the descriptions of firmware 48, 60 and the partner line's 107.
const std::array<FirmwareTarget, 4>& FirmwareTargetTable();

// What the user is told of the link: the indicator's tool tip and the status-bar prompt.
struct LinkReport
{
    std::string toolTip;
    std::string prompt; // empty while the link is up
    friend bool operator==(const LinkReport&, const LinkReport&) = default;
};

// Where the link stands, as far as the user can act on it.
struct LinkCondition
{
    bool connected = false;
    bool suspended = false;
    bool hasLink = false;
    int linkType = 0;
    std::string port; // the serial device, with RS-232
    int usbVendorId = 0;
    int usbProductId = 0;
    std::string portProblem; // why the port did not open, from the link
    int linkState = LS_OPEN_PORT;
};

// Why the link is down and what to do, or that it is up.
LinkReport DescribeLink(const LinkCondition& condition);

// The state an update pass gives a command.
struct LinkCommandState
{
    bool enabled = false;
    bool checked = false;
};

class CLinkOwner
{
public:
    explicit CLinkOwner(ILinkFactory& factory);
    ~CLinkOwner();
    CLinkOwner(const CLinkOwner&) = delete;
    CLinkOwner& operator=(const CLinkOwner&) = delete;

    void SetDebugWindow(ILinkDebugWindow* window) { m_pDebugWindow = window; }

    void SetLinkType(int type, const std::string& port, int flow);
    // The USB device by its ids; a running USB link is rebuilt when they change.
    void SetUsbDevice(int vendorId, int productId);
    int GetUsbVendorId() const { return m_nUsbVendorId; }
    int GetUsbProductId() const { return m_nUsbProductId; }
    LinkCondition GetCondition() const;
    TInstancePtr<CLink> CreateLink();
    TInstancePtr<CLink> GetLink();
    void ReleaseLinks();
    BOOL IsLinkConnected() const;
    // One poll step: TRUE when the connected state changed.
    BOOL PollLink();

    // 0 "Auto" gives the cached description; otherwise the last of the firmware records whose
    // version is not above the target, or the cached description below the first.
    const CBoxInfo* GetBoxInfo(float target) const;
    // The firmware-target pane: "Auto" or "v%.0f.x +".
    static std::string FirmwareTargetText(float target);
    // TRUE when the cached description supports room measurements; else the message.
    BOOL CheckRoomMeasurementSupport() const;

    // The link commands and their update states.
    void OnLinkUsb();
    void OnLinkRs232();
    void OnLinkSuspend();
    void OnLinkDebugWindow();
    LinkCommandState GetCommandState(UINT id) const;

    int GetLinkType() const { return m_nLinkType; }
    const std::string& GetCurrentPort() const { return m_strCurPort; }
    int GetCurrentFlow() const { return m_nCurFlow; }
    const std::string& GetCommittedPort() const { return m_strCommittedPort; }
    int GetCommittedFlow() const { return m_nCommittedFlow; }
    void SetCommittedPort(const std::string& port) { m_strCommittedPort = port; }
    BOOL IsSuspended() const { return m_bSuspended; }
    BOOL IsDeviceFound() const { return m_bDeviceFound; }
    // Whether a poll found the device at least once during this run.
    bool WasDeviceEverFound() const { return m_bEverFound; }
    const CBoxInfo& GetCachedInfo() const { return m_CachedInfo; }
    CBoxInfo& CachedInfo() { return m_CachedInfo; }
    // The user-interface thread's wrapper (polls, the status bar, dialogs).
    CLinkWrap& AppWrap() { return m_AppWrap; }
    // The wrapper of the device configuration's worker thread: a wrapper's message serves one
    // thread at a time, and the user-interface thread polls through its own meanwhile.
    CLinkWrap& WorkerWrap() { return m_WorkerWrap; }

private:
    ILinkFactory& m_factory;
    ILinkDebugWindow* m_pDebugWindow = nullptr;
    int m_nLinkType = 0;
    std::string m_strCurPort;
    int m_nCurFlow = 0;
    std::string m_strCommittedPort;
    int m_nCommittedFlow = FLOW_HARDWARE;
    int m_bSuspended = 0;
    int m_bDeviceFound = 0;
    bool m_bEverFound = false;
    int m_nSuspendedType = 0;
    int m_nUsbVendorId = 0;
    int m_nUsbProductId = 0;
    std::string m_strSuspendedPort;
    TInstancePtr<CLink> m_pLink;
    CLinkWrap m_AppWrap;
    CLinkWrap m_WorkerWrap;
    TInstancePtr<CLinkMsg> m_pPollMsg;
    CBoxInfo m_CachedInfo;
};
