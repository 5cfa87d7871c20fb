#include "widgets/ui/WaitCursor.h"

#include "widgets/WaitCursorHook.h"

namespace {

// Only under a widget application, as CWaitCursor: the document tests run on a core one.
bool HasWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void ShowWaitCursor()
{
    if (HasWidgets())
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void RestoreCursor()
{
    if (HasWidgets())
        QApplication::restoreOverrideCursor();
}

[[maybe_unused]] const bool installed = [] {
    InstallWaitCursorHook();
    return true;
}();

} // namespace

void InstallWaitCursorHook()
{
    SetWaitCursorHook({ShowWaitCursor, RestoreCursor});
}
