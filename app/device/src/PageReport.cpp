/*
 * Shows page warnings in a message box and reports exceptions.
 */
#include "device/PageReport.h"

#include "shell/ErrorReport.h"

void ShowPageWarning(const std::string& text)
{
    AfxMessageBox(text, MB_ICONWARNING);
}

void ReportPageException()
{
    ReportCurrentException();
}
