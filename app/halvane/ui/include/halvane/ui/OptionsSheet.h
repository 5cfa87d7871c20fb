#pragma once

// The program's options sheet "Configuration Options": a tabbed dialog whose configuration page
// is a thin view over its logic.
#include "halvane/ConfigPageModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <functional>

class CBoxCfgPropPg;
class CBoxCfgPropPgModel;
class CPlotPageModel;
class CPlotVwPropPg;

class CConfigPropPg : public QWidget
{
public:
    CConfigPropPg(CConfigPageModel& model, QWidget* parent = nullptr);

    // The controls into the logic's values, and back.
    void StoreValues();
    void LoadValues();

    QRadioButton* Usb() const { return m_pUsb; }
    QRadioButton* Rs232() const { return m_pRs232; }
    QComboBox* PortName() const { return m_pPort; }
    QComboBox* UsbDevice() const { return m_pUsbDevice; }
    QLineEdit* NameLibrary() const { return m_pNameLibrary; }
    QLineEdit* ProjectLocation() const { return m_pWorkspace; }
    QPushButton* ResetWarnings() const { return m_pResetWarnings; }

    // The file and folder choosers; tests replace them.
    std::function<QString(const QString& start)> chooseNameLibrary;
    std::function<QString(const QString& start)> chooseFolder;

private:
    CConfigPageModel& m_model;
    QRadioButton* m_pUsb = nullptr;
    QRadioButton* m_pRs232 = nullptr;
    QComboBox* m_pPort = nullptr;
    QComboBox* m_pUsbDevice = nullptr;
    QRadioButton* m_pMetric = nullptr;
    QRadioButton* m_pImperial = nullptr;
    QLineEdit* m_pNameLibrary = nullptr;
    QLineEdit* m_pWorkspace = nullptr;
    QCheckBox* m_pReload = nullptr;
    QCheckBox* m_pSaveMore = nullptr;
    QCheckBox* m_pAutoHigh = nullptr;
    QCheckBox* m_pChartHints = nullptr;
    QCheckBox* m_pFrontPanel = nullptr;
    QCheckBox* m_pRemoteControl = nullptr;
    QCheckBox* m_pLEDFade = nullptr;
    QCheckBox* m_pSeparateVolume = nullptr;
    QPushButton* m_pResetWarnings = nullptr;
};

class COptionsSheet : public QDialog
{
public:
    // The chart and diagram pages are there only when their logic is given.
    COptionsSheet(CConfigPageModel& config, QWidget* parent = nullptr,
                  CPlotPageModel* plot = nullptr, CBoxCfgPropPgModel* boxCfg = nullptr);

    // FALSE keeps the sheet open; the message goes to `showError`.
    bool Apply();
    CConfigPropPg* ConfigPage() const { return m_pConfig; }
    CPlotVwPropPg* ChartPage() const { return m_pChart; }
    CBoxCfgPropPg* BoxCfgPage() const { return m_pBoxCfgPage; }
    QTabWidget* Tabs() const { return m_pTabs; }
    QDialogButtonBox* Buttons() const { return m_pButtons; }

    std::function<void(const std::string&)> showError;

private:
    CConfigPageModel& m_config;
    QTabWidget* m_pTabs = nullptr;
    CConfigPropPg* m_pConfig = nullptr;
    CPlotPageModel* m_pPlot = nullptr;
    CPlotVwPropPg* m_pChart = nullptr;
    CBoxCfgPropPgModel* m_pBoxCfg = nullptr;
    CBoxCfgPropPg* m_pBoxCfgPage = nullptr;
    QDialogButtonBox* m_pButtons = nullptr;
};
