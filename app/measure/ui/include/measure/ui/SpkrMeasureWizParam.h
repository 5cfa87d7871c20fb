/*
 * Declares a wizard page that shows and collects the values of a model object which the page owns.
 * Next enters through validatePage, which hands over to OnWizardNext, and that result decides
 * whether the wizard leaves the page. The accessors give out the live widgets and the model
 * itself, so a change made through them acts on the page directly.
 */
#pragma once

// The parameters page of the speaker measurement wizard: a thin view over
// CSpkrMeasureWizParamModel.
#include "measure/SpkrMeasureWizParamModel.h"

#include "measure/ui/SpkrMeasureWiz.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <functional>
#include <memory>

class CSpkrMeasureWizParam : public CSpkrMeasurePage
{
public:
    explicit CSpkrMeasureWizParam(CSpkrMeasureWiz& sheet, QWidget* parent = nullptr);

    void OnInitDialog();
    void initializePage() override;
    void OnSetActive() override;
    // The wizard calls this on Next; a false result keeps the page showing.
    bool validatePage() override { return OnWizardNext(); }
    bool OnWizardNext();
    // The sheet's link-change notice.
    void OnLinkChange() override;

    CSpkrMeasureWizParamModel& Model() { return *m_pController; }
    QComboBox* ManufacturerCombo() const { return m_pManufacturer; }
    QComboBox* ModelCombo() const { return m_pModelList; }
    QComboBox* ConfigCombo() const { return m_pConfig; }
    QComboBox* SourceCombo() const { return m_pSource; }
    QCheckBox* Check96k() const { return m_p96k; }
    QCheckBox* PauseCheck() const { return m_pPause; }
    QDoubleSpinBox* DistanceEdit() const { return m_pDistance; }
    QLabel* DistanceUnit() const { return m_pDistanceUnit; }
    QLabel* LinkNote() const { return m_pLinkNote; }
    QLabel* Improvement() const { return m_pImprovement; }

private:
    void ShowValues();
    void ReadValues();
    static void Fill(QComboBox* combo, const std::vector<CSpkrMeasureWizParamModel::Entry>& entries,
                     int selected, const std::string& text);

    // Owned by the page and destroyed with it, so a reference taken from Model() must not outlive
    // the page.
    std::unique_ptr<CSpkrMeasureWizParamModel> m_pController;
    // Held by reference: the sheet has to outlive the page.
    CSpkrMeasureWiz& m_sheet;
    bool m_bInitialised = false;
    bool m_bShowing = false;

    // These pointers have no initial value here; the constructor must set them before an accessor
    // is used.
    QComboBox* m_pManufacturer;
    QComboBox* m_pModelList;
    QComboBox* m_pConfig;
    QCheckBox* m_p96k;
    QComboBox* m_pSource;
    QComboBox* m_pAverages;
    QLabel* m_pImprovement;
    QLineEdit* m_pName;
    QDoubleSpinBox* m_pDistance;
    QSpinBox* m_pAngle;
    QDoubleSpinBox* m_pHeight;
    QLabel* m_pDistanceUnit;
    QLabel* m_pHeightUnit;
    QCheckBox* m_pSkipLevel;
    QCheckBox* m_pPause;
    QLabel* m_pLinkNote;
};
