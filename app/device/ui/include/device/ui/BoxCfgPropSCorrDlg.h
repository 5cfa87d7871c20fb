#pragma once

// The correction chooser of the Main Filter page: the project's tree with one correction of the
// output's kind to tick, and the loudspeaker and correction chosen. A thin view over
// CBoxCfgPropSCorrModel.
#include "device/BoxCfgPropSCorr.h"

#include <QWidget>

class CBoxCfgPropPage;
class CPelmTreeView;
class QLabel;

class CBoxCfgPropSCorrDlg : public QWidget
{
public:
    CBoxCfgPropSCorrDlg(CBoxCfgPropPage* page, QWidget* parent);
    ~CBoxCfgPropSCorrDlg() override;

    void OnInitDialog();
    // Puts the chosen correction into the output; false refuses the page's apply.
    virtual bool Apply() { return m_model.Apply(); }
    void UpdateLabels();

    CBoxCfgPropSCorrModel& Model() { return m_model; }
    CPelmTreeView* Tree() const { return m_tree; }
    QLabel* SpeakerLabel() const { return m_speaker; }
    QLabel* CorrectionLabel() const { return m_correction; }

private:
    CBoxCfgPropPage* m_page;
    CBoxCfgPropSCorrModel m_model;
    CPelmTreeView* m_tree = nullptr;
    QLabel* m_speaker = nullptr;
    QLabel* m_correction = nullptr;
};
