// The firmware upgrade wizard over the simulated device: the welcome page's offer, the steps
// to the end, and Cancel during the transfer.
#include "device/ui/UpgradeWiz.h"

#include "device/DeviceJobCounter.h"
#include "widgets/ui/ProgressDialog.h"

#include "DeviceUiTestSupport.h"
#include "LinkFixture.h"

#include "mfc/Archive.h"
#include "mfc/File.h"

#include <QAbstractButton>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Runs the upgrade wizard against a simulated device, using firmware files that the tests generate
// in a temporary folder. A test writes a file, opens the wizard on that folder and reads the
// welcome page's verdict; two tests then go on to the transfer. The progress page is advanced from
// a polling loop that calls its timer handler and pumps Qt events. The fixture's callbacks record
// what the wizard reports, so the fixture must outlive the wizard, and tear-down deletes the
// wizard before the link fixture is taken down.
constexpr std::uint32_t kNewCode = 0x00620508; // 62.05 on hardware 8

void WriteFirmware(const fs::path& path, DWORD version, std::size_t bytes)
{
    CEqFirmwareFile file;
    file.m_dwVersion = version;
    file.m_data.resize(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        file.m_data[i] = static_cast<BYTE>(i * 13 + 1);
    // Overwrites the first four pattern bytes with the version code, so `bytes` must be at least
    // 4. The code stays the same whatever `version` is passed; only the header field differs
    // between files.
    std::memcpy(file.m_data.data(), &kNewCode, 4);
    file.m_dwLength = static_cast<DWORD>(bytes);
    // Taken last, once the image and its length are final; a later change to the data would make
    // the file count as damaged.
    file.m_dwCheckSum = file.GetChecksum();
    CFile out(path.string(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&out, CArchive::store);
    file.Serialize(ar);
    // The archive buffers its output, so it is closed first, while the file can still take the
    // remaining bytes.
    ar.Close();
    out.Close();
}

class UpgradeWizTest : public LinkFixture
{
protected:
    std::uint32_t Firmware() const override { return 0x00620308; }

    void SetUp() override
    {
        App();
        LinkFixture::SetUp();
    }

    void TearDown() override
    {
        // Null when the wizard has already deleted itself, which makes the delete a no-op. It runs
        // before the base tear-down because the wizard was given a pointer to the fixture's link.
        delete m_wiz.data();
        App().processEvents();
        LinkFixture::TearDown();
    }

    CUpgradeWiz* Run(std::size_t imageBytes, bool safeMode = false, DWORD version = 0x6205)
    {
        WriteFirmware(m_folder / "eqf.kwt", version, imageBytes);
        UpgradeWizardServices services;
        services.link = TInstancePtr<CLink>(m_link.get());
        // Agrees with Firmware() above: 0x00620308 is version 62.3 on hardware 8.
        services.device = [safeMode] { return UpgradeDevice{62, 3, 8, safeMode}; };
        services.folders = {m_folder.string()};
        services.bar.isFilteringOn = [] { return true; };
        services.bar.markFirmwarePromptShown = [this] { ++m_prompted; };
        services.showError = [this](const QString& text) { m_errors << text; };
        // Reads m_choose when the wizard asks, not now, so a test can set the answer after Run has
        // returned.
        services.chooseFile = [this](const QString&) { return m_choose; };
        m_wiz = RunUpgradeWizard(nullptr, services, nullptr);
        m_wiz->resize(520, 420);
        App().processEvents();
        return m_wiz;
    }

    CUpgradeWizProgress* Progress() const
    {
        // Null while any page other than the progress page is active.
        return dynamic_cast<CUpgradeWizProgress*>(m_wiz->ActivePage());
    }

    bool TickUntil(const std::function<bool()>& until, int limitMs = 30000)
    {
        return WaitFor(
            [&] {
                // Looked up again on each poll, since the active page can change or the wizard can
                // move on between two polls.
                if (CUpgradeWizProgress* page = Progress())
                    page->OnTimer();
                App().processEvents();
                return until();
            },
            limitMs);
    }

    void Shoot(const std::string& name)
    {
        App().processEvents();
        EXPECT_TRUE(m_wiz->grab().save(ScreenshotFile(name)));
    }

    // Must stay above m_folder: members are initialised in declaration order, and m_folder takes
    // its path from this one.
    const sorvan::testing::TempFolder m_temp{"upgrade-wiz"};
    const fs::path m_folder = m_temp.Path();
    // Turns null by itself when the wizard is destroyed, which is how the tests see that it has
    // closed.
    QPointer<CUpgradeWiz> m_wiz;
    int m_prompted = 0;
    QStringList m_errors;
    QString m_choose;
};

TEST_F(UpgradeWizTest, UpgradesFromTheWelcomePageToTheEnd)
{
    // The counter is compared with this starting value rather than with zero; an open wizard adds
    // one job and gives it back on closing.
    const long jobs = DeviceJobCounter::Get();
    Run(4096);
    EXPECT_EQ(CUpgradeWiz::Open(), m_wiz.data());
    EXPECT_EQ(DeviceJobCounter::Get(), jobs + 1);
    auto* welcome = dynamic_cast<CUpgradeWizWelcome*>(m_wiz->ActivePage());
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->Path(), QString::fromStdString((m_folder / "eqf.kwt").string()));
    EXPECT_TRUE(
        welcome->Hint().startsWith("This will upgrade the Tavo firmware from v62.3 to v62.5."));
    EXPECT_EQ(m_wiz->buttonText(QWizard::NextButton), "Upgrade");
    EXPECT_TRUE(m_wiz->button(QWizard::NextButton)->isEnabled());
    Shoot("upgrade-1");

    m_wiz->next();
    App().processEvents();
    ASSERT_NE(Progress(), nullptr);
    EXPECT_FALSE(m_wiz->button(QWizard::FinishButton)->isEnabled());
    // Stops on an error as well, so a failed upgrade ends the wait at once and the next check
    // reports it, instead of running to the 30 second limit.
    ASSERT_TRUE(TickUntil(
        [&] { return Progress()->Steps()->CanFinish() || Progress()->Steps()->HasError(); }));
    EXPECT_FALSE(Progress()->Steps()->HasError());
    EXPECT_TRUE(m_errors.isEmpty());
    EXPECT_GE(m_prompted, 1);
    EXPECT_EQ(Progress()->ProgressBar()->value(), 100);
    EXPECT_EQ(m_wiz->buttonText(QWizard::CancelButton), "Close");
    EXPECT_TRUE(m_wiz->button(QWizard::FinishButton)->isEnabled());
    Shoot("upgrade-2");

    m_wiz->button(QWizard::FinishButton)->click();
    ASSERT_TRUE(WaitFor([&] {
        // Calling processEvents without a running event loop leaves deleteLater requests pending,
        // so they are delivered explicitly.
        App().sendPostedEvents(nullptr, QEvent::DeferredDelete);
        App().processEvents();
        return m_wiz.isNull();
    }));
    EXPECT_EQ(CUpgradeWiz::Open(), nullptr);
    EXPECT_EQ(DeviceJobCounter::Get(), jobs);
}

TEST_F(UpgradeWizTest, ARefusedFileOffersNoWayOnEvenInSafeMode)
{
    Run(64, true, 0x20001);
    auto* welcome = dynamic_cast<CUpgradeWizWelcome*>(m_wiz->ActivePage());
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->Hint().startsWith("Incompatable Hardware and Firmware combination."));
    EXPECT_FALSE(m_wiz->button(QWizard::NextButton)->isEnabled());

    // Change: another file is loaded and judged again.
    WriteFirmware(m_folder / "older.kwt", 0x6202, 64);
    m_choose = QString::fromStdString((m_folder / "older.kwt").string());
    welcome->ChangeButton()->click();
    App().processEvents();
    EXPECT_EQ(welcome->Path(), m_choose);
    EXPECT_TRUE(welcome->Hint().startsWith("WARNING! System running in Safe Mode."));
    EXPECT_EQ(m_wiz->buttonText(QWizard::NextButton), "Safe Mode");
    EXPECT_TRUE(m_wiz->button(QWizard::NextButton)->isEnabled());
}

TEST_F(UpgradeWizTest, AFoundButDamagedFileIsCalledDamagedNotMissing)
{
    // The image's last byte no longer adds up to the checksum the file carries.
    const fs::path path = m_folder / "eqf.kwt";
    WriteFirmware(path, 0x6205, 64);
    {
        // Opening for both reading and writing keeps the existing content. Byte 63 was 63 * 13 + 1
        // = 820, stored as 0x34, and becomes 0x5a. The inner scope closes the file before the
        // wizard reads it.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-1, std::ios::end);
        file.put('\x5a');
    }
    // Set up by hand because Run would write an intact eqf.kwt over the damaged one.
    UpgradeWizardServices services;
    services.link = TInstancePtr<CLink>(m_link.get());
    services.device = [] { return UpgradeDevice{62, 3, 8, false}; };
    services.folders = {m_folder.string()};
    m_wiz = RunUpgradeWizard(nullptr, services, nullptr);
    App().processEvents();
    auto* welcome = dynamic_cast<CUpgradeWizWelcome*>(m_wiz->ActivePage());
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->Path(), QString::fromStdString(path.string()));
    EXPECT_EQ(welcome->Hint().toStdString(),
              "Tavo Calibration found the firmware upgrade file " + path.string() +
                  ", but it is damaged: its checksum does not match its firmware image.  Please "
                  "choose another upgrade file with the Change button, or contact Tavo to "
                  "obtain a new one.");
    EXPECT_FALSE(m_wiz->button(QWizard::NextButton)->isEnabled());
    Shoot("upgrade-damaged");

    // With no file anywhere the page says none was found.
    delete m_wiz.data();
    fs::remove(path);
    m_wiz = RunUpgradeWizard(nullptr, services, nullptr);
    App().processEvents();
    welcome = dynamic_cast<CUpgradeWizWelcome*>(m_wiz->ActivePage());
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->Hint().startsWith(
        "Tavo Calibration could not find a suitable firmware upgrade file."));
}

TEST_F(UpgradeWizTest, CancelDuringTheTransferCancelsItAndCloses)
{
    // An image of 262144 bytes, 64 times that of the full upgrade test, keeps the transfer going
    // long enough to be caught midway.
    Run(256 * 1024);
    m_wiz->next();
    ASSERT_TRUE(TickUntil([&] {
        // One snapshot, so the state and the byte count belong to the same moment.
        const sLinkInfo info = Info();
        return info.nState == LS_XMODEM && info.nXmdmBytesDone > 0;
    }));
    m_wiz->button(QWizard::CancelButton)->click();
    ASSERT_TRUE(WaitFor([&] { return m_device->FailedTransfers() == 1; }, 10000));
    EXPECT_EQ(m_device->CompletedTransfers(), 0);
    ASSERT_TRUE(WaitFor([&] {
        App().sendPostedEvents(nullptr, QEvent::DeferredDelete);
        App().processEvents();
        return m_wiz.isNull();
    }));
}

} // namespace
