/*
 * Builds the options dialog and its general configuration page. The page moves data both ways
 * between its widgets and the ConfigValues held by the model: LoadValues fills the widgets,
 * StoreValues writes the edits back. Link choices take a different path and go to the model as
 * soon as the user makes them, so a handler that reloads the page afterwards has to store the
 * pending edits first. The sheet adds chart and box pages when it is given their models. Its Apply
 * stores the general page, applies that model, and goes on to the optional ones only if that
 * succeeded.
 */
#include "halvane/ui/OptionsSheet.h"

#include "halvane/LinkOwner.h"
#include "halvane/Messages.h"
#include "halvane/ui/BoxCfgPropPg.h"
#include "halvane/ui/PlotVwPropPg.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {

// Returns the edit and hands the browse button back through browse, which is written without a
// test and so must not be null. The widgets are children of parent, which deletes them, so callers
// can keep plain pointers. The buddy makes the label's & shortcut move the focus to the edit.
QLineEdit* PathRow(QWidget* parent, QGridLayout* grid, int row, const char* label,
                   QPushButton** browse)
{
    auto* edit = new QLineEdit(parent);
    auto* caption = new QLabel(label, parent);
    caption->setBuddy(edit);
    *browse = new QPushButton("...", parent);
    (*browse)->setFixedWidth(32);
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(*browse, row, 2);
    return edit;
}

} // namespace

CConfigPropPg::CConfigPropPg(CConfigPageModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;

    auto* link = new QGroupBox("Link", this);
    auto* linkLayout = new QGridLayout(link);
    m_pUsb = new QRadioButton("&USB", link);
    m_pRs232 = new QRadioButton("&RS232", link);
    auto* portGroup = new QButtonGroup(this);
    portGroup->addButton(m_pUsb);
    portGroup->addButton(m_pRs232);
    m_pPort = new QComboBox(link);
    m_pPort->setMinimumContentsLength(34);
    // The width follows the 34 characters set above rather than the longest item, so a long device
    // name cannot stretch the sheet.
    m_pPort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* portLabel = new QLabel("Port &Name", link);
    portLabel->setBuddy(m_pPort);
    m_pUsbDevice = new QComboBox(link);
    m_pUsbDevice->setMinimumContentsLength(34);
    m_pUsbDevice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Qt shows this text while the box has no current item, which LoadValues brings about with
    // index -1.
    m_pUsbDevice->setPlaceholderText("No USB device attached");
    auto* usbLabel = new QLabel("USB &Device", link);
    usbLabel->setBuddy(m_pUsbDevice);
    linkLayout->addWidget(m_pUsb, 0, 0);
    linkLayout->addWidget(usbLabel, 0, 1);
    linkLayout->addWidget(m_pUsbDevice, 0, 2);
    linkLayout->addWidget(m_pRs232, 1, 0);
    linkLayout->addWidget(portLabel, 1, 1);
    linkLayout->addWidget(m_pPort, 1, 2);
    linkLayout->setColumnStretch(2, 1);
    top->addWidget(link, 2);

    auto* units = new QGroupBox("Units", this);
    auto* unitsLayout = new QVBoxLayout(units);
    m_pMetric = new QRadioButton("&Metric (metres)", units);
    m_pImperial = new QRadioButton("&Imperial (ft/inches)", units);
    unitsLayout->addWidget(m_pMetric);
    unitsLayout->addWidget(m_pImperial);
    top->addWidget(units, 1);
    layout->addLayout(top);

    auto* files = new QGridLayout;
    QPushButton* browseLibrary = nullptr;
    QPushButton* browseFolder = nullptr;
    m_pNameLibrary = PathRow(this, files, 0, "&Name-Library File", &browseLibrary);
    m_pWorkspace = PathRow(this, files, 1, "Default &Project Location", &browseFolder);
    layout->addLayout(files);

    m_pReload = new QCheckBox("&Reload last project at startup", this);
    m_pSaveMore = new QCheckBox("&Save project file after each measurement", this);
    m_pAutoHigh = new QCheckBox("&Automatically highlight new items in project", this);
    m_pChartHints = new QCheckBox("Show hint text in charts", this);
    for (QCheckBox* box : {m_pReload, m_pSaveMore, m_pAutoHigh, m_pChartHints})
        layout->addWidget(box);
    auto* device = new QGroupBox("Device", this);
    auto* deviceLayout = new QVBoxLayout(device);
    m_pFrontPanel = new QCheckBox("Disable Front Panel Controls", device);
    m_pRemoteControl = new QCheckBox("Disable Remote Control", device);
    m_pLEDFade = new QCheckBox("Disable Front Panel LED Fadeout", device);
    m_pSeparateVolume = new QCheckBox("Enable separate digital / analog input vol control", device);
    for (QCheckBox* box : {m_pFrontPanel, m_pRemoteControl, m_pLEDFade, m_pSeparateVolume})
        deviceLayout->addWidget(box);
    layout->addWidget(device);
    m_pResetWarnings = new QPushButton("Reset \"&Do Not Show Again\" Warnings", this);
    auto* resetRow = new QHBoxLayout;
    resetRow->addWidget(m_pResetWarnings);
    resetRow->addStretch();
    layout->addLayout(resetRow);
    layout->addStretch();

    // Both lists are read once, so a device plugged in later does not show up in an open page. The
    // USB rows must keep the order of UsbDevices(), because the row number itself is passed to
    // ChooseUsbDevice and set from ChosenUsbDevice.
    for (const std::string& device : model.SerialDevices())
        m_pPort->addItem(QString::fromStdString(device));
    for (const UsbChoice& device : model.UsbDevices())
        m_pUsbDevice->addItem(QString::fromStdString(device.strText));
    m_pUsb->setEnabled(model.UsbAllowed());
    LoadValues();

    // The two choosers are function members, so they can be replaced after construction without
    // touching the button handlers. This one is a save dialog so that a file which does not exist
    // yet can be named; picking an existing one asks nothing about overwriting, since the choice
    // only fills the edit.
    chooseNameLibrary = [this](const QString& start) {
        return QFileDialog::getSaveFileName(this, kLocateTitle, start, kNameLibraryFilter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    chooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, kSelectWorkspaceTitle, start);
    };
    // LoadValues overwrites the widgets from the model, so edits not yet stored would be lost
    // without StoreValues first. For example, tick "Reload last project" and then click USB:
    // unstored, the tick would fall back to the model's old value. The clicked signal comes from
    // the user and not from setChecked, so LoadValues does not call this handler again.
    connect(m_pUsb, &QRadioButton::clicked, this, [this] {
        StoreValues();
        m_model.ChooseUsb();
        LoadValues();
    });
    connect(m_pRs232, &QRadioButton::clicked, this, [this] {
        StoreValues();
        m_model.ChooseRs232();
        LoadValues();
    });
    // A new port changes nothing else on the page, so this handler neither stores nor reloads.
    connect(m_pPort, &QComboBox::activated, this,
            [this](int) { m_model.ChoosePort(m_pPort->currentText().toStdString()); });
    connect(m_pUsbDevice, &QComboBox::activated, this, [this](int index) {
        StoreValues();
        m_model.ChooseUsbDevice(index);
        LoadValues();
    });
    connect(browseLibrary, &QPushButton::clicked, this, [this] {
        // A cancelled dialog returns an empty string, and the edit then keeps its text.
        const QString chosen = chooseNameLibrary(m_pNameLibrary->text());
        if (!chosen.isEmpty())
            m_pNameLibrary->setText(chosen);
    });
    connect(browseFolder, &QPushButton::clicked, this, [this] {
        const QString chosen = chooseFolder(m_pWorkspace->text());
        if (!chosen.isEmpty())
            m_pWorkspace->setText(chosen);
    });
    // The model is told at the click and not at Apply. The button stays grey until LoadValues asks
    // CanResetWarnings again.
    connect(m_pResetWarnings, &QPushButton::clicked, this, [this] {
        m_model.ResetWarnings();
        m_pResetWarnings->setEnabled(false);
    });
}

// Overwrites the widgets with the model's values and drops any edit that StoreValues has not
// saved. A port type other than LINK_TYPE_RS232 is shown as USB.
void CConfigPropPg::LoadValues()
{
    const ConfigValues& values = m_model.Values();
    const bool rs232 = values.nPortType == LINK_TYPE_RS232;
    // In an exclusive group, unchecking the checked button has no effect; checking the other one
    // is what moves the mark. Both calls are needed so that one of them does the checking,
    // whichever type is set.
    m_pRs232->setChecked(rs232);
    m_pUsb->setChecked(!rs232);
    m_pPort->setEnabled(rs232);
    m_pUsbDevice->setEnabled(!rs232 && m_model.UsbAllowed() && m_pUsbDevice->count() > 0);
    m_pUsbDevice->setCurrentIndex(rs232 ? -1 : m_model.ChosenUsbDevice());
    // findText gives -1 for a saved port that is not in the list. The block below then takes the
    // first port: with two ports listed and neither matching, row 0 becomes current. With an empty
    // list the index stays -1 and the model keeps its port name.
    m_pPort->setCurrentIndex(rs232 ? m_pPort->findText(QString::fromStdString(values.strPort))
                                   : -1);
    if (rs232 && m_pPort->currentIndex() < 0 && m_pPort->count() > 0) {
        m_pPort->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, so the model has to be told here; otherwise the
        // page would show one port while the model kept another.
        m_model.ChoosePort(m_pPort->currentText().toStdString());
    }
    // Zero is metric and anything else is imperial. StoreValues writes only 0 or 1, so a stored 2
    // would show as imperial and be saved as 1.
    m_pMetric->setChecked(values.nUnits == 0);
    m_pImperial->setChecked(values.nUnits != 0);
    m_pNameLibrary->setText(QString::fromStdString(values.strNameLibrary));
    m_pWorkspace->setText(QString::fromStdString(values.strWorkspacePath));
    m_pReload->setChecked(values.bReloadWorkspace);
    m_pSaveMore->setChecked(values.bSaveMore);
    m_pAutoHigh->setChecked(values.bAutoHigh);
    m_pChartHints->setChecked(values.bShowChartHints);
    const DeviceSwitches& switches = values.switches;
    // The mark is set even where the device cannot change the switch and the box is disabled, so
    // StoreValues writes the same value back for it.
    m_pFrontPanel->setChecked(switches.bFrontPanelDisabled);
    m_pFrontPanel->setEnabled(switches.bCanFrontPanel);
    m_pRemoteControl->setChecked(switches.bRemoteControlDisabled);
    m_pRemoteControl->setEnabled(switches.bCanRemoteControl);
    m_pLEDFade->setChecked(switches.bLEDFadeDisabled);
    m_pLEDFade->setEnabled(switches.bCanLEDFade);
    m_pSeparateVolume->setChecked(switches.bSeparateInputVolume);
    m_pSeparateVolume->setEnabled(switches.bCanSeparateInputVolume);
    m_pResetWarnings->setEnabled(m_model.CanResetWarnings());
}

// Copies the edits into the model's values without applying them. Link type, port and USB device
// are left out because the Choose calls have already passed them on.
void CConfigPropPg::StoreValues()
{
    ConfigValues& values = m_model.Values();
    values.nUnits = m_pImperial->isChecked() ? 1 : 0;
    values.strNameLibrary = m_pNameLibrary->text().toStdString();
    values.strWorkspacePath = m_pWorkspace->text().toStdString();
    values.bReloadWorkspace = m_pReload->isChecked();
    values.bSaveMore = m_pSaveMore->isChecked();
    values.bAutoHigh = m_pAutoHigh->isChecked();
    values.bShowChartHints = m_pChartHints->isChecked();
    values.switches.bFrontPanelDisabled = m_pFrontPanel->isChecked();
    values.switches.bRemoteControlDisabled = m_pRemoteControl->isChecked();
    values.switches.bLEDFadeDisabled = m_pLEDFade->isChecked();
    values.switches.bSeparateInputVolume = m_pSeparateVolume->isChecked();
}

// plot and boxCfg are optional: for a null one no page is made, and Apply passes over it.
COptionsSheet::COptionsSheet(CConfigPageModel& config, QWidget* parent, CPlotPageModel* plot,
                             CBoxCfgPropPgModel* boxCfg)
    : QDialog(parent), m_config(config), m_pPlot(plot), m_pBoxCfg(boxCfg)
{
    setWindowTitle(kOptionsTitle);
    auto* layout = new QVBoxLayout(this);
    m_pTabs = new QTabWidget(this);
    m_pConfig = new CConfigPropPg(config, m_pTabs);
    m_pTabs->addTab(m_pConfig, kConfigPageTitle);
    if (plot != nullptr) {
        m_pChart = new CPlotVwPropPg(*plot, m_pTabs);
        m_pTabs->addTab(m_pChart, kChartPageTitle);
    }
    if (boxCfg != nullptr) {
        m_pBoxCfgPage = new CBoxCfgPropPg(*boxCfg, m_pTabs);
        m_pTabs->addTab(m_pBoxCfgPage, kBoxCfgPageTitle);
    }
    layout->addWidget(m_pTabs);
    m_pButtons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    layout->addWidget(m_pButtons);
    // Replaceable like the page's choosers; Apply tests it before the call, so an empty function
    // simply shows nothing.
    showError = [this](const std::string& text) {
        QMessageBox::warning(this, kOptionsTitle, QString::fromStdString(text));
    };
    // OK closes the sheet only after a successful Apply. On failure it stays open with the edits
    // still in it, so the user can correct them.
    connect(m_pButtons, &QDialogButtonBox::accepted, this, [this] {
        if (Apply())
            accept();
    });
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The Apply button has its own role in QDialogButtonBox and raises neither accepted nor
    // rejected, so it needs this separate connection.
    connect(m_pButtons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            [this] { Apply(); });
}

// The configuration model goes first because it is the one that can refuse. If it does, its error
// text is shown, the chart and box models are left unapplied and false comes back, which keeps the
// sheet open after OK.
bool COptionsSheet::Apply()
{
    m_pConfig->StoreValues();
    std::string error;
    const bool applied = m_config.Apply(error) != FALSE;
    if (!applied && showError)
        showError(error);
    if (applied && m_pPlot != nullptr)
        m_pPlot->Apply();
    if (applied && m_pBoxCfg != nullptr)
        m_pBoxCfg->Apply();
    return applied;
}
