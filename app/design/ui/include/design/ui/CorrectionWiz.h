#pragma once

// The correction wizard of a speaker design: the group-delay parameters and the correction set's
// name, then the design's full calculation followed step by step, and a page that asks for
// attention when the result was flagged. A crossover the device cannot realise gives a wizard of
// one error page. Modeless; one at a time. The rules are CorrectionWizModel's.
#include "design/CorrectionWizModel.h"

#include "widgets/ui/WizardSheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class CBoxInfo;
class CDesignSpkr;
class CStepLine;

// What the wizard needs of the program.
struct CorrectionWizServices
{
    // The application's cached device description; null when there is none.
    std::function<const CBoxInfo*()> cachedBoxInfo;
};

class CSpkrCorrectionWizDesign;

class CCorrectionWiz : public CWizardSheet
{
public:
    CCorrectionWiz(CDesignSpkr& design, CorrectionWizServices services, QWidget* parent = nullptr);
    ~CCorrectionWiz() override;

    // The crossover-error page alone, or the parameter, progress and after-error pages.
    void CreatePages();
    std::optional<int> NextTarget(int active) const override;
    // A busy worker is cancelled before the sheet goes.
    void CancelWizard() override;

    CCorrectionWizModel& Model() { return *m_pModel; }
    // Null once the design has gone.
    CDesignSpkr* GetDesign() const;

    static CCorrectionWiz* Open() { return s_pOpen; }

private:
    void OnDesignGone();

    std::unique_ptr<CSpkrCorrectionWizDesign> m_pDesign;
    std::unique_ptr<CCorrectionWizModel> m_pModel;
    static CCorrectionWiz* s_pOpen;
};

class CCorrectionWizPage : public CWizardPage
{
public:
    using CWizardPage::CWizardPage;

protected:
    CCorrectionWiz* Wiz() const { return dynamic_cast<CCorrectionWiz*>(Sheet()); }
};

class CCorrectionWizParam : public CCorrectionWizPage
{
public:
    explicit CCorrectionWizParam(ICorrectionWizDesign& design, QWidget* parent = nullptr);

    void OnSetActive() override;
    bool validatePage() override;

    QLineEdit* MaxDelayEdit() const { return m_pMaxDelay; }
    QLineEdit* GDTolEdit() const { return m_pGDTol; }
    QLineEdit* MagTolEdit() const { return m_pMagTol; }
    QCheckBox* StepResponseCheck() const { return m_pStepResponse; }
    QRadioButton* OverwriteButton() const { return m_pOverwrite; }
    QRadioButton* NewSetButton() const { return m_pNewSet; }
    QLineEdit* SetNameEdit() const { return m_pSetName; }

private:
    void OnChoice();

    CCorrectionWizParamModel m_model;
    bool m_bInitialised = false;
    QLineEdit* m_pMaxDelay;
    QLineEdit* m_pGDTol;
    QLineEdit* m_pMagTol;
    QCheckBox* m_pStepResponse;
    QRadioButton* m_pOverwrite;
    QRadioButton* m_pNewSet;
    QButtonGroup* m_pChoice;
    QLineEdit* m_pSetName;
};

class CCorrectionWizProgress : public CCorrectionWizPage
{
public:
    explicit CCorrectionWizProgress(CCorrectionWizModel& sheet, QWidget* parent = nullptr);

    void OnSetActive() override;
    void OnKillActive() override;
    // One timer period's polling, as the timer does it.
    void OnTimer();

    QProgressBar* ProgressBar() const { return m_pBar; }
    const CCorrectionWizProgressModel& Progress() const { return m_model; }
    bool IsTimerActive() const { return m_timer.isActive(); }

private:
    void UpdateLines();

    CCorrectionWizProgressModel m_model;
    QProgressBar* m_pBar;
    std::vector<CStepLine*> m_lines;
    QTimer m_timer;
};

class CCorrectionWizPostError : public CCorrectionWizPage
{
public:
    explicit CCorrectionWizPostError(QWidget* parent = nullptr);
    void OnSetActive() override;
};

class CCorrectionWizError : public CCorrectionWizPage
{
public:
    explicit CCorrectionWizError(QWidget* parent = nullptr);
    void OnSetActive() override;
    // Finish: the design shows its crossovers.
    bool validatePage() override;
};

// Opens the wizard modeless over `parent` for the design; nothing while one is open.
CCorrectionWiz* LaunchCorrectionWiz(CDesignSpkr& design, CorrectionWizServices services,
                                    QWidget* parent);
bool IsCorrectionWizOpen();
// Cancels the open wizard, as its Cancel button does.
void CancelCorrectionWiz();
