// The keyboard shortcuts and icons of the commands: where they come from, that none is
// ambiguous, that a key reaches its command, and that every picture is drawn for the pixel
// ratio it is shown at rather than enlarged.
#include "GuiTestSupport.h"

#include "halvane/ui/CommandLook.h"
#include "halvane/ui/MainCommands.h"
#include "halvane/ui/StatusBar.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <map>
#include <set>

using namespace gui_test;

namespace {

// True when the picture at pixel ratio 2 is only the ratio-1 picture with each pixel doubled.
bool IsPixelDoubled(const QImage& once, const QImage& twice)
{
    // Sizes here are in real pixels: a 16x16 picture can only have been doubled into a 32x32 one,
    // so any other size is not a doubling.
    if (twice.size() != once.size() * 2)
        return false;
    // Fast transformation copies pixels without blending, so enlarging by two turns each pixel
    // into a 2x2 block, just what a stretched icon would hold. Both sides are brought to one
    // format so that only the pixels decide.
    return once.scaled(twice.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
               .convertToFormat(QImage::Format_ARGB32) ==
           twice.convertToFormat(QImage::Format_ARGB32);
}

TEST(CommandLookTest, RowsTakeTheStandardKeysAndOnlyRowsInTheTableAreTouched)
{
    Application();
    CommandTable table{
        CommandInfo::FromString(ID_FILE_NEW, "&New", "Create\nNew"),
        CommandInfo::FromString(ID_FILE_OPEN, "&Open...", "Open"),
        CommandInfo::FromString(35251, "&Save", "Save the active Project\nSave"),
        CommandInfo::FromString(57634, "&Copy", "Copy"),
        CommandInfo::FromString(57637, "&Paste", "Paste"),
        CommandInfo::FromString(35062, "&Delete", "Delete"),
        CommandInfo::FromString(35107, "&Rename", "Rename"),
        CommandInfo::FromString(ID_APP_ABOUT, "&About", "About"),
    };
    AddCommandLooks(table);
    // The standard keys are resolved by Qt for the running platform, so the expected values are
    // not spelled out as key names. The empty sequence for About means that it must get no
    // shortcut.
    const std::map<unsigned, QKeySequence> keys = {
        {ID_FILE_NEW, QKeySequence::New},  {ID_FILE_OPEN, QKeySequence::Open},
        {35251, QKeySequence::Save},       {57634, QKeySequence::Copy},
        {57637, QKeySequence::Paste},      {35062, QKeySequence::Delete},
        {35107, QKeySequence(Qt::Key_F2)}, {ID_APP_ABOUT, QKeySequence()},
    };
    for (const auto& [id, key] : keys) {
        SCOPED_TRACE(id);
        // Stops the test on a missing row, because the next line dereferences the result.
        ASSERT_NE(table.Find(id), nullptr);
        EXPECT_EQ(table.Find(id)->shortcut, key);
    }
    // The texts stay as they were; a command with a look but no row is not added.
    EXPECT_EQ(table.Find(35251)->prompt, "Save the active Project");
    EXPECT_EQ(table.Find(35251)->toolTip, "Save");
    EXPECT_EQ(table.Find(ID_FILE_NEW)->icon, "document-new");
    // The table still has its eight rows, so the looks were merged into existing rows only.
    EXPECT_EQ(table.Size(), keys.size());
    EXPECT_FALSE(table.Contains(57607));
}

TEST(CommandLookTest, EveryIconNamedHasADrawingSharpAtTwiceThePixels)
{
    Application();
    for (const CommandLook& look : CommandLooks()) {
        if (look.icon == nullptr)
            continue;
        SCOPED_TRACE(look.icon);
        // Checked before drawing, since a name without a drawing yields a null icon, as the last
        // check of this test shows.
        ASSERT_TRUE(HasDrawnIcon(look.icon));
        const QIcon icon = DrawnIcon(look.icon);
        // The requested size is in device-independent pixels: 16x16 gives 16 real pixels a side at
        // ratio 1 and 32 at ratio 2.
        const QImage once = icon.pixmap(QSize(16, 16), 1.0).toImage();
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), 2.0);
        EXPECT_EQ(pixmap.size(), QSize(32, 32));
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2.0);
        const QImage twice = pixmap.toImage();
        EXPECT_FALSE(IsPixelDoubled(once, twice));
        // Something is drawn, and the disabled look differs from the normal one.
        QImage blank(once.size(), once.format());
        // A new QImage holds uninitialised pixels, so it must be filled before the comparison
        // means anything.
        blank.fill(Qt::transparent);
        EXPECT_NE(once, blank);
        EXPECT_NE(icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage(), once);
    }
    EXPECT_TRUE(DrawnIcon("no-such-icon").isNull());
}

TEST(CommandLookTest, TheLinkPictureIsDrawnForThePixelRatio)
{
    Application();
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        const QPixmap once = LinkPixmap(connected, 1.0);
        const QPixmap twice = LinkPixmap(connected, 2.0);
        EXPECT_EQ(once.size(), QSize(16, 16));
        EXPECT_EQ(twice.size(), QSize(32, 32));
        // 32 real pixels at ratio 2 still take up 16 in the layout, so the picture gets sharper
        // without growing.
        EXPECT_EQ(twice.deviceIndependentSize(), QSizeF(16, 16));
        EXPECT_FALSE(IsPixelDoubled(once.toImage(), twice.toImage()));
    }
    EXPECT_NE(LinkPixmap(true).toImage(), LinkPixmap(false).toImage());
}

class MainFrameLookTest : public WindowFixture
{
};

TEST_F(MainFrameLookTest, NoShortcutIsAmbiguousAndEveryToolBarButtonHasAnIcon)
{
    StartApp();
    std::set<QString> keys;
    for (QAction* action : Frame().Actions().Actions()) {
        // Actions without a key are skipped; otherwise the second one would count as a duplicate
        // of the empty string.
        if (action->shortcut().isEmpty())
            continue;
        // Two actions with one key: Qt runs neither.
        EXPECT_TRUE(keys.insert(action->shortcut().toString()).second)
            << action->shortcut().toString().toStdString();
    }
    EXPECT_EQ(Frame().Actions().Action(ID_FILE_NEW)->shortcut(), QKeySequence(QKeySequence::New));
    EXPECT_EQ(Frame().Actions().Action(ID_FILE_OPEN)->shortcut(), QKeySequence(QKeySequence::Open));
    for (const char* title : {"Standard", "Chart Tools", "Wizards"}) {
        QToolBar* bar = Frame().ToolBar(title);
        ASSERT_NE(bar, nullptr);
        for (QAction* action : bar->actions()) {
            SCOPED_TRACE(action->text().toStdString());
            // Separators are among the bar's actions too and need no icon.
            EXPECT_TRUE(action->isSeparator() || !action->icon().isNull());
        }
    }
    EXPECT_EQ(Frame().ToolBar("Standard")->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(Frame().ToolBar("Wizards")->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

TEST_F(MainFrameLookTest, AKeyRunsItsCommandOnlyWhileItIsEnabled)
{
    StartApp();
    CMainFrame& frame = Frame();
    frame.show();
    frame.activateWindow();
    // Qt matches a window's shortcuts only while that window is active, so without this wait the
    // key could go unnoticed and the first check would pass for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    int runs = 0;
    frame.OnCommand(ID_FILE_NEW, [&] { ++runs; });
    bool enabled = false;
    // Captures the flag by reference, so changing it later is enough, but the action itself
    // follows only at the next UpdateAll.
    frame.OnUpdate(ID_FILE_NEW, [&](CommandUpdate& u) { u.Enable(enabled); });
    frame.Actions().UpdateAll();
    // The action is disabled at this point, so Qt does not trigger it and the count stays at 0;
    // the same key after the second UpdateAll brings it to 1.
    QTest::keySequence(&frame, QKeySequence::New);
    EXPECT_EQ(runs, 0);
    enabled = true;
    frame.Actions().UpdateAll();
    QTest::keySequence(&frame, QKeySequence::New);
    EXPECT_EQ(runs, 1);
}

} // namespace
