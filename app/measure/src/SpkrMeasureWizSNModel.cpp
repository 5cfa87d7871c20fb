/*
 * Lets the user pick or type a speaker's serial number and makes sure that the whole chain of
 * project objects behind it exists. OnSetActive lists the speakers of the sheet's model, the two
 * edit handlers keep the text and the selected index in step, and OnWizardNext turns them into
 * objects. It first runs ChooseSpeakerConfig, which settles a listed speaker or passes the typed
 * name on in the sheet, and then MakeMissingObjects, which creates what is still absent. Additions
 * to the project's speakers and their configurations are noted in the sheet and announced to the
 * views.
 */
#include "measure/SpkrMeasureWizSNModel.h"

#include "DataModelLookups.h"

#include "widgets/WizardModel.h"
#include "shell/ComError.h"

#include <cstdio>

namespace {

// The speaker configuration named after the model configuration, added when there is none.
// The collections answer a name they do not hold with S_FALSE and no object, not with a
// failure: that, too, is "not found".
template <class Announce>
com::ComPtr<ISpkrEQConfig> FindOrAddSpeakerConfig(ISpeakerEQ* speaker, IModelConfig* modelConfig,
                                                  Announce announce)
{
    com::ComPtr<ISpkrEQConfigs> configs;
    ThrowIfFailed(speaker->get_SpkrEQConfigs(configs.Put()));
    const com::ComBstr name(com::Utf16FromUtf8(ItemName(modelConfig)));
    com::ComVariant found;
    const HRESULT hr = configs->FindName(name.Get(), &found);
    // A failed lookup is treated like an empty answer: both fall through to Add.
    if (SUCCEEDED(hr)) {
        if (auto object = FoundObject(hr, found))
            return com::QueryAs<ISpkrEQConfig>(object.Get());
    }
    com::ComPtr<ISpkrEQConfig> added;
    ThrowIfFailed(configs->Add(modelConfig, added.Put()));
    // Called only for a new configuration, so finding an existing one causes no note and no view
    // update.
    announce(configs.Get(), added.Get());
    return added;
}

} // namespace

CSpkrMeasureWizSNModel::CSpkrMeasureWizSNModel(CSpkrMeasureWizModel& sheet, Reporters reporters)
    : m_sheet(sheet), m_reporters(std::move(reporters))
{
}

void CSpkrMeasureWizSNModel::Announce(IUnknown* collection)
{
    if (m_reporters.updateViews)
        m_reporters.updateViews(kHintCollectionGained, collection);
}

void CSpkrMeasureWizSNModel::OnSetActive(IProject* project)
{
    // Forgetting the last posted mask makes UpdateButtons post again, even if the buttons come out
    // the same as on the previous visit.
    m_nPosted = -1;
    m_speakers.clear();
    m_nSelected = -1;
    m_strSerial.clear();
    m_sheet.m_strSerialNo.clear();
    try {
        if (m_sheet.m_pModel) {
            com::ComPtr<ISpeakerEQs> speakers;
            ThrowIfFailed(project->get_SpeakerEQs(speakers.Put()));
            for (const auto& item : CollectionItems<ISpeakerEQs, ISpeakerEQ>(speakers.Get())) {
                com::ComPtr<IModel> model;
                ThrowIfFailed(item->get_Model(model.Put()));
                // Speakers are matched by object identity, so a different model with the same name
                // does not count.
                if (com::IsSameObject(model.Get(), m_sheet.m_pModel.Get()))
                    m_speakers.push_back({ItemName(item.Get()), com::ComPtr<IUnknown>(item.Get())});
            }
            // Sorting has to come before the index is taken, because m_nSelected refers to
            // positions in the sorted list.
            SortByName(m_speakers);
            m_nSelected = IndexOfObject(m_speakers, m_sheet.m_pSpeakerEQ.Get());
            if (m_nSelected >= 0)
                m_strSerial = m_speakers[m_nSelected].name;
        } else {
            m_sheet.m_pSpeakerEQ = nullptr;
        }
    } catch (const _com_error& error) {
        if (m_reporters.comError)
            m_reporters.comError(error);
    }
    // Runs after an error as well, so the buttons still match whatever serial text is left.
    UpdateButtons();
}

void CSpkrMeasureWizSNModel::OnSerialSelChange(int index)
{
    // A negative index drops the selection but keeps the text. The sheet's speaker is not touched
    // until ChooseSpeakerConfig.
    m_nSelected = index;
    if (index >= 0)
        m_strSerial = m_speakers[index].name;
    UpdateButtons();
}

void CSpkrMeasureWizSNModel::OnSerialEdited(const std::string& text)
{
    m_strSerial = TrimBlanks(text);
    m_nSelected = -1;
    // A typed name refers to no listed speaker until Next looks it up.
    m_sheet.m_pSpeakerEQ = nullptr;
    UpdateButtons();
}

void CSpkrMeasureWizSNModel::UpdateButtons()
{
    // Next needs a serial number with something other than blanks in it.
    m_nButtons = PSWIZB_BACK | (TrimBlanks(m_strSerial).empty() ? 0u : PSWIZB_NEXT);
    // An unchanged mask is not posted again, which spares an update for each typed character.
    if (static_cast<int>(m_nButtons) == m_nPosted)
        return;
    m_nPosted = static_cast<int>(m_nButtons);
    if (m_reporters.setButtons)
        m_reporters.setButtons(m_nButtons);
}

void CSpkrMeasureWizSNModel::ChooseSpeakerConfig()
{
    // Starts from no speaker, so one chosen on an earlier pass cannot survive a change to a typed
    // name.
    m_sheet.m_pSpeakerEQ = nullptr;
    if (m_sheet.m_pModel && m_nSelected >= 0)
        m_sheet.m_pSpeakerEQ = com::QueryAs<ISpeakerEQ>(m_speakers[m_nSelected].object.Get());
    // With both objects known the serial text is no longer needed. Otherwise it is left in the
    // sheet, where MakeMissingObjects uses it to find or add the speaker. A listed speaker without
    // a model configuration also takes the second path.
    if (m_sheet.m_pSpeakerEQ && m_sheet.m_pModelConfig) {
        m_sheet.m_strSerialNo.clear();
        m_sheet.m_pSpkrEQConfig =
            FindOrAddSpeakerConfig(m_sheet.m_pSpeakerEQ.Get(), m_sheet.m_pModelConfig.Get(),
                                   [this](IUnknown* c, ISpkrEQConfig* added) {
                                       m_sheet.NoteAdded(added);
                                       Announce(c);
                                   });
    } else {
        m_sheet.m_strSerialNo = m_strSerial;
    }
}

// Fills the gaps from the top down, since each object is added to a collection of, or with a
// reference to, one made before it: manufacturer, model, model configuration, speaker, speaker
// configuration. Failures throw, and objects already added stay in the sheet, so a repeated call
// goes on from there.
void CSpkrMeasureWizSNModel::MakeMissingObjects(IProject* project, ISpecifications* specifications)
{
    CSpkrMeasureWizModel& s = m_sheet;
    if (s.m_pManufacturer && s.m_pModel && s.m_pSpeakerEQ && s.m_pModelConfig && s.m_pSpkrEQConfig)
        return;
    if (!s.m_pManufacturer) {
        com::ComPtr<IManufacturers> manufacturers;
        ThrowIfFailed(specifications->get_Manufacturers(manufacturers.Put()));
        ThrowIfFailed(
            manufacturers->Add(com::ComBstr(com::Utf16FromUtf8(s.m_strNewManufacturer)).Get(),
                               s.m_pManufacturer.Put()));
    }
    if (!s.m_pModel) {
        com::ComPtr<IModels> models;
        ThrowIfFailed(s.m_pManufacturer->get_Models(models.Put()));
        ThrowIfFailed(
            models->Add(com::ComBstr(com::Utf16FromUtf8(s.m_strNewModel)).Get(), s.m_pModel.Put()));
        // A configuration kept from before belongs to another model, so it is dropped and the next
        // step makes one for the new model.
        s.m_pModelConfig = nullptr;
        s.m_strNewModel.clear();
    }
    if (!s.m_pModelConfig) {
        com::ComPtr<IModelConfigs> modelConfigs;
        ThrowIfFailed(s.m_pModel->get_ModelConfigs(modelConfigs.Put()));
        ThrowIfFailed(modelConfigs->Add(s.m_pConfig.Get(), s.m_pModelConfig.Put()));
    }
    if (!s.m_pSpeakerEQ) {
        com::ComPtr<ISpeakerEQs> speakers;
        ThrowIfFailed(project->get_SpeakerEQs(speakers.Put()));
        const com::ComBstr name(com::Utf16FromUtf8(s.m_strSerialNo));
        com::ComVariant found;
        // The typed name is looked up together with the model, and an existing speaker is reused
        // before a new one is added.
        const HRESULT hr = speakers->FindName(name.Get(), s.m_pModel.Get(), &found);
        com::ComPtr<IDispatch> object = SUCCEEDED(hr) ? FoundObject(hr, found) : nullptr;
        if (object) {
            s.m_pSpeakerEQ = com::QueryAs<ISpeakerEQ>(object.Get());
        } else {
            ThrowIfFailed(speakers->Add(name.Get(), s.m_pModel.Get(), s.m_pSpeakerEQ.Put()));
            s.NoteAdded(s.m_pSpeakerEQ.Get());
            Announce(speakers.Get());
        }
    }
    s.m_pSpkrEQConfig = FindOrAddSpeakerConfig(s.m_pSpeakerEQ.Get(), s.m_pModelConfig.Get(),
                                               [this](IUnknown* c, ISpkrEQConfig* added) {
                                                   m_sheet.NoteAdded(added);
                                                   Announce(c);
                                               });
    // Cleared only once the speaker and its configuration are in place; a throw above skips this.
    s.m_strSerialNo.clear();
}

bool CSpkrMeasureWizSNModel::OnWizardNext(IProject* project, ISpecifications* specifications)
{
    // The limit is compared with the string's size in bytes, so a character outside ASCII in UTF-8
    // text counts more than once. Too long a text keeps the page without a message.
    if (m_strSerial.size() > static_cast<std::size_t>(kSerialMaxLength))
        return false;
    try {
        ChooseSpeakerConfig();
    } catch (const std::exception&) {
        // A message that exceeds the buffer is cut, not overrun.
        char text[512];
        std::snprintf(text, sizeof text,
                      "The uniqune name %s cannot be added to the speaker collection.",
                      m_strSerial.c_str());
        if (m_reporters.warning)
            m_reporters.warning(kSpeakerNameNotAdded, text);
        return false;
    }
    try {
        // Has to follow ChooseSpeakerConfig, which sets the speaker or serial text that this step
        // relies on.
        MakeMissingObjects(project, specifications);
    } catch (const _com_error& error) {
        if (m_reporters.comError)
            m_reporters.comError(error);
        return false;
    } catch (const std::exception&) {
        if (m_reporters.warning)
            m_reporters.warning(kActionsFailed, "An error occured executing the above actions.");
        return false;
    }
    return true;
}
