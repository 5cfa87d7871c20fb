#include "tesk/AutoComboBox.h"

#include "qt_app_support.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The derived class the program writes: its edit-update handler calls EditUpdate.
class TypingCombo : public CAutoComboBox
{
public:
    TypingCombo()
    {
        SetNotifyHandler([this](int code) { m_notifications.push_back(code); });
    }
    // The user's typing: the edit's new text with the caret at its end; the answer of the
    // edit update it caused.
    int Type(const char* text)
    {
        m_results.clear();
        SetWindowText(text);
        return m_results.empty() ? -1 : m_results.back();
    }
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> shown;
        for (int i = 0; i < GetCount(); ++i)
            shown.push_back(GetLBText(i).str());
        return shown;
    }
    std::pair<int, int> Selection() const
    {
        int start = 0, end = 0;
        GetEditSel(start, end);
        return {start, end};
    }
    using CAutoComboBox::GetMatches;
    using CAutoComboBox::IgnoreCompletion;
    using CAutoComboBox::OnFirstString;
    using CAutoComboBox::OnNextString;

    std::vector<int> m_notifications;
    std::vector<int> m_results; // of every edit update, inner ones first

protected:
    void OnEditUpdate() override { m_results.push_back(EditUpdate()); }
};

struct ComboFixture : ::testing::Test
{
    ComboFixture()
    {
        combo.AddString("alpha");
        combo.AddString("alps");
        combo.AddString("beta");
        combo.SetItemData(0, 10);
        combo.SetItemData(1, 11);
        combo.SetItemData(2, 12);
    }
    TypingCombo combo;
};

} // namespace

TEST_F(ComboFixture, TypingNarrowsTheListAndCompletesTheFirstMatch)
{
    EXPECT_EQ(combo.Type("a"), 1);
    combo.RunPostedMessages();
    EXPECT_EQ(combo.Type("al"), 1);
    EXPECT_EQ(combo.Shown(), (std::vector<std::string>{"alpha", "alps"}));
    EXPECT_TRUE(combo.GetDroppedState());
    EXPECT_TRUE(combo.IsFiltered());
    EXPECT_EQ(combo.GetWindowText(), "alpha");
    combo.RunPostedMessages();
    // "pha", the completed part, is selected so that typing on replaces it.
    EXPECT_EQ(combo.Selection(), std::make_pair(2, 5));
    // The narrowed list keeps each item's data.
    EXPECT_EQ(combo.GetItemData(1), 11u);
}

TEST_F(ComboFixture, OneExactMatchClosesRestoresAndSelectsWithANotification)
{
    combo.Type("al");
    combo.RunPostedMessages();
    combo.Type("alp");
    combo.RunPostedMessages();
    EXPECT_EQ(combo.Type("alps"), 1);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_FALSE(combo.IsFiltered());
    EXPECT_EQ(combo.GetCount(), 3);
    EXPECT_EQ(combo.GetWindowText(), "alps");
    EXPECT_TRUE(combo.m_notifications.empty()); // posted, not sent
    combo.RunPostedMessages();
    ASSERT_NE(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(combo.GetLBText(combo.GetCurSel()), "alps");
    EXPECT_EQ(combo.GetItemData(combo.GetCurSel()), 11u);
    EXPECT_EQ(combo.m_notifications, std::vector<int>{CBN_SELCHANGE});
    // The edit selection is removed: the caret sits after the text.
    EXPECT_EQ(combo.Selection(), std::make_pair(4, 4));
    CString text;
    combo.GetTextInSelChange(text);
    EXPECT_EQ(text, "alps");
}

TEST_F(ComboFixture, DeletingTheCompletedPartKeepsTheTypedText)
{
    combo.Type("al");
    combo.RunPostedMessages();
    // Delete removes the selected "pha": the edit falls back to "al".
    EXPECT_EQ(combo.Type("al"), 1);
    EXPECT_EQ(combo.GetWindowText(), "al");
    combo.RunPostedMessages();
    EXPECT_EQ(combo.Selection(), std::make_pair(2, 2));
    // Backspace on to "a": still the typed text, never a new completion.
    combo.Type("a");
    EXPECT_EQ(combo.GetWindowText(), "a");
}

TEST_F(ComboFixture, MatchingIsCaseSensitiveAndNoMatchRestoresTheList)
{
    combo.Type("al");
    combo.RunPostedMessages();
    EXPECT_EQ(combo.Type("Al"), 0);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_FALSE(combo.IsFiltered());
    EXPECT_EQ(combo.GetCount(), 3);
    // The list was narrowed: the typed text is put back with the caret at its end.
    EXPECT_EQ(combo.GetWindowText(), "Al");
    EXPECT_EQ(combo.Selection(), std::make_pair(2, 2));

    EXPECT_EQ(combo.Type(""), 0);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);

    std::vector<CString> matches;
    TypingCombo other;
    for (const char* text : {"abc", "Abd", "abx"})
        other.AddString(text);
    EXPECT_EQ(other.GetMatches("ab", matches, FALSE), 2);
    EXPECT_EQ(other.GetMatches("ab", matches, TRUE), 1);
    EXPECT_EQ(matches.front(), "abc");
    EXPECT_EQ(other.GetMatches("", matches, FALSE), 0);
    // The exact search is the list control's: whole texts, any case, from after the start.
    EXPECT_EQ(other.FindStringExact(-1, "ABD"), 1);
    EXPECT_EQ(other.FindStringExact(-1, "ab"), CB_ERR);
    EXPECT_EQ(other.FindStringExact(2, "abc"), 0);
}

TEST_F(ComboFixture, AnEditUpdateDuringACompletionInAnyInstanceDoesNothing)
{
    // The completion sets the edit text, which calls the edit-update handler again.
    EXPECT_EQ(combo.Type("al"), 1);
    EXPECT_EQ(combo.m_results, (std::vector<int>{0, 1}));

    // Another instance whose edit changes while this one completes answers 0 as well.
    struct Linked : TypingCombo
    {
        TypingCombo* m_pOther = nullptr;
        int m_nOther = -1;

    protected:
        void OnEditUpdate() override
        {
            TypingCombo::OnEditUpdate();
            if (m_pOther != nullptr && m_nOther == -1)
                m_nOther = m_pOther->Type("be");
        }
    } linked;
    linked.AddString("beta");
    TypingCombo other;
    other.AddString("beta");
    linked.m_pOther = &other;
    EXPECT_EQ(linked.Type("b"), 1);
    EXPECT_EQ(linked.m_nOther, 0);
    EXPECT_EQ(other.GetWindowText(), "be"); // changed, not completed
}

TEST_F(ComboFixture, TheListAndTheDataArraysStayInStep)
{
    int a = 1, b = 2;
    combo.SetItemDataPtr(0, &a);
    combo.SetItemDataPtr(0, &b); // an index with data: inserted, the later ones move up
    EXPECT_EQ(combo.GetItemDataPtr(0), &b);
    combo.Type("al");
    // The narrowed list holds alpha (position 0: pointer b) and alps (position 1: pointer a).
    EXPECT_EQ(combo.GetItemDataPtr(0), &b);
    EXPECT_EQ(combo.GetItemDataPtr(1), &a);

    combo.Type("zz");
    EXPECT_EQ(combo.DeleteString(0), 2);
    EXPECT_EQ(combo.GetCount(), 2);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.Type("al"), 0);
    EXPECT_EQ(combo.InsertString(-1, "x"), CB_ERR);
    EXPECT_EQ(combo.InsertString(0, "x"), 0);

    CString text;
    combo.OnFirstString();
    EXPECT_TRUE(combo.OnNextString(text));
    EXPECT_EQ(text, "x");
    EXPECT_FALSE(combo.OnNextString(text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(AutoComboBoxWidget, TypingInTheEditNarrowsTheShownList)
{
    EnsureApplication();
    AutoComboBoxWidget widget;
    for (const char* text : {"alpha", "alps", "beta"})
        widget.Combo().AddString(text);
    widget.Sync();
    EXPECT_EQ(widget.count(), 3);
    widget.lineEdit()->setText("al");
    emit widget.lineEdit()->textEdited("al");
    EXPECT_EQ(widget.count(), 2);
    EXPECT_EQ(widget.lineEdit()->text(), "alpha");
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.lineEdit()->selectedText(), "pha");
}
