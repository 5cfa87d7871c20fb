/*
 * Runs a Qt file dialog from Win32-style settings: OFN_ flags, a filter string divided by bars,
 * and a default extension. The constructor stores the settings and converts the filter once;
 * DoModal builds a new QFileDialog from them, runs it and copies the choice back. An accepted
 * dialog replaces the stored path, and until then GetFileName and GetFileExt work on the name
 * given to the constructor.
 */
#include "tesk/FileDialogEx.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>

CFileDialogEx::CFileDialogEx(BOOL openFileDialog, const char* defaultExtension,
                             const char* fileName, DWORD flags, const char* filter, QWidget* parent)
    : m_bOpenFileDialog(openFileDialog), m_strDefaultExtension(defaultExtension),
      m_strPathName(fileName), m_dwFlags(flags), m_filter(QtFilter(filter)), m_pParent(parent)
{
}

// Reads the text as pairs of label and patterns and stops at an empty label:
// "Text|*.txt;*.log|All|*.*||" becomes "Text (*.txt *.log);;All (*)". A last label without
// patterns is dropped.
QString CFileDialogEx::QtFilter(const char* filter)
{
    if (filter == nullptr)
        return {};
    const QStringList parts = QString::fromUtf8(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // "*.*" on Windows matches names without an extension too.
        patterns.replace(QLatin1String("*.*"), QLatin1String("*"));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(QLatin1String(";;"));
}

int CFileDialogEx::DoModal()
{
    QFileDialog dialog(m_pParent);
    dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (m_bOpenFileDialog) {
        // Multiple selection takes precedence when both flags are set.
        dialog.setFileMode((m_dwFlags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                           : (m_dwFlags & OFN_FILEMUSTEXIST)  ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting by default, so a missing flag has to switch the question off.
        if (!(m_dwFlags & OFN_OVERWRITEPROMPT))
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    if (!m_filter.isEmpty())
        dialog.setNameFilter(m_filter);
    if (!m_strDefaultExtension.IsEmpty())
        dialog.setDefaultSuffix(QString::fromStdString(m_strDefaultExtension.str()));
    if (!m_strTitle.IsEmpty())
        dialog.setWindowTitle(QString::fromStdString(m_strTitle.str()));
    if (!m_strInitialFolder.IsEmpty())
        dialog.setDirectory(QString::fromStdString(m_strInitialFolder.str()));
    if (!m_strPathName.IsEmpty())
        dialog.selectFile(QString::fromStdString(m_strPathName.str()));

    // The pointer refers to a local object, so it is set only around exec() and cleared before any
    // return.
    m_pRunning = &dialog;
    const int result = dialog.exec();
    m_pRunning = nullptr;
    // Cancelling returns before the lists are touched, so an earlier choice survives.
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    m_pathNames.clear();
    for (const QString& file : dialog.selectedFiles())
        m_pathNames.emplace_back(file.toStdString());
    m_strPathName = m_pathNames.front();
    return IDOK;
}

CString CFileDialogEx::GetFileName() const
{
    return CString(QFileInfo(QString::fromStdString(m_strPathName.str())).fileName().toStdString());
}

CString CFileDialogEx::GetFileExt() const
{
    // Gives the part after the last dot, without the dot: "a.tar.gz" yields "gz".
    return CString(QFileInfo(QString::fromStdString(m_strPathName.str())).suffix().toStdString());
}
