// The logic of the options and link debug windows, without windows.
#include "AppTestSupport.h"
#include "FakeWarningFlags.h"

#include "halvane/ConfigPageModel.h"
#include "halvane/DialogServices.h"
#include "halvane/LinkDebugLog.h"
#include "halvane/MainFrameModel.h"
#include "halvane/Messages.h"
#include "widgets/ProgressModel.h"
#include "link/LinkMsg.h"
#include "link/LinkRS232.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

using app_test::TempFolder;
namespace fs = std::filesystem;

// Three steps have the indexes 0 to 2. Index 1 takes its text from the string table, index 3 is
// out of range, and an id without a string must hide a line that already had a text.
TEST(ProgressTest, StepTextsFromTheStringTable)
{
    CProgress progress(3);
    progress.LoadStepText(1, IDS_FIRST_RUN_COMMS);
    EXPECT_EQ(progress.Line(1).text, LoadMessage(IDS_FIRST_RUN_COMMS));
    EXPECT_FALSE(progress.Line(1).text.empty());
    progress.LoadStepText(3, IDS_FIRST_RUN_COMMS); // past the last step: ignored
    EXPECT_FALSE(progress.Line(2).visible);
    progress.SetStepText(0, "Measuring");
    // The failed load replaces the text set just before it: the line goes blank and hidden, so
    // "Measuring" does not stay on as a stale step.
    progress.LoadStepText(0, 1); // no such string
    EXPECT_FALSE(progress.Line(0).visible);
}

// Turns all filters off first and then one on at a time, so each expectation depends on a single
// filter.
TEST(LinkDebugLogTest, FiltersByCommandType)
{
    CLinkDebugLog log;
    // Counts from 0 up to LDF_COUNT and casts, which needs filter values without gaps.
    for (int i = 0; i < LDF_COUNT; ++i)
        log.SetFilter(static_cast<LinkDebugFilter>(i), false);
    log.SetFilter(LDF_INFO, true);
    EXPECT_TRUE(log.Shows(MSG_INFO));
    // Type 0 goes with the info filter. The last loop below checks the other side: with only
    // LDF_OTHER on, type 0 stays hidden.
    EXPECT_TRUE(log.Shows(0));
    EXPECT_FALSE(log.Shows(MSG_BUSE));
    log.SetFilter(LDF_INFO, false);
    log.SetFilter(LDF_READ_WRITE, true);
    EXPECT_TRUE(log.Shows(MSG_BWRITE));
    EXPECT_TRUE(log.Shows(MSG_MREAD));
    EXPECT_FALSE(log.Shows(MSG_BUSE));
    log.SetFilter(LDF_READ_WRITE, false);
    log.SetFilter(LDF_OTHER, true);
    // The type is streamed into the message because a failure in a loop would otherwise not tell
    // which number it was.
    for (const int type : {1, 10, 12, 25, 27, 31, 32, 33})
        EXPECT_TRUE(log.Shows(type)) << type;
    for (const int type : {0, 2, 5, 6, 9, 13})
        EXPECT_FALSE(log.Shows(type)) << type;
}

// Control characters become visible and the backslash is doubled, so that the two cannot be
// confused. A tab is shown as \j, a line feed as \n and a carriage return as \r. The only real
// newline in the result is the last character.
TEST(LinkDebugLogTest, DisplayTextAndStop)
{
    EXPECT_EQ(CLinkDebugLog::DisplayText("a\\b\tc\n\r"), "a\\\\b\\jc\\n\\r\n");
    CLinkDebugLog log;
    // The return value is the notice to show: a text on stopping, an empty string on resuming.
    EXPECT_EQ(log.SetStopped(true), "LINK DEBUG STOPPED");
    EXPECT_TRUE(log.IsStopped());
    EXPECT_EQ(log.SetStopped(false), "");
    EXPECT_FALSE(log.IsStopped());
}

// Stands in for the application behind the page. It records what the page asks for, and a test
// sets the answers beforehand through readable, changeWorks, hasFlags and device.
class FakeActions final : public IConfigActions
{
public:
    // Compares the path only and does not look at the disk, so an existing file with another name
    // counts as unreadable.
    bool IsReadableNameLibrary(const std::string& path) override { return path == readable; }
    bool ChangeNameLibrary(const std::string& path) override
    {
        // The path is recorded before the result is given, so a change that fails is recorded too.
        changedTo = path;
        return changeWorks;
    }
    void SetLinkType(int type, const std::string& port, int) override
    {
        // One entry for each reconnect, as type and port: "2:/dev/ttyUSB1" for RS-232, "1:" for
        // USB, which has no port. The flow argument is dropped.
        links.push_back(std::to_string(type) + ":" + port);
    }
    bool HasWarningFlags() override { return hasFlags; }
    void ResetWarningFlags() override { hasFlags = false; }
    void UnitsChanged(int) override { ++unitChanges; }
    DeviceSwitches ReadDeviceSwitches() override { return device; }
    void ApplyDeviceSwitches(const DeviceSwitches& switches) override
    {
        // Keeps a copy of each call, so a test can check both how often the switches were sent and
        // what they held.
        applied.push_back(switches);
    }

    DeviceSwitches device;
    std::vector<DeviceSwitches> applied;
    std::string readable;
    std::string changedTo;
    bool changeWorks = true;
    std::vector<std::string> links;
    bool hasFlags = true;
    int unitChanges = 0;
};

class ConfigPageTest : public ::testing::Test
{
protected:
    // The settings start out valid: the folder exists, the library is readable and the port is
    // among the devices offered. An unchanged page therefore applies, and a test needs to spoil
    // just the one value it is about.
    void SetUp() override
    {
        settings.m_strWorkspacePath = folder.Path().string();
        settings.m_strGlobalTemplate = folder.File("names.mdx");
        std::ofstream(settings.m_strGlobalTemplate) << "library";
        actions.readable = settings.m_strGlobalTemplate;
        settings.m_nPortType = LINK_TYPE_RS232;
        settings.m_strCommPort = "/dev/ttyUSB0";
    }
    CConfigPageModel Page()
    {
        // Builds a new page from the settings as they are now, so a test has to change settings or
        // actions before calling this.
        return CConfigPageModel(settings, actions, {"/dev/ttyUSB0", "/dev/ttyUSB1"});
    }
    TempFolder folder;
    CAppSettings settings;
    FakeActions actions;
};

TEST_F(ConfigPageTest, ReconnectsOnlyOnAPortOrTypeChange)
{
    std::string error;
    CConfigPageModel page = Page();
    // A change that has nothing to do with the link is stored without a reconnect.
    page.Values().bSaveMore = false;
    EXPECT_TRUE(page.Apply(error)) << error;
    EXPECT_TRUE(actions.links.empty());
    EXPECT_EQ(settings.m_bSaveMore, 0);
    EXPECT_EQ(settings.m_bConfigureKwt, 1);

    page.ChoosePort("/dev/ttyUSB1");
    EXPECT_TRUE(page.Apply(error));
    EXPECT_EQ(actions.links, std::vector<std::string>{"2:/dev/ttyUSB1"});
    // The second Apply compares with what the first one stored, finds the same port and leaves the
    // link alone.
    EXPECT_TRUE(page.Apply(error));
    EXPECT_EQ(actions.links.size(), 1U);

    // USB shows no port, but the serial port must not be forgotten: going back to RS-232 brings up
    // /dev/ttyUSB1 again, even after USB has been applied in between.
    page.ChooseUsb();
    EXPECT_EQ(page.Values().strPort, "");
    EXPECT_TRUE(page.Apply(error));
    page.ChooseRs232();
    EXPECT_EQ(page.Values().strPort, "/dev/ttyUSB1");
    EXPECT_TRUE(page.Apply(error));
    EXPECT_EQ(actions.links, (std::vector<std::string>{"2:/dev/ttyUSB1", "1:", "2:/dev/ttyUSB1"}));
    EXPECT_EQ(settings.m_strCommPort, "/dev/ttyUSB1");
}

// The page opens on the link in use, which the settings need not name: one given for this run
// on the command line, or one chosen from the Link menu.
class ConfigPageLinkTest : public app_test::AppFixture
{
};

TEST_F(ConfigPageLinkTest, OpensOnTheLinkInUse)
{
    // The stored type and port, the command line's port and the device list passed to the page all
    // differ, so the value shown tells where it came from.
    m_store.WriteInt(kSectionApplication, "PortType", LINK_TYPE_USB);
    m_store.WriteString(kSectionApplication, "CommPort", "/dev/ttyUSB0");
    CAppEnvironment environment = Environment();
    environment.commandLine.rs232Port = "/dev/ttyS7";
    CVeskelApp& app = MakeApp(std::move(environment));
    app.LoadAppSettings();
    CAppConfigActions actions(app, m_dataModel, m_workspace.Documents());
    const CLink* link = app.Link().GetLink().get();
    {
        CConfigPageModel page(app.Settings(), actions, {"/dev/ttyS0"});
        EXPECT_EQ(page.Values().nPortType, LINK_TYPE_RS232);
        EXPECT_EQ(page.Values().strPort, "/dev/ttyS7");
        // The port in use is not in the list passed in, so the page puts it in front. Without that
        // the user could not see the current port among the choices.
        EXPECT_EQ(page.SerialDevices().front(), "/dev/ttyS7");
        // Unchanged, the link in use stays as it is.
        std::string error;
        EXPECT_TRUE(page.Apply(error)) << error;
        EXPECT_EQ(app.Link().GetLink().get(), link);
        EXPECT_EQ(app.Link().GetCurrentPort(), "/dev/ttyS7");
    }
    // Changes the link behind the page's back, as the menu does. A new page is then built to pick
    // it up, now with USB and no port.
    app.Link().OnLinkUsb();
    {
        const CConfigPageModel page(app.Settings(), actions, {"/dev/ttyS0"});
        EXPECT_EQ(page.Values().nPortType, LINK_TYPE_USB);
        EXPECT_EQ(page.Values().strPort, "");
    }
    // Suspended, the link is a stand-in that never opens: the page shows the settings' link.
    app.Link().OnLinkSuspend();
    {
        const CConfigPageModel page(app.Settings(), actions, {"/dev/ttyS0"});
        // The name of the suspended port must not get into the page's values, because Apply writes
        // those to the settings.
        EXPECT_NE(page.Values().strPort, kSuspendedPortName);
    }
    app.Link().ReleaseLinks();
}

// Apply has to write two places: the stored option and the int that the charts read through the
// pointer. The flag starts at 1, so the 0 after the first Apply proves a write.
TEST_F(ConfigPageTest, TheChartHintOptionReachesTheChartViewsAtOnce)
{
    int chartsFlag = 1;
    settings.m_pShowChartHintsFlag = &chartsFlag;
    std::string error;
    CConfigPageModel page = Page();
    page.Values().bShowChartHints = false;
    EXPECT_TRUE(page.Apply(error)) << error;
    EXPECT_EQ(settings.m_bShowChartHints, 0);
    EXPECT_EQ(chartsFlag, 0);
    page.Values().bShowChartHints = true;
    EXPECT_TRUE(page.Apply(error)) << error;
    EXPECT_EQ(chartsFlag, 1);
}

TEST_F(ConfigPageTest, DeviceSwitchesGoToTheDeviceEvenWhenTheApplyIsRefused)
{
    actions.device.bLEDFadeDisabled = true;
    actions.device.bCanLEDFade = true;
    CConfigPageModel page = Page();
    EXPECT_TRUE(page.Values().switches.bLEDFadeDisabled);
    page.Values().switches.bRemoteControlDisabled = true;
    // This file does not exist yet, so the name passes validation. The refusal comes from
    // ChangeNameLibrary, which the next line makes fail.
    page.Values().strNameLibrary = folder.File("other.mdx");
    actions.changeWorks = false;
    std::string error;
    EXPECT_FALSE(page.Apply(error));
    ASSERT_EQ(actions.applied.size(), 1u);
    // The set that is sent is the device's own state plus the edit: the fade switch as read,
    // remote control as changed on the page, the front panel still off.
    EXPECT_TRUE(actions.applied[0].bRemoteControlDisabled);
    EXPECT_TRUE(actions.applied[0].bLEDFadeDisabled);
    EXPECT_FALSE(actions.applied[0].bFrontPanelDisabled);
}

// USB is configured but not allowed, so the page falls back to RS-232 and to the configured port,
// which it lists first although it is not among the devices found.
TEST_F(ConfigPageTest, ListsTheConfiguredPortEvenWhenAbsentAndHonoursTheUsbSwitch)
{
    settings.m_strCommPort = "/dev/ttyACM3";
    settings.m_nPortType = LINK_TYPE_USB;
    settings.m_bEnableUSB = 0;
    const CConfigPageModel page = Page();
    EXPECT_EQ(page.SerialDevices().front(), "/dev/ttyACM3");
    EXPECT_FALSE(page.UsbAllowed());
    EXPECT_EQ(page.Values().nPortType, LINK_TYPE_RS232);
    EXPECT_EQ(page.Values().strPort, "/dev/ttyACM3");
}

TEST_F(ConfigPageTest, NameLibraryMustBeReadableOrNew)
{
    std::string error;
    const std::string other = folder.File("other.mdx");
    std::ofstream(other) << "not a library";
    struct Case
    {
        std::string path;
        std::string error;
    };
    // An existing file that is no library, a folder, a name in a missing folder, and a new name in
    // an existing folder. Only the last is accepted, so changedTo must hold that path after the
    // loop.
    for (const Case& c : {Case{other, kNameLibraryNotReadable},
                          Case{folder.Path().string(), kNameLibraryNotReadable},
                          Case{folder.File("missing/new.mdx"), kNameLibraryCreateFailed},
                          Case{folder.File("new.mdx"), ""}}) {
        SCOPED_TRACE(c.path);
        CConfigPageModel page = Page();
        page.Values().strNameLibrary = c.path;
        EXPECT_EQ(page.Validate(), c.error);
        EXPECT_EQ(page.Apply(error), c.error.empty() ? TRUE : FALSE);
    }
    EXPECT_EQ(actions.changedTo, folder.File("new.mdx"));

    // Validation passes here, since the folder exists and the name is new. The error arises only
    // when the library is created, and Apply must still report it.
    actions.changeWorks = false;
    settings.m_bConfigureKwt = 0;
    CConfigPageModel page = Page();
    page.Values().strNameLibrary = folder.File("new2.mdx");
    EXPECT_FALSE(page.Apply(error));
    EXPECT_EQ(error, kNameLibraryCreateFailed);
    EXPECT_EQ(settings.m_bConfigureKwt, 0);
}

TEST_F(ConfigPageTest, ProjectFolderMustExistAndWarningsReset)
{
    CConfigPageModel page = Page();
    EXPECT_TRUE(page.CanResetWarnings());
    // Takes effect at once, without Apply: the flags are gone while the page is still open.
    page.ResetWarnings();
    EXPECT_FALSE(page.CanResetWarnings());
    EXPECT_FALSE(actions.hasFlags);
    page.Values().strWorkspacePath = folder.File("nowhere");
    std::string error;
    EXPECT_FALSE(page.Apply(error));
    EXPECT_EQ(error, kDirectoryMissing);
    // The same page can be corrected and applied again after a refusal. The unit change is passed
    // on once.
    page.Values().strWorkspacePath = folder.Path().string();
    page.Values().nUnits = 1;
    EXPECT_TRUE(page.Apply(error));
    EXPECT_EQ(actions.unitChanges, 1);
    EXPECT_EQ(settings.m_nUnits, 1);
}

TEST(ConfigSerialListTest, ListsTheDevicesOfAFakeDevTree)
{
    TempFolder dev;
    TempFolder sys;
    // Covers the kinds of name to tell apart. ttyS0 has no entry in the fake sys tree and is left
    // out, ttyS1 has a type of 4 and is listed, and tty0 is not a serial port.
    for (const char* name : {"ttyUSB0", "ttyACM1", "ttyS0", "ttyS1", "tty0"})
        std::ofstream(dev.Path() / name).put('\n');
    fs::create_directories(sys.Path() / "ttyS1");
    std::ofstream(sys.Path() / "ttyS1" / "type") << "4\n";
    CAppSettings settings;
    // A configured port would be put at the front of the list, so it is cleared to leave just the
    // devices found.
    settings.m_strCommPort.clear();
    FakeActions actions;
    const CConfigPageModel page(settings, actions,
                                CLinkRS232::GetSerialDevices(dev.Path(), sys.Path()));
    const std::vector<std::string> expected = {dev.File("ttyUSB0"), dev.File("ttyACM1"),
                                               dev.File("ttyS1")};
    EXPECT_EQ(page.SerialDevices(), expected);
}

TEST_F(ConfigPageTest, UsbDevicesAreListedOncePerKindAndTheChosenOneStaysListed)
{
    // The link is chosen by vendor and product id, so two devices with the same pair make one
    // entry, and one with both ids 0 cannot be chosen and is dropped. A device without a name is
    // described by its ids, bus and address.
    const std::vector<UsbDeviceInfo> attached = {
        {0x1A2B, 0x00C4, 1, 4, "Tavo Kwt"},
        {0x046D, 0xC077, 1, 5, ""},
        {0x1A2B, 0x00C4, 2, 9, "Tavo Kwt"}, // a second one of the same kind
        {0, 0, 3, 1, "no ids"},
    };
    struct Case
    {
        const char* name;
        int vendor;
        int product;
        std::vector<std::string> texts;
        int chosen;
    };
    // The last number is the index of the chosen entry, -1 for none. A chosen device that is not
    // attached goes in front, which moves the attached ones down by one.
    const Case cases[] = {
        {"none chosen", 0, 0, {"Tavo Kwt (1a2b:00c4)", "USB device 046d:c077 on bus 1 at 5"}, -1},
        {"an attached one",
         0x046D,
         0xC077,
         {"Tavo Kwt (1a2b:00c4)", "USB device 046d:c077 on bus 1 at 5"},
         1},
        {"one not attached",
         0x0ABC,
         0x0DEF,
         {"USB device 0abc:0def (not attached)", "Tavo Kwt (1a2b:00c4)",
          "USB device 046d:c077 on bus 1 at 5"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.m_nUsbVendorId = c.vendor;
        settings.m_nUsbProductId = c.product;
        const CConfigPageModel page(settings, actions, {}, attached);
        std::vector<std::string> texts;
        for (const UsbChoice& choice : page.UsbDevices())
            texts.push_back(choice.strText);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(page.ChosenUsbDevice(), c.chosen);
    }
}

TEST_F(ConfigPageTest, ChoosingAUsbDeviceReconnectsOnlyWhenItChanged)
{
    const std::vector<UsbDeviceInfo> attached = {{0x1A2B, 0x00C4, 1, 4, "Tavo Kwt"},
                                                 {0x046D, 0xC077, 1, 5, ""}};
    std::string error;
    settings.m_nPortType = LINK_TYPE_USB;
    CConfigPageModel page(settings, actions, {"/dev/ttyUSB0"}, attached);
    EXPECT_TRUE(page.Apply(error)) << error;
    EXPECT_TRUE(actions.links.empty());

    page.ChooseUsbDevice(0);
    EXPECT_TRUE(page.Apply(error)) << error;
    // The fake notes no ids, so this list only counts the reconnects. Which device was chosen is
    // read from the settings.
    EXPECT_EQ(actions.links, std::vector<std::string>{"1:"});
    EXPECT_EQ(settings.m_nUsbVendorId, 0x1A2B);
    EXPECT_EQ(settings.m_nUsbProductId, 0x00C4);
    EXPECT_TRUE(page.Apply(error));
    EXPECT_EQ(actions.links.size(), 1U);

    page.ChooseUsbDevice(1);
    EXPECT_TRUE(page.Apply(error));
    EXPECT_EQ(actions.links, (std::vector<std::string>{"1:", "1:"}));
    EXPECT_EQ(settings.m_nUsbProductId, 0xC077);

    // From RS-232, choosing a USB device chooses USB too.
    page.ChooseRs232();
    EXPECT_TRUE(page.Apply(error));
    page.ChooseUsbDevice(0);
    EXPECT_EQ(page.Values().nPortType, LINK_TYPE_USB);
    EXPECT_TRUE(page.Apply(error));
    // Two USB devices, then RS-232 on the port from SetUp, then USB again.
    EXPECT_EQ(actions.links, (std::vector<std::string>{"1:", "1:", "2:/dev/ttyUSB0", "1:"}));
    // An index outside the list leaves the earlier choice as it was.
    page.ChooseUsbDevice(7); // no such entry
    EXPECT_EQ(page.Values().nUsbVendorId, 0x1A2B);

    // Without USB allowed no device is chosen.
    settings.m_bEnableUSB = 0;
    CConfigPageModel serialOnly(settings, actions, {"/dev/ttyUSB0"}, attached);
    serialOnly.ChooseUsbDevice(1);
    EXPECT_EQ(serialOnly.Values().nPortType, LINK_TYPE_RS232);
    // The call was ignored: the product is still that of entry 0, which the last Apply stored, and
    // not 0xC077 of entry 1.
    EXPECT_EQ(serialOnly.Values().nUsbProductId, 0x00C4);
}

TEST(CommsOfferTest, AYesNoQuestionTheUserMaySwitchOff)
{
    FakeWarningFlags flags;
    CWarningModel offer = MakeCommsOffer(flags);
    EXPECT_TRUE(offer.IsYesNo());
    EXPECT_TRUE(offer.HasCheckBox());
    EXPECT_EQ(offer.MessageId(), 51474U);
    EXPECT_EQ(offer.Icon(), WarningIcon::Question);
    EXPECT_NE(offer.Text().find("configure communications"), std::string::npos);
    EXPECT_FALSE(offer.IsSwitchedOff());
    // Declining with the box ticked stores the choice in the flags. A second offer built on the
    // same flags must find it, as a later start of the program would.
    EXPECT_EQ(offer.Close(WarningClose::Decline, true), IDNO);
    EXPECT_TRUE(MakeCommsOffer(flags).IsSwitchedOff());
}

} // namespace
