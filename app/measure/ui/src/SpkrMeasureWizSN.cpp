/*
 * Asks for the serial number that identifies the loudspeaker, either typed or picked from the
 * speakers already known. The box and its edit field report each change to the model, which holds
 * the speaker list, the text and the button state; the page copies these back to the widgets
 * whenever it becomes active. The model reaches the user and the workspace only through the
 * callbacks built by SheetReporters. Next needs both a project and specifications on the sheet
 * before the model is asked to proceed.
 */
#include "measure/ui/SpkrMeasureWizSN.h"

#include "FocusLeft.h"

#include "workspace/WorkspaceDoc.h"

#include "shell/ComError.h"
#include "shell/MessageSink.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Data-model errors through the sheet's reporters, warnings through its messages, new speakers
// and configurations to the workspace's views.
CSpkrMeasureWizSNModel::Reporters SheetReporters(CSpkrMeasureWiz& sheet, CWizardPage* page)
{
    // The callbacks keep a reference to the sheet and a pointer to the page, so both must outlive
    // whatever holds the reporters.
    CSpkrMeasureWizSNModel::Reporters reporters;
    reporters.comError = [&sheet](const _com_error& error) {
        // ReportError takes an exception pointer, so the error object is packed into one without
        // being thrown here.
        sheet.Host().ReportError(std::make_exception_ptr(error));
    };
    reporters.warning = [&sheet](UINT id, const std::string& text) {
        sheet.Host().Message(id, text, MB_OK | MB_ICONWARNING | MB_HELP);
    };
    reporters.updateViews = [](UINT hint, IUnknown* collection) {
        if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get()) {
            // This wrapper lives on the stack, so views may use it only during the UpdateAllViews
            // call.
            const CInterface named{collection};
            workspace->UpdateAllViews(nullptr, hint, &named);
        }
    };
    reporters.setButtons = [page](unsigned buttons) { page->SetWizardButtons(buttons); };
    return reporters;
}

} // namespace

CSpkrMeasureWizSN::CSpkrMeasureWizSN(CSpkrMeasureWiz& sheet, QWidget* parent)
    : CSpkrMeasurePage(parent), m_pSerial(new QComboBox(this)),
      m_model(sheet, SheetReporters(sheet, this)), m_sheet(sheet)
{
    m_pSerial->setEditable(true);
    // Keeps Enter from adding the typed text as an entry; the box's indices must go on matching
    // the model's speaker list.
    m_pSerial->setInsertPolicy(QComboBox::NoInsert);
    m_pSerial->lineEdit()->setMaxLength(kSerialMaxLength);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel("A unique name must be used to identify the loudspeaker under test.  "
                            "For this purpose it is recommeded you use the serial number of the "
                            "loudspeaker.",
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* label = new QLabel("&Speaker serial number", this);
    label->setBuddy(m_pSerial);
    layout->addWidget(label);
    layout->addWidget(m_pSerial);
    auto* note = new QLabel("The serial number and the speaker configuration will be used to "
                            "identify the measurement associated with this loudspeaker.",
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch();
    connect(m_pSerial, &QComboBox::activated, this,
            [this](int index) { m_model.OnSerialSelChange(index); });
    // textEdited fires only for the user's own typing, so the setEditText in OnSetActive does not
    // come back here as an edit.
    connect(m_pSerial->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Typing a known name counts as selecting it, and case is ignored: with "SN12" in the
        // list, typing "sn12" selects that entry. Anything else goes to the model as new text.
        const int match = m_pSerial->findText(text, Qt::MatchFixedString);
        if (match >= 0)
            m_model.OnSerialSelChange(match);
        else
            m_model.OnSerialEdited(text.toStdString());
    });
    OnFocusLeft(m_pSerial->lineEdit(), [this] { m_model.OnSerialKillFocus(); });
}

void CSpkrMeasureWizSN::OnSetActive()
{
    CWizardPage::OnSetActive();
    if (m_sheet.m_pProject)
        m_model.OnSetActive(m_sheet.m_pProject.Get());
    // Clearing and refilling moves the current index several times; the blocker keeps the box from
    // announcing these steps.
    const QSignalBlocker blocker(m_pSerial);
    m_pSerial->clear();
    for (const auto& entry : m_model.Speakers())
        m_pSerial->addItem(QString::fromStdString(entry.name));
    m_pSerial->setCurrentIndex(m_model.SelectedIndex());
    // Set after the index, because setCurrentIndex overwrites the edit field with the entry's
    // text, or empties it for -1.
    m_pSerial->setEditText(QString::fromStdString(m_model.SerialText()));
    SetWizardButtons(m_model.Buttons());
}

bool CSpkrMeasureWizSN::validatePage()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The tests run left to right, so the model is never handed a missing project or
    // specifications; if either is absent the page stays.
    const bool next =
        m_sheet.m_pProject && m_sheet.m_pSpecifications &&
        m_model.OnWizardNext(m_sheet.m_pProject.Get(), m_sheet.m_pSpecifications.Get());
    QGuiApplication::restoreOverrideCursor();
    return next;
}
