/*
 * Shows a design's plain and warning messages in message boxes and passes exceptions to
 * ReportCurrentException.
 */
#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"

#include <string>

void ShowDesignMessage(const std::string& text)
{
    AfxMessageBox(text, MB_OK);
}

void ShowDesignWarning(const std::string& text, UINT id)
{
    AfxMessageBox(text, MB_OK | MB_ICONWARNING, id);
}

void ReportDesignError()
{
    ReportCurrentException();
}
