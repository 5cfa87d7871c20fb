/*
 * Lets the user switch polarity and choose the processing mode for tweeter, midrange and woofer
 * outputs. OnInitDialog creates the model and the widgets and registers the controls by id. Each
 * activation updates the model and copies its state to the controls through Refresh, and OnApply
 * carries the checked buttons back to the model before the model applies them. The position of a
 * radio button in its group is the value stored in the model.
 */
#include "device/ui/BoxCfgPropTweaks.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using Model = CBoxCfgPropTweaksModel;

QLabel* WrappedText(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

CBoxCfgPropTweaks::CBoxCfgPropTweaks(QWidget* parent)
    : CBoxCfgPropPage(QStringLiteral("Advanced"), parent)
{
}

// Gives null for an id that was not registered in OnInitDialog.
QWidget* CBoxCfgPropTweaks::Control(int id) const
{
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

// Fills the box with one radio button per caption. The ids array must have at least as many
// entries as there are captions, since it is indexed in step with them.
QButtonGroup* CBoxCfgPropTweaks::MakeGroup(QGroupBox* box,
                                           std::initializer_list<const char*> captions,
                                           const int* ids)
{
    auto* group = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    int index = 0;
    for (const char* caption : captions) {
        auto* radio = new QRadioButton(QString::fromLatin1(caption), box);
        layout->addWidget(radio);
        // The caption's index becomes the button's group id: for "On", "Bypass Speaker Settings"
        // and "Off" these are 0, 1 and 2, and checkedId() returns the same number in OnApply.
        group->addButton(radio, index);
        m_controls[ids[index]] = radio;
        ++index;
    }
    // idClicked comes from user clicks, not from setChecked, so filling the controls in Refresh
    // does not mark the page as modified.
    connect(group, &QButtonGroup::idClicked, this, [this] { SetModified(); });
    return group;
}

void CBoxCfgPropTweaks::OnInitDialog()
{
    // The model is built on the ledger, so the ledger has to be created first.
    m_pLedger = std::make_unique<CBoxCfgPropPageLedger>(SheetModel());
    m_pModel = std::make_unique<CBoxCfgPropTweaksModel>(*m_pLedger);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        WrappedText("The polarity of each output channel can be switched (equivalent to a "
                    "180 degree phase "
                    "shift).  The calibration algorithm will have automatically corrected "
                    "for out-of-phase "
                    "speaker drivers, so it is recommended to leave these at 0 degrees.",
                    this));
    struct Driver
    {
        Model::Driver driver;
        int polarityLabel;
        const char* polarityCaption;
        const int* polarity;
        int processLabel;
        const char* processCaption;
        const int* process;
    };
    // The row order sets the left-to-right order on screen. The results are stored by the driver
    // value, so reordering rows here does not mix up the drivers.
    const Driver drivers[] = {
        {Model::Tweeter, IDC_TWEAK_TWEETER_POLARITY_LABEL, "&Tweeter", IDC_TWEAK_TWEETER_POLARITY,
         IDC_TWEAK_TWEETER_PROCESS_LABEL, "T&weeter", IDC_TWEAK_TWEETER_PROCESS},
        {Model::Midrange, IDC_TWEAK_MID_POLARITY_LABEL, "&Midrange", IDC_TWEAK_MID_POLARITY,
         IDC_TWEAK_MID_PROCESS_LABEL, "M&idrange", IDC_TWEAK_MID_PROCESS},
        {Model::Woofer, IDC_TWEAK_WOOFER_POLARITY_LABEL, "&Woofer", IDC_TWEAK_WOOFER_POLARITY,
         IDC_TWEAK_WOOFER_PROCESS_LABEL, "W&oofer", IDC_TWEAK_WOOFER_PROCESS},
    };
    auto* polarityRow = new QHBoxLayout;
    auto* processRow = new QHBoxLayout;
    for (const Driver& d : drivers) {
        auto* polarity = new QGroupBox(QString::fromLatin1(d.polarityCaption), this);
        m_controls[d.polarityLabel] = polarity;
        m_polarity[d.driver] = MakeGroup(polarity, {"0", "180"}, d.polarity);
        polarityRow->addWidget(polarity);
        auto* process = new QGroupBox(QString::fromLatin1(d.processCaption), this);
        m_controls[d.processLabel] = process;
        m_processing[d.driver] =
            MakeGroup(process, {"On", "Bypass Speaker Settings", "Off"}, d.process);
        processRow->addWidget(process);
    }
    layout->addLayout(polarityRow);
    const char* texts[] = {
        "Each output can also have its individual filter settings modified to "
        "either bypass or "
        "switch off calibration.  For instance, the woofer could receive a "
        "full-range "
        "uncalibrated signal, whilst the tweeter operates as normal.",
        "It is usually best to leave all these options as 'On' (default), "
        "however if you wish "
        "you can fine tune the operation here.",
        "WARNING: The 'Bypass' and 'Off' options will over-ride all other "
        "settings",
        "Note this will NOT bypass the parametric equalizer.",
    };
    // All four texts are created and registered here, but only the first enters the layout now.
    // The other three follow below the row of processing boxes.
    for (int k = 0; k < 4; ++k) {
        QLabel* text = WrappedText(texts[k], this);
        m_controls[IDC_TWEAK_TEXTS[k]] = text;
        if (k == 0)
            layout->addWidget(text);
    }
    layout->addLayout(processRow);
    for (int k = 1; k < 4; ++k)
        layout->addWidget(Control(IDC_TWEAK_TEXTS[k]));
    layout->addStretch();
}

void CBoxCfgPropTweaks::Refresh()
{
    // Every registered control is covered, the single radio buttons and texts as well as the
    // boxes, so a new control added to the map also needs an answer from IsShown and IsEnabled.
    for (const auto& [id, widget] : m_controls) {
        widget->setVisible(m_pModel->IsShown(id));
        widget->setEnabled(m_pModel->IsEnabled(id));
    }
    // The cast relies on OnInitDialog having stored a QGroupBox under this id.
    static_cast<QGroupBox*>(Control(IDC_TWEAK_WOOFER_POLARITY_LABEL))
        ->setTitle(QString::fromStdString(m_pModel->WooferPolarityLabel()));
    for (Model::Driver driver : {Model::Woofer, Model::Midrange, Model::Tweeter}) {
        // button() returns null when no button has the stored value; the group then keeps its
        // present selection.
        if (QAbstractButton* radio = m_polarity[driver]->button(m_pModel->Of(driver).polarity))
            radio->setChecked(true);
        if (QAbstractButton* radio = m_processing[driver]->button(m_pModel->Of(driver).processing))
            radio->setChecked(true);
    }
}

void CBoxCfgPropTweaks::OnSetActive()
{
    // The model goes first, because Refresh reads visibility, captions and values from it.
    m_pModel->OnSetActive();
    Refresh();
}

bool CBoxCfgPropTweaks::OnApply()
{
    for (Model::Driver driver : {Model::Woofer, Model::Midrange, Model::Tweeter}) {
        // checkedId() is -1 when nothing is checked; that is stored as 0, the first choice: "0"
        // degrees here and "On" for the processing below.
        m_pModel->Of(driver).polarity =
            m_polarity[driver]->checkedId() < 0 ? 0 : m_polarity[driver]->checkedId();
        m_pModel->Of(driver).processing =
            m_processing[driver]->checkedId() < 0 ? 0 : m_processing[driver]->checkedId();
    }
    return m_pModel->OnApply();
}
