/*
 * Edits a crossover of one or two rows and shows the delay each row causes beside the largest
 * delay accepted. Edits go into the model straight away, and SyncControls then writes the model's
 * state back to the widgets, so the model alone decides what is displayed. The owning page is told
 * of each edit. Apply passes the model's verdict on and brings the user back to this page when the
 * crossover cannot be realised.
 */
#include "device/ui/BoxCfgPropXover.h"

#include "device/ui/BoxCfgPropSht.h"
#include "shell/MessageSink.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QVBoxLayout>

#include <utility>

namespace {

QLabel* WrappedText(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The page must already be attached to a sheet, since its SheetModel() is used to build the model.
CBoxCfgPropXover::CBoxCfgPropXover(CBoxCfgPropPage* page, QWidget* parent)
    : QWidget(parent), m_page(page), m_model(page->SheetModel())
{
    setObjectName(QStringLiteral("13125"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WrappedText("You have chosen to use a crossover only, with no digital "
                                  "loudspeaker calibration.  Please enter the crossover "
                                  "parameters below.",
                                  this));
    auto* grid = new QGridLayout;
    // Captions start at column 1, because column 0 holds the row labels and has no heading.
    int column = 1;
    for (const char* caption :
         {"Frequency (Hz)", "Slope (dB/octave)", "Crossover Type", "Delay (ms)", "Max Delay (ms)"})
        grid->addWidget(new QLabel(QString::fromUtf8(caption), this), 0, column++);
    using Model = CBoxCfgPropXoverModel;
    for (int r = 0; r < 2; ++r) {
        const std::size_t i = static_cast<std::size_t>(r);
        // Taken by reference: the combo boxes below keep the addresses of this row's lists, so the
        // model's rows must stay in place while the combos exist.
        CBoxCfgPropXoverModel::Row& row = m_model.GetRow(r);
        m_labels[i] = new QLabel(QString::fromStdString(row.label), this);
        m_frequencies[i] = new QLineEdit(this);
        m_slopes[i] = new CCrossoverCombo(&row.slopes, true, this);
        m_methods[i] = new CCrossoverCombo(&row.methods, false, this);
        m_delays[i] = new QLineEdit(this);
        m_maxDelays[i] = new QLineEdit(this);
        m_labels[i]->setObjectName(QString::number(Model::kLabelIds[r]));
        m_labels[i]->setBuddy(m_frequencies[i]);
        m_frequencies[i]->setObjectName(QString::number(Model::kFrequencyIds[r]));
        m_slopes[i]->setObjectName(QString::number(Model::kSlopeIds[r]));
        m_methods[i]->setObjectName(QString::number(Model::kMethodIds[r]));
        m_delays[i]->setObjectName(QString::number(Model::kDelayIds[r]));
        m_maxDelays[i]->setObjectName(QString::number(Model::kMaxDelayIds[r]));
        // Narrow fields, so that the captions and labels keep their whole text.
        m_slopes[i]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_slopes[i]->setMinimumContentsLength(4);
        m_methods[i]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_methods[i]->setMinimumContentsLength(12);
        for (QLineEdit* field : {m_frequencies[i], m_delays[i], m_maxDelays[i]})
            field->setMinimumWidth(60);
        // The delays are results and not input, so they can neither be edited nor reached with the
        // Tab key.
        for (QLineEdit* readOnly : {m_delays[i], m_maxDelays[i]}) {
            readOnly->setReadOnly(true);
            readOnly->setFocusPolicy(Qt::NoFocus);
        }
        // The order here is the column order: the index in the array is used as the grid column,
        // from 0 for the label to 5 for the maximum delay.
        m_rowWidgets[i] = {m_labels[i],  m_frequencies[i], m_slopes[i],
                           m_methods[i], m_delays[i],      m_maxDelays[i]};
        for (std::size_t c = 0; c < m_rowWidgets[i].size(); ++c)
            grid->addWidget(m_rowWidgets[i][c], r + 1, static_cast<int>(c));
        // textEdited is emitted for typing but not for setText, so SyncControls can write the
        // field without starting another round of edits.
        connect(m_frequencies[i], &QLineEdit::textEdited, this, [this, r](const QString& text) {
            m_model.SetFrequencyText(r, text.toStdString());
            AfterEdit();
        });
        // The model is told that a list changed without being told which row, so the same call
        // serves both rows and both kinds of combo.
        m_slopes[i]->m_onChanged = [this] {
            m_model.OnListChanged();
            AfterEdit();
        };
        m_methods[i]->m_onChanged = [this] {
            m_model.OnListChanged();
            AfterEdit();
        };
    }
    for (int c = 1; c <= 5; ++c)
        grid->setColumnStretch(c, 1);
    layout->addLayout(grid);
    layout->addWidget(WrappedText(
        "To reduce the delay of the filters, try using a higher frequency or a lower slope.  The "
        "Maximum Acceptable Delay is affected by the calibration, crossover and limit filters - "
        "reducing the delay of one will reduce the delay requirements of the others.",
        this));
    layout->addStretch(1);
    // Wide enough for every caption and label of the rows.
    setMinimumWidth(grid->sizeHint().width());
}

// The combo boxes go before the lists they show.
CBoxCfgPropXover::~CBoxCfgPropXover()
{
    // Qt would delete the child widgets only in the QWidget destructor, after this class's members
    // are gone. Deleting a child by hand also removes it from its parent, so it is not deleted
    // twice.
    for (auto* combos : {&m_slopes, &m_methods})
        for (CCrossoverCombo*& combo : *combos)
            delete std::exchange(combo, nullptr);
}

void CBoxCfgPropXover::OnInitDialog()
{
    m_model.Init();
    for (CCrossoverCombo* slopes : m_slopes)
        slopes->SetHighlightInvalid(true);
    // With nothing to edit, all twelve widgets are disabled and the controls are not filled;
    // Refresh leaves early for the same reason.
    if (m_model.IsEmpty()) {
        for (auto& widgets : m_rowWidgets)
            for (QWidget* w : widgets)
                w->setEnabled(false);
        return;
    }
    // The second row is hidden as a whole when the model has only one.
    for (QWidget* w : m_rowWidgets[1])
        w->setVisible(m_model.HasRow2());
    SyncControls();
}

void CBoxCfgPropXover::Refresh()
{
    if (m_model.IsEmpty())
        return;
    m_model.Refresh();
    SyncControls();
}

// Called after the model has taken the edit, so the delays shown already reflect it.
void CBoxCfgPropXover::AfterEdit()
{
    SyncControls();
    m_page->SetModified();
}

void CBoxCfgPropXover::SyncControls()
{
    for (int r = 0; r < 2; ++r) {
        const std::size_t i = static_cast<std::size_t>(r);
        const CBoxCfgPropXoverModel::Row& row = m_model.GetRow(r);
        m_labels[i]->setText(QString::fromStdString(row.label));
        const QString frequency = QString::fromStdString(row.frequencyText);
        // setText moves the cursor to the end, which would disturb typing in the middle of the
        // number; the field is written only when its text differs.
        if (m_frequencies[i]->text() != frequency)
            m_frequencies[i]->setText(frequency);
        m_slopes[i]->Sync();
        m_methods[i]->Sync();
        m_delays[i]->setText(QString::fromStdString(row.delayText));
        m_maxDelays[i]->setText(QString::fromStdString(row.maxDelayText));
        // A crossover slower than its channels allow shows its delays in red.
        const bool over = m_model.IsRowOverBudget(r);
        for (QLineEdit* field : {m_delays[i], m_maxDelays[i]}) {
            QPalette palette = field->palette();
            // The normal colour comes from this widget's own palette and not from the field's,
            // which may still be red from an earlier pass.
            palette.setColor(QPalette::Text,
                             over ? QColor(255, 0, 0) : this->palette().color(QPalette::Text));
            field->setPalette(palette);
        }
    }
}

bool CBoxCfgPropXover::Apply()
{
    // The controls are synchronised whatever the result, so they show the model's state before a
    // message appears.
    const CBoxCfgPropXoverModel::ApplyResult result = m_model.Apply();
    SyncControls();
    if (result == CBoxCfgPropXoverModel::ApplyResult::Unrealisable) {
        // The page is brought to the front first, so that the focus and the warning refer to
        // something the user can see.
        if (CBoxCfgPropSht* sheet = m_page->Sheet())
            sheet->SetActivePage(m_page);
        m_maxDelays[0]->setFocus();
        AfxMessageBox(kXoverUnrealisableText, MB_ICONWARNING);
        return false;
    }
    // Any result other than Applied also counts as a refusal, but without a message from here.
    return result == CBoxCfgPropXoverModel::ApplyResult::Applied;
}
