/*
 * Answers what the viewer must know about a COM item before plotting it: whether it can be shown,
 * its sample rate, its channels and their names, and whether room defaults apply. The static
 * methods probe the item's interfaces and fall back to a default, 0 or an empty string when a call
 * fails, so callers need no error handling of their own. The instance part keeps the items added
 * so far, the highest rate seen and the viewer number, from which it builds the window title.
 */
#include "workspace/TavoViewerModel.h"

#include "workspace/PelmTreeObjects.h"

#include "com/Bstr.h"
#include "com/Dispatch.h"
#include "com/Variant.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/BoxMode.h"

#include <algorithm>
#include <cstdio>

using pelm_tree::Answers;
using pelm_tree::HasMember;

namespace {

// The configuration kind of the speaker configuration above a measurement or correction;
// 0 when the chain cannot be followed.
LONG ConfigIdAbove(IUnknown* item)
{
    // Stays null for an item that is neither a measurement nor a correction; the check below then
    // answers 0.
    com::ComPtr<ISpkrEQConfig> config;
    if (auto measurement = com::QueryAs<IMeasurement>(item)) {
        com::ComPtr<IMeasurements> parent;
        if (FAILED(measurement->get_Parent(parent.Put())) || !parent ||
            FAILED(parent->get_Parent(config.Put())))
            return 0;
    } else if (auto correction = com::QueryAs<ICorrection>(item)) {
        com::ComPtr<ICorrections> parent;
        if (FAILED(correction->get_Parent(parent.Put())) || !parent ||
            FAILED(parent->get_Parent(config.Put())))
            return 0;
    }
    LONG id = 0;
    if (!config || FAILED(config->get_ConfigID(&id)))
        return 0;
    return id;
}

// The driver-label kind of a configuration id; -1 for an id without labels.
int KindOfConfig(LONG id)
{
    switch (id) {
    case PQ_SINGLEAMP:
        return 0;
    case PQ_BIAMP:
        return 1;
    case PQ_TRIAMP:
        return 2;
    case PQ_SUBWOOFER:
        return 3;
    default:
        return -1;
    }
}

bool IsSpeakerItem(IUnknown* item)
{
    return Answers<IMeasurement>(item) || Answers<ICorrection>(item);
}

std::string Utf8(const std::u16string& text)
{
    return com::Utf8FromUtf16(text);
}

} // namespace

std::string GetDriverName(int kind, int driver, bool correction)
{
    // Only the slot after the last real driver depends on the correction flag: kind 1, driver 2 is
    // "Calibrated" for a correction and "FullRange" otherwise. Kinds 0 and 3 ignore the flag.
    const char* last = correction ? "Calibrated" : "FullRange";
    switch (kind) {
    case 0:
    case 3:
        return driver == 0 ? "FullRange" : driver == 1 ? "Calibrated" : "";
    case 1:
        return driver == 0 ? "Woofer" : driver == 1 ? "Tweeter" : driver == 2 ? last : "";
    case 2:
        switch (driver) {
        case 0:
            return "Woofer";
        case 1:
            return "Tweeter";
        case 2:
            return "Mid-range";
        case 3:
            return last;
        default:
            return "";
        }
    default:
        return "";
    }
}

bool CTavoViewerModel::CanAcceptItem(IUnknown* item)
{
    // The null test must come first, since the member lookup is made on the item itself.
    return item != nullptr && HasMember(item, PQ_DISPDATA);
}

// Overwrites the caller's smoothing and normalise choice for room items and leaves both untouched
// for other items, so it has to run before the values are used.
void CTavoViewerModel::ApplyRoomRule(IUnknown* item, float& smoothing, bool& normalise)
{
    if (Answers<IRoomPosition>(item) || Answers<IRoomMeasurement>(item)) {
        smoothing = 1.0f;
        normalise = true;
    }
}

float CTavoViewerModel::ItemSampleRate(IUnknown* item)
{
    auto dispatch = com::QueryAs<IDispatch>(item);
    if (!dispatch || !HasMember(item, PQ_DISPSAMPLERATE))
        return kViewerDefaultRate;
    com::ComVariant value;
    if (FAILED(com::GetPropertyByDispid(dispatch.Get(), PQ_DISPSAMPLERATE, &value)))
        return kViewerDefaultRate;
    // The property may hold another numeric type; the conversion to a 4-byte float goes into a
    // second variant, and a value that cannot be converted gives the default rate.
    com::ComVariant rate;
    if (FAILED(VariantChangeType(&rate, &value, 0, VT_R4)))
        return kViewerDefaultRate;
    return V_R4(&rate);
}

int CTavoViewerModel::GetChannelCount(IUnknown* item)
{
    // Speaker items are counted from their configuration further down. Here a bank has a fixed 6,
    // a room position has as many as its measurements, and other items get 0, which PlotName reads
    // as "no channel suffix".
    if (!IsSpeakerItem(item)) {
        if (Answers<IBoxCfgBank>(item))
            return 6;
        if (auto position = com::QueryAs<IRoomPosition>(item)) {
            com::ComPtr<IRoomMeasurements> measurements;
            if (FAILED(position->get_Measurements(measurements.Put())) || !measurements)
                return 0;
            return static_cast<int>(pelm_tree::Count(measurements.Get()));
        }
        return 0;
    }
    // Counts drivers only. GetDriverName knows one more slot for two-way and three-way kinds, at
    // the index equal to this count.
    switch (ConfigIdAbove(item)) {
    case PQ_SINGLEAMP:
    case PQ_SUBWOOFER:
        return 1;
    case PQ_BIAMP:
        return 2;
    case PQ_TRIAMP:
        return 3;
    default:
        return 0;
    }
}

std::string CTavoViewerModel::GetChannelName(IUnknown* item, int channel)
{
    if (auto bank = com::QueryAs<IBoxCfgBank>(item)) {
        LONG mode = 0;
        if (FAILED(bank->get_Config(&mode)))
            return {};
        return GetSlotOutputName(static_cast<int>(mode), channel);
    }
    if (auto position = com::QueryAs<IRoomPosition>(item)) {
        com::ComPtr<IRoomMeasurements> measurements;
        com::ComPtr<IRoomMeasurement> measurement;
        // Channels count from 0 here but the collection counts from 1, so channel 0 asks for item
        // 1.
        if (FAILED(position->get_Measurements(measurements.Put())) || !measurements ||
            FAILED(measurements->get_Item(channel + 1, measurement.Put())) || !measurement)
            return {};
        return Utf8(pelm_tree::Name(measurement.Get()));
    }
    if (IsSpeakerItem(item))
        return GetDriverName(KindOfConfig(ConfigIdAbove(item)), channel,
                             Answers<ICorrection>(item));
    return {};
}

std::string CTavoViewerModel::PlotName(const std::string& fullName, int channelCount,
                                       const std::string& channelName)
{
    // The count, not the channel name, decides: with a nonzero count and an empty name the result
    // still ends in a slash.
    return channelCount != 0 ? fullName + "/" + channelName : fullName;
}

std::string CTavoViewerModel::FullName(IUnknown* item)
{
    auto collectable = com::QueryAs<_Collectable>(item);
    com::ComBstr name;
    if (!collectable || FAILED(collectable->get_FQName(name.Put())))
        return {};
    return com::Utf8FromBstr(name.Get());
}

std::string CTavoViewerModel::DisplayName(IUnknown* item)
{
    return Utf8(pelm_tree::DisplayName(item));
}

std::vector<CTavoViewerModel::NormaliseGroup>
CTavoViewerModel::NormaliseGroups(const std::vector<float>& plotRates)
{
    NormaliseGroup other{48000.0f, {}};
    NormaliseGroup high{96000.0f, {}};
    // Only an exact 96000 goes to the high group; the rest share the 48000 group. Rates 48000,
    // 96000, 44100 give members 0 and 2 at 48000 and member 1 at 96000.
    for (std::size_t i = 0; i < plotRates.size(); ++i)
        (plotRates[i] == 96000.0f ? high : other).members.push_back(static_cast<int>(i));
    std::vector<NormaliseGroup> groups;
    for (NormaliseGroup* group : {&other, &high})
        if (!group->members.empty())
            groups.push_back(std::move(*group));
    return groups;
}

void CTavoViewerModel::TakeItemRate(float rate)
{
    // The stored rate can only rise, so the order in which items are added does not matter.
    m_fSampleRate = std::max(m_fSampleRate, rate);
}

void CTavoViewerModel::AppendItem(IUnknown* item)
{
    m_items.emplace_back(item);
}

bool CTavoViewerModel::HoldsItem(IUnknown* object) const
{
    return std::any_of(m_items.begin(), m_items.end(), [&](const com::ComPtr<IUnknown>& item) {
        return pelm_tree::IsSame(item.Get(), object);
    });
}

std::string CTavoViewerModel::Title() const
{
    char text[48];
    std::snprintf(text, sizeof text, kViewerTitleFormat, m_nNumber);
    std::string title = text;
    // A single item is shown by its full name; several are shown by their display names, one
    // bracket after another. Without items the title is just the numbered text.
    if (m_items.size() == 1) {
        title += "[" + FullName(m_items.front().Get()) + "]";
        return title;
    }
    for (const com::ComPtr<IUnknown>& item : m_items)
        title += "[" + DisplayName(item.Get()) + "]";
    return title;
}
