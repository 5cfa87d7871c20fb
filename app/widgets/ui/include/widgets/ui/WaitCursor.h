#pragma once

// The wait cursor for the length of a scope, put back on every path out of it; nothing without
// a widget application (the document tests run on a core one).
#include <QApplication>

class CWaitCursor
{
public:
    CWaitCursor() : m_bSet(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_bSet)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~CWaitCursor()
    {
        if (m_bSet)
            QApplication::restoreOverrideCursor();
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    bool m_bSet;
};

// The documents' wait cursor (halvane/WaitCursorHook.h) shown as this one is; set when the
// library loads, and by the program at its start.
void InstallWaitCursorHook();
