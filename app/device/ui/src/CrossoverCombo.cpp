/*
 * Shows a CCrossoverSlopeList in a combo box and carries choices and typed text back to it. A
 * user's change goes to the list first, then the colour is updated, then the callback runs; Sync
 * copies the other way, with m_bSyncing blocking the handlers. The list is not owned and must
 * outlive the box.
 */
#include "device/ui/CrossoverCombo.h"

#include <QLineEdit>
#include <QPalette>

#include <algorithm>

CCrossoverCombo::CCrossoverCombo(CCrossoverSlopeList* list, bool editable, QWidget* parent)
    : QComboBox(parent), m_pList(list)
{
    setEditable(editable);
    // By default Qt would add typed text as a new entry when Enter is pressed.
    if (editable)
        setInsertPolicy(QComboBox::NoInsert);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (m_bSyncing)
            return;
        m_pList->SetCurSel(index);
        UpdateColour();
        if (m_onChanged)
            m_onChanged();
    });
    if (QLineEdit* edit = lineEdit()) {
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (m_bSyncing)
                return;
            m_pList->SetEditText(text.toStdString());
            UpdateColour();
            if (m_onChanged)
                m_onChanged();
        });
    }
    Sync();
}

void CCrossoverCombo::Sync()
{
    m_bSyncing = true;
    QLineEdit* edit = lineEdit();
    // Saved first, because clear() also empties the edit.
    const int cursor = edit ? edit->cursorPosition() : 0;
    clear();
    for (const CCrossoverSlopeList::Entry& entry : m_pList->Entries())
        addItem(QString::fromStdString(entry.text), entry.value);
    setCurrentIndex(m_pList->GetCurSel());
    if (edit) {
        const QString text = QString::fromStdString(m_pList->EditText());
        if (edit->text() != text)
            edit->setText(text);
        // The new text may be shorter: a cursor at 5 goes to 2 in a text of two characters.
        edit->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
    }
    m_bSyncing = false;
    UpdateColour();
}

void CCrossoverCombo::SetHighlightInvalid(bool on)
{
    m_bHighlightInvalid = on;
    UpdateColour();
}

void CCrossoverCombo::UpdateColour()
{
    m_bShowingInvalid = m_bHighlightInvalid && isEditable() && !m_pList->IsTextInList();
    if (QLineEdit* edit = lineEdit()) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, m_bShowingInvalid ? QColor(255, 0, 0)
                                                           : this->palette().color(QPalette::Text));
        edit->setPalette(palette);
    }
}
