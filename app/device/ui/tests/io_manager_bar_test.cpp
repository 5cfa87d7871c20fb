// The I/O manager bar's window against the simulated device, polled on a virtual clock.
#include "device/ui/IOManagerBar.h"

#include "DeviceUiTestSupport.h"
#include "LinkFixture.h"

#include "device/ui/PictureCtrl.h"
#include "devsim/SimulatedDevice.h"
#include "widgets/ui/LiveControls.h"
#include "link/LinkPipe.h"

#include <QLabel>

#include <map>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Drives the I/O manager bar over a running link to a simulated device, with a clock that the
// tests move by hand. The fixture brings up device, link and bar in that order and takes them down
// in reverse. In between, TickUntil advances the clock, runs the model's timer and refreshes the
// window until a condition holds, and the tests then read the model and the widgets. One test
// stands apart and checks the drawing and masking of the logo without a device.
class Clock final : public IIOManagerClock
{
public:
    std::uint64_t NowMs() override { return m_now; }
    // Moves only when TickUntil adds kTickMs, so the time the bar sees depends on the number of
    // ticks and not on the speed of the machine.
    std::uint64_t m_now = 1000;
};

// Reports a connected link and firmware file version 0.0, and answers no to questions, so that a
// test runs through without a user.
class Host final : public IIOManagerHost
{
public:
    bool IsLinkConnected() override { return true; }
    int FirmwareFileMajor() override { return 0; }
    int FirmwareFileMinor() override { return 0; }
    void ShowMessage(int, const std::string&) override {}
    bool AskYesNo(int, const std::string&) override { return false; }
    void RunUpgradeWizard() override {}
};

class IOManagerBarWindowTest : public ::testing::Test
{
protected:
    // The device must be running before the link is made, because the link has to reach LS_RUNNING
    // within five seconds and needs an answering partner for that. A test that calls this twice
    // must call TearDown in between.
    void Start(DeviceModel model)
    {
        App();
        UsePrivateRuntimeFolder();
        CLink::SetTimings(FastTimings());
        m_pipe = std::make_shared<BytePipe>();
        m_device = std::make_unique<SimulatedDevice>(m_pipe, std::move(model));
        m_device->Start();
        m_link = new CLinkPipe(m_pipe);
        ASSERT_TRUE(WaitForLinkState(*m_link, LS_RUNNING, LI_OK, 5000));
        m_bar = std::make_unique<CIOManagerBar>(m_link.get(), m_host, nullptr, &m_clock);
        m_bar->resize(1180, 560);
        m_bar->show();
    }
    void TearDown() override
    {
        // The bar goes first because it was given a raw pointer to the link. Dropping the link
        // reference then lets the link thread finish while the device still answers.
        m_bar.reset();
        m_link = nullptr;
        // Empty if a test never started a device or has already reset it, so a second TearDown
        // does nothing more.
        if (m_device) {
            EXPECT_TRUE(WaitFor([] { return !CLink::IsLinkThreadRunning(); }));
            m_device->Stop();
        }
    }
    // Checks the condition after each tick, so at least one tick runs even if it already holds.
    // Returns false once the ticks are used up.
    template <class Condition> bool TickUntil(Condition condition, int ticks = 2000)
    {
        for (int i = 0; i < ticks; ++i) {
            m_clock.m_now += CIOManagerBarModel::kTickMs;
            m_bar->Model().OnTimer();
            m_bar->Refresh();
            // Real time for the link and device threads to exchange data; 2000 rounds therefore
            // take at least four seconds before giving up.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (condition())
                return true;
        }
        return false;
    }
    QString Status() const { return m_bar->StatusText(); }

    // The bar keeps using the clock, the host and the link, so it is declared after them and
    // destroyed before them.
    Clock m_clock;
    Host m_host;
    std::shared_ptr<BytePipe> m_pipe;
    std::unique_ptr<SimulatedDevice> m_device;
    TInstancePtr<CLinkPipe> m_link;
    std::unique_ptr<CIOManagerBar> m_bar;
};

TEST_F(IOManagerBarWindowTest, ConnectedMetersFollowTheDevice)
{
    DeviceModel model;
    model.m_bSignalPlaying = true;
    // Makes each word distinct and its bytes unequal, so a wrong offset or byte order shows. Word
    // 1 is 0x02040608, stored as 08 06 04 02 in bytes 4 to 7 of the block; 88 words of four bytes
    // fill its 352 bytes.
    for (std::size_t i = 0; i < 88; ++i)
        model.m_eeprom[i] = 0x01020304u * static_cast<std::uint32_t>(i + 1);
    Start(model);
    std::array<BYTE, 352> block{};
    EXPECT_FALSE(m_bar->GetParaEQCopy(block)) << "no copy before the device's EQ area is read";
    ASSERT_TRUE(TickUntil([&] {
        return m_bar->Model().AreControlsEnabled() && m_bar->Model().IsModeKnown() &&
               m_bar->GetParaEQCopy(block);
    }));
    EXPECT_EQ(block[4], 0x08) << "word 1, least significant byte first" << [&] {
        std::string all;
        for (int i = 0; i < 16; ++i)
            all += std::to_string(block[static_cast<std::size_t>(i)]) + " ";
        return all;
    }();
    EXPECT_EQ(block[7], 0x02);

    const auto first = m_bar->Model().ChannelState().outLevel;
    // A second, different level shows that the meters go on being polled after the first reading.
    ASSERT_TRUE(TickUntil([&] { return m_bar->Model().ChannelState().outLevel != first; }));
    const CTavoMeterCtrl* out = m_bar->OutputMeter();
    ASSERT_GE(out->Model().GetChannelCount(), 6);
    EXPECT_GT(out->Model().GetChannel(0).level, 0.0);
    EXPECT_EQ(Status(), QStringLiteral("Filtering"));
    EXPECT_TRUE(SaveScreenshot(*m_bar, "iomanager-connected"));
}

// The option captions keep their mnemonics, each leading to the button beside it.
TEST_F(IOManagerBarWindowTest, OptionCaptionsCarryTheirButtonsMnemonics)
{
    Start(DeviceModel{});
    std::map<QString, QWidget*> buddies;
    for (QLabel* label : m_bar->findChildren<QLabel*>())
        if (label->text().contains('&'))
            buddies[label->text()] = label->buddy();
    for (const char* caption :
         {"&Phantom 48v", "&Gain", "Digital &Upsample", "Analog &96kHz", "&Analog Volume"}) {
        SCOPED_TRACE(caption);
        // Must come before the lookup below, because operator[] would add a missing caption with a
        // null buddy.
        ASSERT_EQ(buddies.count(caption), 1u);
        EXPECT_NE(dynamic_cast<CTavoButtonCtrl*>(buddies[caption]), nullptr);
    }
    for (const auto& [text, buddy] : buddies)
        EXPECT_NE(buddy, nullptr) << text.toStdString() << " would show a literal &";
}

// The bar's logo heads its first column: the drawing blended through its mask onto the button
// face, so that the face shows round it and the drawing's colours on it.
TEST_F(IOManagerBarWindowTest, TheLogoSitsTopLeftOnTheButtonFace)
{
    Start(DeviceModel{});
    ASSERT_TRUE(TickUntil([&] { return m_bar->Model().IsModeKnown(); }));
    const CPictureCtrl* logo = m_bar->Logo();
    ASSERT_NE(logo, nullptr);
    ASSERT_TRUE(logo->IsLoaded());
    const QImage& picture = logo->Picture();
    ASSERT_EQ(picture.size(), QSize(600, 200));
    const QColor face = m_bar->palette().color(QPalette::Button);
    // This point is fully transparent in the drawing and the next one fully opaque, so they show
    // the two ends of the blend: pure face and pure drawing.
    EXPECT_EQ(picture.pixelColor(5, 5), face) << "uncovered: the button face";
    EXPECT_EQ(picture.pixelColor(416, 151), QColor(0xE8, 0xA8, 0x20)) << "the underline";
    // Above the input buttons, at the left.
    const QPoint at = logo->mapTo(m_bar.get(), QPoint(0, 0));
    // Both corners are mapped into the bar's coordinates, since positions relative to different
    // parents could not be compared.
    const QPoint input = m_bar->InputButton(0)->mapTo(m_bar.get(), QPoint(0, 0));
    EXPECT_LT(at.y(), input.y());
    EXPECT_LE(at.x(), input.x());
    EXPECT_TRUE(logo->isVisible());
    EXPECT_TRUE(SaveScreenshot(*m_bar, "io-manager-logo"));
}

// A drawing's colours and mask: the mask is the drawing's cover, the colours its own.
TEST(PictureOfADrawing, ColoursAndMaskSplitTheDrawing)
{
    App(); // the logo's lettering needs the application's fonts
    QImage drawing(2, 1, QImage::Format_ARGB32);
    drawing.setPixel(0, 0, qRgba(10, 20, 30, 0));
    drawing.setPixel(1, 0, qRgba(200, 100, 50, 128));
    const QImage colours = PictureColours(drawing), mask = PictureMask(drawing);
    EXPECT_EQ(mask.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(mask.pixel(1, 0), qRgb(128, 128, 128));
    // The colour is kept as drawn, not scaled by its cover: multiplied by 128/255 it would be
    // about (100, 50, 25), and blending through the mask would then darken it twice.
    EXPECT_EQ(colours.pixel(1, 0), qRgb(200, 100, 50));
    const QImage logo = IOManagerLogo(QSize(600, 200));
    EXPECT_EQ(logo.size(), QSize(600, 200));
    // The two points that the window test samples after blending.
    EXPECT_EQ(qAlpha(logo.pixel(5, 5)), 0);
    EXPECT_EQ(qAlpha(logo.pixel(416, 151)), 255);
}

TEST_F(IOManagerBarWindowTest, SafeModeDisablesTheControls)
{
    DeviceModel model;
    model.m_unStatus |= 0x40;
    model.m_bFiltering = false;
    Start(model);
    ASSERT_TRUE(TickUntil([&] { return Status() == QStringLiteral("'Safemode'"); }));
    // The condition never holds, so this just runs twenty more ticks, giving later replies the
    // chance to enable the controls wrongly.
    TickUntil([] { return false; }, 20);
    EXPECT_FALSE(m_bar->Model().AreControlsEnabled());
    for (int i = 0; i < iomanager::kOutputs; ++i)
        EXPECT_FALSE(m_bar->OutputMute(i)->isEnabled()) << "output " << i;
    EXPECT_FALSE(m_bar->InputButton(iomanager::kButtonAnalog1)->isEnabled());
    EXPECT_TRUE(SaveScreenshot(*m_bar, "iomanager-safemode"));
}

// Hardware 14 has no output mutes or solos and no "Digital 1"; the window follows the model.
TEST_F(IOManagerBarWindowTest, HardwareFourteenShowsNoMuteRowsAndNoFirstDigitalInput)
{
    struct Case
    {
        const char* name;
        std::uint32_t codeVersion;
        bool rows;
    };
    // The low byte of the code version is the hardware number: 0x02 is 2 and 0x0E is 14.
    const Case cases[] = {{"hardware 2", 0x00600802, true}, {"hardware 14", 0x0060080E, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(DeviceModel(c.codeVersion));
        // Waits until the controls and groups are enabled; before that, a disabled mute would
        // prove nothing about the hardware.
        ASSERT_TRUE(TickUntil([&] {
            return m_bar->Model().AreControlsEnabled() && m_bar->Model().IsModeKnown() &&
                   m_bar->Model().ControlState().groupsEnabled;
        }));
        for (int i = 0; i < iomanager::kOutputs; ++i)
            EXPECT_EQ(m_bar->OutputMute(i)->isEnabled(), c.rows) << "output " << i;
        EXPECT_EQ(m_bar->InputButton(iomanager::kButtonDigital1)->isVisible(), c.rows);
        EXPECT_TRUE(m_bar->InputButton(iomanager::kButtonAnalog1)->isEnabled());
        ASSERT_TRUE(m_bar->Logo()->IsLoaded());
        EXPECT_EQ(m_bar->Logo()->Picture().size(), c.rows ? QSize(600, 200) : QSize(269, 106));
        // Ends this pass so that the next starts with a new device and link. With the device
        // reset, the TearDown that the framework runs after the test finds nothing left to stop.
        TearDown();
        m_device.reset();
    }
}

} // namespace
