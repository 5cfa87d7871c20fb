/*
 * Tests the combo that lists data-model objects, signals or averages. Most tests work on
 * CPelmCombo directly, fill it from the fixture's collections, change the data model or type text,
 * and then read the entries, the selection and the notifications that the parent handler gathered.
 * The last two wrap it in the CPelmComboBox widget, where Sync must follow a change made through
 * Combo() before the widget is examined.
 */
#include "workspace/ui/PelmComboBox.h"

#include "ControlsTestSupport.h"
#include "PelmTreeFixture.h"

#include "workspace/ComboLists.h"

#include "mfc/Profile.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QWheelEvent>
#include <gtest/gtest.h>

extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer calls this function by its fixed name and ignores leaks whose stack passes
    // through a module matching the pattern.
    return "leak:libfontconfig.so";
}

namespace {

using Notification = CPelmCombo::Notification;

// Records what the combo tells its parent, in order, so a test can check both that a notification
// came and that none did. Tests clear the record before the step they are interested in.
class PelmComboTest : public testing::Test
{
protected:
    PelmComboTest()
    {
        // Members are constructed before this body runs, so a widget must not become a member
        // here: it would exist before the application does. The tests create their boxes locally
        // for that reason.
        App();
        combo.SetParentHandler([this](const Notification& n) { received.push_back(n); });
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < combo.GetCount(); ++i)
            texts.push_back(combo.GetLBText(i).str());
        return texts;
    }
    int CommandCount() const
    {
        // Counts selection changes alone; the notice that typed text matched nothing is of another
        // kind and is not included.
        return static_cast<int>(std::count_if(received.begin(), received.end(), [](auto& n) {
            return n.kind == Notification::Command && n.code == CBN_SELCHANGE;
        }));
    }

    // Declared before the combo and therefore destroyed after it, so the fixture is still there
    // when the combo goes.
    PelmTreeFixture m;
    CPelmCombo combo;
    std::vector<Notification> received;
};

TEST_F(PelmComboTest, ARenamedObjectShowsItsNewNameAndStaysSelected)
{
    combo.SetCollection(com::QueryAs<_Collection>(m.measurements.Get()).Get());
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Woofer", "Tweeter"}));
    EXPECT_TRUE(combo.HasEventConnection());
    ASSERT_TRUE(combo.SelectItem(m.measurement2.Get()));
    // The name is changed in the data model and the combo is not touched, so the new text can
    // reach the list through the event connection alone.
    ASSERT_EQ(m.measurement2->put_Name(com::ComBstr(u"Horn").Get()), S_OK);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Woofer", "Horn"}));
    com::ComPtr<_Collectable> selected;
    ASSERT_TRUE(combo.GetSelectedItem(&selected));
    EXPECT_TRUE(com::IsSameObject(selected.Get(), m.measurement2.Get()));
    EXPECT_EQ(CommandCount(), 0) << "the selection was kept, so nothing changed";
    // The list was filled with measurements, so the getter for microphones has to refuse although
    // an entry is selected.
    com::ComPtr<IMicrophone> wrongKind;
    EXPECT_FALSE(combo.GetSelectedMicrophone(&wrongKind)) << "not a microphones list";
}

TEST_F(PelmComboTest, DeletingTheSelectedObjectNotifiesTheParent)
{
    combo.SetCollection(com::QueryAs<_Collection>(m.measurements.Get()).Get());
    ASSERT_TRUE(combo.SelectItem(m.measurement2.Get()));
    // Collections count from one: item 2 is Tweeter, the selected entry, while the combo's own
    // indexes start at zero.
    ASSERT_EQ(m.measurements->Remove(2), S_OK);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Woofer"}));
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_GE(CommandCount(), 1);

    // Another object's deletion leaves the selection and says nothing.
    received.clear();
    // The record was cleared before this call, so the count of zero below also shows that
    // selecting from code sends no command.
    ASSERT_TRUE(combo.SelectItem(m.measurement.Get()));
    com::ComPtr<IMeasurement> extra;
    ASSERT_EQ(m.measurements->Add(com::ComBstr(u"Extra"), nullptr, extra.Put()), S_OK);
    // Extra took the second place left free by Tweeter, so this removes Extra and leaves the
    // selected Woofer alone.
    ASSERT_EQ(m.measurements->Remove(2), S_OK);
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(CommandCount(), 0);

    // Cleared, the combo no longer follows the data model.
    combo.Clear();
    EXPECT_FALSE(combo.HasEventConnection());
    ASSERT_EQ(m.measurements->Add(com::ComBstr(u"Later"), nullptr, extra.Put()), S_OK);
    EXPECT_EQ(combo.GetCount(), 0);
}

TEST_F(PelmComboTest, AMicrophonesListSelectsNoMicCorrectionForNoObject)
{
    // The second argument asks for the extra entry, which follows the two microphones and so has
    // index 2.
    combo.SetMicrophones(m.microphones.Get(), true);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"MIC-1", "MIC-2", "No mic correction"}));
    ASSERT_TRUE(combo.SelectItem(nullptr));
    EXPECT_EQ(combo.GetCurSel(), 2);
    com::ComPtr<IMicrophone> microphone;
    // The result tells whether an entry of the right kind is selected, not whether it has an
    // object: here it is true while the pointer stays null.
    EXPECT_TRUE(combo.GetSelectedMicrophone(&microphone));
    EXPECT_FALSE(microphone) << "the entry has no object";
    ASSERT_TRUE(combo.SelectItem(m.microphone2.Get()));
    EXPECT_TRUE(combo.GetSelectedMicrophone(&microphone));
    EXPECT_TRUE(com::IsSameObject(microphone.Get(), m.microphone2.Get()));

    // A refill after a change keeps the entry at the end.
    com::ComPtr<IMicrophone> third;
    // The list becomes MIC-1, MIC-2, MIC-3 and the extra entry. The selected object is looked at
    // again below because the refill must restore it.
    ASSERT_EQ(m.microphones->Add(com::ComBstr(u"MIC-3"), third.Put()), S_OK);
    EXPECT_EQ(Entries().back(), "No mic correction");
    EXPECT_TRUE(combo.GetSelectedMicrophone(&microphone));
    EXPECT_TRUE(com::IsSameObject(microphone.Get(), m.microphone2.Get()));

    CPelmCombo other;
    other.SetCollection(com::QueryAs<_Collection>(m.measurements.Get()).Get());
    EXPECT_FALSE(other.SelectItem(nullptr)) << "only a microphones list";
    CPelmCombo empty;
    EXPECT_FALSE(empty.SelectItem(m.measurement.Get())) << "no collection";
}

TEST_F(PelmComboTest, TypedTextIsCommittedOnTabEnterOrTheLossOfFocus)
{
    combo.SetCollection(com::QueryAs<_Collection>(m.measurements.Get()).Get());
    // Not a key code but a mark in the table below that makes the loop call OnKillFocus in place
    // of OnEditKey.
    constexpr int kFocusLost = -1;
    // Each row types a text, ends the input in one way and names the object that must be selected.
    // The last two rows differ from an entry in case alone, and as they expect no match, the
    // comparison has to be exact.
    const struct
    {
        const char* name;
        const char* typed;
        int key;
        IUnknown* selects; // none: the parent hears that nothing matched
    } cases[] = {
        {"an entry's text, Tab", "Tweeter", CPelmCombo::kKeyTab, m.measurement2.Get()},
        {"no entry's text, Enter", "Subwoofer", CPelmCombo::kKeyReturn, nullptr},
        {"an entry's text, the loss of focus", "Woofer", kFocusLost, m.measurement.Get()},
        {"an entry's text in another case", "tweeter", kFocusLost, nullptr},
        {"an entry's text in capitals, Enter", "WOOFER", CPelmCombo::kKeyReturn, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row must see its own notification and not those of the row before.
        received.clear();
        combo.OnEditChange(c.typed);
        if (c.key == kFocusLost)
            combo.OnKillFocus();
        else
            EXPECT_EQ(combo.OnEditKey(c.key, false), c.key == CPelmCombo::kKeyTab ? 2 : 0)
                << "Tab moves the focus on";
        // Exactly one notification for each commit: a second one would make the parent handle the
        // same input twice.
        ASSERT_EQ(received.size(), 1u);
        if (c.selects) {
            EXPECT_EQ(received[0].kind, Notification::Command);
            EXPECT_EQ(received[0].code, static_cast<UINT>(CBN_SELCHANGE));
            com::ComPtr<_Collectable> selected;
            ASSERT_TRUE(combo.GetSelectedItem(&selected));
            EXPECT_TRUE(com::IsSameObject(selected.Get(), c.selects));
        } else {
            // Without a match the parent gets a notice in place of a command, and the earlier
            // selection is given up.
            EXPECT_EQ(received[0].kind, Notification::Notify);
            EXPECT_EQ(received[0].code, kPelmComboNoMatch);
            EXPECT_EQ(combo.GetCurSel(), CB_ERR);
        }
    }

    // Nothing typed since: a Tab back, and the loss of focus, commit nothing.
    received.clear();
    // The last row committed its text, so nothing is pending. The expected results tell the
    // directions apart: 2 for Tab, 3 for Tab back, and 0 for Enter, which leaves the focus where
    // it is.
    EXPECT_EQ(combo.OnEditKey(CPelmCombo::kKeyTab, true), 3);
    combo.OnKillFocus();
    EXPECT_TRUE(received.empty());

    // A drop-down list takes no typed text.
    CPelmCombo list(1, CPelmCombo::Style::DropDownList);
    std::vector<Notification> heard;
    list.SetParentHandler([&](const Notification& n) { heard.push_back(n); });
    list.SetCollection(com::QueryAs<_Collection>(m.measurements.Get()).Get());
    list.OnEditChange("Woofer");
    list.OnEditKey(CPelmCombo::kKeyReturn, false);
    EXPECT_TRUE(heard.empty());
}

TEST_F(PelmComboTest, SpeakerEQsAreFilteredByModel)
{
    com::ComPtr<IModels> models;
    com::ComPtr<IManufacturers> manufacturers;
    com::ComPtr<IManufacturer> maker;
    com::ComPtr<IModel> otherModel;
    ASSERT_EQ(m.specifications->get_Manufacturers(manufacturers.Put()), S_OK);
    ASSERT_EQ(manufacturers->get_Item(1, maker.Put()), S_OK);
    ASSERT_EQ(maker->get_Models(models.Put()), S_OK);
    // A second model of the same manufacturer gives the filter something to leave out: Side
    // belongs to it and is in the collection before the combo is filled.
    ASSERT_EQ(models->Add(com::ComBstr(u"Other"), otherModel.Put()), S_OK);
    com::ComPtr<ISpeakerEQ> other;
    ASSERT_EQ(m.speakers->Add(com::ComBstr(u"Side"), otherModel.Get(), other.Put()), S_OK);

    combo.SetCollectionFiltered(m.speakers.Get(), m.model.Get());
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Front"}));
    com::ComPtr<ISpeakerEQ> more;
    // Back has the model of the filter. It can appear without another call to the combo, and Side
    // must still be missing after that refill.
    ASSERT_EQ(m.speakers->Add(com::ComBstr(u"Back"), m.model.Get(), more.Put()), S_OK);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Front", "Back"})) << "refilled, still filtered";
}

TEST_F(PelmComboTest, SignalsFollowTheSettingOfTheProfileAndLoadTheirSamples)
{
    // Without a profile there is no setting to read, and the list has its short form of two
    // sweeps.
    SetWorkspaceProfile(nullptr);
    combo.FillSignals(127, false);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"0.7s Sweep", "1.4s Sweep"}));
    combo.SetCurSel(0);
    int count = 0;
    const float* samples = combo.GetSelectedSignal(&count);
    ASSERT_TRUE(samples) << "the built-in signals are built";
    EXPECT_EQ(count, 32768);
    // With nothing selected there are no samples, and the getter returns null.
    combo.SetCurSel(CB_ERR);
    EXPECT_FALSE(combo.GetSelectedSignal(&count));

    ApplicationProfile profile("Tavo", "PelmComboTest");
    ASSERT_TRUE(profile.WriteProfileInt("Application", "MoreMeasureSignals", 1));
    SetWorkspaceProfile(&profile);
    combo.FillSignals(256, true);
    EXPECT_EQ(combo.GetCount(), 20);
    // The profile is a local object, so its address is withdrawn before it goes out of scope.
    SetWorkspaceProfile(nullptr);

    combo.FillAverages();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"1", "3", "9", "18", "36", "60"}));
    // The fixed entry outlives Clear: the six averages go and None remains alone.
    combo.SetFixedEntry("None");
    combo.Clear();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"None"}));
}

TEST_F(PelmComboTest, TheWheelNeverChangesTheSelection)
{
    CPelmComboBox box;
    box.Combo().SetCollection(com::QueryAs<_Collection>(m.measurements.Get()).Get());
    box.Combo().SetCurSel(0);
    // Brings the widget in line with the combo behind it, so both start at index 0 and the loop
    // can compare each with that value.
    box.Sync();
    box.show();
    // A delta of 120 is one notch. Turning down from index 0 would ordinarily move a QComboBox to
    // index 1, so the negative values are the telling ones; turning up has nowhere to go.
    for (int delta : {-120, 120, -240}) {
        QWheelEvent wheel(QPointF(5, 5), box.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&box, &wheel);
        EXPECT_EQ(box.currentIndex(), 0) << delta;
        EXPECT_EQ(box.Combo().GetCurSel(), 0);
    }
}

TEST_F(PelmComboTest, SignalListPicture)
{
    QWidget dialog;
    dialog.resize(260, 150);
    CPelmComboBox box(CPelmCombo::Style::DropDownList, &dialog);
    box.setGeometry(10, 10, 240, 26);
    ApplicationProfile profile("Tavo", "PelmComboPicture");
    // The setting is written as 0 so that the picture does not depend on a value stored earlier.
    ASSERT_TRUE(profile.WriteProfileInt("Application", "MoreMeasureSignals", 0));
    SetWorkspaceProfile(&profile);
    box.Combo().FillSignals(256, false);
    SetWorkspaceProfile(nullptr);
    box.Combo().SetCurSel(1);
    box.Sync();
    dialog.show();
    box.showPopup();
    // Lets the dialog and its popup be laid out and shown before they are drawn.
    QApplication::processEvents();

    QImage picture(dialog.size(), QImage::Format_ARGB32);
    picture.fill(dialog.palette().window().color());
    QPainter painter(&picture);
    dialog.render(&painter);
    // The popup is a window of its own and is not part of what the dialog renders. It is grabbed
    // separately and painted one pixel below the box.
    QWidget* popup = box.view()->window();
    ASSERT_TRUE(popup->isVisible());
    painter.drawPixmap(box.geometry().bottomLeft() + QPoint(0, 1), popup->grab());
    // The painter has to let go of the image before the image is saved.
    painter.end();
    EXPECT_EQ(box.view()->model()->rowCount(), 4);
    ASSERT_TRUE(picture.save(ScreenshotFile("combo-signals")));
    box.hidePopup();
}

} // namespace
