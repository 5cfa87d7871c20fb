/*
 * Moves one profile at a time between the dialog's controls and a model that holds the view. The
 * first show initialises the model and fills the controls; a channel change stores the controls,
 * lets the model switch profile and loads the new view. OK stores once more and hands over to the
 * model's OnOK, while Cancel goes straight to reject without storing. The level, delay, invert and
 * mute rows are display only.
 */
#include "device/ui/ZefConfig.h"

#include "tesk/NumSpinCtrl.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Entries are numbered from 1 but indexed from 0: the prefix "FIR" gives "FIR 1" at index 0 up to
// "FIR 4" at index 3.
QComboBox* ChoiceList(QWidget* parent, const char* prefix)
{
    auto* list = new QComboBox(parent);
    for (int i = 1; i <= 4; ++i)
        list->addItem(QString("%1 %2").arg(prefix).arg(i));
    return list;
}

NumSpinBox* ValueSpin(QWidget* parent, double minimum, double maximum, double delta)
{
    auto* spin = new NumSpinBox(parent);
    spin->Control().SetRangeAndDelta(minimum, maximum, delta);
    spin->Control().SetDecimalPlaces(1);
    // Zero lies inside both ranges used below, -20 to 20 and 0 to 331.5.
    spin->Control().SetPos(0);
    spin->setMinimumWidth(72);
    spin->setEnabled(false);
    return spin;
}

} // namespace

CZefConfig::CZefConfig(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Zef Configuration");
    auto* layout = new QVBoxLayout(this);
    auto* channelGroup = new QGroupBox("Channel properties", this);
    auto* grid = new QGridLayout(channelGroup);

    auto* top = new QHBoxLayout;
    m_pChannel = new QComboBox(channelGroup);
    // The user sees channel 1 where the model works with index 0.
    for (int i = 1; i <= ZvATweaks::kProfiles; ++i)
        m_pChannel->addItem(QString::number(i));
    m_pFir = ChoiceList(channelGroup, "FIR");
    m_pLeft = ChoiceList(channelGroup, "IIR");
    m_pRight = ChoiceList(channelGroup, "IIR");
    const auto labelled = [&](const char* text, QWidget* control) {
        auto* label = new QLabel(text, channelGroup);
        label->setBuddy(control);
        top->addWidget(label);
        top->addWidget(control);
    };
    labelled("Channel", m_pChannel);
    labelled("FIR", m_pFir);
    labelled("Left", m_pLeft);
    labelled("Right", m_pRight);
    top->addStretch();
    // Spans the seven columns of the rows below: name, level, dB, delay, ms, Invert and Mute.
    grid->addLayout(top, 0, 0, 1, 7);

    for (int row = 0; row < kZefRows; ++row) {
        const std::size_t r = static_cast<std::size_t>(row);
        const int line = row + 1;
        grid->addWidget(new QLabel(kZefRowNames[r], channelGroup), line, 0);
        m_levels[r] = ValueSpin(channelGroup, -20, 20, 0.5);
        grid->addWidget(m_levels[r], line, 1);
        grid->addWidget(new QLabel("dB", channelGroup), line, 2);
        m_delays[r] = ValueSpin(channelGroup, 0, 331.5, kZefDelayStepMs);
        grid->addWidget(m_delays[r], line, 3);
        grid->addWidget(new QLabel("ms", channelGroup), line, 4);
        m_inverts[r] = new QCheckBox("Invert", channelGroup);
        m_mutes[r] = new QCheckBox("Mute", channelGroup);
        m_inverts[r]->setEnabled(false);
        m_mutes[r]->setEnabled(false);
        grid->addWidget(m_inverts[r], line, 5);
        grid->addWidget(m_mutes[r], line, 6);
    }
    layout->addWidget(channelGroup);

    auto* textGroup = new QGroupBox("Custom text", this);
    auto* textLayout = new QVBoxLayout(textGroup);
    m_pText = new QPlainTextEdit(textGroup);
    m_pText->setFixedHeight(64);
    textLayout->addWidget(m_pText);
    layout->addWidget(textGroup);

    auto* bottom = new QHBoxLayout;
    m_pPoints = new QSpinBox(this);
    m_pPoints->setRange(0, 10);
    m_pPoints->setValue(10);
    auto* pointsLabel = new QLabel("User Parametric points:", this);
    pointsLabel->setBuddy(m_pPoints);
    // The doubled ampersand shows as one; a single one would become a shortcut mark.
    m_pLock = new QCheckBox("Hide && Lock EQ Points", this);
    bottom->addWidget(pointsLabel);
    bottom->addWidget(m_pPoints);
    bottom->addStretch();
    bottom->addWidget(m_pLock);
    layout->addLayout(bottom);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CZefConfig::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the list is filled: adding the first item to an empty combo box selects it
    // and emits this signal, which would store and switch before the model is initialised.
    connect(m_pChannel, &QComboBox::currentIndexChanged, this,
            [this](int index) { OnChannelSelChange(index); });
}

void CZefConfig::showEvent(QShowEvent* event)
{
    // A dialog can be shown more than once; loading again would replace what the user has entered.
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CZefConfig::OnInitDialog()
{
    m_bInitialised = true;
    m_model.OnInitDialog();
    LoadControls();
}

void CZefConfig::LoadControls()
{
    const ZefProfileView& v = m_model.m_view;
    {
        // Without the blocker, selecting the channel would run OnChannelSelChange, which stores
        // the controls still showing the old profile over the view about to be loaded.
        const QSignalBlocker block(m_pChannel);
        m_pChannel->setCurrentIndex(m_model.m_nSelected);
    }
    for (std::size_t r = 0; r < kZefRows; ++r) {
        m_levels[r]->Control().SetPos(v.level[r]);
        m_delays[r]->Control().SetPos(v.delayMs[r]);
        m_inverts[r]->setChecked(v.invert[r] != 0);
        m_mutes[r]->setChecked(v.mute[r] != 0);
    }
    const auto choose = [](QComboBox* list, int index) {
        // An index outside the list clears the selection instead: with four entries 0 to 3 are
        // taken, while 4 or -1 leaves the box blank.
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    };
    choose(m_pFir, v.fir);
    choose(m_pLeft, v.iirLeft);
    choose(m_pRight, v.iirRight);
    // The spin box clamps to its range of 0 to 10, so 12 would show as 10.
    m_pPoints->setValue(v.userParametric);
    m_pText->setPlainText(QString::fromStdString(v.customText));
    m_pLock->setChecked(v.lockEQ != 0);
}

void CZefConfig::StoreControls()
{
    // The rows are never edited: the logic keeps their values as it showed them.
    ZefProfileView& v = m_model.m_view;
    // currentIndex gives -1 for a list with nothing selected, the same value LoadControls shows as
    // blank.
    v.fir = m_pFir->currentIndex();
    v.iirLeft = m_pLeft->currentIndex();
    v.iirRight = m_pRight->currentIndex();
    v.userParametric = m_pPoints->value();
    v.customText = m_pText->toPlainText().toStdString();
    v.lockEQ = m_pLock->isChecked() ? 1 : 0;
}

void CZefConfig::OnChannelSelChange(int index)
{
    if (index < 0)
        return;
    // The order matters: the edits go into the view while the model still has the old profile
    // selected, then the model switches, and only then are the controls refilled.
    StoreControls();
    m_model.OnChannelSelChange(index);
    LoadControls();
}

void CZefConfig::accept()
{
    // Edits to the profile on show reach the model only through this call, so it must come before
    // OnOK.
    StoreControls();
    m_model.OnOK();
    QDialog::accept();
}
