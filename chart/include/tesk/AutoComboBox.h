#pragma once

// A drop-down combo box that completes what the user types from its own list of items and
// narrows the drop-down list to the items that begin with the typed text. CAutoComboBox is the
// logic together with the state the control holds (its list, edit text and selection, drop-down
// state and the messages it posts to itself), so it runs without a window; AutoComboBoxWidget
// is its view.
#include "mfc/String.h"
#include "win/WinTypes.h"

#include <QComboBox>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

constexpr int CB_ERR = -1;
constexpr int CBN_SELCHANGE = 1;

class CAutoComboBox
{
public:
    using ItemNumber = std::uint32_t;

    CAutoComboBox() = default;
    virtual ~CAutoComboBox() = default;

    // The list, kept in step with the control.
    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(int index);
    int SetItemDataPtr(int index, void* data);
    int SetItemData(int index, ItemNumber data);
    void ResetContent();
    void GetTextInSelChange(CString& text) const;

    // The control: what the drop-down list shows now, its edit and selection.
    int GetCount() const { return static_cast<int>(m_control.size()); }
    CString GetLBText(int index) const;
    void* GetItemDataPtr(int index) const;
    ItemNumber GetItemData(int index) const;
    int GetCurSel() const { return m_nCurSel; }
    int SetCurSel(int index);
    int FindStringExact(int start, const char* text) const;
    CString GetWindowText() const { return m_strEdit; }
    // A changed text reaches the edit-update handler, whether the user or the code changed it.
    void SetWindowText(const char* text);
    // End -1 means the end of the text; start -1 removes the selection.
    void SetEditSel(int start, int end);
    void GetEditSel(int& start, int& end) const;
    bool GetDroppedState() const { return m_bDropped; }
    void ShowDropDown(bool show);
    bool IsFiltered() const { return m_bFiltered != 0; }

    // The parent's command notifications (CBN_SELCHANGE).
    void SetNotifyHandler(std::function<void(int code)> handler) { m_notify = std::move(handler); }
    // Runs the messages the control posted to itself; the view calls this from its event loop.
    void RunPostedMessages();
    bool HasPostedMessages() const { return !m_posted.empty(); }

    // The edit-update handler of a derived class calls this; 0 while a completion runs in any
    // instance.
    int EditUpdate();
    void OnCloseup();

protected:
    // The edit-update handler (CBN_EDITUPDATE); a derived class calls EditUpdate from it.
    virtual void OnEditUpdate() {}

    void OnFirstString() { m_nNextIndex = 0; }
    BOOL OnNextString(CString& text);
    static BOOL OnMatchString(const CString& typed, const CString& item);
    void InsertPreviousItem(const CString& text);
    BOOL IgnoreCompletion(const CString& text) const;
    int GetMatches(const char* prefix, std::vector<CString>& matches, int firstOnly);
    void RefillOriginalList();
    int OnComplete(CString& text);
    void DoCompletion(const CString& text, const std::vector<CString>& matches);

private:
    struct ControlItem
    {
        CString text;
        void* ptr = nullptr;
        ItemNumber number = 0;
    };
    int ControlAddString(const char* text);
    void ControlResetContent();
    void Post(std::function<void()> message) { m_posted.push_back(std::move(message)); }
    void Notify(int code) const
    {
        if (m_notify)
            m_notify(code);
    }

    std::vector<CString> m_arrItems;
    std::vector<CString> m_arrMatches;
    std::vector<void*> m_arrItemPtrs;
    std::vector<ItemNumber> m_arrItemNumbers;
    CString m_strPrevious;
    int m_nNextIndex = 0;
    int m_bClosing = 0;
    int m_bFiltered = 0;
    static int ms_nCompleting;

    std::vector<ControlItem> m_control;
    int m_nCurSel = CB_ERR;
    CString m_strEdit;
    int m_nSelStart = 0;
    int m_nSelEnd = 0;
    bool m_bDropped = false;
    std::deque<std::function<void()>> m_posted;
    std::function<void(int)> m_notify;
};

// The view: an editable combo box that mirrors the logic's list, text and selection.
// Shows `combo`'s entries, selection and edit text in `box`, without signals from `box`.
void ShowAutoComboBox(QComboBox& box, const CAutoComboBox& combo);

class AutoComboBoxWidget : public QComboBox
{
public:
    explicit AutoComboBoxWidget(QWidget* parent = nullptr);

    CAutoComboBox& Combo() { return m_combo; }
    // Shows the logic's state again (after changing the list from code).
    void Sync();

private:
    void OnTextEdited(const QString& text);

    class Completing : public CAutoComboBox
    {
    protected:
        void OnEditUpdate() override { EditUpdate(); }
    };
    Completing m_combo;
    bool m_bSyncing = false;
};
