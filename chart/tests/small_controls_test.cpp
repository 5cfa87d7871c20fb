// The LED display, the tree label edit and the list-box functions.
#include "tesk/LedDisplay.h"
#include "tesk/ListBoxFunctions.h"
#include "tesk/TreeEdit.h"

#include "qt_app_support.h"

#include <QImage>
#include <QInputDevice>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One digit as the test reads it: "5", "2." (point lit), "-" (minus pattern), "#" (overflow).
std::string Shown(const CLED& led)
{
    // In pattern mode GetValue is compared with the named patterns, otherwise it is printed as a
    // number. A pattern that is neither minus nor overflow becomes "?", which matches no expected
    // cell and so fails the case.
    std::string text;
    if (led.IsPatternMode())
        text = led.GetValue() == CLED::patternMinus      ? "-"
               : led.GetValue() == CLED::patternOverflow ? "#"
                                                         : "?";
    else
        text = std::to_string(led.GetValue());
    // The point is read apart from the value, so a stray point on a minus digit would give "-."
    // and not match "-".
    if (led.IsPointLit())
        text += ".";
    return text;
}

// Owns the digits together with the display that drives them. The display is declared last and so
// destroyed first, while the digits it was handed are still alive.
struct LedRow
{
    explicit LedRow(int count)
    {
        // Digits are widgets and need the application first. The display member is already built
        // when this line runs.
        EnsureApplication();
        for (int i = 0; i < count; ++i) {
            // Each digit lives on the heap, so the pointer given to AddDigit stays valid when the
            // vector grows.
            digits.push_back(std::make_unique<CLED>());
            display.AddDigit(digits.back().get());
        }
    }
    // Sets the value and reads the digits back in the order they were added, leftmost first.
    std::vector<std::string> Show(double value)
    {
        display.SetValue(value);
        std::vector<std::string> shown;
        for (const auto& digit : digits)
            shown.push_back(Shown(*digit));
        return shown;
    }
    std::vector<std::unique_ptr<CLED>> digits;
    CLedDisplay display;
};

} // namespace

TEST(LedDisplay, ShowsTheValueOnItsDigits)
{
    struct Case
    {
        int digits;
        double value;
        std::vector<std::string> shown;
    };
    // A whole number lights the point on its units digit, and spare digits to the right take
    // decimals: 12.5 on four digits is 1, 2., 5, 0. A minus sign uses up one digit, so -0.25 on
    // three digits keeps one decimal. 9999 still fits four digits but 9999.7 is overflow. Positive
    // overflow fills the row with "#", negative overflow with "-".
    const std::vector<Case> cases = {
        {4, 12.5, {"1", "2.", "5", "0"}},  {4, 0.05, {"0.", "0", "5", "0"}},
        {3, -3, {"-", "3.", "0"}},         {4, 12345, {"#", "#", "#", "#"}},
        {4, -12345, {"-", "-", "-", "-"}}, {4, 9999, {"9", "9", "9", "9."}},
        {4, 9999.7, {"#", "#", "#", "#"}}, {4, 0, {"0.", "0", "0", "0"}},
        {4, 0.5, {"0.", "5", "0", "0"}},   {1, 7, {"7."}},
        {3, -0.25, {"-", "0.", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " on " + std::to_string(c.digits));
        LedRow row(c.digits);
        EXPECT_EQ(row.Show(c.value), c.shown);
    }
}

TEST(LedDisplay, ADisplayWithoutDigitsDoesNothingAndDigitsKeepTheirProperties)
{
    CLedDisplay empty;
    empty.SetValue(3.5);
    EXPECT_EQ(empty.GetDigitCount(), 0);

    EnsureApplication();
    CLED led;
    EXPECT_TRUE(led.SetProperty(CLED::dispidValue, 7));
    EXPECT_TRUE(led.SetProperty(CLED::dispidPoint, 1));
    // The refused id must leave the digit as it was: value 7, point 1, pattern mode 0.
    EXPECT_FALSE(led.SetProperty(0x6803000A, 1));
    EXPECT_EQ(led.GetProperty(CLED::dispidValue), 7);
    EXPECT_EQ(led.GetProperty(CLED::dispidPoint), 1);
    EXPECT_EQ(led.GetProperty(CLED::dispidPatternMode), 0);
}

TEST(LedDisplay, ThePictureOfADisplay)
{
    LedRow row(4);
    // On four digits this is "-", "2.", "5", "0", so the first digit is the one in pattern mode.
    row.Show(-2.5);
    // One cell of 24 by 40 pixels for each digit, side by side.
    QImage image(4 * 24, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (int i = 0; i < 4; ++i) {
        row.digits[static_cast<std::size_t>(i)]->resize(24, 40);
        row.digits[static_cast<std::size_t>(i)]->render(&painter, QPoint(i * 24, 0));
    }
    // Painting must end before the image is saved or destroyed.
    painter.end();
    EXPECT_TRUE(
        image.save(QString::fromStdString((TestOutputFolder() / "led_display.png").string())));
    // The minus digit lights its middle segment only.
    EXPECT_EQ(row.digits[0]->GetSegments(), CLED::patternMinus);
}

TEST(TreeEdit, EnterKeepsAndEscapeCancelsTheLabelEdit)
{
    EnsureApplication();
    // Makes the key handler callable from the test, so no focus or event loop is needed.
    struct KeyedEdit : CTreeEdit
    {
        using CTreeEdit::keyPressEvent;
    } edit;
    // One entry for each finished edit: false when the text is kept, true when it is cancelled.
    std::vector<bool> ends;
    edit.SetEndEditHandler([&](bool cancel) { ends.push_back(cancel); });
    EXPECT_EQ(CTreeEdit::OnGetDlgCode(), DLGC_WANTALLKEYS);

    // A keyboard of the test's own: the default one would outlive the application at exit.
    const QInputDevice keyboard("test keyboard", 1, QInputDevice::DeviceType::Keyboard);
    for (const int code : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, 0, 0, 0, QString(), false, 1,
                        &keyboard);
        // A new key event starts out accepted. Clearing that first means the check below passes
        // only if the handler accepted the key itself.
        press.ignore();
        edit.keyPressEvent(&press);
        EXPECT_TRUE(press.isAccepted());
    }
    EXPECT_EQ(ends, (std::vector<bool>{false, true, false}));
    // An ordinary character is not taken. Character 27 is Escape; the last entry was false from
    // Enter, so a true at the end proves that OnChar reported a new cancel.
    EXPECT_FALSE(edit.OnChar('a'));
    EXPECT_TRUE(edit.OnChar(27));
    EXPECT_EQ(ends.back(), true);
}

namespace {

// Five rows "item 0" to "item 4", each carrying 100 plus its row as user data, so a test can see
// whether data travels with its text.
struct ListFixture : ::testing::Test
{
    ListFixture()
    {
        // Several rows must be selected at once; in single selection each new row would clear the
        // one before.
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (int i = 0; i < 5; ++i) {
            // Naming the list as parent appends the item and gives the list ownership of it.
            auto* item = new QListWidgetItem(QString("item %1").arg(i), &list);
            item->setData(Qt::UserRole, 100 + i);
        }
    }
    void Select(std::initializer_list<int> rows)
    {
        for (const int row : rows)
            list.item(row)->setSelected(true);
    }
    std::vector<std::string> Texts(const QListWidget& l) const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < l.count(); ++i)
            texts.push_back(l.item(i)->text().toStdString() + (l.item(i)->isSelected() ? "*" : "") +
                            "/" + l.item(i)->data(Qt::UserRole).toString().toStdString());
        return texts;
    }
    // Declared before the list, because members are built in order and the list needs the
    // application.
    ApplicationGuard guard;
    QListWidget list;
};

} // namespace

TEST_F(ListFixture, ShiftMovesTheSelectedItemsWithTheirData)
{
    // TRUE moves up: rows 2 and 3 go to 1 and 2, and item 1 drops below them. Two steps down then
    // take them from 1 and 2 to 3 and 4. The selection moves along, so the calls can be chained.
    Select({2, 3});
    EXPECT_TRUE(ShiftSelItems(&list, TRUE));
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"item 0/100", "item 2*/102", "item 3*/103",
                                                     "item 1/101", "item 4/104"}));
    EXPECT_TRUE(ShiftSelItems(&list, FALSE));
    EXPECT_TRUE(ShiftSelItems(&list, FALSE));
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"item 0/100", "item 1/101", "item 4/104",
                                                     "item 2*/102", "item 3*/103"}));
    // The last item is selected now: no further step down.
    EXPECT_FALSE(ShiftSelItems(&list, FALSE));
}

TEST_F(ListFixture, ShiftRefusesAtTheEdgesWithoutChange)
{
    // Row 2 could move up alone, but row 0 is at the top, so the whole shift is refused and
    // nothing changes.
    Select({0, 2});
    const std::vector<std::string> before = Texts(list);
    EXPECT_FALSE(ShiftSelItems(&list, TRUE));
    EXPECT_EQ(Texts(list), before);
    list.clearSelection();
    EXPECT_FALSE(ShiftSelItems(&list, TRUE));
    QListWidget empty;
    EXPECT_FALSE(ShiftSelItems(&empty, FALSE));
}

TEST_F(ListFixture, MoveTakesTheSelectedItemsToTheOtherList)
{
    QListWidget target;
    EXPECT_FALSE(MoveSelItems(&list, &target)); // nothing selected
    EXPECT_EQ(list.count(), 5);
    // The rows lie apart, yet they arrive in their old order with their data. No stars are
    // expected in the target, so moved items come in unselected.
    Select({1, 3, 4});
    EXPECT_TRUE(MoveSelItems(&list, &target));
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"item 0/100", "item 2/102"}));
    EXPECT_EQ(Texts(target), (std::vector<std::string>{"item 1/101", "item 3/103", "item 4/104"}));
    QListWidget empty;
    EXPECT_FALSE(MoveSelItems(&empty, &target));
}
