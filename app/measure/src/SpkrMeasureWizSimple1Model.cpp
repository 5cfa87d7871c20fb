/*
 * Prepares a quick measurement by filling the shared sheet with fixed defaults instead of asking
 * for them. OnWizardNext first makes sure that a box configuration document exists, adding a
 * temporary one if needed, and then sets signal, rate, averages, microphone position and names.
 * Its return value is -1 whether this worked or not, so success has to be read from
 * m_bParamsAccepted.
 */
#include "measure/SpkrMeasureWizSimple1Model.h"

#include "com/Bstr.h"
#include "shell/ComError.h"
#include "shell/SmallHelpers.h"
#include "shell/TestSignals.h"

namespace {

// 2 ft and 3 ft in metres for imperial users, 0.6 m and 1.0 m for the others.
constexpr float kImperialDistance = 0.6096f;
constexpr float kImperialHeight = 0.9144f;
constexpr float kMetricDistance = 0.6f;
constexpr float kMetricHeight = 1.0f;
constexpr int kQuickAveragesIndex = 2;

} // namespace

com::ComPtr<IBoxCfg> AddTempBoxCfg(IProject* controlPanelProject)
{
    // A null project becomes an exception, which OnWizardNext hands to its error callback.
    if (!controlPanelProject)
        ThrowIfFailed(E_POINTER);
    com::ComPtr<IBoxCfgs> configs;
    ThrowIfFailed(controlPanelProject->get_BoxCfgs(configs.Put()));
    com::ComPtr<IBoxCfg> config;
    ThrowIfFailed(
        configs->Add(com::ComBstr(com::Utf16FromUtf8(kTempBoxCfgName)).Get(), config.Put()));
    return config;
}

CSpkrMeasureWizSimple1Model::CSpkrMeasureWizSimple1Model(
    CSpkrMeasureWizModel& sheet, ConfigDocument document,
    std::function<void(const _com_error&)> comError)
    : m_sheet(sheet), m_document(std::move(document)), m_comError(std::move(comError))
{
}

int CSpkrMeasureWizSimple1Model::OnWizardNext()
{
    try {
        // Without an exists callback the document counts as absent. This step comes first, so a
        // failure here leaves the sheet's values as they were.
        if (!m_document.exists || !m_document.exists()) {
            const auto config = AddTempBoxCfg(m_document.controlPanelProject);
            if (m_document.attach)
                m_document.attach(config.Get());
        }
        int length = 0;
        m_sheet.m_pSignal = LoadTestSignal(kQuickSignalId, &length);
        // The length is kept at 0 when no signal was loaded, so it cannot disagree with the
        // pointer.
        m_sheet.m_nSignalLength = m_sheet.m_pSignal ? length : 0;
        m_sheet.m_nSignalId = kQuickSignalId;
        m_sheet.m_fSampleRate = 96000.0f;
        m_sheet.m_nAverages = IndexToAverages(kQuickAveragesIndex);
        m_sheet.m_fMicAngle = 0.0f;
        m_sheet.m_bCompressedSignal = 1;
        m_sheet.m_b96k = 1;
        m_sheet.m_bPause = 0;
        m_sheet.m_Settings.bPausMeas = 0;
        const bool imperial = m_sheet.m_Settings.nUnits == 1;
        m_sheet.m_fMicDistance = imperial ? kImperialDistance : kMetricDistance;
        m_sheet.m_fMicHeight = imperial ? kImperialHeight : kMetricHeight;
        m_sheet.m_strName = "Default Measurement";
        m_sheet.m_strNewManufacturer = "Default Manufacturer";
        m_sheet.m_strNewModel = "Default Model";
        // Set last, after the calls that can throw.
        m_sheet.m_bParamsAccepted = 1;
    } catch (const _com_error& error) {
        if (m_comError)
            m_comError(error);
    } catch (const std::exception&) {
        // The page stays either way; nothing more to say.
    }
    return -1;
}
