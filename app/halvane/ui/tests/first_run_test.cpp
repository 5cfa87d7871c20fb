// What a new user meets: the program against the simulated device with icons in its bars, the
// same at twice the pixels, a port that does not open and what the user is told of it, the
// communications offer when no device answers, the USB devices on the options page, and the
// main window and the link debug window opening where they were left.
#include "GuiTestSupport.h"

#include "DevsimProcess.h"
#include "halvane/FramePlacement.h"
#include "halvane/LinkOwner.h"
#include "halvane/Messages.h"
#include "halvane/ui/LinkDebugWindow.h"
#include "halvane/ui/MainCommands.h"
#include "halvane/ui/OptionsSheet.h"
#include "widgets/ui/WarningDialog.h"

#include <QDockWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace gui_test;
using app_test::WaitForCondition;

namespace {

// A picture that cannot be written fails the test under its file name, but the test goes on.
void Save(QWidget& widget, const std::string& name)
{
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(PictureFile(name)))) << name;
}

// Runs the event loop until the condition holds.
template <class Condition> bool Within(int timeoutMs, Condition condition)
{
    return WaitForCondition(
        [&] {
            // Events are handled before each look at the condition, for at most 20 ms a time.
            // Without this the timers, repaints and queued signals the conditions depend on would
            // not run while the test waits.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return condition();
        },
        timeoutMs);
}

// True when the larger image is the smaller one with its pixels merely repeated. Fast
// transformation does not blend, so a plain enlargement matches exactly; both sides are brought to
// one format because QImage counts images of different formats as unequal.
bool IsPixelDoubled(const QImage& once, const QImage& twice)
{
    return once.scaled(twice.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
               .convertToFormat(QImage::Format_ARGB32) ==
           twice.convertToFormat(QImage::Format_ARGB32);
}

// The main window over the real transports.
class DeviceWindowTest : public WindowFixture
{
protected:
    // The port name and the flow control flag are static members of CLink, so they outlive the
    // fixture and would carry over into the next test of the same process.
    void TearDown() override
    {
        WindowFixture::TearDown();
        CLink::ms_strPortName.clear();
        CLink::ms_bUseHWFlowCtrl = 1;
    }
    CVeskelApp& StartOnDevices() { return StartApp(m_devices); }
    // Call it before StartOnDevices, so that the port is already in the store when the program
    // starts.
    void UseSerialPort(const std::string& port)
    {
        m_store.WriteInt(kSectionApplication, "PortType", LINK_TYPE_RS232);
        m_store.WriteString(kSectionApplication, "CommPort", port);
    }

    // A member and not a local of StartOnDevices, so that it is still there while the program runs
    // and through TearDown.
    CDeviceLinkFactory m_devices;
};

TEST_F(DeviceWindowTest, TheProgramAgainstDevsimWithIconsAtEitherPixelRatio)
{
    DevsimProcess devsim;
    ASSERT_TRUE(devsim.Start({}));
    UseSerialPort(devsim.Path());
    CVeskelApp& app = StartOnDevices();
    CMainFrame& frame = Frame();
    frame.resize(1000, 640);
    // The link and the pane's tip are waited for separately, as the tip may follow the connection
    // a little later. Both are assertions because the pictures below are meant to show a connected
    // window.
    ASSERT_TRUE(Within(30000, [&] { return app.Link().IsLinkConnected() != 0; }));
    ASSERT_TRUE(
        Within(2000, [&] { return frame.StatusBarWidget()->LinkPane()->toolTip() == kLinkOkTip; }));
    EXPECT_EQ(frame.StatusBarWidget()->GetLinkReport().prompt, "");
    // The actions are refreshed and the resulting events handled before the grab, so that the
    // picture shows the state that goes with the connected link.
    frame.Actions().UpdateAll();
    QCoreApplication::processEvents();
    const QImage once = frame.grab().toImage();
    EXPECT_TRUE(once.save(QString::fromStdString(PictureFile("main-window.png"))));

    // The same window for a screen of twice the pixels: drawn anew, not enlarged.
    QImage twice(frame.size() * 2, QImage::Format_ARGB32_Premultiplied);
    // With a ratio of 2 the window still paints in its own coordinates, and its 1000 by 640 units
    // cover 2000 by 1280 pixels. Without it the window would fill only the upper left quarter at
    // single size.
    twice.setDevicePixelRatio(2.0);
    // A new QImage of a given size holds uninitialized pixels, so it is filled before anything is
    // drawn.
    twice.fill(Qt::white);
    frame.render(&twice);
    EXPECT_TRUE(twice.save(QString::fromStdString(PictureFile("main-window-hidpi.png"))));
    // Cuts one widget out of a picture of the whole frame. Positions are in window units while
    // QImage::copy counts pixels, so a part at (10, 30) of size 24 by 24 is taken at (20, 60) with
    // 48 by 48 for scale 2. Scale 1 for the first picture relies on a screen with a pixel ratio of
    // 1.
    const auto crop = [&](QWidget* part, const QImage& image, int scale) {
        const QRect area(part->mapTo(&frame, QPoint(0, 0)) * scale, part->size() * scale);
        return image.copy(area);
    };
    QToolBar* standard = frame.ToolBar("Standard");
    ASSERT_NE(standard, nullptr);
    QWidget* button = standard->widgetForAction(frame.Actions().Action(ID_FILE_NEW));
    ASSERT_NE(button, nullptr);
    // Had the button's pixels only been repeated, the two crops would compare as doubled; a
    // difference shows that it was drawn at the finer resolution.
    EXPECT_FALSE(IsPixelDoubled(crop(button, once, 1), crop(button, twice, 2)));
    CLinkPane* pane = frame.StatusBarWidget()->LinkPane();
    EXPECT_FALSE(IsPixelDoubled(crop(pane, once, 1), crop(pane, twice, 2)));
}

TEST_F(DeviceWindowTest, ABadPortIsNamedWithTheSystemsReasonAndTheTrafficStaysReachable)
{
    // A path in the test's own folder where nothing is created, so opening it fails with the
    // system's text for a missing file.
    const std::string port = m_private.Folder().File("ttyGone");
    UseSerialPort(port);
    CVeskelApp& app = StartOnDevices();
    CMainFrame& frame = Frame();
    frame.resize(1000, 640);
    frame.show();
    const std::string problem = "Cannot open " + port + ": No such file or directory.";
    // The reason is searched for inside the prompt, not compared with all of it. On a timeout the
    // last prompt is printed.
    ASSERT_TRUE(Within(10000, [&] {
        return frame.StatusBarWidget()->currentMessage().toStdString().find(problem) !=
               std::string::npos;
    })) << frame.StatusBarWidget()->currentMessage().toStdString();
    // The test's port name is long: the prompt leaves off its advice to read whole.
    EXPECT_LE(QFontMetrics(frame.StatusBarWidget()->font())
                  .horizontalAdvance(frame.StatusBarWidget()->currentMessage()),
              frame.StatusBarWidget()->MessageRoom());
    // The tip has three lines: no link, the reason, and the advice that the prompt had no room
    // for.
    EXPECT_EQ(frame.StatusBarWidget()->LinkPane()->toolTip().toStdString(),
              std::string(kNoLinkTip) + "\n" + problem + "\n" + kLinkDownTipAdvice);
    EXPECT_FALSE(app.Link().IsLinkConnected());
    EXPECT_TRUE(frame.Router().Update(ID_LINK_DEBUG_WINDOW).IsEnabled());
    frame.Actions().UpdateAll();
    QCoreApplication::processEvents();
    Save(frame, "link-down.png");

    // A menu prompt takes the message pane for a while; the reason comes back after it.
    frame.StatusBarWidget()->showMessage("Show the program's version");
    // With the message emptied here, the wait below can succeed only once the reason has been put
    // back.
    frame.StatusBarWidget()->clearMessage();
    EXPECT_TRUE(Within(
        3000, [&] { return frame.StatusBarWidget()->currentMessage().contains("Cannot open"); }));
}

// Stands in for the options sheet and counts its showings.
class CountingSheet final : public IOptionsSheet
{
public:
    // Returns at once without opening anything, so no second modal loop has to be answered.
    void ShowModal(QWidget*) override { ++shown; }
    int shown = 0;
};

TEST_F(DeviceWindowTest, NoDeviceOnAFreshStartOffersTheOptionsAndYesOpensThem)
{
    // A fresh start: USB without a device chosen, so nothing can answer.
    StartOnDevices();
    CountingSheet sheet;
    m_commands->SetOptionsSheet(&sheet);
    Frame().show();
    std::string text;
    bool hadCheckBox = false;
    // The offer is modal: it is answered from inside its own event loop.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // The cast gives null both when nothing modal is open and when it is some other window;
        // that tick is then skipped and the next one looks again.
        auto* offer = dynamic_cast<CWarningDlg*>(QApplication::activeModalWidget());
        if (offer == nullptr)
            return;
        // Stopped before the click, so that an offer is answered once and a later tick cannot
        // answer a second one unnoticed.
        answer.stop();
        for (const QLabel* label : offer->findChildren<QLabel*>())
            if (label->text().contains("configure communications"))
                text = label->text().toStdString();
        // Read while the offer is still open, since a widget of a closed dialog no longer counts
        // as visible.
        hadCheckBox = offer->CheckBox() != nullptr && offer->CheckBox()->isVisible();
        EXPECT_EQ(offer->AcceptButton()->text(), "&Yes");
        EXPECT_EQ(offer->CancelButton()->text(), "&No");
        Save(*offer, "first-run-offer.png");
        offer->AcceptButton()->click();
    });
    answer.start(50);
    ASSERT_TRUE(Within(kCommsOfferMs + 5000, [&] { return sheet.shown == 1; }));
    EXPECT_EQ(text, LoadMessage(IDS_FIRST_RUN_COMMS));
    EXPECT_TRUE(hadCheckBox);
    // Once answered the offer does not come again in this run.
    EXPECT_FALSE(Within(kCommsOfferMs + 500, [&] { return sheet.shown > 1; }));
    EXPECT_TRUE(Frame().StatusBarWidget()->LinkPane()->toolTip().contains(
        "No USB device is chosen for the link."));
}

TEST_F(DeviceWindowTest, ASwitchedOffOfferIsNotShown)
{
    StartOnDevices();
    // The stored answer is Yes, which is why the wait below also watches the sheet: neither the
    // question nor the options it would lead to may appear.
    m_app->SetWarningFlag(IDS_FIRST_RUN_COMMS, IDYES);
    CountingSheet sheet;
    m_commands->SetOptionsSheet(&sheet);
    Frame().show();
    bool offered = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = QApplication::activeModalWidget()) {
            offered = true;
            // An unexpected dialog is closed from inside its own loop, so the test fails instead
            // of hanging.
            dialog->close();
        }
    });
    watch.start(50);
    // A pass has to sit out the whole time, as only its end shows that nothing came.
    EXPECT_FALSE(Within(kCommsOfferMs + 1500, [&] { return offered || sheet.shown > 0; }));
}

TEST(OptionsLinkPageTest, TheAttachedUsbDevicesAreListedAndOneIsChosen)
{
    // This test has no fixture, and Qt needs its application object before the first widget is
    // made.
    Application();
    app_test::TempFolder folder;
    CAppSettings settings;
    settings.m_strWorkspacePath = folder.Path().string();
    settings.m_strGlobalTemplate = folder.File("Names.mdx");
    settings.m_nPortType = LINK_TYPE_USB;
    CountingActions actions;
    const std::vector<UsbDeviceInfo> attached = {{0x1A2B, 0x00C4, 1, 4, "Tavo Kwt"},
                                                 {0x046D, 0xC077, 1, 5, ""}};
    CConfigPageModel model(settings, actions, {"/dev/ttyUSB0"}, attached);
    COptionsSheet sheet(model);
    sheet.show();
    CConfigPropPg& page = *sheet.ConfigPage();
    ASSERT_EQ(page.UsbDevice()->count(), 2);
    // The identifiers are shown as four lower case hex digits with leading zeros kept, so 0x00C4
    // reads 00c4.
    EXPECT_EQ(page.UsbDevice()->itemText(0), "Tavo Kwt (1a2b:00c4)");
    EXPECT_TRUE(page.UsbDevice()->isEnabled());
    // Devices are attached but the settings name none of them, so no entry is selected on the
    // user's behalf.
    EXPECT_EQ(page.UsbDevice()->currentIndex(), -1);
    EXPECT_FALSE(page.PortName()->isEnabled());

    page.UsbDevice()->setCurrentIndex(0);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the test emits it itself.
    emit page.UsbDevice()->activated(0);
    // The choice is in the model's values at this point; the settings are checked only after
    // Apply.
    EXPECT_EQ(model.Values().nUsbVendorId, 0x1A2B);
    Save(sheet, "options-link.png");
    EXPECT_TRUE(sheet.Apply());
    EXPECT_EQ(actions.links, std::vector<std::string>{"1:"});
    EXPECT_EQ(settings.m_nUsbProductId, 0x00C4);

    // The serial port takes over: the USB list is off, the choice kept.
    page.Rs232()->click();
    EXPECT_FALSE(page.UsbDevice()->isEnabled());
    EXPECT_TRUE(page.PortName()->isEnabled());
    page.Usb()->click();
    EXPECT_EQ(page.UsbDevice()->currentIndex(), 0);
}

// A window with the main window's bars and dock, by their names.
struct SameBars
{
    // QMainWindow saves and restores its bars and docks by object name, so these names have to
    // agree with the main window's for a layout to pass between the two.
    SameBars()
    {
        for (const char* name : {"Standard", "ChartTools", "Wizards"}) {
            QToolBar* bar = window.addToolBar(name);
            bar->setObjectName(name);
            bar->addAction("x");
            bars.push_back(bar);
        }
        dock = new QDockWidget("Project Explorer", &window);
        dock->setObjectName("ProjectExplorer");
        window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    }
    // Owns the bars and the dock as their parent; the pointers below are only for reaching them.
    QMainWindow window;
    std::vector<QToolBar*> bars;
    QDockWidget* dock = nullptr;
};

// The bars' layout record as the main window writes it.
std::vector<BYTE> LayoutWithWizardsHidden()
{
    SameBars same;
    same.bars[2]->setVisible(false);
    // The version is stored in the record, and restoreState refuses a record whose version differs
    // from the one it is given.
    const QByteArray state = same.window.saveState(kBarLayoutVersion);
    return std::vector<BYTE>(state.begin(), state.end());
}

class PlacementTest : public WindowFixture
{
protected:
    // Writes both records to the store, and has to come before StartApp for the window to find
    // them.
    void Remember(const CRect& normal, bool maximized, const std::vector<BYTE>& layout)
    {
        m_store.WriteBinary(kSectionBCGSettings, "WindowPlacement",
                            EncodePlacement(MakeFramePlacement(normal, maximized)));
        m_store.WriteBinary(kSectionBCGSettings, "BarLayout", layout);
    }
};

TEST_F(PlacementTest, TheMainWindowOpensWhereItWasLeftAndIsKeptAtClosing)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect place(screen.left() + 30, screen.top() + 20, 520, 360);
    // The right and bottom edges are sums because QRect::right() is one less: left 30 and width
    // 520 give 550 here, but 549 from QRect.
    Remember(CRect(place.left(), place.top(), place.left() + place.width(),
                   place.top() + place.height()),
             false, LayoutWithWizardsHidden());
    StartApp();
    CMainFrame& frame = Frame();
    frame.show();
    EXPECT_EQ(frame.geometry(), place);
    EXPECT_FALSE(frame.ToolBar("Wizards")->isVisible());
    EXPECT_TRUE(frame.ToolBar("Standard")->isVisible());

    // Place, bar and dock are all changed from what was remembered, so the records read back below
    // cannot be the ones written at the start.
    frame.setGeometry(place.translated(15, 10));
    frame.ToolBar("Wizards")->show();
    frame.ProjectExplorer()->hide();
    EXPECT_TRUE(frame.close());
    EXPECT_EQ(m_app->SaveAppSettings(), 1);
    std::vector<BYTE> bytes;
    ASSERT_TRUE(m_store.GetBinary(kSectionBCGSettings, "WindowPlacement", bytes));
    WINDOWPLACEMENT kept;
    ASSERT_TRUE(DecodePlacement(bytes, kept));
    const QRect moved = place.translated(15, 10);
    EXPECT_EQ(kept.rcNormalPosition, CRect(moved.left(), moved.top(), moved.left() + moved.width(),
                                           moved.top() + moved.height()));
    EXPECT_EQ(kept.showCmd, SW_SHOWNORMAL);
    // The layout kept is the one the user left: read into a window of the same bars.
    ASSERT_TRUE(m_store.GetBinary(kSectionBCGSettings, "BarLayout", bytes));
    SameBars check;
    // Hidden first, so that finding it shown afterwards can only come from the restored layout; a
    // fresh window would show it anyway.
    check.bars[2]->hide();
    ASSERT_TRUE(check.window.restoreState(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<qsizetype>(bytes.size())),
                                          kBarLayoutVersion));
    // This window is never shown, so isVisible would be false for all its parts; isHidden tells
    // only whether the part itself was hidden.
    EXPECT_FALSE(check.bars[2]->isHidden());
    EXPECT_TRUE(check.dock->isHidden());
}

TEST_F(PlacementTest, APlaceOffTheScreenOrADamagedLayoutIsNotApplied)
{
    // Within the record's range, but where no screen is.
    Remember(CRect(20000, 20000, 20600, 20400), false, {1, 2, 3, 4, 5});
    StartApp();
    CMainFrame& frame = Frame();
    // Taken before showing, as the size to expect when the remembered 600 by 400 is turned down.
    const QRect before = frame.geometry();
    frame.show();
    EXPECT_EQ(frame.geometry().size(), before.size());
    // Only the far position is ruled out, since where the window lands instead is not fixed by the
    // test.
    EXPECT_LT(frame.geometry().left(), 20000);
    EXPECT_TRUE(frame.ToolBar("Wizards")->isVisible());
}

TEST_F(PlacementTest, TheLinkDebugWindowOpensWhereItWasLeftWhenThatIsOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        const char* name;
        int x;
        int y;
        // Whether the window is expected at the stored position.
        bool used;
    };
    const Case cases[] = {
        {"on the screen", screen.left() + 37, screen.top() + 45, true},
        {"off the screen", 40000, 40000, false},
        {"never kept", kNoPosition, kNoPosition, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegistrySettingsStore store(kRegistryKey, kLinkDebugApplication);
        store.WriteInt(kLinkDebugSection, "LinkDebugXPos", c.x);
        store.WriteInt(kLinkDebugSection, "LinkDebugYPos", c.y);
        CLinkDebugWindow window(store, nullptr);
        window.Open();
        ASSERT_NE(window.Dialog(), nullptr);
        // For the unused cases this asks only that the window is not at the stored point, wherever
        // else it opens.
        EXPECT_EQ(window.Dialog()->pos() == QPoint(c.x, c.y), c.used);
        window.CloseDebugWindow();
    }
}

} // namespace
