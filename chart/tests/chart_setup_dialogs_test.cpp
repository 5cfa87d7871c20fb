// The chart set-up dialogs: axes, fonts and the label editor.
#include "tesk/AxesDlg.h"
#include "tesk/FontDlg.h"
#include "tesk/TLabelDlg.h"

#include "qt_app_support.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// "1" for each enabled control, in the dialog's binding order: amplitude max, amplitude min,
// amplitude, time, gain and frequency autoscale, time min, time max, gain max, gain min,
// frequency max, frequency min.
std::string EnabledControls(const CAxesDlg& dialog)
{
    std::string enabled;
    // The place in the string is the index in controlIds, so reordering that array shifts the
    // meaning of each expected string in the table below.
    for (const int id : CAxesDlg::controlIds)
        enabled += dialog.GetDlgItem(id)->isEnabled() ? '1' : '0';
    return enabled;
}

LOGFONT Font(const char* face, LONG height, LONG escapement = 0)
{
    LOGFONT lf{};
    // In a LOGFONT a negative height asks for a character height, and escapement is in tenths of a
    // degree, so 900 is a quarter turn.
    lf.lfHeight = height;
    lf.lfWeight = 400;
    lf.lfEscapement = lf.lfOrientation = escapement;
    // Copying at most one byte less than the array leaves the last zero of the cleared structure
    // in place, so a long face name still ends properly.
    std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    return lf;
}

void SavePicture(QWidget& widget, const char* name)
{
    // The size comes from the dialog's layout, whatever size the caller gave it. grab() renders
    // the widget into a pixmap, so it need not be on the screen.
    widget.adjustSize();
    const QPixmap picture = widget.grab();
    EXPECT_TRUE(picture.save(QString::fromStdString((TestOutputFolder() / name).string())));
}

} // namespace

TEST(AxesDlg, TheViewKindAndTheAutoscaleSwitchesDecideWhatCanBeEdited)
{
    EnsureApplication();
    struct Case
    {
        int kind;
        bool autoscale;
        const char* enabled;
    };
    // Kind 2 without autoscale, "000011001111", enables the gain and frequency switches and their
    // four limits. With autoscale on only the two switches stay, since otherwise the user could
    // not turn it off. Kinds 5 and -1 leave everything enabled, even with autoscale on.
    const std::vector<Case> cases = {
        {0, false, "111100010000"}, {0, true, "001100000000"},  {1, false, "111100010000"},
        {1, true, "001100000000"},  {2, false, "000011001111"}, {2, true, "000011000000"},
        {3, false, "000001000011"}, {3, true, "000001000000"},  {4, false, "000101110011"},
        {4, true, "000101000000"},  {5, false, "111111111111"}, {-1, true, "111111111111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("view kind " + std::to_string(c.kind) + (c.autoscale ? " autoscale" : ""));
        // A fresh dialog for each case, so no enabled state carries over from the one before.
        CAxesDlg dialog;
        dialog.m_nViewKind = c.kind;
        dialog.m_bFreqAutoscale = dialog.m_bGainAutoscale = dialog.m_bTimeAutoscale =
            dialog.m_bAmplitudeAutoscale = c.autoscale;
        // Called directly instead of running the dialog. The members have to be set before it,
        // because it sets the controls from them.
        dialog.OnInitDialog();
        EXPECT_EQ(EnabledControls(dialog), c.enabled);
    }
}

TEST(AxesDlg, TheTimeMinimumFollowsItsSwitchOnlyForGroupDelay)
{
    EnsureApplication();
    CAxesDlg step;
    step.m_nViewKind = CAxesDlg::viewStep;
    step.OnInitDialog();
    QWidget* timeMin = step.GetDlgItem(CAxesDlg::IDC_TIME_MIN);
    QWidget* timeMax = step.GetDlgItem(CAxesDlg::IDC_TIME_MAX);
    EXPECT_FALSE(timeMin->isEnabled());
    EXPECT_TRUE(timeMax->isEnabled());
    // click() acts like a user's press: it flips the box and runs its handler, so m_bTimeAutoscale
    // and the enabled states change without a data exchange.
    static_cast<QCheckBox*>(step.GetDlgItem(CAxesDlg::IDC_AUTOSCALE_TIME))->click();
    EXPECT_TRUE(step.m_bTimeAutoscale);
    EXPECT_FALSE(timeMin->isEnabled());
    EXPECT_FALSE(timeMax->isEnabled());
    static_cast<QCheckBox*>(step.GetDlgItem(CAxesDlg::IDC_AUTOSCALE_TIME))->click();
    EXPECT_FALSE(timeMin->isEnabled()); // not a group-delay view
    EXPECT_TRUE(timeMax->isEnabled());

    CAxesDlg delay;
    delay.m_nViewKind = CAxesDlg::viewGroupDelay;
    // Starts with autoscale on, so the first click switches it off and must free both limits,
    // including the minimum that the step view kept locked.
    delay.m_bTimeAutoscale = TRUE;
    delay.OnInitDialog();
    EXPECT_FALSE(delay.GetDlgItem(CAxesDlg::IDC_TIME_MIN)->isEnabled());
    static_cast<QCheckBox*>(delay.GetDlgItem(CAxesDlg::IDC_AUTOSCALE_TIME))->click();
    EXPECT_TRUE(delay.GetDlgItem(CAxesDlg::IDC_TIME_MIN)->isEnabled());
    EXPECT_TRUE(delay.GetDlgItem(CAxesDlg::IDC_TIME_MAX)->isEnabled());

    // Each switch drives its own group only.
    static_cast<QCheckBox*>(delay.GetDlgItem(CAxesDlg::IDC_AUTOSCALE_FREQ))->click();
    // The frequency limits are locked while the time minimum freed above stays editable.
    EXPECT_FALSE(delay.GetDlgItem(CAxesDlg::IDC_FREQ_MIN)->isEnabled());
    EXPECT_FALSE(delay.GetDlgItem(CAxesDlg::IDC_FREQ_MAX)->isEnabled());
    EXPECT_TRUE(delay.GetDlgItem(CAxesDlg::IDC_TIME_MIN)->isEnabled());
}

TEST(AxesDlg, TheExchangeReadsFrequenciesAndTimesWithTheirUnits)
{
    EnsureApplication();
    CAxesDlg dialog;
    dialog.m_fFreqMin = 20;
    dialog.m_fFreqMax = 20000;
    dialog.m_fGainMin = -40.5f;
    dialog.OnInitDialog();
    auto edit = [&](int id) { return static_cast<QLineEdit*>(dialog.GetDlgItem(id)); };
    // Whole numbers are shown without decimals, and others with only the digits they need.
    EXPECT_EQ(edit(CAxesDlg::IDC_FREQ_MAX)->text(), "20000");
    EXPECT_EQ(edit(CAxesDlg::IDC_GAIN_MIN)->text(), "-40.5");

    // The K stands in place of the decimal point and multiplies by a thousand: 1K5 is 1.5 times
    // 1000, or 1500. Times are kept in milliseconds, so 500 us becomes 0.5 and 0.25 s becomes 250.
    edit(CAxesDlg::IDC_FREQ_MIN)->setText("1K5");
    edit(CAxesDlg::IDC_TIME_MIN)->setText("500 us");
    edit(CAxesDlg::IDC_TIME_MAX)->setText("0.25 s");
    edit(CAxesDlg::IDC_GAIN_MAX)->setText("12");
    edit(CAxesDlg::IDC_AMPLITUDE_MAX)->setText("2.5");
    // No order check: the caller orders the pairs after OK.
    edit(CAxesDlg::IDC_AMPLITUDE_MIN)->setText("3");
    // true copies from the controls into the members. The minimum of 3 above the maximum of 2.5
    // does not make it fail.
    ASSERT_TRUE(dialog.DoDataExchange(true));
    EXPECT_FLOAT_EQ(dialog.m_fFreqMin, 1500);
    EXPECT_FLOAT_EQ(dialog.m_fTimeMin, 0.5f);
    EXPECT_FLOAT_EQ(dialog.m_fTimeMax, 250);
    EXPECT_FLOAT_EQ(dialog.m_fGainMax, 12);
    EXPECT_FLOAT_EQ(dialog.m_fAmplitudeMax, 2.5f);
    EXPECT_FLOAT_EQ(dialog.m_fAmplitudeMin, 3);

    edit(CAxesDlg::IDC_GAIN_MIN)->setText("loud");
    // Text that is not a number makes the exchange return false and leaves the message for the
    // user in GetExchangeError.
    EXPECT_FALSE(dialog.DoDataExchange(true));
    EXPECT_EQ(dialog.GetExchangeError(), "Please enter a number.");
    SavePicture(dialog, "axes_dialog.png");
}

namespace {

// The six items start with heights -12 to -17 and share the default height -10, so a test can tell
// from the height alone whether an item was left as it was or reset.
struct FontFixture : ::testing::Test
{
    FontFixture()
    {
        const char* names[] = {"Title",         "X-axis title",         "Y1-axis title",
                               "Y2-axis title", "X- and Y-axis labels", "Legend"};
        for (int i = 0; i < 6; ++i) {
            const LONG escapement = (i == 2 || i == 3) ? 900 : 0; // the Y titles run upwards
            dialog.AddFont(names[i], Font("DejaVu Sans", -12 - i, escapement),
                           Font("DejaVu Sans", -10, escapement));
        }
        // Takes the place of the font chooser. It returns a font without rotation, so a Y title
        // that is still turned afterwards must have kept its own angle. FALSE plays the cancelled
        // choice. The lambda reads choose when it is called, so a test may change it after
        // construction.
        dialog.SetFontChooser([this](LOGFONT& font, QWidget*) {
            ++asked;
            if (!choose)
                return FALSE;
            font = Font("DejaVu Serif", -20);
            return TRUE;
        });
        dialog.OnInitDialog();
    }
    // If the index is refused the expectation fails and the caller gets a cleared font, so later
    // comparisons still run.
    LOGFONT Current(int index) const
    {
        LOGFONT lf{};
        EXPECT_TRUE(dialog.GetFont(index, lf));
        return lf;
    }
    // Declared before the dialog so that it is constructed first and destroyed last; Qt widgets
    // need an application object while they exist.
    ApplicationGuard guard;
    CFontDlg dialog;
    bool choose = true;
    int asked = 0;
};

} // namespace

TEST_F(FontFixture, ItemsKeepTheirRealEscapementApartFromTheSample)
{
    EXPECT_EQ(dialog.GetItemList()->count(), 6);
    EXPECT_EQ(dialog.GetItemList()->item(4)->text(), "X- and Y-axis labels");
    EXPECT_EQ(dialog.GetItemList()->currentRow(), 0);
    EXPECT_EQ(Current(2).lfEscapement, 900);
    // Item 2 was added with height -12 - 2.
    EXPECT_EQ(Current(2).lfHeight, -14);
    EXPECT_EQ(Current(0).lfEscapement, 0);
    LOGFONT lf = Font("x", 1);
    // 6 is one past the last item. A refused index must leave the caller's font untouched, which
    // the face name "x" shows.
    EXPECT_FALSE(dialog.GetFont(6, lf));
    EXPECT_FALSE(dialog.GetFont(-1, lf));
    EXPECT_STREQ(lf.lfFaceName, "x");
    // Adding the items and reading them back does not count as a change.
    EXPECT_FALSE(dialog.IsModified());
}

TEST_F(FontFixture, ChangeAppliesOneFontToEverySelectedItemKeepingRotation)
{
    dialog.GetItemList()->setCurrentRow(1);
    dialog.GetItemList()->item(1)->setSelected(true);
    dialog.GetItemList()->item(2)->setSelected(true);
    dialog.OnSelect();
    // The chooser opens once for the whole selection, not once for each selected item.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialog.IsModified());
    EXPECT_STREQ(Current(1).lfFaceName, "DejaVu Serif");
    EXPECT_STREQ(Current(2).lfFaceName, "DejaVu Serif");
    EXPECT_EQ(Current(2).lfHeight, -20);
    EXPECT_EQ(Current(2).lfEscapement, 900); // the Y title still runs upwards
    EXPECT_EQ(Current(1).lfEscapement, 0);
    EXPECT_STREQ(Current(3).lfFaceName, "DejaVu Sans");
}

TEST_F(FontFixture, ACancelledFontChoiceChangesNothing)
{
    choose = false;
    dialog.GetItemList()->item(0)->setSelected(true);
    dialog.OnSelect();
    // The chooser did open, so the unchanged font and flag come from its FALSE and not from an
    // empty selection.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(dialog.IsModified());
    EXPECT_EQ(Current(0).lfHeight, -12);
}

TEST_F(FontFixture, DefaultRestoresTheCaretItemAndAllDefaultsTheSelectedOnes)
{
    // NoUpdate moves the current row without changing the selection, so OnDefault is seen to
    // follow the current row.
    dialog.GetItemList()->setCurrentRow(5, QItemSelectionModel::NoUpdate);
    dialog.OnDefault();
    EXPECT_TRUE(dialog.IsModified());
    EXPECT_EQ(Current(5).lfHeight, -10);
    // Item 4 keeps its own -16, the neighbour of the one item that was reset.
    EXPECT_EQ(Current(4).lfHeight, -16);

    dialog.GetItemList()->clearSelection();
    dialog.OnDefalts(); // nothing selected: nothing happens
    EXPECT_EQ(Current(0).lfHeight, -12);
    dialog.GetItemList()->item(0)->setSelected(true);
    dialog.GetItemList()->item(3)->setSelected(true);
    dialog.OnDefalts();
    EXPECT_EQ(Current(0).lfHeight, -10);
    EXPECT_EQ(Current(3).lfHeight, -10);
    // The default of a Y title was added with the same angle, so a reset must not lay it flat.
    EXPECT_EQ(Current(3).lfEscapement, 900);
    // Item 1 was not selected and keeps its starting height of -13.
    EXPECT_EQ(Current(1).lfHeight, -13);
}

TEST_F(FontFixture, ThePictureOfTheDialogWithItsSample)
{
    dialog.resize(360, 300);
    dialog.show();
    // The fixture already ran this before the dialog was shown; here it runs again on the visible
    // dialog.
    dialog.OnInitDialog();
    dialog.GetItemList()->setCurrentRow(0);
    SavePicture(dialog, "font_dialog.png");
    EXPECT_FALSE(dialog.GetSampleRect().IsRectEmpty());
}

TEST(TLabelDlg, OpensAtThePositionButFullyOnTheScreen)
{
    struct Case
    {
        QPoint position;
        QPoint expected;
    };
    const QSize size(300, 100);
    const QSize screen(1024, 768);
    // With a size of 300 by 100, a left edge at 1000 would end at 1300, so it moves to 1024 - 300
    // = 724; a top at 700 moves to 768 - 100 = 668. The last case touches both edges exactly and
    // stays where it is.
    const std::vector<Case> cases = {
        {{100, 100}, {100, 100}},
        {{1000, 100}, {724, 100}},
        {{1000, 700}, {724, 668}},
        {{724, 668}, {724, 668}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position.x()) + "," + std::to_string(c.position.y()));
        EXPECT_EQ(CTLabelDlg::PlaceOnScreen(c.position, size, screen), c.expected);
    }
}

TEST(TLabelDlg, ExchangesTheTextAndStaysPutWithoutAPosition)
{
    EnsureApplication();
    CTLabelDlg dialog;
    // -1 in both members means that no position was given, so OnInitDialog must leave the dialog
    // where move() put it.
    EXPECT_EQ(dialog.m_nX, -1);
    EXPECT_EQ(dialog.m_nY, -1);
    dialog.m_strText = "Left woofer";
    dialog.move(40, 50);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.GetEdit()->text(), "Left woofer");
    EXPECT_EQ(dialog.pos(), QPoint(40, 50));
    dialog.GetEdit()->setText("Right woofer");
    // accept() copies the edited text back into m_strText and sets the result, so no event loop is
    // needed here.
    dialog.accept();
    EXPECT_EQ(dialog.m_strText, "Right woofer");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
