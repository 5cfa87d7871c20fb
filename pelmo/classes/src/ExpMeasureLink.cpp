/*
 * Gives measurement links their display text and lets links and their collection reach their
 * parent and root objects through Locked. The static registrations enter both classes in the class
 * map under their interface ids, the key by which an experiment finds the factory for its links
 * node. A link with a target is shown from its speaker, name and time; one without a target uses
 * the shared empty-link text.
 */
#include "pelmo/classes/ExpMeasureLink.h"

#include "pelmo/ClassMap.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/Timestamp.h"

#include "com/Bstr.h"

namespace {

const PelmoStringRegistration kExpMeasureLinkStrings({{114, u"MEASUREMENTS"}});

const ClassRegistration
    kExpMeasureLinkRegistration(ToObjectId(IID_IExpMeasureLink),
                                ClassRecordOf<CExpMeasureLink>("CExpMeasureLink"));
const ClassRegistration
    kExpMeasureLinksRegistration(ToObjectId(IID_IExpMeasureLinks),
                                 ClassRecordOf<CExpMeasureLinks>("CExpMeasureLinks"));

} // namespace

HRESULT CExpMeasureLink::get_Root(IProject** pVal)
{
    return Locked([&] { return GetRootPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}

HRESULT CExpMeasureLink::DisplayName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    std::u16string display;
    if (!m_pTarget) {
        display = EmptyLinkDisplayText();
    } else {
        std::u16string speaker;
        std::u16string time;
        HRESULT hr = LinkTargetSpeakerText(m_pTarget.Get(), false, &speaker);
        if (SUCCEEDED(hr))
            hr = LinkTargetTimestampText(m_pTarget.Get(), -1, 0, &time);
        if (FAILED(hr))
            return hr;
        // Speaker "Alpha", target "M1" and time "12:30" give "Alpha/M1 (12:30)". LinkTargetName
        // returns a string object in each case, so it can be dereferenced untested.
        display = speaker + u"/" + *LinkTargetName(*this) + u" (" + time + u")";
    }
    *text = com::AllocBstr(display);
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT CExpMeasureLinks::get_Parent(IExperiment** pVal)
{
    return Locked(
        [&] { return GetParentPointer(IID_IExperiment, reinterpret_cast<void**>(pVal)); });
}

HRESULT CExpMeasureLinks::get_Root(IProject** pVal)
{
    return Locked([&] { return GetRootPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}
