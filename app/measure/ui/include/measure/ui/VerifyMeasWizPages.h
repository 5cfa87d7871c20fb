/*
 * Declares four pages. The select page is built on the plain page class, while the measure and
 * accept pages inherit the ordinary measurement pages and replace their Next step. These three are
 * constructed over the verification sheet, which carries what they share; the hint page takes no
 * sheet.
 */
#pragma once

// The verification wizard's own pages: the correction tree with the signal and averages, the
// measure page that keeps the correction's window, the accept page that stores and shows the
// verification, and the closing hint.
#include "measure/ui/SpkrMeasureWizMeas.h"
#include "measure/ui/SpkrMeasureWizRes.h"
#include "measure/ui/VerifyMeasWiz.h"

// The classes below use these types through pointers and references alone, so code that works with
// the returned widgets must include their headers itself.
class CPelmTreeCtrl;
class QCheckBox;
class QComboBox;
class QLabel;

class CVerifyCorrMeasSelect : public CSpkrMeasurePage
{
public:
    explicit CVerifyCorrMeasSelect(CVerifyCorrMeasWiz& sheet, QWidget* parent = nullptr);

    void initializePage() override;
    void OnSetActive() override;
    void OnKillActive() override;
    bool validatePage() override;
    bool isComplete() const override;

    CVerifyCorrMeasSelectModel& Model() { return m_model; }
    CPelmTreeCtrl& Tree() const { return *m_pTree; }
    QComboBox* Signals() const { return m_pSignals; }
    QComboBox* Averages() const { return m_pAverages; }
    QLabel* Improvement() const { return m_pImprovement; }

private:
    void FillSignals();
    void ShowButtons();

    // Members are initialised in declaration order, so this reference is bound before m_model is
    // constructed, whatever order an initialiser list shows.
    CVerifyCorrMeasWiz& m_sheet;
    CPelmTreeCtrl* m_pTree;
    CVerifyCorrMeasSelectModel m_model;
    QCheckBox* m_p96k;
    QComboBox* m_pSignals;
    QComboBox* m_pAverages;
    QLabel* m_pImprovement;
    QCheckBox* m_pSkipLevel;
    QCheckBox* m_pPause;
    bool m_bInitialised = false;
};

class CVerifyCorrMeasMeasure : public CSpkrMeasureWizMeas
{
public:
    explicit CVerifyCorrMeasMeasure(CVerifyCorrMeasWiz& sheet, QWidget* parent = nullptr);
    bool OnWizardBack() override;
    bool validatePage() override;

private:
    // The base class keeps its own sheet reference private and typed as the plain sheet; this one
    // reaches the verification members.
    CVerifyCorrMeasWiz& m_verifySheet;
};

class CVerifyCorrMeasAccept : public CSpkrMeasureWizRes
{
public:
    explicit CVerifyCorrMeasAccept(CVerifyCorrMeasWiz& sheet, QWidget* parent = nullptr);
    bool validatePage() override;

private:
    CVerifyCorrMeasWiz& m_verifySheet;
};

class CVerifyCorrMeasPostHint : public CWizardWarning
{
public:
    explicit CVerifyCorrMeasPostHint(QWidget* parent = nullptr);
    void OnSetActive() override;
};
