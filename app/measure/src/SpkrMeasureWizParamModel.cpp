/*
 * Backs the wizard page where the speaker, configuration, test signal and microphone set-up are
 * chosen. Initialise fills the lists from the catalogue and restores the last choices. A change
 * then runs down a chain, from ManufacturerChanged through ModelChanged to ConfigChanged, which
 * refills the signal list and refreshes the buttons. The chosen manufacturer, model and
 * configuration go into the sheet at once, while the remaining values are handed over by
 * OnWizardNext. Manufacturer and model may also be typed names that the catalogue does not hold.
 */
#include "measure/SpkrMeasureWizParamModel.h"

#include "DataModelLookups.h"

#include "com/Bstr.h"
#include "com/Variant.h"
#include "widgets/WizardModel.h"
#include "shell/ComError.h"
#include "shell/SmallHelpers.h"
#include "shell/TestSignals.h"

#include <algorithm>
#include <cstdio>

// Lengths are kept in metres and converted only for display. Units value 1 means feet and any
// other value leaves the number alone; StoredLength is the way back.
float ShownLength(float metres, int units)
{
    return units == 1 ? metres * kFeetPerMetre : metres;
}

float StoredLength(float shown, int units)
{
    return units == 1 ? shown * kMetresPerFoot : shown;
}

// An index outside the list falls back to the last entry: 9 in a list of 6 becomes 5. An empty
// list gives -1, which OnWizardNext refuses.
int KeptListIndex(int index, int count)
{
    return index < 0 || index >= count ? count - 1 : index;
}

CSpkrMeasureWizParamModel::CSpkrMeasureWizParamModel(CSpkrMeasureWizModel& sheet,
                                                     Reporters reporters)
    : m_sheet(sheet), m_reporters(std::move(reporters))
{
}

// Runs one handler's work and turns its errors into calls to the reporters, either of which may be
// unset. Work done before the error is not undone, and exceptions of other types pass through.
template <class Action> void CSpkrMeasureWizParamModel::Guarded(Action action)
{
    try {
        action();
    } catch (const _com_error& error) {
        if (m_reporters.comError)
            m_reporters.comError(error);
    } catch (const std::exception&) {
        if (m_reporters.databaseError)
            m_reporters.databaseError();
    }
}

// The order matters: the lists are filled first, then the plain settings are shown, and the saved
// selection is looked up in the lists last.
void CSpkrMeasureWizParamModel::Initialise(ISpecifications* specifications, const CBoxInfo& device)
{
    m_device = device;
    m_bCompressed =
        device.SupportsCompressedMSignals() ? m_sheet.m_Settings.bFastMeasure != 0 : false;
    // Here the 96 kHz choice is fixed on, whatever the settings say. A device without support has
    // it fixed off, and only the middle case leaves it to the user.
    if (device.IsZvA()) {
        m_b96k = true;
        m_b96kEnabled = false;
    } else if (device.Supports96kMeasurement()) {
        m_b96k = m_sheet.m_Settings.bMeasure96k != 0;
        m_b96kEnabled = true;
    } else {
        m_b96k = false;
        m_b96kEnabled = false;
    }

    Guarded([&] {
        // Caught by Guarded, so a missing catalogue is reported as a database error.
        if (!specifications)
            throw std::runtime_error("no catalogue");
        com::ComPtr<IManufacturers> manufacturers;
        ThrowIfFailed(specifications->get_Manufacturers(manufacturers.Put()));
        m_manufacturers.clear();
        for (const auto& item : CollectionItems<IManufacturers, IManufacturer>(manufacturers.Get()))
            m_manufacturers.push_back({ItemName(item.Get()), com::ComPtr<IUnknown>(item.Get())});
        SortByName(m_manufacturers);
        com::ComPtr<IConfigs> configs;
        ThrowIfFailed(specifications->get_Configs(configs.Put()));
        LONG count = 0;
        ThrowIfFailed(configs->get_Count(&count));
        m_configs.clear();
        for (LONG i = 1; i <= count; ++i) {
            com::ComPtr<IConfig> config;
            ThrowIfFailed(configs->get_Item(i, config.Put()));
            const std::string name = ConfigName(config.Get());
            // The first model of the device has no third amplifier.
            if (device.GetModelVersion() == 1 && name == "Tri amp")
                continue;
            m_configs.push_back({name, com::ComPtr<IUnknown>(config.Get())});
        }
    });

    if (m_nConfig >= 0)
        m_bPauseEnabled = !SingleDriver();
    // Needed before m_nSignal is set below, which is limited to this list's size.
    m_signals = TestSignalList(m_device.MaximumMeasurementLength(SingleDriver() ? 1 : 0), m_b96k,
                               m_sheet.m_Settings.bMoreMeasureSignals != 0);

    const int units = m_sheet.m_Settings.nUnits;
    m_fDistance = ShownLength(m_sheet.m_Settings.fLastMeasureDistance, units);
    m_fHeight = ShownLength(m_sheet.m_Settings.fLastMeasureHeight, units);
    m_nAngle = static_cast<int>(m_sheet.m_Settings.fLastMeasureAngle);
    m_nAverages = m_sheet.m_Settings.nLastAveNumSel;
    m_nSignal =
        KeptListIndex(m_sheet.m_Settings.nLastSourceSel, static_cast<int>(m_signals.size()));
    m_nImprovement = AveragesSnrGain(m_nAverages);
    m_bPause = m_sheet.m_Settings.bPausMeas != 0;

    Guarded([&] {
        bool manufacturerSelected = false;
        bool modelSelected = false;
        if (!m_sheet.m_Settings.strLastManufPQID.empty()) {
            com::ComPtr<IManufacturers> manufacturers;
            ThrowIfFailed(specifications->get_Manufacturers(manufacturers.Put()));
            const auto manufacturer =
                FindById<IManufacturer>(manufacturers.Get(), m_sheet.m_Settings.strLastManufPQID);
            const int index = IndexOfObject(m_manufacturers, manufacturer.Get());
            if (index >= 0) {
                m_nManufacturer = index;
                m_strManufacturer = m_manufacturers[index].name;
                manufacturerSelected = true;
            }
        }
        if (manufacturerSelected && !m_sheet.m_Settings.strLastModelPQID.empty()) {
            // Loads this manufacturer's models into m_models, where the saved model is then looked
            // up.
            ManufacturerChanged();
            com::ComPtr<IModels> models;
            ThrowIfFailed(m_sheet.m_pManufacturer->get_Models(models.Put()));
            const auto model = FindById<IModel>(models.Get(), m_sheet.m_Settings.strLastModelPQID);
            const int index = IndexOfObject(m_models, model.Get());
            if (index >= 0) {
                m_nModel = index;
                m_strModel = m_models[index].name;
                modelSelected = true;
            }
            // May choose a configuration by itself. The saved one is applied after it so that it
            // wins.
            ModelChanged();
            if (modelSelected && m_sheet.m_Settings.nActiveConfig != 0) {
                // By identifier, not list position: without "Tri amp" the positions move.
                m_nConfig = -1;
                for (std::size_t i = 0; i < m_configs.size(); ++i) {
                    LONG id = 0;
                    ThrowIfFailed(
                        com::QueryAs<IConfig>(m_configs[i].object.Get())->get_ConfigID(&id));
                    if (id == m_sheet.m_Settings.nActiveConfig)
                        m_nConfig = static_cast<int>(i);
                }
                // Runs the chain's last step again, because m_nConfig was changed after
                // ModelChanged had used it. If no identifier matched, it clears the sheet's
                // configuration.
                ConfigChanged();
            }
        } else {
            ManufacturerChanged();
        }
    });
    UpdateButtons();
}

// A manufacturer with a single model gets it selected at once. That is the only selection made
// here, so a non-negative index is 0 and names the first entry.
void CSpkrMeasureWizParamModel::FillModels()
{
    m_models.clear();
    m_nModel = -1;
    if (!m_sheet.m_pManufacturer)
        return;
    com::ComPtr<IModels> models;
    ThrowIfFailed(m_sheet.m_pManufacturer->get_Models(models.Put()));
    for (const auto& item : CollectionItems<IModels, IModel>(models.Get()))
        m_models.push_back({ItemName(item.Get()), com::ComPtr<IUnknown>(item.Get())});
    SortByName(m_models);
    if (m_models.size() == 1)
        m_nModel = 0;
    m_strModel = m_nModel >= 0 ? m_models[0].name : std::string();
}

void CSpkrMeasureWizParamModel::ManufacturerChanged()
{
    m_sheet.m_pManufacturer = nullptr;
    if (m_nManufacturer >= 0)
        m_sheet.m_pManufacturer =
            com::QueryAs<IManufacturer>(m_manufacturers[m_nManufacturer].object.Get());
    LONG modelCount = 0;
    if (m_sheet.m_pManufacturer) {
        com::ComPtr<IModels> models;
        ThrowIfFailed(m_sheet.m_pManufacturer->get_Models(models.Put()));
        ThrowIfFailed(models->get_Count(&modelCount));
    }
    // With no models before and none now, the list is left alone, because FillModels would erase a
    // model name the user has typed.
    if (!(m_models.empty() && modelCount == 0))
        FillModels();
    ModelChanged();
    UpdateButtons();
}

// Needs a model in the sheet. Only a model with exactly one configuration decides the choice;
// otherwise the current one stays. Matching is by the start of the name, ignoring case, so a model
// configuration called "tri" selects "Tri amp".
void CSpkrMeasureWizParamModel::SelectConfigOfOnlyModelConfig()
{
    com::ComPtr<IModelConfigs> modelConfigs;
    ThrowIfFailed(m_sheet.m_pModel->get_ModelConfigs(modelConfigs.Put()));
    LONG count = 0;
    ThrowIfFailed(modelConfigs->get_Count(&count));
    if (count != 1)
        return;
    com::ComPtr<IModelConfig> only;
    ThrowIfFailed(modelConfigs->get_Item(1, only.Put()));
    const std::string prefix = ItemName(only.Get());
    for (std::size_t i = 0; i < m_configs.size(); ++i) {
        if (StartsWithIgnoringCase(m_configs[i].name, prefix)) {
            m_nConfig = static_cast<int>(i);
            return;
        }
    }
}

// Unlike OnModelKillFocus, this lets a model's only configuration replace one already chosen.
void CSpkrMeasureWizParamModel::ModelChanged()
{
    m_sheet.m_pModel = nullptr;
    if (m_nModel >= 0) {
        m_sheet.m_pModel = com::QueryAs<IModel>(m_models[m_nModel].object.Get());
        SelectConfigOfOnlyModelConfig();
    }
    ConfigChanged();
    UpdateButtons();
}

// False while nothing is selected. The answer decides whether a pause between drivers is offered
// and which maximum signal length the device is asked for.
bool CSpkrMeasureWizParamModel::SingleDriver() const
{
    if (m_nConfig < 0)
        return false;
    LONG id = 0;
    auto config = com::QueryAs<IConfig>(m_configs[m_nConfig].object.Get());
    ThrowIfFailed(config->get_ConfigID(&id));
    return id == 1 || id == 4;
}

// The selection is kept by position, not by signal. If the list shrinks from 8 entries to 5,
// position 7 becomes 4.
void CSpkrMeasureWizParamModel::RefillSignals()
{
    const int previous = m_nSignal;
    m_signals = TestSignalList(m_device.MaximumMeasurementLength(SingleDriver() ? 1 : 0), m_b96k,
                               m_sheet.m_Settings.bMoreMeasureSignals != 0);
    m_nSignal = KeptListIndex(previous, static_cast<int>(m_signals.size()));
}

// Clears the sheet's position and both configuration pointers first, so that nothing from the old
// choice survives if a later step throws or finds no match.
void CSpkrMeasureWizParamModel::ConfigChanged()
{
    m_sheet.m_nPosition = -1;
    m_sheet.m_pModelConfig = nullptr;
    m_sheet.m_pConfig = nullptr;
    if (m_nConfig >= 0)
        m_sheet.m_pConfig = com::QueryAs<IConfig>(m_configs[m_nConfig].object.Get());
    if (m_sheet.m_pModel && m_sheet.m_pConfig) {
        com::ComPtr<IModelConfigs> modelConfigs;
        ThrowIfFailed(m_sheet.m_pModel->get_ModelConfigs(modelConfigs.Put()));
        com::ComVariant found;
        const com::ComBstr name(com::Utf16FromUtf8(ConfigName(m_sheet.m_pConfig.Get())));
        ThrowIfFailed(modelConfigs->FindName(name.Get(), &found));
        // The lookup counts as a match only when it returns an object. Otherwise m_pModelConfig
        // stays null and the page relies on m_pConfig alone.
        if (V_VT(&found) == VT_DISPATCH && V_DISPATCH(&found))
            m_sheet.m_pModelConfig = com::QueryAs<IModelConfig>(V_DISPATCH(&found));
    }
    m_bPauseEnabled = !SingleDriver();
    RefillSignals();
    UpdateButtons();
}

void CSpkrMeasureWizParamModel::OnManufacturerSelChange(int index)
{
    m_nManufacturer = index;
    // An index of -1 means no list entry, so the typed text is kept.
    m_strManufacturer = index >= 0 ? m_manufacturers[index].name : m_strManufacturer;
    Guarded([&] { ManufacturerChanged(); });
}

void CSpkrMeasureWizParamModel::OnModelSelChange(int index)
{
    m_nModel = index;
    m_strModel = index >= 0 ? m_models[index].name : m_strModel;
    Guarded([&] { ModelChanged(); });
}

void CSpkrMeasureWizParamModel::OnConfigSelChange(int index)
{
    m_nConfig = index;
    Guarded([&] { ConfigChanged(); });
}

void CSpkrMeasureWizParamModel::OnAveragesSelChange(int index)
{
    // Holds the list position; OnWizardNext turns it into the number of averages.
    m_nAverages = index;
    m_nImprovement = AveragesSnrGain(index);
}

void CSpkrMeasureWizParamModel::OnManufacturerKillFocus(const std::string& text)
{
    // Leaving the field without changing the manufacturer keeps the model chosen or typed.
    const int same = IndexOfName(m_manufacturers, text);
    // Two unlisted names both give -1, so in that case the text has to match too. Going from one
    // typed name to another is therefore seen as a change.
    if (same == m_nManufacturer && (same >= 0 || text == m_strManufacturer)) {
        UpdateButtons();
        return;
    }
    Guarded([&] {
        m_sheet.m_pManufacturer = nullptr;
        m_strManufacturer = text;
        if (!m_models.empty()) {
            m_models.clear();
            m_nModel = -1;
            m_strModel.clear();
            // The emptied list no longer holds the model of another manufacturer.
            m_sheet.m_pModel = nullptr;
            m_sheet.m_pModelConfig = nullptr;
        }
        m_nManufacturer = IndexOfName(m_manufacturers, text);
        // A name that is not in the catalogue leaves the sheet's manufacturer null, and
        // OnWizardNext then passes the text on as a new manufacturer.
        if (m_nManufacturer >= 0) {
            m_sheet.m_pManufacturer =
                com::QueryAs<IManufacturer>(m_manufacturers[m_nManufacturer].object.Get());
            FillModels();
            ModelChanged();
        }
    });
    UpdateButtons();
}

void CSpkrMeasureWizParamModel::OnModelKillFocus(const std::string& text)
{
    Guarded([&] {
        m_sheet.m_pModel = nullptr;
        m_strModel = text;
        m_nModel = IndexOfName(m_models, text);
        if (m_nModel >= 0) {
            m_sheet.m_pModel = com::QueryAs<IModel>(m_models[m_nModel].object.Get());
            // A configuration the user has already chosen is kept when the field is left.
            if (m_nConfig < 0)
                SelectConfigOfOnlyModelConfig();
        }
        // Called for unlisted names as well, since the model configuration found for the previous
        // model no longer applies.
        ConfigChanged();
    });
    UpdateButtons();
}

void CSpkrMeasureWizParamModel::On96kClicked(bool checked)
{
    m_b96k = checked;
    // The signal list depends on the sampling rate, so it is rebuilt and the selection may move to
    // the last entry.
    Guarded([&] { RefillSignals(); });
}

void CSpkrMeasureWizParamModel::OnNameChange(const std::string& text)
{
    m_strName = text;
    UpdateButtons();
}

void CSpkrMeasureWizParamModel::OnLinkChange(bool connected, const CBoxInfo& device)
{
    if (!connected) {
        m_strLinkNote = "NOTE: A connection to a Tavo was not detected.";
        return;
    }
    const unsigned first = static_cast<unsigned>(device.m_nSerial);
    const unsigned second = static_cast<unsigned>(device.m_nSerial2);
    char text[96];
    // Prints the serial number as 16 hex digits. With a second word the first goes in front: 1 and
    // 2 give 0000000100000002. Without one, the first word moves to the lower half behind eight
    // zeros.
    std::snprintf(text, sizeof text, "A connection to a Tavo was detected. S/N %08x%08x",
                  second != 0 ? first : 0u, second != 0 ? second : first);
    m_strLinkNote = text;
}

const char* CSpkrMeasureWizParamModel::UnitLabel() const
{
    return m_sheet.m_Settings.nUnits == 1 ? "ft" : "m";
}

// Next needs a manufacturer and a model, each either chosen or typed as more than blanks, and a
// configuration, which can only be chosen. Call it after any change to these.
void CSpkrMeasureWizParamModel::UpdateButtons()
{
    const bool manufacturer = m_sheet.m_pManufacturer || !TrimBlanks(m_strManufacturer).empty();
    const bool model = m_sheet.m_pModel || !TrimBlanks(m_strModel).empty();
    const bool config = m_sheet.m_pModelConfig || m_sheet.m_pConfig;
    m_nButtons = PSWIZB_BACK | (manufacturer && model && config ? PSWIZB_NEXT : 0u);
}

// Hands the page's values to the sheet, where BuildRequest later picks them up. COM errors go to
// the reporter, while other standard exceptions only give false.
bool CSpkrMeasureWizParamModel::OnWizardNext()
{
    try {
        if (m_nSignal < 0 || m_nSignal >= static_cast<int>(m_signals.size()))
            return false;
        const UINT resource = m_signals[m_nSignal].resource;
        int length = 0;
        m_sheet.m_pSignal = LoadTestSignal(resource, &length);
        // The length follows the pointer, so a signal that did not load is passed on as empty, not
        // with a stray length.
        m_sheet.m_nSignalLength = m_sheet.m_pSignal ? length : 0;
        m_sheet.m_fSampleRate = m_b96k ? 96000.0f : 48000.0f;
        m_sheet.m_nAverages = IndexToAverages(m_nAverages);
        m_sheet.m_nSignalId = static_cast<int>(resource);
        m_sheet.m_fMicAngle = static_cast<float>(m_nAngle);
        m_sheet.m_bCompressedSignal = m_bCompressed ? 1 : 0;
        m_sheet.m_b96k = m_b96k ? 1 : 0;
        m_sheet.m_bPause = m_bPause ? 1 : 0;
        m_sheet.m_Settings.bPausMeas = m_sheet.m_bPause;
        // Converted back to metres using the same units Initialise displayed them in.
        m_sheet.m_fMicDistance = StoredLength(m_fDistance, m_sheet.m_Settings.nUnits);
        m_sheet.m_fMicHeight = StoredLength(m_fHeight, m_sheet.m_Settings.nUnits);
        m_sheet.m_strName = m_strName;
        m_sheet.m_Settings.nLastSourceSel = m_nSignal;
        // Filled only when no catalogue object is selected, so a non-empty name marks a
        // manufacturer still to be created.
        m_sheet.m_strNewManufacturer =
            m_sheet.m_pManufacturer ? std::string() : TrimBlanks(m_strManufacturer);
        m_sheet.m_strNewModel = m_sheet.m_pModel ? std::string() : TrimBlanks(m_strModel);
        // Set last, so that a failure above leaves RememberSettings inactive, unless the page was
        // accepted earlier.
        m_sheet.m_bParamsAccepted = 1;
        return true;
    } catch (const _com_error& error) {
        if (m_reporters.comError)
            m_reporters.comError(error);
        return false;
    } catch (const std::exception&) {
        return false;
    }
}
