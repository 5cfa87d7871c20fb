/*
 * Completes what the user types in a combo box from a list of items. The logic keeps two lists:
 * m_arrItems with its data arrays is the full set, while m_control holds the rows shown, which
 * narrow to the matches during typing and grow back afterwards. EditUpdate hands the edit text to
 * OnComplete, which either narrows the rows or restores them, and steps that must wait are posted.
 * The Qt widget feeds edits and choices into that logic, runs the posted steps from the event loop
 * and copies the resulting state back with Sync.
 */
#include "tesk/AutoComboBox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

// Above zero while a completion runs in any instance; EditUpdate then returns 0, so text written
// by the completion is not completed in turn.
int CAutoComboBox::ms_nCompleting = 0;

namespace {

// Within the array the value is inserted and later ones move up; past the end the gap is filled
// with T{}. Putting 9 at index 3 of {1, 2} gives {1, 2, 0, 9}.
template <typename T> void InsertOrGrow(std::vector<T>& array, int index, T value)
{
    const auto at = static_cast<std::size_t>(index);
    if (at >= array.size()) {
        array.resize(at + 1, T{});
        array[at] = value;
    } else {
        array.insert(array.begin() + index, value);
    }
}

} // namespace

int CAutoComboBox::ControlAddString(const char* text)
{
    m_control.push_back({text, nullptr, 0});
    return GetCount() - 1;
}

void CAutoComboBox::ControlResetContent()
{
    m_control.clear();
    m_nCurSel = CB_ERR;
}

int CAutoComboBox::AddString(const char* text)
{
    const int index = ControlAddString(text);
    if (index >= 0 && static_cast<std::size_t>(index) <= m_arrItems.size())
        m_arrItems.insert(m_arrItems.begin() + index, CString(text));
    return index;
}

int CAutoComboBox::InsertString(int index, const char* text)
{
    if (index < 0 || index > GetCount())
        return CB_ERR;
    if (static_cast<std::size_t>(index) <= m_arrItems.size())
        m_arrItems.insert(m_arrItems.begin() + index, CString(text));
    m_control.insert(m_control.begin() + index, ControlItem{text, nullptr, 0});
    if (m_nCurSel >= index)
        ++m_nCurSel;
    return index;
}

int CAutoComboBox::DeleteString(int index)
{
    if (index < 0)
        return CB_ERR;
    const auto at = static_cast<std::size_t>(index);
    if (at < m_arrItems.size())
        m_arrItems.erase(m_arrItems.begin() + index);
    if (at < m_arrItemPtrs.size())
        m_arrItemPtrs.erase(m_arrItemPtrs.begin() + index);
    if (at < m_arrItemNumbers.size())
        m_arrItemNumbers.erase(m_arrItemNumbers.begin() + index);
    if (index >= GetCount())
        return CB_ERR;
    m_control.erase(m_control.begin() + index);
    if (m_nCurSel == index)
        m_nCurSel = CB_ERR;
    else if (m_nCurSel > index)
        --m_nCurSel;
    return GetCount();
}

int CAutoComboBox::SetItemDataPtr(int index, void* data)
{
    if (index < 0)
        return CB_ERR;
    InsertOrGrow(m_arrItemPtrs, index, data);
    if (index >= GetCount())
        return CB_ERR;
    m_control[static_cast<std::size_t>(index)].ptr = data;
    return 0;
}

int CAutoComboBox::SetItemData(int index, ItemNumber data)
{
    if (index < 0)
        return CB_ERR;
    InsertOrGrow(m_arrItemNumbers, index, data);
    if (index >= GetCount())
        return CB_ERR;
    m_control[static_cast<std::size_t>(index)].number = data;
    return 0;
}

void CAutoComboBox::ResetContent()
{
    m_arrItems.clear();
    m_arrItemPtrs.clear();
    m_arrItemNumbers.clear();
    ControlResetContent();
}

void CAutoComboBox::GetTextInSelChange(CString& text) const
{
    text = m_nCurSel != CB_ERR ? GetLBText(m_nCurSel) : m_strEdit;
}

CString CAutoComboBox::GetLBText(int index) const
{
    return index >= 0 && index < GetCount() ? m_control[static_cast<std::size_t>(index)].text
                                            : CString();
}

void* CAutoComboBox::GetItemDataPtr(int index) const
{
    return index >= 0 && index < GetCount() ? m_control[static_cast<std::size_t>(index)].ptr
                                            : nullptr;
}

CAutoComboBox::ItemNumber CAutoComboBox::GetItemData(int index) const
{
    return index >= 0 && index < GetCount() ? m_control[static_cast<std::size_t>(index)].number : 0;
}

int CAutoComboBox::SetCurSel(int index)
{
    if (index < 0 || index >= GetCount()) {
        m_nCurSel = CB_ERR;
        return CB_ERR;
    }
    m_nCurSel = index;
    // The edit text is assigned directly, not through SetWindowText, so selecting a row does not
    // start a completion.
    m_strEdit = GetLBText(index);
    m_nSelStart = 0;
    m_nSelEnd = m_strEdit.GetLength();
    return index;
}

int CAutoComboBox::FindStringExact(int start, const char* text) const
{
    // The search begins after start, wraps round and ignores case, as the control's does.
    const int count = GetCount();
    // With 3 rows and start 1 the order is 2, 0, 1, so the start row comes last. An empty control
    // skips the loop and with it a division by zero.
    for (int step = 1; step <= count; ++step) {
        const int index = ((start < 0 ? -1 : start) + step) % count;
        if (m_control[static_cast<std::size_t>(index)].text.CompareNoCase(text) == 0)
            return index;
    }
    return CB_ERR;
}

void CAutoComboBox::SetWindowText(const char* text)
{
    const bool changed = m_strEdit != CString(text);
    m_strEdit = text;
    m_nSelStart = m_nSelEnd = m_strEdit.GetLength();
    if (changed)
        OnEditUpdate();
}

void CAutoComboBox::SetEditSel(int start, int end)
{
    const int length = m_strEdit.GetLength();
    if (start < 0) {
        m_nSelStart = m_nSelEnd = length;
        return;
    }
    // The start is capped first because std::clamp needs a lower bound no greater than the upper.
    // In a text of 6, (2, -1) selects 2 to 6 and (4, 1) gives an empty selection at 4.
    m_nSelStart = std::min(start, length);
    m_nSelEnd = end < 0 ? length : std::clamp(end, m_nSelStart, length);
}

void CAutoComboBox::GetEditSel(int& start, int& end) const
{
    start = m_nSelStart;
    end = m_nSelEnd;
}

void CAutoComboBox::ShowDropDown(bool show)
{
    const bool wasDropped = m_bDropped;
    m_bDropped = show;
    if (wasDropped && !show)
        OnCloseup();
}

void CAutoComboBox::RunPostedMessages()
{
    while (!m_posted.empty()) {
        const std::function<void()> message = std::move(m_posted.front());
        // The message leaves the queue before it runs, so it may post others; those run in this
        // same loop.
        m_posted.pop_front();
        message();
    }
}

BOOL CAutoComboBox::OnNextString(CString& text)
{
    if (m_nNextIndex < 0 || static_cast<std::size_t>(m_nNextIndex) >= m_arrItems.size()) {
        text.Empty();
        return FALSE;
    }
    text = m_arrItems[static_cast<std::size_t>(m_nNextIndex++)];
    return TRUE;
}

BOOL CAutoComboBox::OnMatchString(const CString& typed, const CString& item)
{
    // A case-sensitive prefix test, unlike FindStringExact: "ab" accepts "abc" but not "Abc" or
    // "a".
    return item.str().compare(0, typed.str().size(), typed.str()) == 0 &&
           item.GetLength() >= typed.GetLength();
}

void CAutoComboBox::InsertPreviousItem(const CString& text)
{
    // The search runs from the back, so among equal texts the last one supplies the data. In a
    // list of 4, a hit on the last item gives position 4 - 1 = 3.
    const auto found = std::find(m_arrItems.rbegin(), m_arrItems.rend(), text);
    if (found == m_arrItems.rend())
        return;
    const auto position = static_cast<std::size_t>(m_arrItems.rend() - found - 1);
    const int index = ControlAddString(text);
    ControlItem& item = m_control[static_cast<std::size_t>(index)];
    if (position < m_arrItemPtrs.size())
        item.ptr = m_arrItemPtrs[position];
    if (position < m_arrItemNumbers.size())
        item.number = m_arrItemNumbers[position];
}

BOOL CAutoComboBox::IgnoreCompletion(const CString& text) const
{
    // True when the user has shortened the text, as from "abc" to "ab"; filling in the suggestion
    // again would undo the deletion.
    return OnMatchString(text, m_strPrevious);
}

int CAutoComboBox::GetMatches(const char* prefix, std::vector<CString>& matches, int firstOnly)
{
    matches.clear();
    const CString typed(prefix);
    if (typed.IsEmpty())
        return 0;
    OnFirstString();
    CString item;
    while (OnNextString(item)) {
        if (OnMatchString(typed, item)) {
            matches.push_back(item);
            if (firstOnly)
                break;
        }
    }
    return static_cast<int>(matches.size());
}

void CAutoComboBox::RefillOriginalList()
{
    m_arrMatches.clear();
    for (std::size_t position = 0; position < m_arrItems.size(); ++position) {
        const CString& text = m_arrItems[position];
        // Rows still shown stay where they are and the missing ones are appended, so the order can
        // differ from m_arrItems: with ant, bee, bat narrowed to bee, bat, the result is bee, bat,
        // ant. The lookup ignores case, so an item is not added when a row differing only in case
        // is there.
        if (FindStringExact(-1, text) != CB_ERR)
            continue;
        ControlItem& item = m_control[static_cast<std::size_t>(ControlAddString(text))];
        if (position < m_arrItemPtrs.size())
            item.ptr = m_arrItemPtrs[position];
        if (position < m_arrItemNumbers.size())
            item.number = m_arrItemNumbers[position];
    }
}

int CAutoComboBox::OnComplete(CString& text)
{
    std::vector<CString> matches;
    int result = 0;
    if (!text.IsEmpty() && GetMatches(text, matches, FALSE) > 0) {
        DoCompletion(text, matches);
        result = 1;
    } else {
        // The flag makes OnCloseup return early, so this close is not taken for a choice by the
        // user.
        m_bClosing = 1;
        ShowDropDown(false);
        m_bClosing = 0;
        RefillOriginalList();
        if (m_bFiltered) {
            SetWindowText(text);
            SetEditSel(text.GetLength(), text.GetLength());
        }
        if (text.IsEmpty())
            m_nCurSel = CB_ERR;
        m_bFiltered = 0;
    }
    // Stored only now, because DoCompletion compares the new text with the one from the edit
    // before.
    m_strPrevious = text;
    return result;
}

void CAutoComboBox::DoCompletion(const CString& text, const std::vector<CString>& matches)
{
    // Only the shown rows go; ResetContent would also empty m_arrItems, from which the rows are
    // refilled.
    ControlResetContent();
    m_arrMatches = matches;
    for (const CString& match : m_arrMatches)
        InsertPreviousItem(match);

    if (matches.size() == 1 && matches.front() == text) {
        m_bClosing = 1;
        ShowDropDown(false);
        m_bClosing = 0;
        RefillOriginalList();
        SetWindowText(text);
        m_bFiltered = 0;
        const int found = FindStringExact(-1, text);
        if (found != CB_ERR) {
            // Posted so that it runs after the completion has finished, and ahead of the caret
            // message below: SetCurSel selects the whole text, and SetEditSel(-1, 0) then leaves
            // the caret at the end.
            Post([this, found] {
                SetCurSel(found);
                Notify(CBN_SELCHANGE);
            });
        }
        Post([this] { SetEditSel(-1, 0); });
        return;
    }

    ShowDropDown(true);
    m_bFiltered = 1;
    const int typed = text.GetLength();
    if (IgnoreCompletion(text))
        SetWindowText(text);
    else
        SetWindowText(matches.front());
    // With "ab" typed and "abcd" as first match, the edit holds "abcd" and this selects 2 to 4, so
    // the next key typed replaces the suggested part.
    Post([this, typed] { SetEditSel(typed, -1); });
}

int CAutoComboBox::EditUpdate()
{
    if (ms_nCompleting > 0)
        return 0;
    ++ms_nCompleting;
    CString text = m_strEdit;
    const int result = OnComplete(text);
    --ms_nCompleting;
    return result;
}

void CAutoComboBox::OnCloseup()
{
    if (m_nCurSel == CB_ERR || m_bClosing)
        return;
    const CString text = GetLBText(m_nCurSel);
    m_bFiltered = 0;
    RefillOriginalList();
    const int found = FindStringExact(-1, text);
    SetCurSel(found);
    Notify(CBN_SELCHANGE);
}

AutoComboBoxWidget::AutoComboBoxWidget(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // the logic completes
    // textEdited comes from the user's typing and not from setText, so Sync does not trigger it.
    connect(lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { OnTextEdited(text); });
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        if (m_bSyncing)
            return;
        // The box and m_combo hold their rows in the same order, so the index fits both. Closing
        // the logic's list afterwards brings back the full set if it was dropped.
        m_combo.SetCurSel(index);
        m_combo.ShowDropDown(false);
        Sync();
    });
}

void AutoComboBoxWidget::OnTextEdited(const QString& text)
{
    if (m_bSyncing)
        return;
    m_combo.SetWindowText(text.toStdString().c_str());
    Sync();
    if (m_combo.HasPostedMessages()) {
        QTimer::singleShot(0, this, [this] {
            m_combo.RunPostedMessages();
            Sync();
        });
    }
}

void ShowAutoComboBox(QComboBox& box, const CAutoComboBox& combo)
{
    const QSignalBlocker blocker(&box);
    box.clear();
    for (int i = 0; i < combo.GetCount(); ++i)
        box.addItem(QString::fromStdString(combo.GetLBText(i).str()));
    // The index goes first because setting it also changes the text of an editable box, and the
    // logic's own text must win.
    box.setCurrentIndex(combo.GetCurSel());
    if (QLineEdit* edit = box.lineEdit())
        edit->setText(QString::fromStdString(combo.GetWindowText().str()));
}

void AutoComboBoxWidget::Sync()
{
    m_bSyncing = true;
    const QSignalBlocker blocker(this);
    ShowAutoComboBox(*this, m_combo);
    int start = 0;
    int end = 0;
    m_combo.GetEditSel(start, end);
    // setSelection takes a length, not an end: 2 to 4 becomes (2, 2).
    lineEdit()->setSelection(start, end - start);
    // The narrowed list waits in the drop-down: a popup opened here would take the keys the
    // user is still typing.
    if (!m_combo.GetDroppedState() && view()->isVisible())
        hidePopup();
    m_bSyncing = false;
}
