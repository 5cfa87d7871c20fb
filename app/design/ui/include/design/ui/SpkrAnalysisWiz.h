#pragma once

// The calibration wizard: project, new or existing template, speaker configuration, the
// measurements to calibrate from, the advice to take all speakers together, the template's name
// and the review of its parameters. Modeless, one at a time; thin views over
// CSpkrAnalysisWizModel. Finish creates the template and opens it as a speaker design.
#include "design/SpkrAnalysisWizModel.h"

#include "widgets/ui/WizardSheet.h"
#include "link/BoxInfo.h"
#include "shell/WizardEntryPoints.h"
#include "workspace/ui/PelmComboBox.h"
#include "workspace/ui/PelmTreeCtrl.h"
#include "workspace/ui/WizardOldNew.h"

#include <QLineEdit>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

class IRindleCalls;

// What the wizard asks of the program.
struct SpkrAnalysisWizServices
{
    // The cached description of the connected device.
    std::function<CBoxInfo()> cachedBoxInfo;
    std::function<bool()> isSafeMode;
    // Asks a warning with a do-not-ask box (message id, text, style), answering IDYES or IDNO;
    // none answers the default unseen.
    std::function<int(UINT id, const std::string& text, UINT style)> askWarning;
    // The setting "ActiveConfig", read and written.
    std::function<int()> activeConfig;
    std::function<void(int)> setActiveConfig;
    // Null: the process-wide library.
    IRindleCalls* calls = nullptr;
    std::function<QWidget*()> mainWindow;
    // Where the sheet was last on screen.
    CPoint* position = nullptr;
};
void SetSpkrAnalysisWizServices(SpkrAnalysisWizServices services);
SpkrAnalysisWizServices& GetSpkrAnalysisWizServices();

// Opens the wizard with items to preselect (measurements or measurement links); false when it
// was not opened.
BOOL LaunchSpkrAnalysisWiz(const std::vector<IDispatch*>& items = {});
BOOL CanLaunchSpkrAnalysisWiz();
BOOL IsSpkrAnalysisWizOpen();
// Ends the open wizard as cancelled; 0 when none is open.
int CancelSpkrAnalysisWiz();

// The entry the wizard table holds for it: the launch with and without items, whether it can
// launch, the cancel and whether it is open.
WizardEntry SpkrAnalysisWizEntry();

class CSpkrAnalysisWiz;

class CSpkrAnalysisWizPage : public CWizardPage
{
public:
    using CWizardPage::CWizardPage;
    CSpkrAnalysisWiz* AnalysisSheet() const;
};

class CSpkrAnalysisWizOldNew : public CWizardOldNew
{
public:
    explicit CSpkrAnalysisWizOldNew(QWidget* parent = nullptr);
    void OnSetActive() override;
    // Finish on an existing template opens it.
    bool validatePage() override;
};

class CSpkrAnalysisWizCfg : public CSpkrAnalysisWizPage
{
public:
    explicit CSpkrAnalysisWizCfg(QWidget* parent = nullptr);
    void initializePage() override;
    void OnSetActive() override;
    bool validatePage() override;
    CPelmComboBox* Configs() const { return m_pConfigs; }

private:
    CPelmComboBox* m_pConfigs;
};

class CSpkrAnalysisWizMeas : public CSpkrAnalysisWizPage
{
public:
    explicit CSpkrAnalysisWizMeas(QWidget* parent = nullptr);
    void OnSetActive() override;
    void OnKillActive() override;
    bool validatePage() override;
    void FillMeasurementTree();
    CPelmTreeCtrl& Tree() { return *m_pTree; }
    std::vector<com::ComPtr<IUnknown>> Checked() const;

private:
    void UpdateButtons();

    CPelmTreeCtrl* m_pTree;
    com::ComPtr<IProject> m_spFilledProject;
    int m_nFilledConfig = -1;
};

class CSpkrAnalysisWizName : public CSpkrAnalysisWizPage
{
public:
    explicit CSpkrAnalysisWizName(QWidget* parent = nullptr);
    void OnSetActive() override;
    void OnKillActive() override;
    QLineEdit* NameEdit() const { return m_pEdit; }
    const std::string& Name() const { return m_strName; }

private:
    void UpdateButtons();

    QLineEdit* m_pEdit;
    std::string m_strName;
};

class CSpkrAnalysisWizFnsh : public CSpkrAnalysisWizPage
{
public:
    explicit CSpkrAnalysisWizFnsh(QWidget* parent = nullptr);
    void OnSetActive() override;
    void OnKillActive() override;
    bool validatePage() override;
    QTreeWidget* Parameters() const { return m_pList; }

private:
    QTreeWidget* m_pList;
};

class CSpkrAnalysisWiz : public CWizardSheet, public CSpkrAnalysisWizModel
{
public:
    explicit CSpkrAnalysisWiz(const std::vector<IDispatch*>& items, QWidget* parent = nullptr);
    ~CSpkrAnalysisWiz() override;
    CSpkrAnalysisWiz(const CSpkrAnalysisWiz&) = delete;
    CSpkrAnalysisWiz& operator=(const CSpkrAnalysisWiz&) = delete;

    static CSpkrAnalysisWiz* Open();

    std::optional<int> NextTarget(int active) const override;
    void done(int result) override;

    // The device's description as cached now.
    static CBoxInfo BoxInfo();
    CSpkrAnalysisWizMeas* MeasPage() const;
    CSpkrAnalysisWizName* NamePage() const;
    // The checked items of the measurement page.
    std::vector<com::ComPtr<IUnknown>> CheckedMeasurements() const;
    IRindleCalls& Calls() const;
    // Creates the template and opens it (its window shortly after); false on failure.
    bool CreateAndOpenTemplate();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreatePages();
};
