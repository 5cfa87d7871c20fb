#pragma once

// The one page of the quick measurement wizard without its window: its Next gives the sheet a
// fixed set-up (the 1.4 s sweep at 96 kHz, 9 averages, default names) and stays on the page.
#include "measure/SpkrMeasureWizModel.h"

#include "com/Unknown.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"

#include <functional>

class _com_error;

// The measurement wizards' temporary device configuration, kept in the control-panel project,
// which is never saved.
inline constexpr char kTempBoxCfgName[] = "Temp Kwt";
com::ComPtr<IBoxCfg> AddTempBoxCfg(IProject* controlPanelProject);

// The quick wizard's fixed signal: "1.4s Sweep (96k)".
inline constexpr int kQuickSignalId = 1930;

class CSpkrMeasureWizSimple1Model
{
public:
    // The sheet's configuration sub-document: whether it has one, and the one to make from a
    // new temporary configuration.
    struct ConfigDocument
    {
        std::function<bool()> exists;
        std::function<void(IBoxCfg*)> attach;
        IProject* controlPanelProject = nullptr;
    };

    CSpkrMeasureWizSimple1Model(CSpkrMeasureWizModel& sheet, ConfigDocument document,
                                std::function<void(const _com_error&)> comError = {});

    // Fills the set-up; the sheet's flow is off, so the answer is always -1: the page stays.
    int OnWizardNext();

private:
    CSpkrMeasureWizModel& m_sheet;
    ConfigDocument m_document;
    std::function<void(const _com_error&)> m_comError;
};
