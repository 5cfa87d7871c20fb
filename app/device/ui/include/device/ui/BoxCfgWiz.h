#pragma once

// The new-configuration wizard: project, new or existing configuration, name and mode, finish.
// Modeless and at most one at a time; a thin view over CBoxCfgWizModel.
#include "device/BoxCfgWizModel.h"
#include "widgets/WarningModel.h"
#include "widgets/ui/WizardSheet.h"
#include "workspace/ui/WizardOldNew.h"
#include "workspace/ui/WizardPrj.h"

#include <QComboBox>
#include <QLineEdit>

#include <functional>

// What the wizard reaches of the program.
struct BoxCfgWizServices
{
    // The connected device's cached description.
    std::function<CBoxInfo()> cachedBoxInfo;
    std::function<bool()> isSafeMode;
    // Where the warning's do-not-ask answer is kept; none always asks.
    IWarningFlags* warningFlags = nullptr;
    // The speaker configuration last chosen in the measurement and calibration wizards.
    std::function<int()> lastSpeakerConfig;
    // Opens a configuration in its window.
    std::function<void(IBoxCfg*)> openBoxCfg;
    QWidget* mainWindow = nullptr;
};
void SetBoxCfgWizServices(BoxCfgWizServices services);
BoxCfgWizServices& GetBoxCfgWizServices();

// Opens the wizard for `object` (none: from the menus); false when it is not opened.
BOOL RunBoxCfgWizard(IUnknown* object);
BOOL CanRunBoxCfgWizard();
BOOL IsBoxCfgWizardOpen();
// Ends an open wizard as cancelled.
void CloseBoxCfgWizard();

class CBoxCfgWiz : public CWizardSheet
{
public:
    explicit CBoxCfgWiz(IUnknown* object, QWidget* parent = nullptr);
    ~CBoxCfgWiz() override;

    // The open wizard, null when none is.
    static CBoxCfgWiz* Open();

    bool IsOpenedForObject() const { return m_spObject != nullptr; }
    std::optional<int> NextTarget(int active) const override;

    void SetChosen(const std::string& name, int mode)
    {
        m_strName = name;
        m_nMode = mode;
    }
    const std::string& ChosenName() const { return m_strName; }
    int ChosenMode() const { return m_nMode; }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    com::ComPtr<IUnknown> m_spObject;
    std::string m_strName;
    int m_nMode = 0;
};

class CBoxCfgWizOldNew : public CWizardOldNew
{
public:
    explicit CBoxCfgWizOldNew(bool onlyExisting, QWidget* parent = nullptr);
    void OnSetActive() override;
    // Finish on an existing configuration opens it.
    bool validatePage() override;

private:
    bool m_bOnlyExisting;
};

class CBoxCfgWizName : public CWizardPage
{
public:
    explicit CBoxCfgWizName(QWidget* parent = nullptr);
    void OnInitDialog();
    void initializePage() override;
    void OnSetActive() override;
    // Creates the configuration, opens it and moves on, whatever the data model answered.
    bool validatePage() override;

    QLineEdit* NameEdit() const { return m_pName; }
    QComboBox* ModeList() const { return m_pMode; }

private:
    void UpdateButtons();

    QLineEdit* m_pName;
    QComboBox* m_pMode;
    bool m_bInitialised = false;
};

class CBoxCfgWizFinish : public CWizardPage
{
public:
    explicit CBoxCfgWizFinish(QWidget* parent = nullptr);
    void OnSetActive() override;
};
