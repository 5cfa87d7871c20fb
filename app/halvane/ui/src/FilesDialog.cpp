/*
 * Shows a multi-select open dialog, blocks until it closes, then returns the chosen paths as
 * strings; the result is empty when the dialog ends with anything but IDOK.
 */
#include "halvane/ui/FilesDialog.h"

#include "tesk/FileDialogEx.h"

std::vector<std::string> RunOpenFilesDialog(QWidget* owner, const OpenFilesPrompt& prompt)
{
    CFileDialogEx dialog(TRUE, prompt.defaultExtension.c_str(), nullptr,
                         prompt.flags | OFN_ALLOWMULTISELECT, prompt.filter.c_str(), owner);
    dialog.SetTitle(CString(prompt.title));
    dialog.SetInitialFolder(CString(prompt.folder));
    if (dialog.DoModal() != IDOK)
        return {};
    std::vector<std::string> files;
    for (const CString& path : dialog.GetPathNames())
        files.push_back(path.str());
    return files;
}
