/*
 * Shows the link's messages in a modeless window, with filters, a stop button and a remembered
 * position. Lines enter through the sink set by Attach; AddDebugMsg strips and queues them, and
 * Append filters and shows them on the window's own thread. CLinkDebugWindow creates the dialog,
 * attaches it and takes it down again. Detach has to run before the dialog goes, since the sink
 * calls into it.
 */
#include "halvane/ui/LinkDebugWindow.h"

#include "widgets/ui/ScreenPosition.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMoveEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Red sits in the lowest byte, as in a Windows COLORREF: 0x0000FF gives pure red and 0xFF0000 pure
// blue. The default marker is tested first, because it stands for the fallback and not for a
// colour.
QColor FromColourRef(LinkDebugColour colour, const QColor& fallback)
{
    if (colour == kLinkDebugDefaultColour)
        return fallback;
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

} // namespace

CLinkDebugDlg::CLinkDebugDlg(ISettingsStore& store, QWidget* parent)
    : QDialog(parent, Qt::Window), m_store(store)
{
    setWindowTitle(kLinkDebugTitle);
    setModal(false);
    m_log.Load(store);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Message Filters", this);
    auto* grid = new QGridLayout(group);
    for (int i = 0; i < LDF_COUNT; ++i) {
        const auto filter = static_cast<LinkDebugFilter>(i);
        auto* box = new QCheckBox(LinkDebugFilters()[static_cast<std::size_t>(i)].szCaption, group);
        box->setChecked(m_log.Filter(filter));
        connect(box, &QCheckBox::toggled, this,
                [this, filter](bool on) { m_log.SetFilter(filter, on); });
        // Three boxes to a row: filter 4 lands in row 1, column 1.
        grid->addWidget(box, i / 3, i % 3);
        m_filters[static_cast<std::size_t>(i)] = box;
    }
    layout->addWidget(group);
    layout->addWidget(new QLabel("Messages", this));
    m_pText = new QTextEdit(this);
    m_pText->setReadOnly(true);
    m_pText->setUndoRedoEnabled(false);
    m_pText->setLineWrapMode(QTextEdit::NoWrap);
    m_pText->setFont(QFont("Monospace"));
    layout->addWidget(m_pText, 1);
    auto* buttons = new QHBoxLayout;
    m_pCopy = new QPushButton("Copy", this);
    m_pStop = new QPushButton("Sto&p", this);
    m_pStop->setCheckable(true);
    m_pClear = new QPushButton("Clear &Session", this);
    auto* close = new QPushButton("&Close", this);
    close->setDefault(true);
    for (QPushButton* button : {m_pCopy, m_pStop, m_pClear})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(560, 420);

    connect(m_pCopy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(m_pText->toPlainText()); });
    connect(m_pClear, &QPushButton::clicked, this, [this] { m_pText->clear(); });
    // SetStopped may return a line to show. It goes straight to AppendShown, because Append drops
    // whatever arrives while the log is stopped.
    connect(m_pStop, &QPushButton::toggled, this, [this](bool on) {
        const std::string line = m_log.SetStopped(on);
        if (!line.empty())
            AppendShown(CLinkDebugLog::DisplayText(line), kLinkDebugFailColour);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

// Detaching comes first so that no new line is handed to a half-destroyed dialog; filters and
// position are saved after that.
CLinkDebugDlg::~CLinkDebugDlg()
{
    Detach();
    m_log.Save(m_store);
}

void CLinkDebugDlg::Attach()
{
    m_bAttached = true;
    SetLinkDebugSink([this](int msgType, const std::string& text, LinkDebugColour colour) {
        AddDebugMsg(msgType, text, colour);
    });
}

void CLinkDebugDlg::Detach()
{
    if (!m_bAttached)
        return;
    m_bAttached = false;
    // Waits for a line being handed over; lines queued before are dropped with the window.
    SetLinkDebugSink({});
}

// The text is copied without its line breaks because the caller's string may be gone when the
// queued call runs. With `this` as context, Qt runs Append on the dialog's thread and drops the
// call if the dialog has been destroyed.
void CLinkDebugDlg::AddDebugMsg(int msgType, const std::string& text, LinkDebugColour colour)
{
    std::string line;
    line.reserve(text.size());
    for (const char c : text)
        if (c != '\r' && c != '\n')
            line.push_back(c);
    QMetaObject::invokeMethod(
        this, [this, msgType, line = std::move(line), colour] { Append(msgType, line, colour); },
        Qt::QueuedConnection);
}

// Filters and the stop state are applied as a line arrives, so changing them later neither hides
// nor brings back earlier lines.
void CLinkDebugDlg::Append(int msgType, const std::string& text, LinkDebugColour colour)
{
    if (!m_log.Shows(msgType) || m_log.IsStopped())
        return;
    AppendShown(CLinkDebugLog::DisplayText(text), colour);
}

void CLinkDebugDlg::AppendShown(const std::string& text, LinkDebugColour colour)
{
    QTextCursor cursor(m_pText->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(FromColourRef(colour, palette().color(QPalette::Text)));
    cursor.insertText(QString::fromStdString(text), format);
    m_pText->verticalScrollBar()->setValue(m_pText->verticalScrollBar()->maximum());
}

void CLinkDebugDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // Moves made before the window is shown are not recorded. The frame's corner is stored, not
    // the client area's, because move() places the frame too.
    if (isVisible()) {
        m_log.x = frameGeometry().left();
        m_log.y = frameGeometry().top();
    }
}

CLinkDebugWindow::~CLinkDebugWindow()
{
    CloseDebugWindow();
}

// Returns 1 when a dialog was created and 0 when the existing one was merely brought to the front.
int CLinkDebugWindow::Open()
{
    if (m_pDialog) {
        m_pDialog->show();
        m_pDialog->raise();
        m_pDialog->activateWindow();
        return 0;
    }
    m_pDialog = new CLinkDebugDlg(m_store, m_pParent);
    m_pDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_pDialog->Attach();
    // The remembered place, unless it is off the screen there is now.
    const CLinkDebugLog& log = m_pDialog->Log();
    if (IsWindowPosOnScreen(log.x, log.y, m_pDialog))
        m_pDialog->move(log.x, log.y);
    m_pDialog->show();
    return 1;
}

void CLinkDebugWindow::CloseDebugWindow()
{
    if (m_pDialog) {
        CLinkDebugDlg* dialog = m_pDialog;
        // The sink is cut and the member cleared before the delete, so nothing reaches the dialog
        // through either while it is being destroyed.
        dialog->Detach();
        m_pDialog = nullptr;
        delete dialog;
    }
}
