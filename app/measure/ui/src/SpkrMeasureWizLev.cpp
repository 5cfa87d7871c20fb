/*
 * Runs the output level page, where a test signal is set for a chosen driver before measuring. The
 * page model holds all the state; after each click or timer tick, Show copies it into the widgets.
 * The model starts and stops the page's 500 ms timer through a callback, and a tick may end the
 * whole wizard. While active, the page changes the Next caption and moves the sheet away from the
 * meters window.
 */
#include "measure/ui/SpkrMeasureWizLev.h"

#include "device/IOManagerBar.h"
#include "device/ui/IOManagerBar.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

// The end action keeps a reference to the sheet, so the sheet has to outlive the page.
CSpkrMeasureWizLev::CSpkrMeasureWizLev(CSpkrMeasureWiz& sheet, QWidget* parent)
    : CSpkrMeasurePage(parent), m_sheet(sheet),
      m_model(std::make_unique<CSpkrMeasureWizLevModel>(sheet)),
      m_endWizard([&sheet] { sheet.EndWizard(QDialog::Rejected); })
{
    Build("Driver");
}

// Lets another sheet reuse the page with its own model, driver title and end action. The page
// takes over the model, which must not be null because Build dereferences it; the end action may
// be empty.
CSpkrMeasureWizLev::CSpkrMeasureWizLev(CSpkrMeasureWizModel& sheet,
                                       std::unique_ptr<CSpkrMeasureWizLevModel> model,
                                       std::function<void()> endWizard, const QString& driversTitle,
                                       QWidget* parent)
    : CSpkrMeasurePage(parent), m_sheet(sheet), m_model(std::move(model)),
      m_endWizard(std::move(endWizard))
{
    Build(driversTitle);
}

void CSpkrMeasureWizLev::Build(const QString& driversTitle)
{
    setTitle("Output Level");
    auto* layout = new QVBoxLayout(this);
    m_pInstruction = new QLabel(this);
    m_pInstruction->setWordWrap(true);
    // Room for three lines of text, so that a change between shorter and longer instructions does
    // not shift the controls below.
    m_pInstruction->setMinimumHeight(3 * fontMetrics().height());
    m_pInstruction->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(m_pInstruction);

    auto* communication = new QGroupBox("Tavo Communication", this);
    auto* steps = new QVBoxLayout(communication);
    m_pLamps = new CStepLamps(*m_model, communication);
    steps->addWidget(m_pLamps);
    m_pProgress = new QProgressBar(communication);
    m_pProgress->setRange(0, 100);
    m_pProgress->setTextVisible(false);
    steps->addWidget(m_pProgress);
    layout->addWidget(communication);

    auto* row = new QHBoxLayout;
    auto* drivers = new QGroupBox(driversTitle, this);
    m_pDrivers = drivers;
    auto* grid = new QGridLayout(drivers);
    auto* group = new QButtonGroup(this);
    static const char* const kNames[] = {"L1", "R1", "L2", "R2", "L3", "R3"};
    for (int output = 0; output < 6; ++output) {
        auto* radio = new QRadioButton(kNames[output], drivers);
        m_radios[static_cast<std::size_t>(output)] = radio;
        // Left outputs fall in column 0 and right ones in column 1: R2 is output 3, giving row 1,
        // column 1.
        grid->addWidget(radio, output / 2, output % 2);
        group->addButton(radio, output);
    }
    // idClicked comes only from the user's clicks, so the setChecked calls in Show do not reach
    // DriverClicked.
    connect(group, &QButtonGroup::idClicked, this, [this](int output) {
        m_model->DriverClicked(output);
        Show();
    });
    row->addWidget(drivers, 1);

    auto* settings = new QGroupBox("IO Manager Settings", this);
    auto* texts = new QVBoxLayout(settings);
    for (QLabel*& label : m_ioTexts) {
        label = new QLabel(settings);
        texts->addWidget(label);
    }
    m_pMeters = new QPushButton("Sho&w Meters", settings);
    texts->addWidget(m_pMeters, 0, Qt::AlignLeft);
    connect(m_pMeters, &QPushButton::clicked, this, [this] {
        m_pMeters->setText(QString::fromStdString(m_sheet.ToggleMeters()));
        // Toggling may have brought the meters up, so the sheet is allowed to move once more.
        m_bClearOfMeters = false;
        KeepClearOfMeters();
    });
    row->addWidget(settings, 1);
    layout->addLayout(row);
    layout->addStretch();

    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    // Has to be in place before Activate, which may already ask for the timer. Starting a running
    // timer begins its interval afresh.
    m_model->m_onTimer = [this](bool run) {
        if (run)
            m_timer.start();
        else
            m_timer.stop();
    };
    m_pMeters->setText(QString::fromStdString(m_sheet.MetersButtonText()));
}

void CSpkrMeasureWizLev::OnSetActive()
{
    CSpkrMeasurePage::OnSetActive();
    if (QWizard* sheet = wizard()) {
        // The caption is saved before it is replaced, as OnKillActive puts this text back.
        m_strNextText = sheet->buttonText(QWizard::NextButton);
        sheet->setButtonText(QWizard::NextButton, kRunText);
    }
    m_bClearOfMeters = false;
    m_model->Activate();
    Show();
}

void CSpkrMeasureWizLev::Tick()
{
    if (m_model->Tick() == CSpkrMeasureWizLevModel::Outcome::EndWizard) {
        // The page is not refreshed after this, since ending the wizard may take the sheet down
        // with it.
        if (m_endWizard)
            m_endWizard();
        return;
    }
    Show();
}

void CSpkrMeasureWizLev::Show()
{
    for (int output = 0; output < 6; ++output) {
        const auto& state = m_model->Radios()[static_cast<std::size_t>(output)];
        QRadioButton* radio = m_radios[static_cast<std::size_t>(output)];
        radio->setText(QString::fromStdString(state.label.empty() ? " " : state.label));
        radio->setVisible(state.shown);
        radio->setEnabled(state.enabled);
        // Qt ignores unchecking the current button of an exclusive group. Going from L1 to R1, the
        // false for L1 has no effect and the true for R1 is what clears L1.
        radio->setChecked(state.checked);
    }
    m_pDrivers->setEnabled(m_model->DriversEnabled());
    m_pInstruction->setText(QString::fromStdString(m_model->Instruction()));
    for (std::size_t kind = 0; kind < m_ioTexts.size(); ++kind)
        m_ioTexts[kind]->setText(QString::fromStdString(m_model->IOTexts()[kind]));
    m_pProgress->setValue(m_model->Progress());
    m_pMeters->setText(QString::fromStdString(m_sheet.MetersButtonText()));
    SetWizardButtons(m_model->Buttons());
    m_pLamps->update();
    KeepClearOfMeters();
}

void CSpkrMeasureWizLev::KeepClearOfMeters()
{
    QWizard* sheet = wizard();
    auto* bar = dynamic_cast<CIOManagerBar*>(&m_sheet.Host().Bar());
    // Leaves the flag unset when the sheet or the meters are not on screen yet, so the next Show
    // tries again. Once the sheet has been placed, later refreshes leave it wherever the user
    // drags it.
    if (m_bClearOfMeters || !sheet || !bar || !bar->IsWindowShown() || !sheet->isVisible())
        return;
    const QRect meters = bar->MetersArea();
    if (meters.isEmpty())
        return;
    m_bClearOfMeters = true;
    const auto rect = [](const QRect& r) {
        // QRect::right() is left + width - 1, while CRect's right edge lies one past the last
        // pixel. Left 10 and width 100 must give 110, not 109.
        return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    };
    std::vector<CRect> parts;
    for (const QRect& part : bar->MeterParts())
        parts.push_back(rect(part));
    const QRect frame = sheet->frameGeometry();
    const CRect placed =
        PlaceClearOfMeters(rect(sheet->screen()->availableGeometry()), rect(frame), parts);
    // Moves by the difference between the two frames: with the frame at left 300 and the result at
    // 120, the sheet shifts 180 pixels left.
    sheet->move(sheet->pos() + QPoint(placed.left - frame.left(), placed.top - frame.top()));
}

// Tells the model before the sheet moves, and does not refuse.
bool CSpkrMeasureWizLev::OnWizardBack()
{
    m_model->Back();
    return true;
}

bool CSpkrMeasureWizLev::validatePage()
{
    m_model->Next();
    return true;
}

void CSpkrMeasureWizLev::OnKillActive()
{
    // An empty saved caption means activation found no wizard, so there is nothing to put back.
    if (QWizard* sheet = wizard(); sheet != nullptr && !m_strNextText.isEmpty())
        sheet->setButtonText(QWizard::NextButton, m_strNextText);
    // The model leaves first, so that the buttons set next reflect the state after leaving.
    m_model->Leave();
    SetWizardButtons(m_model->Buttons());
    CSpkrMeasurePage::OnKillActive();
}
