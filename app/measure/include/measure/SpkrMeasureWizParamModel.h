#pragma once

// The parameters page of the speaker measurement wizard without its window: the catalogue lists
// (manufacturer, model, configuration), the signal and averages lists, the microphone geometry in
// the user's units, and what Next hands the sheet.
#include "measure/SpkrMeasureWizModel.h"

#include "com/Unknown.h"
#include "link/BoxInfo.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "workspace/ComboLists.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

class _com_error;

// Distances and heights are kept in metres and shown in feet when "Units" is 1.
inline constexpr float kFeetPerMetre = 3.28084f;
inline constexpr float kMetresPerFoot = 0.3048f;
float ShownLength(float metres, int units);
float StoredLength(float shown, int units);

// The selection a refilled list keeps: the same index, or the last entry when the index lies
// outside the list (-1 for an empty list).
int KeptListIndex(int index, int count);

class CSpkrMeasureWizParamModel
{
public:
    struct Entry
    {
        std::string name;
        com::ComPtr<IUnknown> object;
    };
    // A data-model error goes to the COM reporter; any other failure shows 412.
    struct Reporters
    {
        std::function<void(const _com_error&)> comError;
        std::function<void()> databaseError;
    };

    // The page writes into the sheet and reads the remembered choices from its settings.
    explicit CSpkrMeasureWizParamModel(CSpkrMeasureWizModel& sheet, Reporters reporters = {});

    // What the page does when it opens.
    void Initialise(ISpecifications* specifications, const CBoxInfo& device);

    // The user's side.
    void OnManufacturerSelChange(int index);
    void OnModelSelChange(int index);
    void OnConfigSelChange(int index);
    void OnAveragesSelChange(int index);
    void OnManufacturerKillFocus(const std::string& text);
    void OnModelKillFocus(const std::string& text);
    void On96kClicked(bool checked);
    void OnNameChange(const std::string& text);
    void OnLinkChange(bool connected, const CBoxInfo& device);
    void SetSignalIndex(int index) { m_nSignal = index; }
    void SetDistance(float shown) { m_fDistance = shown; }
    void SetHeight(float shown) { m_fHeight = shown; }
    void SetAngle(int degrees) { m_nAngle = degrees; }
    void SetPause(bool on) { m_bPause = on; }
    void SetSkipLevel(bool on) { m_sheet.m_bSkipLevel = on ? 1 : 0; }

    // Next: fills the sheet's set-up and accepts the parameters; false keeps the page.
    bool OnWizardNext();

    const std::vector<Entry>& Manufacturers() const { return m_manufacturers; }
    const std::vector<Entry>& Models() const { return m_models; }
    const std::vector<Entry>& Configs() const { return m_configs; }
    const std::vector<TestSignalEntry>& Signals() const { return m_signals; }
    int ManufacturerIndex() const { return m_nManufacturer; }
    int ModelIndex() const { return m_nModel; }
    int ConfigIndex() const { return m_nConfig; }
    int SignalIndex() const { return m_nSignal; }
    int AveragesIndex() const { return m_nAverages; }
    int ExpectedImprovementDb() const { return m_nImprovement; }
    const std::string& ManufacturerText() const { return m_strManufacturer; }
    const std::string& ModelText() const { return m_strModel; }
    const std::string& Name() const { return m_strName; }
    float Distance() const { return m_fDistance; }
    float Height() const { return m_fHeight; }
    int Angle() const { return m_nAngle; }
    // "m" or "ft".
    const char* UnitLabel() const;
    bool Is96k() const { return m_b96k; }
    bool Is96kEnabled() const { return m_b96kEnabled; }
    bool Pause() const { return m_bPause; }
    bool IsPauseEnabled() const { return m_bPauseEnabled; }
    bool IsCompressed() const { return m_bCompressed; }
    bool SkipLevel() const { return m_sheet.m_bSkipLevel != 0; }
    const std::string& LinkNote() const { return m_strLinkNote; }
    // PSWIZB_BACK, with PSWIZB_NEXT once manufacturer, model and configuration are given.
    unsigned Buttons() const { return m_nButtons; }

private:
    template <class Action> void Guarded(Action action);
    void ManufacturerChanged();
    void ModelChanged();
    void ConfigChanged();
    void FillModels();
    void SelectConfigOfOnlyModelConfig();
    void RefillSignals();
    bool SingleDriver() const;
    void UpdateButtons();

    CSpkrMeasureWizModel& m_sheet;
    Reporters m_reporters;
    CBoxInfo m_device;

    std::vector<Entry> m_manufacturers;
    std::vector<Entry> m_models;
    std::vector<Entry> m_configs;
    std::vector<TestSignalEntry> m_signals;
    int m_nManufacturer = -1;
    int m_nModel = -1;
    int m_nConfig = -1;
    int m_nSignal = -1;
    int m_nAverages = 0;
    int m_nImprovement = 0;
    std::string m_strManufacturer;
    std::string m_strModel;
    std::string m_strName;
    float m_fDistance = 0.0f;
    float m_fHeight = 0.0f;
    int m_nAngle = 0;
    bool m_b96k = false;
    bool m_b96kEnabled = true;
    bool m_bPause = false;
    bool m_bPauseEnabled = true;
    bool m_bCompressed = false;
    std::string m_strLinkNote;
    unsigned m_nButtons = 0;
};
