/*
 * Turns Enter and Escape in a line edit into one end-of-edit callback, which gets true for Escape.
 */
#include "tesk/TreeEdit.h"

#include <QKeyEvent>

bool CTreeEdit::OnChar(int character)
{
    if (character != 13 && character != 27)
        return false;
    if (m_endEdit)
        m_endEdit(character == 27);
    return true;
}

void CTreeEdit::keyPressEvent(QKeyEvent* event)
{
    int character = 0;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        character = 13;
        break;
    case Qt::Key_Escape:
        character = 27;
        break;
    default:
        break;
    }
    // Accepted here, the key does not travel on to a parent widget.
    if (character != 0 && OnChar(character)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
