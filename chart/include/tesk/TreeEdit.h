#pragma once

// The edit a tree view uses for in-place label editing inside dialogs: it takes Enter and
// Escape itself (a dialog would otherwise press its default or Cancel button) and ends the edit
// at once, keeping the text on Enter and cancelling it on Escape.
#include <QLineEdit>

#include <functional>

constexpr int DLGC_WANTALLKEYS = 4;

class CTreeEdit : public QLineEdit
{
public:
    // Called with TRUE to cancel the edit (Escape), FALSE to keep the text (Enter): the tree's
    // "end the label edit now".
    using EndEditHandler = std::function<void(bool cancel)>;

    explicit CTreeEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

    void SetEndEditHandler(EndEditHandler handler) { m_endEdit = std::move(handler); }
    static int OnGetDlgCode() { return DLGC_WANTALLKEYS; }
    // True when the character was taken (Enter 13, Escape 27).
    bool OnChar(int character);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    EndEditHandler m_endEdit;
};
