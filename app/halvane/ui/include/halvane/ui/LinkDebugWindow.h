#pragma once

// The link's traffic as it happens, in colour and filtered by command kind. The link thread only
// queues lines to the window's thread and never waits for it.
#include "halvane/LinkDebugLog.h"
#include "halvane/LinkOwner.h"
#include "link/LinkDebug.h"

#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include <array>

class CLinkDebugDlg : public QDialog
{
public:
    CLinkDebugDlg(ISettingsStore& store, QWidget* parent = nullptr);
    ~CLinkDebugDlg() override;

    // From any thread: the line is queued to the window.
    void AddDebugMsg(int msgType, const std::string& text, LinkDebugColour colour);
    // Starts and stops taking the link's lines.
    void Attach();
    void Detach();

    const CLinkDebugLog& Log() const { return m_log; }
    QTextEdit* Text() const { return m_pText; }
    QCheckBox* FilterBox(LinkDebugFilter filter) const { return m_filters[filter]; }
    QPushButton* StopButton() const { return m_pStop; }
    QPushButton* ClearButton() const { return m_pClear; }
    QPushButton* CopyButton() const { return m_pCopy; }

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    void Append(int msgType, const std::string& text, LinkDebugColour colour);
    void AppendShown(const std::string& text, LinkDebugColour colour);

    ISettingsStore& m_store;
    CLinkDebugLog m_log;
    QTextEdit* m_pText = nullptr;
    std::array<QCheckBox*, LDF_COUNT> m_filters{};
    QPushButton* m_pStop = nullptr;
    QPushButton* m_pClear = nullptr;
    QPushButton* m_pCopy = nullptr;
    bool m_bAttached = false;
};

// Opens the window on request and closes it when the link goes.
class CLinkDebugWindow final : public ILinkDebugWindow
{
public:
    CLinkDebugWindow(ISettingsStore& store, QWidget* parent) : m_store(store), m_pParent(parent) {}
    ~CLinkDebugWindow();
    // 1 when it opened, 0 when it was open and came to the front.
    int Open();
    void OpenDebugWindow(CLink&) override { Open(); }
    void CloseDebugWindow() override;
    CLinkDebugDlg* Dialog() const { return m_pDialog; }

private:
    ISettingsStore& m_store;
    QWidget* m_pParent;
    QPointer<CLinkDebugDlg> m_pDialog;
};
