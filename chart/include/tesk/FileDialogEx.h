#pragma once

// The program's open and save file dialog, on QFileDialog, with the framework dialog's
// arguments: open flag, default extension, initial file name, flags and a filter of
// "description|patterns|...|" pairs.
#include "mfc/String.h"
#include "win/WinTypes.h"

#include <QString>

#include <vector>

class QWidget;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

class CFileDialogEx
{
public:
    CFileDialogEx(BOOL openFileDialog, const char* defaultExtension = nullptr,
                  const char* fileName = nullptr,
                  DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  const char* filter = nullptr, QWidget* parent = nullptr);
    virtual ~CFileDialogEx() = default;

    // IDOK after the user chose a file, IDCANCEL otherwise. The dialog is reachable while it
    // runs through RunningDialog (tests answer it from a timer).
    virtual int DoModal();
    QWidget* RunningDialog() const { return m_pRunning; }

    // The dialog's caption and the folder it opens in; empty keeps Qt's own.
    void SetTitle(const CString& title) { m_strTitle = title; }
    void SetInitialFolder(const CString& folder) { m_strInitialFolder = folder; }

    // The first file chosen; with OFN_ALLOWMULTISELECT every file chosen, in the dialog's order.
    CString GetPathName() const { return m_strPathName; }
    const std::vector<CString>& GetPathNames() const { return m_pathNames; }
    CString GetFileName() const;
    CString GetFileExt() const;
    DWORD GetFlags() const { return m_dwFlags; }

    // "Text (*.txt)|*.txt|All (*.*)|*.*||" as Qt's "Text (*.txt) (*.txt);;All (*.*) (*)".
    static QString QtFilter(const char* filter);

private:
    BOOL m_bOpenFileDialog;
    CString m_strDefaultExtension;
    CString m_strPathName;
    std::vector<CString> m_pathNames;
    CString m_strTitle;
    CString m_strInitialFolder;
    DWORD m_dwFlags;
    QString m_filter;
    QWidget* m_pParent;
    QWidget* m_pRunning = nullptr;
};
