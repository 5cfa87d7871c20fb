#pragma once

// The firmware upgrade wizard: a welcome page that finds and checks the firmware file, and a
// progress page that runs the upgrade steps on a timer. Modeless; one at a time.
#include "device/UpgradeSteps.h"

#include "widgets/ProgressModel.h"
#include "widgets/ui/WizardSheet.h"

#include "link/Link.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CStepLine;

// What the wizard needs of the program.
struct UpgradeWizardServices
{
    TInstancePtr<CLink> link;
    std::function<UpgradeDevice()> device;
    // The program's firmware folder, then the current directory.
    std::vector<std::string> folders;
    // What the steps ask of the control panel's bar.
    CUpgradeSteps::Services bar;
    // The Change button's file dialog: the chosen path, or empty when cancelled.
    std::function<QString(const QString& start)> chooseFile;
    std::function<void(const QString& text)> showError;
};

class CUpgradeWizProgress;

class CUpgradeWiz : public CWizardSheet
{
public:
    // Raises the device-job count for as long as the sheet exists.
    CUpgradeWiz(UpgradeWizardServices services, QWidget* parent = nullptr);
    ~CUpgradeWiz() override;

    // The sheet owns the file from here on; null lets the welcome page find one.
    void Attach(CEqFirmwareFile* file) { m_pFile.reset(file); }
    CEqFirmwareFile* Attached() const { return m_pFile.get(); }
    const UpgradeWizardServices& Services() const { return m_services; }
    void OnCancelWizard() override;

    // The open wizard, or null.
    static CUpgradeWiz* Open() { return s_pOpen; }

private:
    UpgradeWizardServices m_services;
    std::unique_ptr<CEqFirmwareFile> m_pFile;
    static CUpgradeWiz* s_pOpen;
};

class CUpgradeWizWelcome : public CWizardPage
{
public:
    explicit CUpgradeWizWelcome(QWidget* parent = nullptr);

    void initializePage() override;
    void OnSetActive() override;

    QString Hint() const { return m_pHint->text(); }
    QString Path() const { return m_pPath->text(); }
    QPushButton* ChangeButton() const { return m_pChange; }
    const UpgradeOffer& Offer() const { return m_offer; }

private:
    CUpgradeWiz* Wiz() const;
    void Load();
    void ApplyOffer();
    void OnChange();

    QLabel* m_pHint;
    QLineEdit* m_pPath;
    QPushButton* m_pChange;
    UpgradeOffer m_offer;
    std::string m_problem; // what is wrong with the file when it did not load
    bool m_bInitialised = false;
};

class CUpgradeWizProgress : public CWizardPage, public CProgress, private IUpgradeTimer
{
public:
    static constexpr int kStepLines = 13;
    explicit CUpgradeWizProgress(QWidget* parent = nullptr);
    ~CUpgradeWizProgress() override;

    void initializePage() override;
    void OnSetActive() override;
    void OnKillActive() override;
    bool validatePage() override { return true; }

    void Cancel();
    CUpgradeSteps* Steps() const { return m_pSteps.get(); }
    QProgressBar* ProgressBar() const { return m_pBar; }
    // One timer period's work, as the timer does it.
    void OnTimer();

private:
    void Start(int periodMs) override;
    void Stop() override;
    void Show();
    void Finished();

    QProgressBar* m_pBar;
    std::vector<CStepLine*> m_lines;
    QTimer m_timer;
    std::unique_ptr<CUpgradeSteps> m_pSteps;
    CEqFirmwareFile m_none;
};

// Shows the wizard modeless over `parent`; `attached` (may be null) becomes the sheet's.
CUpgradeWiz* RunUpgradeWizard(CEqFirmwareFile* attached, UpgradeWizardServices services,
                              QWidget* parent);
