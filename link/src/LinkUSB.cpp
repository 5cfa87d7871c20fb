/*
 * Runs the link over a USB device reached through a UsbBackend. The static settings choose the
 * device for all objects of the class; OpenSerialPort takes a copy of them and sets m_bOpen once
 * the backend has opened it. RxChar then serves single bytes from m_rx and asks the backend for
 * more when that is empty, while WritePort passes a block on whole.
 */
#include "link/LinkUSB.h"

#include "LinkStatics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int CLinkUSB::ms_nVendorId = 0;
int CLinkUSB::ms_nProductId = 0;
int CLinkUSB::ms_nInterface = 0;
std::string CLinkUSB::ms_strInPipe = "PIPE00";
std::string CLinkUSB::ms_strOutPipe = "PIPE01";

CLinkUSB::CLinkUSB() : CLinkUSB(MakeLibUsbBackend()) {}

// Takes ownership of the backend, so another one can replace libusb. A null backend is allowed:
// opening then fails, and m_bOpen stays false, which keeps the other methods away from it.
CLinkUSB::CLinkUSB(std::unique_ptr<UsbBackend> backend) : m_pBackend(std::move(backend))
{
    Construct(1);
}

CLinkUSB::~CLinkUSB()
{
    Destruct();
}

UsbDeviceSettings CLinkUSB::CurrentSettings()
{
    UsbDeviceSettings settings;
    settings.nVendorId = ms_nVendorId;
    settings.nProductId = ms_nProductId;
    settings.nInterface = ms_nInterface;
    settings.strInPipe = ms_strInPipe;
    settings.strOutPipe = ms_strOutPipe;
    return settings;
}

int CLinkUSB::GetUsbDeviceFileName()
{
    const UsbDeviceSettings settings = CurrentSettings();
    // An id of 0 means that no device has been chosen. Despite the name, the result is 1 or 0 for
    // present or not.
    if (settings.nVendorId == 0 || settings.nProductId == 0 || !m_pBackend)
        return 0;
    return m_pBackend->IsPresent(settings) ? 1 : 0;
}

std::string CLinkUSB::GetCompleteDeviceName() const
{
    std::lock_guard<std::mutex> lock(m_nameMutex);
    return m_strCompleteDeviceName;
}

void CLinkUSB::ChangeBaudRate() {}

void CLinkUSB::ChangePortSettings() {}

void CLinkUSB::CloseSerialPort()
{
    {
        CSingleLock lock(&PortLock());
        // Closed even without the lock: an open device must never be left behind.
        lock.Lock(CurrentTimings().nPortLockMs);
        if (m_bOpen) {
            m_pBackend->Close();
            m_bOpen = false;
        }
        // Bytes of the old session must not reach the next one.
        m_rx.Drop();
    }
    EmptyQueue();
}

int CLinkUSB::OpenSerialPort()
{
    CloseSerialPort();
    CSingleLock lock(&PortLock());
    if (!lock.Lock(CurrentTimings().nPortLockMs))
        return 0;
    ResetByteCounters();
    const UsbDeviceSettings settings = CurrentSettings();
    if (settings.nVendorId == 0 || settings.nProductId == 0 || !m_pBackend) {
        SetPortProblem("No USB device is chosen for the link.");
        return 0;
    }
    const std::string name = m_pBackend->Open(settings);
    // An empty name is the backend's sign of failure.
    if (name.empty()) {
        char ids[16];
        // The masks keep each id to four hex digits, so the text is at most 9 characters, such as
        // 12ab:0001, and fits into ids.
        std::snprintf(ids, sizeof ids, "%04x:%04x", settings.nVendorId & 0xFFFF,
                      settings.nProductId & 0xFFFF);
        const std::string problem = m_pBackend->OpenProblem();
        SetPortProblem(problem.empty() ? std::string("No USB device ") + ids + " is attached."
                                       : std::string("The USB device ") + ids +
                                             " cannot be opened: " + problem + ".");
        return 0;
    }
    SetPortProblem({});
    m_bOpen = true;
    std::lock_guard<std::mutex> guard(m_nameMutex);
    m_strCompleteDeviceName = name;
    return 1;
}

int CLinkUSB::Purge()
{
    // Drains up to two packets that are still on their way.
    for (int i = 0; i < 2; ++i) {
        // RxChar serves m_rx first, so the buffer must be empty for the call to reach the device.
        // A silent device costs about 200 ms over both rounds.
        m_rx.Drop();
        char byte = 0;
        DWORD count = 0;
        RxChar(&byte, &count, 100);
    }
    m_rx.Drop();
    if (m_bOpen)
        m_pBackend->ClearInput();
    return 1;
}

DWORD CLinkUSB::RxChar(char* byte, DWORD* count, DWORD timeoutMs)
{
    if (count != nullptr)
        *count = 0;
    if (m_rx.Take(byte)) {
        if (count != nullptr)
            *count = 1;
        return 0;
    }
    if (!m_bOpen)
        return 259;
    int got = 0;
    const DWORD result =
        m_pBackend->Read(m_rx.Room(), static_cast<int>(m_rx.kCapacity), &got, timeoutMs);
    // A timeout is not an error yet: bytes that came before it are still delivered below, and only
    // an empty read returns WAIT_TIMEOUT.
    if (result != UsbBackend::kOk && result != UsbBackend::kTimeout)
        return 259;
    got = std::clamp(got, 0, static_cast<int>(kPacketSize));
    if (got == 0)
        return WAIT_TIMEOUT;
    m_rx.Filled(static_cast<std::size_t>(got), byte);
    if (count != nullptr)
        *count = 1;
    return 0;
}

int CLinkUSB::WritePort(const char* data, int size, DWORD timeoutMs)
{
    if (size <= 0)
        return 1;
    if (!m_bOpen)
        return 0;
    int done = 0;
    const DWORD result =
        m_pBackend->Write(reinterpret_cast<const BYTE*>(data), size, &done, timeoutMs);
    // A short transfer is a failure and is not continued: 40 of 64 bytes written returns 0.
    return result == UsbBackend::kOk && done == size ? 1 : 0;
}
