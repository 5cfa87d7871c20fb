/*
 * Drives a serial port through termios with one non-blocking descriptor, kept in m_nFd and -1
 * while no port is open. OpenSerialPort ends the old session, picks a device, claims it for this
 * process, makes it raw and sets the speed. After that RxChar hands out single bytes from the
 * buffer m_rx and refills it by poll and read, while WritePort loops until all is written or its
 * deadline passes. Closing, purging and opening drop old bytes so that one exchange cannot leak
 * into the next.
 */
#include "link/LinkRS232.h"

#include "LinkStatics.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// termios takes speed codes rather than plain numbers. A rate outside the table returns false and
// leaves *speed as it was, which ChangeBaudRate reports as a port error.
bool ToSpeed(int baud, speed_t* speed)
{
    static constexpr struct
    {
        int baud;
        speed_t speed;
    } kSpeeds[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                   {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                   {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& entry : kSpeeds)
        if (entry.baud == baud) {
            *speed = entry.speed;
            return true;
        }
    return false;
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // A deadline already passed gives 0 instead of a negative number, which poll would take as no
    // time limit. Part milliseconds are cut off, so 0.7 ms left also counts as 0.
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Sorts ttyS2 before ttyS10.
bool NaturalLess(const std::string& a, const std::string& b)
{
    // Splits off the trailing digits and compares them as a number: ttyS10 becomes (ttyS, 10) and
    // ttyS2 becomes (ttyS, 2). A name without digits gets -1 and so sorts before the same name
    // with 0.
    const auto split = [](const std::string& name) {
        std::size_t digits = name.size();
        while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
            --digits;
        const std::string number = name.substr(digits);
        return std::make_pair(name.substr(0, digits), number.empty() ? -1L : std::stol(number));
    };
    return split(a) < split(b);
}

// A legacy port node exists whether or not a UART is behind it; the serial core reports
// the UART type 0 for an empty one.
bool HasHardware(const std::filesystem::path& sysTtyRoot, const std::string& name)
{
    std::ifstream type(sysTtyRoot / name / "type");
    int value = 0;
    // A missing or unreadable type file counts as no hardware.
    if (!(type >> value))
        return false;
    return value != 0;
}

} // namespace

CLinkRS232::CLinkRS232()
{
    Construct(0);
}

CLinkRS232::~CLinkRS232()
{
    Destruct();
}

std::vector<std::string> CLinkRS232::GetSerialDevices()
{
    return GetSerialDevices("/dev", "/sys/class/tty");
}

std::vector<std::string> CLinkRS232::GetSerialDevices(const std::filesystem::path& devRoot,
                                                      const std::filesystem::path& sysTtyRoot)
{
    // The order matters, because OpenSerialPort takes the first entry when no port name is set:
    // by-id links come first, then ttyUSB, ttyACM and ttyS. An adapter with a by-id link can be
    // listed a second time under its tty name. A missing directory only sets error and adds
    // nothing.
    std::vector<std::string> devices;
    std::error_code error;
    std::vector<std::string> byId;
    for (const auto& entry :
         std::filesystem::directory_iterator(devRoot / "serial" / "by-id", error))
        if (std::filesystem::exists(entry.path(), error))
            byId.push_back(entry.path().string());
    std::sort(byId.begin(), byId.end());
    devices.insert(devices.end(), byId.begin(), byId.end());

    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(devRoot, error)) {
            const std::string name = entry.path().filename().string();
            // Accepts the prefix followed by digits alone: ttyS4 passes, while ttyS has no number
            // and ttySAC0 has letters after the prefix.
            if (name.rfind(prefix, 0) != 0 || name.size() == std::string_view(prefix).size() ||
                name.find_first_not_of("0123456789", std::string_view(prefix).size()) !=
                    std::string::npos)
                continue;
            if (std::string_view(prefix) == "ttyS" && !HasHardware(sysTtyRoot, name))
                continue;
            names.push_back(name);
        }
        std::sort(names.begin(), names.end(), NaturalLess);
        for (const std::string& name : names)
            devices.push_back((devRoot / name).string());
    }
    return devices;
}

std::string CLinkRS232::GetOpenPortName() const
{
    std::lock_guard<std::mutex> lock(m_nameMutex);
    return m_strOpenName;
}

void CLinkRS232::ChangeBaudRate()
{
    const int fd = m_nFd;
    if (fd < 0)
        return;
    termios settings{};
    speed_t speed = B115200;
    if (tcgetattr(fd, &settings) != 0 || !ToSpeed(ReadLinkInfo().nBaudRate, &speed)) {
        SetLinkInfoCode(LI_PORT_ERROR);
        return;
    }
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    // Eight data bits, no parity, one stop bit. The other settings come from tcgetattr, so those
    // made by ChangePortSettings survive.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    settings.c_cflag |= CS8;
    settings.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    if (tcsetattr(fd, TCSANOW, &settings) != 0)
        SetLinkInfoCode(LI_PORT_ERROR);
}

void CLinkRS232::ChangePortSettings()
{
    const int fd = m_nFd;
    if (fd < 0)
        return;
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        SetLinkInfoCode(LI_PORT_ERROR);
        return;
    }
    // Raw bytes both ways: no line editing, no translation, no stripping, no XON/XOFF.
    cfmakeraw(&settings);
    // cfmakeraw switches off IXON but leaves IXOFF and IXANY alone, so they are cleared here.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | PARMRK | IGNBRK | BRKINT);
    settings.c_cflag |= CLOCAL | CREAD;
    if (ms_bUseHWFlowCtrl)
        settings.c_cflag |= CRTSCTS;
    else
        settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    // With both at 0 a read returns at once with what is there; the waiting is done by poll in
    // RxChar.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &settings) != 0)
        SetLinkInfoCode(LI_PORT_ERROR);
    // DTR is never raised; RTS only by the handshake. A pseudo-terminal has no modem lines,
    // which is no reason to refuse the port.
    int lines = TIOCM_DTR;
    if (!ms_bUseHWFlowCtrl)
        lines |= TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIC, &lines);
}

void CLinkRS232::CloseSerialPort()
{
    {
        CSingleLock lock(&PortLock());
        // Closed even without the lock: an open port must never be left behind.
        lock.Lock(CurrentTimings().nPortLockMs);
        // The exchange takes the descriptor and marks the port closed in one step, so two closing
        // threads cannot both close the same number.
        const int fd = m_nFd.exchange(-1);
        if (fd >= 0) {
            tcflush(fd, TCIOFLUSH);
            close(fd);
        }
        // Bytes of the old session must not reach the next one.
        m_rx.Drop();
    }
    EmptyQueue();
}

int CLinkRS232::OpenSerialPort()
{
    CloseSerialPort();
    CSingleLock lock(&PortLock());
    if (!lock.Lock(CurrentTimings().nPortLockMs)) {
        SetPortProblem("Another program is opening the port.");
        return 0;
    }
    ResetByteCounters();
    std::string name = ms_strPortName;
    if (name.empty()) {
        const std::vector<std::string> devices = GetSerialDevices();
        if (devices.empty()) {
            SetPortProblem("No serial port was found.");
            return 0;
        }
        name = devices.front();
    }
    {
        // Stored before the attempt, so GetOpenPortName also names a port that could not be
        // opened, and it keeps the name after closing.
        std::lock_guard<std::mutex> guard(m_nameMutex);
        m_strOpenName = name;
    }
    const auto failed = [&](const std::string& what) {
        SetPortProblem(what);
        return 0;
    };
    // Non-blocking, so that a port without carrier opens at once; no controlling terminal.
    const int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed("Cannot open " + name + ": " + std::strerror(errno) + ".");
    // Exclusive: refused while another program holds it, and nobody else may open it now.
    if (!isatty(fd)) {
        close(fd);
        return failed(name + " is not a serial port.");
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        close(fd);
        return failed(error == EWOULDBLOCK
                          ? name + " is in use by another program."
                          : "Cannot open " + name + ": " + std::strerror(error) + ".");
    }
    // Must be set before the next two calls, which work on m_nFd and do nothing while it is
    // negative. The flush comes after them to discard bytes received under the old settings.
    m_nFd = fd;
    ChangePortSettings();
    ChangeBaudRate();
    if (tcflush(fd, TCIOFLUSH) != 0) {
        const int error = errno;
        m_nFd = -1;
        close(fd);
        return failed("Cannot set up " + name + ": " + std::strerror(error) + ".");
    }
    SetPortProblem({});
    return 1;
}

int CLinkRS232::Purge()
{
    // Both places must be emptied: m_rx holds bytes already read, the driver those still to be
    // read. Output is left alone.
    m_rx.Drop();
    const int fd = m_nFd;
    return fd >= 0 && tcflush(fd, TCIFLUSH) == 0 ? 1 : 0;
}

void CLinkRS232::DropRestOfReply()
{
    // A device that never stops talking is left after the limit.
    constexpr DWORD kQuietMs = 100;
    constexpr auto kLimit = std::chrono::seconds(2);
    const auto end = std::chrono::steady_clock::now() + kLimit;
    char byte = 0;
    DWORD got = 0;
    // Ends after 100 ms without a byte, on a port error, or at the limit; a last wait can stretch
    // the 2 s to about 2.1 s. The stop check after each byte lets the thread end while a device
    // keeps talking.
    while (std::chrono::steady_clock::now() < end && RxChar(&byte, &got, kQuietMs) == 0)
        CheckExitThread();
    Purge();
}

DWORD CLinkRS232::RxChar(char* byte, DWORD* count, DWORD timeoutMs)
{
    if (count != nullptr)
        *count = 0;
    if (m_rx.Take(byte)) {
        if (count != nullptr)
            *count = 1;
        return 0;
    }
    const int fd = m_nFd;
    if (fd < 0)
        return 259;
    pollfd poller{fd, POLLIN, 0};
    // poll takes a signed int, and a large DWORD such as 0xFFFFFFFF would turn into -1, a wait
    // without end. The cap of 2^30 ms is about 12 days.
    const int ready = poll(&poller, 1, static_cast<int>(std::min<DWORD>(timeoutMs, 1u << 30)));
    if (ready == 0)
        return WAIT_TIMEOUT;
    // A signal that interrupts the wait is reported as a timeout, possibly before timeoutMs is
    // over; other failures give 259, as a closed port does.
    if (ready < 0)
        return errno == EINTR ? WAIT_TIMEOUT : 259;
    // Everything that has come, in one call: a byte a call costs two system calls a byte.
    const ssize_t got = read(fd, m_rx.Room(), m_rx.kCapacity);
    // This call reports one byte even if more came; later calls get the rest from m_rx without a
    // system call.
    if (got > 0) {
        m_rx.Filled(static_cast<std::size_t>(got), byte);
        if (count != nullptr)
            *count = 1;
        return 0;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return WAIT_TIMEOUT;
    // Read errors, or a hang-up (the adapter unplugged, the far end of a pseudo-terminal gone).
    return 259;
}

int CLinkRS232::WritePort(const char* data, int size, DWORD timeoutMs)
{
    const int fd = m_nFd;
    if (fd < 0)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The deadline covers the whole block, not each write. If 6 of 10 bytes are accepted, done
    // becomes 6 and the loop offers the last 4, waiting in poll only when the driver takes
    // nothing. An interrupted poll goes round again with the time that is left.
    int done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, data + done, static_cast<std::size_t>(size - done));
        if (wrote > 0) {
            done += static_cast<int>(wrote);
            continue;
        }
        if (wrote < 0 && errno != EAGAIN && errno != EINTR)
            return 0;
        pollfd poller{fd, POLLOUT, 0};
        const int left = MillisecondsLeft(deadline);
        const int ready = left > 0 ? poll(&poller, 1, left) : 0;
        if (ready == 0) {
            // Timed out: what is still queued would arrive late and garble the next exchange.
            tcflush(fd, TCOFLUSH);
            return 0;
        }
        if (ready < 0 && errno != EINTR)
            return 0;
        if (ready > 0 && (poller.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return 0;
    }
    return 1;
}
