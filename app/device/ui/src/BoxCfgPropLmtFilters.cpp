/*
 * Edits a low pass and a high pass filter, one row of controls each, and shows the delay each one
 * adds beside the maximum. Edits are written straight into the model's filter objects; all but a
 * change of Q then go through OnChanged(), which lets the model recalculate, redraws both rows and
 * marks the page modified. Refresh() is the single path from model to widgets and blocks the
 * change handlers while it runs. m_controls maps control ids to widgets, so enabling and colouring
 * can be asked of the model by id.
 */
#include "device/ui/BoxCfgPropLmtFilters.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* WrappedText(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(true);
    return label;
}

// Writes only on a difference, because setText() moves the cursor to the end. Refresh() runs after
// every keystroke in the frequency field: typing 5 after the 10 of "100" must leave the cursor
// inside "1050".
void SetText(QLineEdit* edit, const std::string& text)
{
    const QString shown = QString::fromStdString(text);
    if (edit->text() != shown)
        edit->setText(shown);
}

// Works on a copy of the edit's own palette, so its other colours survive. Without red, the text
// returns to the application's default colour.
void SetRed(QLineEdit* edit, bool red)
{
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, red ? QColor(255, 0, 0) : QPalette().color(QPalette::Text));
    edit->setPalette(palette);
}

} // namespace

CBoxCfgPropLmtFilters::CBoxCfgPropLmtFilters(QWidget* parent)
    : CBoxCfgPropPage(QStringLiteral("Limit Filters"), parent)
{
}

// Returns null for an id that no row has registered.
QWidget* CBoxCfgPropLmtFilters::Control(int id) const
{
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

// Builds one row and ties it to its filter. The combos and handlers keep pointers or references
// into the filter, so the model that owns it must not be replaced while the row is in use.
void CBoxCfgPropLmtFilters::MakeRow(Row& row, CBoxCfgPropLmtFiltersModel::Filter& filter,
                                    const QString& caption, std::initializer_list<int> ids)
{
    row.enable = new QCheckBox(caption, this);
    row.frequency = new QLineEdit(this);
    row.slope = new CCrossoverCombo(&filter.slopes, true, this);
    row.type = new CCrossoverCombo(&filter.types, false, this);
    row.q = new QLineEdit(this);
    row.delay = new QLineEdit(this);
    row.maxDelay = new QLineEdit(this);
    row.delay->setReadOnly(true);
    row.maxDelay->setReadOnly(true);
    row.slope->SetHighlightInvalid(true);
    QWidget* widgets[] = {row.enable, row.frequency, row.slope,   row.type,
                          row.q,      row.delay,     row.maxDelay};
    // ids must follow the order of widgets and hold no more than its seven entries; a longer list
    // would read past the array.
    int k = 0;
    for (int id : ids)
        m_controls[id] = widgets[k++];

    connect(row.enable, &QCheckBox::toggled, this, [this, &filter](bool on) {
        if (m_bRefreshing)
            return;
        filter.enabled = on;
        OnChanged();
    });
    connect(row.frequency, &QLineEdit::textChanged, this, [this, &filter](const QString& text) {
        if (m_bRefreshing)
            return;
        filter.frequencyText = text.toStdString();
        OnChanged();
    });
    // Unlike the frequency, a new Q is only stored and marks the page modified. No recalculation
    // or refresh follows, so the delay fields stay as they are.
    connect(row.q, &QLineEdit::textChanged, this, [this, &filter](const QString& text) {
        if (m_bRefreshing)
            return;
        filter.qText = text.toStdString();
        SetModified();
    });
    // The combos were given the filter's own lists, so the callback carries no value and only
    // starts the recalculation.
    for (CCrossoverCombo* combo : {row.slope, row.type})
        combo->m_onChanged = [this] {
            if (!m_bRefreshing)
                OnChanged();
        };
}

void CBoxCfgPropLmtFilters::OnInitDialog()
{
    // The ledger comes first, as the model is built on it. The lower frequency limit is the
    // sheet's; the upper one falls back to 20000 when no service supplies it. The rows further
    // down refer to the model's filters and so need it to exist.
    m_pLedger = std::make_unique<CBoxCfgPropPageLedger>(SheetModel());
    const BoxCfgPageServices& services = GetBoxCfgPageServices();
    m_pModel = std::make_unique<CBoxCfgPropLmtFiltersModel>(
        *m_pLedger, CBoxCfgPropLmtFiltersModel::Settings{
                        SheetModel().GetXoverMinFreq(),
                        services.xoverMaxFreq ? services.xoverMaxFreq() : 20000.0f});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedText("If you wish, you can apply additional high or low pass "
                                  "filters to your calibrated loudspeakers. Please make the "
                                  "settings below.",
                                  this));
    auto* grid = new QGridLayout;
    const char* captions[] = {
        "Filter Enable", "Frequency\n(Hz)", "Slope (dB/octave)", "Filter type", "Q",
        "Delay (ms)",    "Max Delay (ms)"};
    for (int column = 0; column < 7; ++column) {
        auto* caption = new QLabel(QString::fromLatin1(captions[column]), this);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        grid->addWidget(caption, 0, column);
    }
    MakeRow(m_low, m_pModel->LowPass(), QStringLiteral("&Low pass filter"),
            {IDC_LMT_LP_ENABLE, IDC_LMT_LP_FREQ, IDC_LMT_LP_SLOPE, IDC_LMT_LP_TYPE, IDC_LMT_LP_Q,
             IDC_LMT_LP_DELAY, IDC_LMT_LP_MAXDELAY});
    MakeRow(m_high, m_pModel->HighPass(), QStringLiteral("&High pass filter"),
            {IDC_LMT_HP_ENABLE, IDC_LMT_HP_FREQ, IDC_LMT_HP_SLOPE, IDC_LMT_HP_TYPE, IDC_LMT_HP_Q,
             IDC_LMT_HP_DELAY, IDC_LMT_HP_MAXDELAY});
    int line = 1;
    for (Row* row : {&m_low, &m_high}) {
        QWidget* widgets[] = {row->enable, row->frequency, row->slope,   row->type,
                              row->q,      row->delay,     row->maxDelay};
        for (int column = 0; column < 7; ++column)
            grid->addWidget(widgets[column], line, column);
        ++line;
    }
    layout->addLayout(grid);
    layout->addWidget(WrappedText("Depending on the chosen filter parameters, additional delay "
                                  "will be introduced into the calibration.  If the delay is too "
                                  "large then you will not be able to continue.",
                                  this));
    layout->addWidget(WrappedText("To reduce the delay of the filters, try using a higher "
                                  "frequency or a lower slope.  The Maximum Acceptable Delay is "
                                  "affected by the calibration, crossover and limit filters - "
                                  "reducing the delay of one will reduce the delay requirements "
                                  "of the others.",
                                  this));
    layout->addStretch();

    m_pModel->OnInitDialog();
    Refresh();
}

// The model recalculates before the redraw, so delays, enabled states and colours belong to the
// new input. Handlers call this after storing their value.
void CBoxCfgPropLmtFilters::OnChanged()
{
    m_pModel->OnFilterChanged();
    Refresh();
    SetModified();
}

void CBoxCfgPropLmtFilters::Refresh()
{
    // setChecked() and setText() below emit the same signals as user input. Without the flag they
    // would re-enter OnChanged(), and with it this function, halfway through the update.
    m_bRefreshing = true;
    for (auto [row, filter] :
         {std::pair{&m_high, &m_pModel->HighPass()}, std::pair{&m_low, &m_pModel->LowPass()}}) {
        row->enable->setChecked(filter->enabled);
        SetText(row->frequency, filter->frequencyText);
        SetText(row->q, filter->qText);
        SetText(row->delay, filter->delayText);
        SetText(row->maxDelay, filter->maxDelayText);
    }
    // Enabled before the lists show, so that their text takes the colour of the state shown.
    for (const auto& [id, widget] : m_controls)
        widget->setEnabled(m_pModel->IsEnabled(id));
    for (Row* row : {&m_high, &m_low}) {
        row->slope->Sync();
        row->type->Sync();
    }
    // The casts hold because MakeRow() registered these four ids for line edits. Both rows must
    // therefore have been made before the first refresh.
    for (int id : {IDC_LMT_HP_DELAY, IDC_LMT_HP_MAXDELAY, IDC_LMT_LP_DELAY, IDC_LMT_LP_MAXDELAY})
        SetRed(static_cast<QLineEdit*>(Control(id)), m_pModel->IsRed(id));
    m_bRefreshing = false;
}

void CBoxCfgPropLmtFilters::OnSetActive()
{
    m_pModel->OnSetActive();
    Refresh();
}

bool CBoxCfgPropLmtFilters::OnApply()
{
    const bool applied = m_pModel->OnApply();
    Refresh();
    // When applying fails, this page is brought to the front, already refreshed, so the user sees
    // the values concerned. A page without a sheet just returns the result.
    if (!applied && Sheet() != nullptr)
        Sheet()->SetActivePage(this);
    return applied;
}
