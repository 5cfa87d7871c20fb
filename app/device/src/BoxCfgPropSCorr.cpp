/*
 * Offers the corrections of a design in a tree and assigns the ticked one to a loudspeaker output.
 * Init fills the tree through CorrectionTreeFilter and ticks the item that matches the output's
 * present correction or speaker. A tick leads to OnItemTicked, which updates the held correction
 * and speaker, enters the correction's delays in the sheet's ledger and unticks the previous item.
 * Apply writes the held correction to the output.
 */
#include "device/BoxCfgPropSCorr.h"

#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"

#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"

#include "com/Bstr.h"

namespace {

template <class I> bool Is(IUnknown* object)
{
    return static_cast<bool>(com::QueryAs<I>(object));
}

// The configuration kind of an object that has one, through its configuration.
template <class I> LONG ConfigIdOf(I* object)
{
    com::ComPtr<IConfig> config;
    ThrowIfFailed(object->get_Config(config.Put()));
    // An object without a configuration yields 0.
    LONG id = 0;
    if (config)
        ThrowIfFailed(config->get_ConfigID(&id));
    return id;
}

std::string TextOf(const com::ComBstr& text)
{
    return com::Utf8FromBstr(text.Get());
}

} // namespace

CBoxCfgPropSCorrModel::CBoxCfgPropSCorrModel(CBoxCfgPropShtModel& sheet) : m_sheet(sheet)
{
    // Both callbacks capture this object's address, so it must stay where it is for as long as the
    // tree can call them.
    m_tree.SetItemCallback([this](IUnknown* object) { return CorrectionTreeFilter(object); });
    m_tree.SetCheckChangedHandler([this](Item* item) { OnItemTicked(item); });
}

BYTE CBoxCfgPropSCorrModel::CorrectionTreeFilter(IUnknown* object) const
{
    // The tests below run in order and the first match decides. Plain containers are passed
    // through without a line of their own, named levels are shown, and only corrections and links
    // to them can be ticked.
    constexpr BYTE kDescend = kPelmTreeDescend;
    constexpr BYTE kShowAndDescend = kPelmTreeShow | kPelmTreeDescend;
    constexpr BYTE kTickable = kPelmTreeShow | kPelmTreeKeepEmpty | kPelmTreeActiveCheck;
    try {
        if (com::IsSameObject(object, m_sheet.GetRoot()) || Is<ISpkrEQConfigs>(object) ||
            Is<ICorrections>(object) || Is<ISpkrEQDesigns>(object) ||
            Is<ISpkrCorrectionLinks>(object) || Is<ISpkrCorrectionGroups>(object))
            return kDescend;
        if (Is<ISpeakerEQs>(object) || Is<ICrossoverConfigs>(object) || Is<ISpkrEQDesign>(object) ||
            Is<ISpkrCorrectionGroup>(object))
            return kShowAndDescend;
        // Returning 0 neither shows nor descends, so a configuration of another kind disappears
        // with everything below it.
        if (auto crossover = com::QueryAs<ICrossoverConfig>(object))
            return ConfigIdOf(crossover.Get()) == m_sheet.GetConfigKind() ? kDescend : 0;
        if (Is<ISpeakerEQ>(object))
            return kShowAndDescend;
        if (auto config = com::QueryAs<ISpkrEQConfig>(object))
            return ConfigIdOf(config.Get()) == m_sheet.GetConfigKind() ? kDescend : 0;
        if (Is<ICorrection>(object) || Is<ISpkrCorrectionLink>(object))
            return kTickable;
    } catch (const _com_error& e) {
        // After a failed call the object is left out and the rest of the tree can still be built.
        ReportComError(e, 0);
    }
    return 0;
}

void CBoxCfgPropSCorrModel::Init()
{
    m_tree.EnableCheckBoxes(true);
    m_bHasItems = m_tree.SetRoot(m_sheet.GetRoot(), QString());
    // The placeholder line carries no object, which is why the searches below are skipped when
    // there are no items.
    if (!m_bHasItems) {
        m_tree.DeleteAll();
        m_tree.InsertItem(nullptr, nullptr, QString::fromUtf8(kNoCorrectionsText));
    }
    IBoxCfgSpkr* output = m_sheet.GetOutput();
    try {
        if (output) {
            com::ComPtr<ICorrection> correction;
            ThrowIfFailed(output->get_Correction(correction.Put()));
            if (!com::IsSameObject(correction.Get(), m_spCorrection.Get()))
                m_spCorrection = correction;
            com::ComPtr<ISpeakerEQ> speaker;
            ThrowIfFailed(output->get_Speaker(speaker.Put()));
            if (!com::IsSameObject(speaker.Get(), m_spSpeaker.Get()))
                m_spSpeaker = speaker;
        }
        // Cleared first, so that an output without a correction leaves no older delays in the
        // ledger.
        m_sheet.ClearCorrectionDelays();
        Item* found = nullptr;
        if (m_spCorrection) {
            found = m_bHasItems ? m_tree.FindItem(m_spCorrection.Get()) : nullptr;
            SetCorrectionLedger(m_spCorrection.Get());
        } else if (m_spSpeaker) {
            // Without a correction, the speaker's own item is looked for instead.
            found = m_bHasItems ? m_tree.FindItem(m_spSpeaker.Get()) : nullptr;
        }
        if (found) {
            m_tree.SetItemCheck(found, true, true);
            m_tree.EnsureVisible(found);
            m_pInitialSelection = found;
        }
        // If nothing was found this passes null, and OnItemTicked returns without changing
        // anything.
        OnItemTicked(found);
    } catch (const _com_error& e) {
        ReportComError(e, 0);
    }
}

void CBoxCfgPropSCorrModel::SetCorrectionLedger(ICorrection* correction)
{
    for (int channel = 0; channel < m_sheet.GetChannelCount(); ++channel) {
        FLOAT delay = 0;
        // The sheet counts channels from 0 and the correction from 1, so channel 0 is read as
        // number 1. The correction must not be null.
        ThrowIfFailed(correction->get_FiltChanDelayMs(static_cast<SHORT>(channel + 1), &delay));
        m_sheet.SetCorrectionDelay(channel, delay);
    }
}

void CBoxCfgPropSCorrModel::Changed()
{
    if (m_onChanged)
        m_onChanged();
}

void CBoxCfgPropSCorrModel::OnItemTicked(Item* item)
{
    if (!item)
        return;
    try {
        if (CPelmTreeModel::IsItemChecked(item)) {
            com::ComPtr<ICorrection> correction = com::QueryAs<ICorrection>(item->object.Get());
            // A link stands for a correction stored elsewhere, so the correction it refers to is
            // used in its place.
            if (auto link = com::QueryAs<ISpkrCorrectionLink>(item->object.Get())) {
                correction = nullptr;
                ThrowIfFailed(link->get_Correction(correction.Put()));
            }
            if (correction) {
                m_spCorrection = correction;
                // corrections -> speaker configuration -> configurations -> speaker
                com::ComPtr<ICorrections> corrections;
                ThrowIfFailed(correction->get_Parent(corrections.Put()));
                com::ComPtr<ISpkrEQConfig> config;
                ThrowIfFailed(corrections->get_Parent(config.Put()));
                com::ComPtr<ISpkrEQConfigs> configs;
                ThrowIfFailed(config->get_Parent(configs.Put()));
                com::ComPtr<ISpeakerEQ> speaker;
                ThrowIfFailed(configs->get_Parent(speaker.Put()));
                m_spSpeaker = speaker;
                SetCorrectionLedger(correction.Get());
            } else if (auto speaker = com::QueryAs<ISpeakerEQ>(item->object.Get())) {
                // A speaker on its own brings no correction, so the held one and its delays are
                // dropped. The speaker is kept only if one of its configurations has the sheet's
                // kind; otherwise both labels show their default texts.
                m_spCorrection = nullptr;
                m_spSpeaker = nullptr;
                m_sheet.ClearCorrectionDelays();
                com::ComPtr<ISpkrEQConfigs> configs;
                ThrowIfFailed(speaker->get_SpkrEQConfigs(configs.Put()));
                LONG count = 0;
                ThrowIfFailed(configs->get_Count(&count));
                // The collection is indexed from 1 up to and including count.
                for (LONG i = 1; i <= count; ++i) {
                    com::ComPtr<ISpkrEQConfig> config;
                    ThrowIfFailed(configs->get_Item(i, config.Put()));
                    if (ConfigIdOf(config.Get()) == m_sheet.GetConfigKind())
                        m_spSpeaker = speaker;
                }
            }
        } else {
            // Unticking gives up the correction but keeps the speaker, so SpeakerLabel can still
            // name it.
            m_spCorrection = nullptr;
            m_sheet.ClearCorrectionDelays();
        }
    } catch (const _com_error& e) {
        ReportComError(e, 0);
    }
    // Listeners are told even after a reported error, because the held objects may have changed
    // before it.
    Changed();
    // A refresh of the tree may have taken the last ticked item away.
    bool lastIsInTree = false;
    // Compares addresses only, so the remembered pointer is not followed until it has been found
    // in the tree.
    for (Item* at = m_tree.FirstRootItem(); at && !lastIsInTree;
         at = CPelmTreeItems::NextInOrder(at))
        lastIsInTree = at == m_pLastTicked;
    // Ticking B after A unticks A. The comparison with item keeps an item from being unticked by
    // its own event.
    if (lastIsInTree && m_pLastTicked != item)
        m_tree.SetItemCheck(m_pLastTicked, false, true);
    m_pLastTicked = item;
}

std::string CBoxCfgPropSCorrModel::SpeakerLabel() const
{
    com::ComBstr name;
    // A missing speaker and a failed call both give the default text, with no error report.
    if (!m_spSpeaker || FAILED(m_spSpeaker->get_FQName(name.Put())))
        return m_strDefaultSpeaker;
    return TextOf(name);
}

std::string CBoxCfgPropSCorrModel::CorrectionLabel() const
{
    com::ComBstr name;
    if (!m_spCorrection || FAILED(m_spCorrection->get_Name(name.Put())))
        return m_strDefaultCorrection;
    return TextOf(name);
}

bool CBoxCfgPropSCorrModel::Apply()
{
    // An empty choice is refused here, so the output's present correction is not replaced by null.
    if (!m_spCorrection) {
        AfxMessageBox(kNoCorrectionChosenText, MB_OK);
        return false;
    }
    try {
        // Only the correction is written; the held speaker serves for display. The sheet must have
        // an output by now.
        ThrowIfFailed(m_sheet.GetOutput()->put_Correction(m_spCorrection.Get()));
    } catch (const _com_error& e) {
        ReportComError(e, 0);
        return false;
    }
    return true;
}
