/*
 * Runs the USB link against an in-memory device and checks packet reads, purging, unplugging,
 * time-outs and the report of a port that does not open. The link owns a fake back end, which
 * passes written command lines to a shared FakeUsbDevice and hands queued reply packets back one
 * per read. The link works on its own thread, so the tests touch the device under its mutex once
 * the link exists. Vendor and product ids are static: they are set before a link is made and reset
 * after its thread has ended.
 */
#include "LinkFixture.h"

#include "link/LinkUSB.h"

#include "devsim/DeviceModel.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace {

// A device on the far side of the fake back end: command lines in, replies out in packets of
// at most 64 bytes, as a full-speed bulk pipe delivers them.
struct FakeUsbDevice
{
    // Guards the fields below. The back end locks it in its own methods and a test goes through
    // With; a script may be set without it before Connect, while no link thread exists yet.
    std::mutex mutex;
    std::condition_variable readable;
    DeviceModel model;
    std::string line;
    std::deque<std::vector<BYTE>> packets;
    // A reply of the test's own for a command, given as its packets.
    std::function<std::optional<std::vector<std::string>>(const std::string&)> script;
    // Decides whether Open and IsPresent find the device, while unplugged decides whether Read and
    // Write fail. Pulling the plug on an open link therefore takes both.
    bool present = true;
    bool unplugged = false; // reads and writes fail
    // Counts attempts, refused ones included, because Open increments it before it looks at the
    // ids.
    int opens = 0;
    int reads = 0;
    // Counts reads that delivered a packet. Reads that timed out while the link was idle show up
    // in reads alone, so this one can be compared with a packet count.
    int dataReads = 0;
    int largestRequest = 0;
    // Starts at 2^30 so that the first request, whatever its size, replaces it through std::min.
    int smallestRequest = 1 << 30;
    int clearInputs = 0;
    std::vector<std::string> commands;

    // Cuts a reply into packets: 150 bytes become 64, 64 and 22. A reply of exactly 128 bytes
    // becomes two packets with no empty one after them, and an empty reply queues nothing. It
    // takes no lock, so the caller must hold the mutex.
    void Queue(const std::string& reply)
    {
        for (std::size_t at = 0; at < reply.size(); at += CLinkUSB::kPacketSize)
            packets.emplace_back(reply.begin() + static_cast<std::ptrdiff_t>(at),
                                 reply.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                     reply.size(), at + CLinkUSB::kPacketSize)));
    }

    // Runs the action under the lock and returns its result by value, so no reference into the
    // device outlives the lock. The mutex is not recursive: an action must not call With again.
    template <class Action> auto With(Action action)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return action(*this);
    }
};

// Shares ownership of the device with the test, which can still inspect it after the link has
// taken over the back end.
class FakeUsbBackend : public UsbBackend
{
public:
    explicit FakeUsbBackend(std::shared_ptr<FakeUsbDevice> device) : m_pDevice(std::move(device)) {}

    std::string Open(const UsbDeviceSettings& settings) override
    {
        std::lock_guard<std::mutex> lock(m_pDevice->mutex);
        ++m_pDevice->opens;
        // An empty name reports that nothing was opened.
        if (!m_pDevice->present || settings.nVendorId != 0x1234 || settings.nProductId != 0x5678)
            return {};
        // Packets left from an earlier session are dropped, or the first command after reopening
        // would read an old reply as its own.
        m_pDevice->packets.clear();
        return "/dev/bus/usb/001/007";
    }

    void Close() override {}

    bool IsPresent(const UsbDeviceSettings& settings) override
    {
        std::lock_guard<std::mutex> lock(m_pDevice->mutex);
        return m_pDevice->present && settings.nVendorId == 0x1234 && settings.nProductId == 0x5678;
    }

    DWORD Read(BYTE* buffer, int size, int* got, DWORD timeoutMs) override
    {
        FakeUsbDevice& d = *m_pDevice;
        std::unique_lock<std::mutex> lock(d.mutex);
        ++d.reads;
        d.largestRequest = std::max(d.largestRequest, size);
        d.smallestRequest = std::min(d.smallestRequest, size);
        *got = 0;
        // The wait gives up the mutex, so Write or a test can queue packets or pull the plug
        // meanwhile. The predicate ignores spurious wake-ups and lets data that is already queued
        // return at once.
        d.readable.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&d] { return d.unplugged || !d.packets.empty(); });
        // Tested before the queue, so packets still waiting are not delivered once the device is
        // gone.
        if (d.unplugged)
            return kFailed;
        if (d.packets.empty())
            return kTimeout;
        // The packet leaves the queue before its size is checked: asking for 10 bytes when 64 are
        // waiting fails and loses all 64.
        std::vector<BYTE> packet = std::move(d.packets.front());
        d.packets.pop_front();
        if (static_cast<int>(packet.size()) > size)
            return kFailed; // the device sent more than was asked: an overflow
        std::copy(packet.begin(), packet.end(), buffer);
        *got = static_cast<int>(packet.size());
        ++d.dataReads;
        return kOk;
    }

    DWORD Write(const BYTE* data, int size, int* done, DWORD) override
    {
        FakeUsbDevice& d = *m_pDevice;
        std::lock_guard<std::mutex> lock(d.mutex);
        if (d.unplugged)
            return kFailed;
        // Bytes gather in line until a line feed, so a command may arrive over several writes and
        // one write may hold several commands. Each finished line is recorded and answered in
        // order.
        for (int i = 0; i < size; ++i) {
            const char c = static_cast<char>(data[i]);
            if (c != '\n') {
                d.line.push_back(c);
                continue;
            }
            d.commands.push_back(d.line);
            // The script is asked first. No value means the model answers; a value with an empty
            // list means the command is swallowed without a reply.
            const auto scripted = d.script ? d.script(d.line) : std::nullopt;
            if (scripted) {
                // Scripted packets are queued as given, not cut or joined, so the test decides
                // where the packet borders fall.
                for (const std::string& packet : *scripted)
                    d.packets.emplace_back(packet.begin(), packet.end());
            } else {
                d.Queue(d.model.Handle(d.line).reply);
            }
            d.line.clear();
        }
        *done = size;
        d.readable.notify_all();
        return kOk;
    }

    void ClearInput() override
    {
        std::lock_guard<std::mutex> lock(m_pDevice->mutex);
        // Counts the call but leaves the queue alone, so that a test can see which packets the
        // link itself drained.
        ++m_pDevice->clearInputs;
    }

private:
    std::shared_ptr<FakeUsbDevice> m_pDevice;
};

class UsbLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsePrivateRuntimeFolder();
        CLink::SetTimings(FastTimings());
        CLinkUSB::ms_nVendorId = 0x1234;
        CLinkUSB::ms_nProductId = 0x5678;
    }

    void TearDown() override
    {
        // Letting go of the link ends its thread, and the wait makes sure of that before the
        // shared ids are zeroed and the next test sets up its own link.
        m_link = nullptr;
        EXPECT_TRUE(WaitFor([] { return !CLink::IsLinkThreadRunning(); }));
        CLinkUSB::ms_nVendorId = 0;
        CLinkUSB::ms_nProductId = 0;
    }

    void Connect()
    {
        // Constructing the link is enough to start it opening the port, so a script that must be
        // in force from the start has to be set before this call.
        m_link = new CLinkUSB(std::make_unique<FakeUsbBackend>(m_device));
        ASSERT_TRUE(WaitState(LS_RUNNING, LI_OK));
    }

    sLinkInfo Info() const { return InfoOf(*m_link); }

    bool WaitState(int state, int linkInfo, int timeoutMs = 5000)
    {
        return WaitForLinkState(*m_link, state, linkInfo, timeoutMs);
    }

    std::shared_ptr<FakeUsbDevice> m_device = std::make_shared<FakeUsbDevice>();
    TInstancePtr<CLinkUSB> m_link;
};

TEST_F(UsbLinkTest, RepliesAreReadAPacketAtATime)
{
    Connect();
    EXPECT_EQ(Info().nLinkKind, 1);
    EXPECT_EQ(m_link->GetCompleteDeviceName(), "/dev/bus/usb/001/007");
    EXPECT_EQ(m_link->GetUsbDeviceFileName(), 1);
    EXPECT_EQ(m_link->GetSafeCache().BoxInfo.m_nSerial, 0x3a000008);

    // Taken after Connect, so the packets of the start-up commands do not count.
    const int readsBefore = m_device->With([](FakeUsbDevice& d) { return d.dataReads; });
    CLinkWrap wrap(m_link.get());
    CBoxInfo info;
    ASSERT_EQ(wrap.GetBoxInfo(&info), RC_OK);
    EXPECT_EQ(info.GetMajorFirmwareVersion(), 60);
    int delays[6] = {};
    ASSERT_EQ(wrap.GetDelay(0, delays, 6), RC_OK);
    m_device->With([&](FakeUsbDevice& d) {
        // Every read asks for a whole packet, and each packet is read once: the bytes after the
        // first come from the buffer, not from the pipe.
        EXPECT_EQ(d.largestRequest, 64);
        EXPECT_EQ(d.smallestRequest, 64);
        const std::string infoReply = d.model.Handle("Info").reply;
        const std::string delayReply = d.model.Handle("GetDelay 0x00000000").reply;
        // The division rounds up: 64 bytes give 1 packet, 65 give 2.
        const int packets =
            static_cast<int>((infoReply.size() + 63) / 64 + (delayReply.size() + 63) / 64);
        // With two replies, more than three packets means that at least one reply spans several,
        // without which the test would not show any buffering.
        EXPECT_GT(packets, 3);
        EXPECT_EQ(d.dataReads - readsBefore, packets);
        EXPECT_TRUE(d.packets.empty());
    });
}

TEST_F(UsbLinkTest, PurgeDropsTheBufferAndDrainsTwoPackets)
{
    // An over-long reply: ten packets without a line end, then three more on their way.
    m_device->script = [](const std::string& line) -> std::optional<std::vector<std::string>> {
        if (line != "Getmode")
            return std::nullopt;
        // Ten packets of 64 are 640 bytes. If 600 are taken for the reply, 24 of them come from
        // the tenth packet and 40 stay in the link's buffer for the purge to drop.
        std::vector<std::string> packets(10, std::string(64, 'x'));
        for (const char* tail : {"first", "second", "third"})
            packets.push_back(tail);
        return packets;
    };
    Connect();
    const int clearsBefore = m_device->With([](FakeUsbDevice& d) { return d.clearInputs; });
    CLinkWrap wrap(m_link.get());
    int mode = 0;
    EXPECT_EQ(wrap.GetMode(&mode), RC_INVALID_RESPONSE);
    m_device->With([&](FakeUsbDevice& d) {
        // 600 bytes were read for the reply; the purge dropped the rest of the tenth packet,
        // drained "first" and "second", and left the third.
        ASSERT_EQ(d.packets.size(), 1u);
        EXPECT_EQ(std::string(d.packets.front().begin(), d.packets.front().end()), "third");
        EXPECT_EQ(d.clearInputs, clearsBefore + 1);
        // The leftover packet would otherwise be read as the start of the next command's reply.
        d.packets.clear();
    });
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
}

TEST_F(UsbLinkTest, UnpluggedDeviceFailsTheReadAndIsFoundAgain)
{
    // The reply to this command never comes: the device goes while the link waits for it.
    m_device->script = [](const std::string& line) -> std::optional<std::vector<std::string>> {
        if (line != "Getmode")
            return std::nullopt;
        // An empty list, unlike std::nullopt, keeps the model from answering.
        return std::vector<std::string>{};
    };
    Connect();
    CLinkWrap wrap(m_link.get());
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    int mode = 0;
    // With a message passed in, RC_OK says that the command was accepted; its outcome arrives
    // through the message. The mode variable must stay alive until then.
    ASSERT_EQ(wrap.GetMode(&mode, msg.get()), RC_OK);
    // Waits until the device has seen the command, so that the plug is pulled during the wait for
    // the reply and not before the send.
    ASSERT_TRUE(WaitFor([&] {
        return m_device->With(
            [](FakeUsbDevice& d) { return !d.commands.empty() && d.commands.back() == "Getmode"; });
    }));
    m_device->With([](FakeUsbDevice& d) {
        d.unplugged = true;
        d.present = false;
        // Wakes a Read that is already waiting, so it fails now instead of running out its time.
        d.readable.notify_all();
    });
    ASSERT_EQ(msg->WaitForLinkMsgEvent(5000), 1);
    // The command reports a missing reply even though the read failed; the port error appears in
    // the link's state, checked next.
    EXPECT_EQ(msg->GetMsgItems().nResult, RC_RESPONSE_TIMEOUT);
    ASSERT_TRUE(WaitState(LS_OPEN_PORT, LI_PORT_ERROR));
    EXPECT_EQ(m_link->GetUsbDeviceFileName(), 0);

    m_device->With([](FakeUsbDevice& d) {
        d.unplugged = false;
        d.present = true;
        d.script = nullptr;
    });
    // Nobody asks the link to reopen: it keeps trying by itself and finds the device once it is
    // present again.
    ASSERT_TRUE(WaitState(LS_RUNNING, LI_OK));
    EXPECT_EQ(wrap.GetMode(&mode), RC_OK);
    EXPECT_EQ(mode, 0x6472);
}

TEST_F(UsbLinkTest, SilentDeviceTimesOutAndIsRecovered)
{
    m_device->script = [](const std::string& line) -> std::optional<std::vector<std::string>> {
        if (line != "Getmode")
            return std::nullopt;
        // The reply starts but has no line end, so the reader holds part of a line when its time
        // runs out.
        return std::vector<std::string>{"\r\nMODE=0x0000"}; // and then nothing
    };
    Connect();
    CLinkWrap wrap(m_link.get());
    int mode = 0;
    EXPECT_EQ(wrap.GetMode(&mode), RC_RESPONSE_TIMEOUT);
    // A time-out is not a failure: the link recovers without reopening.
    const int opens = m_device->With([](FakeUsbDevice& d) { return d.opens; });
    m_device->With([](FakeUsbDevice& d) { d.script = nullptr; });
    ASSERT_TRUE(WaitState(LS_RUNNING, LI_OK));
    EXPECT_EQ(wrap.GetMode(&mode), RC_OK);
    EXPECT_EQ(m_device->With([](FakeUsbDevice& d) { return d.opens; }), opens);
}

TEST(UsbLinkWithoutDeviceTest, NoDeviceConfiguredOrPresentKeepsTheLinkOpening)
{
    UsePrivateRuntimeFolder();
    CLink::SetTimings(FastTimings());
    // No ids configured: nothing is looked for. Then ids that no device has.
    for (const auto& [vendor, product] : {std::pair{0, 0}, std::pair{0xFFFE, 0xFFFE}}) {
        SCOPED_TRACE(vendor);
        CLinkUSB::ms_nVendorId = vendor;
        CLinkUSB::ms_nProductId = product;
        // No fake is passed here, so the link uses the back end it makes for itself.
        TInstancePtr<CLinkUSB> link(new CLinkUSB);
        EXPECT_EQ(link->GetUsbDeviceFileName(), 0);
        sLinkInfo info;
        ASSERT_TRUE(WaitFor([&] {
            link->GetLinkInfo(info);
            return info.nLinkInfo == LI_PORT_ERROR;
        }));
        // Gives the link time for further attempts, so the checks below show a lasting state and
        // not just the first failure.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        link->GetLinkInfo(info);
        EXPECT_EQ(info.nState, LS_OPEN_PORT);
        EXPECT_EQ(info.nLinkInfo, LI_PORT_ERROR);
        EXPECT_EQ(info.nLinkKind, 1);
        EXPECT_EQ(CLinkWrap(link.get()).IsLinkOK(), 0);
        // The thread must be gone before the next round changes the ids.
        link = nullptr;
        EXPECT_TRUE(WaitFor([] { return !CLink::IsLinkThreadRunning(); }));
    }
    CLinkUSB::ms_nVendorId = 0;
    CLinkUSB::ms_nProductId = 0;
}

TEST(UsbPipeNameTest, PipesNameEndpointsByPlaceOrAddress)
{
    // PIPE plus a number is a place in this list: PIPE01 is the second entry, 0x02. Inputs have
    // the top bit set in their address, so PIPE00 resolves to 0x81 as an input and to nothing as
    // an output. The third entry, with a different second value, is found neither by place nor by
    // address.
    const UsbEndpoint endpoints[] = {{0x81, 0x02}, {0x02, 0x02}, {0x83, 0x03}};
    struct Case
    {
        const char* name;
        bool input;
        // The expected result; -1 means that the name fits no usable endpoint, as for a place past
        // the end, an unlisted address or a malformed name.
        int address;
    } const cases[] = {
        {"PIPE00", true, 0x81}, {"PIPE01", false, 0x02}, {"PIPE00", false, -1},
        {"PIPE02", true, -1},   {"PIPE03", true, -1},    {"0x81", true, 0x81},
        {"0x02", false, 0x02},  {"0x83", true, -1},      {"0x05", false, -1},
        {"PIPE", true, -1},     {"PIPE0x", true, -1},    {"", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolveUsbPipe(c.name, endpoints, c.input), c.address);
    }
}

// A device that is there but may not be opened until the user is given the right to.
class RefusingUsbBackend final : public UsbBackend
{
public:
    // The flag is atomic because the test flips it while the link's thread reads it.
    explicit RefusingUsbBackend(std::shared_ptr<std::atomic<bool>> allowed)
        : m_pAllowed(std::move(allowed))
    {
    }
    std::string Open(const UsbDeviceSettings&) override
    {
        return *m_pAllowed ? "/dev/bus/usb/001/009" : std::string();
    }
    std::string OpenProblem() const override
    {
        return *m_pAllowed ? std::string() : "Access denied (insufficient permissions)";
    }
    void Close() override {}
    // Present even while Open refuses, which sets this case apart from a device that is missing.
    bool IsPresent(const UsbDeviceSettings&) override { return true; }
    DWORD Read(BYTE*, int, int* got, DWORD timeoutMs) override
    {
        *got = 0;
        // Waits as a real read would, so the link does not spin, but for 20 ms at the most, so
        // that it can stop quickly: 500 becomes 20, 5 stays 5.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<DWORD>(timeoutMs, 20)));
        return kTimeout;
    }
    DWORD Write(const BYTE*, int size, int* done, DWORD) override
    {
        *done = size;
        return kOk;
    }
    void ClearInput() override {}

private:
    std::shared_ptr<std::atomic<bool>> m_pAllowed;
};

TEST(UsbLinkWithoutDeviceTest, TheReasonAPortDidNotOpenIsKeptUntilItOpens)
{
    UsePrivateRuntimeFolder();
    CLink::SetTimings(FastTimings());
    CLinkUSB::ms_nVendorId = 0x1234;
    CLinkUSB::ms_nProductId = 0x5678;
    auto allowed = std::make_shared<std::atomic<bool>>(false);
    TInstancePtr<CLinkUSB> link(new CLinkUSB(std::make_unique<RefusingUsbBackend>(allowed)));
    // The ids appear as four hexadecimal digits, followed by the text from OpenProblem.
    const std::string refused =
        "The USB device 1234:5678 cannot be opened: Access denied (insufficient permissions).";
    EXPECT_TRUE(WaitFor([&] { return link->GetPortProblem() == refused; }))
        << link->GetPortProblem();
    *allowed = true;
    // This device never answers a command, so the problem text must clear on opening alone,
    // without a running link.
    EXPECT_TRUE(WaitFor([&] { return link->GetPortProblem().empty(); })) << link->GetPortProblem();
    link = nullptr;
    EXPECT_TRUE(WaitFor([] { return !CLink::IsLinkThreadRunning(); }));
    CLinkUSB::ms_nVendorId = 0;
    CLinkUSB::ms_nProductId = 0;
}

} // namespace
