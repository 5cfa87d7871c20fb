#include "measure/ui/SpkrMeasureWizSN.h"

#include "FocusLeft.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

CSpkrMeasureWizSNModel::Reporters WithButtons(CSpkrMeasureWizSNModel::Reporters reporters,
                                              CWizardPage* page)
{
    reporters.setButtons = [page](unsigned buttons) { page->SetWizardButtons(buttons); };
    return reporters;
}

} // namespace

CSpkrMeasureWizSN::CSpkrMeasureWizSN(MeasuredSpeaker& speaker, Sources sources,
                                     CSpkrMeasureWizSNModel::Reporters reporters, QWidget* parent)
    : CWizardPage(parent), m_pSerial(new QComboBox(this)),
      m_model(speaker, WithButtons(std::move(reporters), this)), m_sources(std::move(sources))
{
    m_pSerial->setEditable(true);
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
    connect(m_pSerial->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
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
    const com::ComPtr<IProject> project = m_sources.project ? m_sources.project() : nullptr;
    if (project)
        m_model.OnSetActive(project.Get());
    const QSignalBlocker blocker(m_pSerial);
    m_pSerial->clear();
    for (const auto& entry : m_model.Speakers())
        m_pSerial->addItem(QString::fromStdString(entry.name));
    m_pSerial->setCurrentIndex(m_model.SelectedIndex());
    m_pSerial->setEditText(QString::fromStdString(m_model.SerialText()));
    SetWizardButtons(m_model.Buttons());
}

bool CSpkrMeasureWizSN::validatePage()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const com::ComPtr<IProject> project = m_sources.project ? m_sources.project() : nullptr;
    const com::ComPtr<ISpecifications> specifications =
        m_sources.specifications ? m_sources.specifications() : nullptr;
    const bool next =
        project && specifications && m_model.OnWizardNext(project.Get(), specifications.Get());
    QGuiApplication::restoreOverrideCursor();
    return next;
}
