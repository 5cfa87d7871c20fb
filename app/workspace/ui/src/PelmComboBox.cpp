/*
 * Puts a Qt combo box in front of a CPelmCombo, which holds the entries, the selection and the
 * typed-text rules. User input goes to m_combo first, and Sync then redraws this widget from it;
 * m_bSyncing keeps changes made during that redraw from coming back as input.
 */
#include "workspace/ui/PelmComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

// The 1 makes m_combo commit typed text when the focus leaves.
CPelmComboBox::CPelmComboBox(CPelmCombo::Style style, QWidget* parent)
    : QComboBox(parent), m_combo(1, style)
{
    setEditable(style != CPelmCombo::Style::DropDownList);
    // Return must not add the typed text to the list as a new entry.
    setInsertPolicy(QComboBox::NoInsert);
    setFocusPolicy(Qt::StrongFocus);
    if (QLineEdit* edit = lineEdit()) {
        edit->setReadOnly(style == CPelmCombo::Style::Simple);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (m_bSyncing)
                return;
            m_combo.OnEditChange(CString(text.toStdString().c_str()));
        });
    }
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        if (m_bSyncing)
            return;
        m_combo.SetCurSel(index);
        m_combo.OnSelChange();
        Sync();
    });
}

void CPelmComboBox::Sync()
{
    m_bSyncing = true;
    ShowAutoComboBox(*this, m_combo);
    m_bSyncing = false;
}

void CPelmComboBox::wheelEvent(QWheelEvent* event)
{
    // The wheel scrolls the dialog, never the choice.
    event->ignore();
}

void CPelmComboBox::focusOutEvent(QFocusEvent* event)
{
    // May select the typed entry, so Sync has to follow.
    m_combo.OnKillFocus();
    Sync();
    QComboBox::focusOutEvent(event);
}

bool CPelmComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        int code = 0;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            code = CPelmCombo::kKeyReturn;
        else if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            code = CPelmCombo::kKeyTab;
        if (code) {
            // Qt reports Shift+Tab as Key_Backtab, so that key counts as shifted.
            const int direction = m_combo.OnEditKey(code, shift || key->key() == Qt::Key_Backtab);
            Sync();
            if (direction)
                focusNextPrevChild(direction == 2);
            // The key is used up here, so Return does not also press a dialog's default button.
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}
