/*
 * Sets the lowest frequency to be measured for each driver. Each row pairs a check box, a limit
 * field and a recommended value, and the page model holds the state behind them. Typed text goes
 * to the model at once, while leaving a field writes the model's own version of the text back.
 * Next submits every field again and lets the model ask for confirmation.
 */
#include "measure/ui/SpkrMeasureWizFreq.h"

#include "FocusLeft.h"

#include "shell/ComError.h"
#include "shell/MessageSink.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {

using Driver = CSpkrMeasureWizFreqModel::Driver;
// Indexed by Driver, so the order has to follow that enum.
constexpr const char* kDriverLabels[3] = {"&Tweeter", "&Midrange", "&Woofer"};

} // namespace

CSpkrMeasureWizFreq::CSpkrMeasureWizFreq(CSpkrMeasureWiz& sheet, QWidget* parent)
    : CSpkrMeasurePage(parent), m_model(sheet), m_sheet(sheet)
{
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        "Please select the minimum frequency to measure for each driver.  This is important to "
        "protect tweeter or midrange drivers from damage due to bass frequencies.  Recommended "
        "values are shown to the right.",
        this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* group = new QGroupBox("Enable Filter", this);
    auto* grid = new QGridLayout(group);
    // The driver number serves as array index and as grid row, which ties the enum's values to the
    // layout.
    for (int driver = Driver::Tweeter; driver <= Driver::Woofer; ++driver) {
        m_checks[driver] = new QCheckBox(kDriverLabels[driver], group);
        m_edits[driver] = new QLineEdit(group);
        m_recommendations[driver] = new QLabel(
            QString::fromStdString(CSpkrMeasureWizFreqModel::Recommendation(Driver(driver))),
            group);
        grid->addWidget(m_checks[driver], driver, 0);
        grid->addWidget(m_edits[driver], driver, 1);
        grid->addWidget(m_recommendations[driver], driver, 2);
        QLineEdit* edit = m_edits[driver];
        // textEdited reports only the user's typing. The setText calls elsewhere on this page
        // therefore do not come back here as new input.
        connect(edit, &QLineEdit::textEdited, this, [this, driver](const QString& typed) {
            m_model.OnLimitChange(Driver(driver), typed.toStdString());
            SetWizardButtons(m_model.Buttons());
        });
        OnFocusLeft(edit, [this, driver, edit] {
            m_model.OnLimitKillFocus(Driver(driver));
            edit->setText(QString::fromStdString(m_model.Text(Driver(driver))));
        });
        // clicked, unlike toggled, does not fire on setChecked, so ShowRows can set the boxes
        // without starting this handler again.
        connect(m_checks[driver], &QCheckBox::clicked, this, [this, driver](bool checked) {
            m_model.OnCheck(Driver(driver), checked);
            ShowRows();
        });
    }
    layout->addWidget(group);
    auto* note = new QLabel("You can disable the limit filter for measurement by disabling the "
                            "appropriate check box.",
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch();
}

void CSpkrMeasureWizFreq::initializePage()
{
    // QWizard calls this whenever the page is entered going forward, and OnSetActive calls it too.
    // The flag limits the setup to one run, so limits the user has typed survive a return to the
    // page.
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    m_model.Initialise();
    for (int driver = Driver::Tweeter; driver <= Driver::Woofer; ++driver)
        m_edits[driver]->setText(QString::fromStdString(m_model.Text(Driver(driver))));
}

void CSpkrMeasureWizFreq::ShowRows()
{
    for (int driver = Driver::Tweeter; driver <= Driver::Woofer; ++driver) {
        const bool shown = m_model.Shown(Driver(driver));
        const bool enabled = m_model.EditEnabled(Driver(driver));
        m_checks[driver]->setVisible(shown);
        m_edits[driver]->setVisible(shown);
        m_recommendations[driver]->setVisible(shown);
        m_checks[driver]->setChecked(m_model.Checked(Driver(driver)));
        m_edits[driver]->setEnabled(enabled);
        m_recommendations[driver]->setEnabled(enabled);
    }
}

void CSpkrMeasureWizFreq::OnSetActive()
{
    CWizardPage::OnSetActive();
    initializePage();
    LONG configId = 0;
    try {
        configId = m_sheet.ConfigID();
    } catch (...) {
        // Without an arrangement only the tweeter's row counts.
    }
    // The model has to know the configuration and sample rate before ShowRows, which asks it which
    // rows are shown and enabled.
    m_model.OnSetActive(configId, m_sheet.m_fSampleRate);
    ShowRows();
    SetWizardButtons(m_model.Buttons());
}

// Returning false keeps the wizard on this page.
bool CSpkrMeasureWizFreq::validatePage()
{
    // Submits all three fields, hidden ones included, so the model decides on what the fields hold
    // now, even if focus never left the last one edited.
    for (int driver = Driver::Tweeter; driver <= Driver::Woofer; ++driver)
        m_model.OnLimitChange(Driver(driver), m_edits[driver]->text().toStdString());
    // The model decides whether a question is needed. The callback only shows it and answers true
    // for OK, false for Cancel.
    return m_model.OnWizardNext([this](UINT id, const std::string& text) {
        return m_sheet.Host().Warning(id, text, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    });
}
