/*
 * Implements a link from a design to a measurement, carrying a scale, and the collection that
 * holds such links. Finding, saving and loading the target is left to shared link helpers, and the
 * scale follows in the stream only when there is a target. Load must therefore stop early in the
 * same case, or it would read past the link's content.
 */
#include "pelmo/classes/SpkrMeasureLink.h"

#include "pelmo/ClassMap.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/Timestamp.h"

#include "com/Bstr.h"

namespace {

const PelmoStringRegistration kSpkrMeasureLinkStrings({{114, u"MEASUREMENTS"}});

const ClassRegistration
    kSpkrMeasureLinkRegistration(ToObjectId(IID_ISpkrMeasureLink),
                                 ClassRecordOf<CSpkrMeasureLink>("CSpkrMeasureLink"));
const ClassRegistration
    kSpkrMeasureLinksRegistration(ToObjectId(IID_ISpkrMeasureLinks),
                                  ClassRecordOf<CSpkrMeasureLinks>("CSpkrMeasureLinks"));

} // namespace

HRESULT CSpkrMeasureLink::get_Root(IProject** pVal)
{
    return Locked([&] { return GetRootPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}

HRESULT CSpkrMeasureLink::get_Scale(FLOAT* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = m_fScale;
        return S_OK;
    });
}

HRESULT CSpkrMeasureLink::put_Scale(FLOAT newVal)
{
    return Locked([&] {
        m_fScale = newVal;
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

HRESULT CSpkrMeasureLink::Save(IStream* stream)
{
    CStreamWriter writer(stream);
    bool present = false;
    HRESULT hr = SaveLocatedLink(*this, writer, &present);
    // A link without a target is the presence flag alone.
    if (SUCCEEDED(hr) && present)
        hr = writer.WriteValue<FLOAT>(m_fScale);
    return hr;
}

HRESULT CSpkrMeasureLink::Load(IStream* stream, DWORD version, BOOL)
{
    CStreamReader reader(stream);
    bool resolved = false;
    HRESULT hr = LoadLocatedLink(*this, *this, kMeasurementLinkTarget, reader, &resolved);
    // Without a resolved target the method ends here with the helper's result, and m_fScale keeps
    // its current value.
    if (FAILED(hr) || !resolved)
        return hr;
    const DWORD content = version & 0xFFFF;
    // Version 0 has no scale. In version 1 the four bytes are still read and then replaced: a
    // stored 0.5 loads as 1.0 from version 1 and as 0.5 from version 2.
    if (content >= 1) {
        FLOAT scale = 1.0f;
        hr = reader.ReadValue(&scale);
        if (FAILED(hr))
            return hr;
        // The scale of version 1 was never meaningful: it reads as 1.
        m_fScale = content == 1 ? 1.0f : scale;
    }
    return S_OK;
}

HRESULT CSpkrMeasureLink::DisplayName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    std::u16string display;
    if (!m_pTarget) {
        display = EmptyLinkDisplayText();
    } else {
        std::u16string speaker;
        std::u16string when;
        // The speaker and time texts are both fetched before anything is put together, so a
        // failure in either leaves `*text` null.
        HRESULT hr = LinkTargetSpeakerText(m_pTarget.Get(), false, &speaker);
        if (SUCCEEDED(hr))
            hr = LinkTargetTimestampText(m_pTarget.Get(), DATE_SHORTDATE, 0, &when);
        if (FAILED(hr))
            return hr;
        // Speaker "S", target name "M" and time text "T" give "S/M (T)".
        display = speaker + u"/" + *LinkTargetName(*this) + u" (" + when + u")";
    }
    *text = com::AllocBstr(display);
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT CSpkrMeasureLinks::get_Parent(ISpkrEQDesign** pVal)
{
    return Locked(
        [&] { return GetParentPointer(IID_ISpkrEQDesign, reinterpret_cast<void**>(pVal)); });
}

HRESULT CSpkrMeasureLinks::get_Root(IProject** pVal)
{
    return Locked([&] { return GetRootPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}
