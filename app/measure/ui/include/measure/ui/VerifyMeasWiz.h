#pragma once

// The verification wizard: a speaker measurement sheet that measures a designed speaker again
// through one of its corrections, keeps the correction's window of the result, stores it in
// the correction and shows it in a new viewer. Modeless, one at a time; its pages follow one
// another without skips (their windows: VerifyMeasWizPages.h). A thin view over
// CVerifyMeasWizModel.
#include "measure/VerifyMeasWizModel.h"
#include "measure/ui/SpkrMeasureWiz.h"

class CVerifyCorrMeasWiz : public CSpkrMeasureWiz
{
public:
    CVerifyCorrMeasWiz(ISpkrMeasureHost& host, ISpkrEQDesign* design, float designRate,
                       ICorrection* startCorrection, CPoint* position, QWidget* parent = nullptr);
    ~CVerifyCorrMeasWiz() override;

    // The pages the device allows; false when only a warning is shown (the short form).
    bool AddPages(VerifyPageSet pages);
    CVerifyMeasWizModel& Verify() { return m_verify; }

    std::optional<int> NextTarget(int active) const override;
    void SelectTweeter() override { m_verify.Select(CVerifyMeasWizModel::Driver::Tweeter); }
    void SelectWoofer() override { m_verify.Select(CVerifyMeasWizModel::Driver::Woofer); }
    void SelectMidrange() override { m_verify.Select(CVerifyMeasWizModel::Driver::Midrange); }
    void SelectSub() override { m_verify.Select(CVerifyMeasWizModel::Driver::Sub); }
    void SelectFullRange() override { m_verify.Select(CVerifyMeasWizModel::Driver::FullRange); }

    static CVerifyCorrMeasWiz* OpenSheet();

private:
    void GoBackOnePage();

    CVerifyMeasWizModel m_verify;
};

// Opens the verification wizard for a design (its data-model item and rate) and a correction
// it suggests (may be null; the wizard takes its own reference). Null when one is open already
// or the microphone check failed.
CVerifyCorrMeasWiz* LaunchVerifyWiz(ISpkrMeasureHost& host, ISpkrEQDesign* design, float designRate,
                                    ICorrection* correction, CPoint* position, QWidget* parent);
bool CanLaunchVerifyWiz();
bool IsVerifyWizOpen();
// Ends the open wizard with Cancel; false when none is open.
bool CancelVerifyWiz();
