#pragma once

// The measurement import wizard: project, speaker configuration, one file per driver, the
// per-driver corrections, the names the result is filed under, and the finish page with "More".
// Modeless, one at a time; thin views over CImportWizModel.
#include "measure/ImportWizModel.h"

#include "widgets/ui/WizardSheet.h"
#include "workspace/ui/PelmComboBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <string>

inline constexpr char kImportWizCaption[] = "Measurement Import Wizard";

// What the wizard reads of the application's settings.
struct ImportWizSettings
{
    int activeConfig = 0;
    int units = 0; // non-zero: feet
    int measureLen = 8192;
    int autoRunCorrectionWizard = 1;
};

class CImportWiz;

class CImportWizPage : public CWizardPage
{
public:
    using CWizardPage::CWizardPage;
    CImportWiz* ImportSheet() const;
};

class CImportWizCfg : public CImportWizPage
{
public:
    explicit CImportWizCfg(QWidget* parent = nullptr);
    void initializePage() override;
    void OnSetActive() override;
    bool validatePage() override;
    CPelmComboBox* Configs() const { return m_pConfigs; }

private:
    CPelmComboBox* m_pConfigs;
};

class CImportWizFile : public CImportWizPage
{
public:
    explicit CImportWizFile(QWidget* parent = nullptr);
    void OnSetActive() override;
    bool validatePage() override;
    // The "..." button of a slot (1 midrange, 2 main, 3 tweeter).
    void BrowseFile(int slot);
    // Reads a chosen path into the slot and shows it.
    void LoadImportFile(int slot, const std::string& path);
    // The paths and read-outs shown again from the sheet.
    void ShowSlots();
    QGroupBox* Group(int slot) const { return m_rows[slot - 1].group; }

private:
    struct Row
    {
        QGroupBox* group;
        QLineEdit* path;
        QLabel* description;
        QLabel* rate;
        QLabel* length;
    };
    void UpdateButtons();
    Row m_rows[3];
};

class CImportWizOptions : public CImportWizPage
{
public:
    explicit CImportWizOptions(QWidget* parent = nullptr);
    void OnSetActive() override;
    bool validatePage() override;
    QLineEdit* Gain(int slot) const { return m_rows[slot - 1].gain; }
    QLineEdit* Time(int slot) const { return m_rows[slot - 1].time; }
    QComboBox* Rates() const { return m_pRates; }

private:
    struct Row
    {
        QGroupBox* group;
        QCheckBox* ignorePhase;
        QLineEdit* gain;
        QLineEdit* time;
    };
    Row m_rows[3];
    QComboBox* m_pRates;
};

class CImportWizParam : public CImportWizPage
{
public:
    explicit CImportWizParam(QWidget* parent = nullptr);
    void initializePage() override;
    void OnSetActive() override;
    bool validatePage() override;

    CPelmComboBox* Manufacturers() const { return m_pMaker; }
    CPelmComboBox* Models() const { return m_pModel; }
    CPelmComboBox* Serials() const { return m_pSerial; }
    QLineEdit* Name() const { return m_pName; }
    QLineEdit* Distance() const { return m_pDistance; }
    QLineEdit* Height() const { return m_pHeight; }
    QLineEdit* Angle() const { return m_pAngle; }
    QLabel* DistanceUnit() const { return m_pDistanceUnit; }

    // The list steps, also what selecting or typing does.
    void OnManufacturerChosen();
    void OnManufacturerTyped(const QString& text);
    void RefreshSerials();
    void OnModelTyped(const QString& text);

private:
    void FillModels(IManufacturer* maker);
    void UpdateButtons();
    bool Feet() const;

    CPelmComboBox* m_pMaker;
    CPelmComboBox* m_pModel;
    CPelmComboBox* m_pSerial;
    QLineEdit* m_pName;
    QLineEdit* m_pDistance;
    QLineEdit* m_pHeight;
    QLineEdit* m_pAngle;
    QLabel* m_pDistanceUnit;
    QLabel* m_pHeightUnit;
};

// The measurement wizards' last page: the most recent measurement, "More" on the Back button,
// and on Finish the calibration wizard or a viewer for the measurements of the run.
class CSpkrMeasureWizFnsh : public CImportWizPage
{
public:
    // `text` is the page's text (empty leaves it empty).
    CSpkrMeasureWizFnsh(const std::string* lastName,
                        const std::vector<com::ComPtr<IMeasurement>>* stored, const QString& text,
                        QWidget* parent = nullptr);
    void OnSetActive() override;
    void OnKillActive() override;
    bool validatePage() override;
    // The radio choice: 0 close normally, 1 calibrate, 2 display.
    int Choice() const;
    void SetChoice(int choice);
    void CalibrationCheck();

    QLabel* LastName() const { return m_pLastName; }
    QComboBox* Viewers() const { return m_pViewers; }
    QRadioButton* Calibrate() const { return m_pCalibrate; }

private:
    const std::string* m_pStrLastName;
    const std::vector<com::ComPtr<IMeasurement>>* m_pStored;
    QLabel* m_pLastName;
    QButtonGroup* m_pChoices;
    QRadioButton* m_pCalibrate;
    QComboBox* m_pViewers;
    QTimer m_timer;
};

class CImportWiz : public CWizardSheet, public CImportWizModel
{
public:
    explicit CImportWiz(QWidget* parent = nullptr);
    ~CImportWiz() override;
    CImportWiz(const CImportWiz&) = delete;
    CImportWiz& operator=(const CImportWiz&) = delete;

    enum Page : int { kPageProject, kPageCfg, kPageFile, kPageOptions, kPageParam, kPageFinish };

    // Opens the wizard modeless over the parent; null while one is open.
    static CImportWiz* LaunchImportWiz(QWidget* parent);
    static bool CanLaunchImportWiz() { return s_pOpen == nullptr; }
    static bool IsImportWizOpen() { return s_pOpen != nullptr; }
    static CImportWiz* OpenWizard() { return s_pOpen; }
    static void CancelImportWiz();

    // How the settings are read, and how the finish page remembers its choice
    // ("AutoRunCorrectionWizard").
    static void SetSettings(std::function<ImportWizSettings()> settings,
                            std::function<void(int autoRun)> rememberAutoRun = {});
    static ImportWizSettings Settings();
    static void RememberAutoRun(int autoRun);
    // The file prompt (title, start, filter) answering the chosen path or empty.
    static void SetFileChooser(
        std::function<std::string(const std::string&, const std::string&, const std::string&)>
            chooser);
    static std::string ChooseFile(const std::string& title, const std::string& start,
                                  const std::string& filter);

    // Back: from the finish page ("More") the slots are cleared and the file page returns.
    void GoBack();

private:
    static CImportWiz* s_pOpen;
};
