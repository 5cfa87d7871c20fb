/*
 * Implements a link to a correction and the collection of such links. A link builds its display
 * text from its target, while the collection decides on load which links survive. That decision
 * has two levels: content fresh from the file is compared with the measurements of the calibration
 * template found up the owner chain, and later loads only drop links without a target. A flag on
 * the collection's node records that the first, stricter check has succeeded.
 */
#include "pelmo/classes/SpkrCorrectionLink.h"

#include "pelmo/ClassMap.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "com/Bstr.h"

namespace {

const PelmoStringRegistration kLinkStrings({{117, u"CORRECTIONS"}, {164, u"empty"}});

const ClassRegistration
    kLinkRegistration(ToObjectId(IID_ISpkrCorrectionLink),
                      ClassRecordOf<CSpkrCorrectionLink>("CSpkrCorrectionLink"));
const ClassRegistration
    kLinksRegistration(ToObjectId(IID_ISpkrCorrectionLinks),
                       ClassRecordOf<CSpkrCorrectionLinks>("CSpkrCorrectionLinks"));

// One step up through the parent held in the object's node.
com::ComPtr<IDispatch> ParentOf(IDispatch* object)
{
    // An object without a reachable parent gives an empty pointer, which callers test before
    // climbing further.
    CObjectBase* base = ObjectBaseOf(object);
    if (!base || !base->m_node || !base->GetParentObject())
        return {};
    return base->GetParentUnknown();
}

// Whether one of the template's measurement links has `measurement`.
HRESULT TemplateLinksMeasurement(ISpkrEQDesign* design, IMeasurement* measurement, bool* linked)
{
    *linked = false;
    com::ComPtr<ISpkrMeasureLinks> links;
    HRESULT hr = design->get_SpkrMeasureLinks(links.Put());
    LONG count = 0;
    // A successful call that delivers no collection is treated as a failure, so the loop below
    // never meets a null pointer.
    if (SUCCEEDED(hr))
        hr = links ? links->get_Count(&count) : E_POINTER;
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    // Items count from 1 and the search ends at the first match: with three links and a match at
    // 2, the third is not fetched.
    for (LONG index = 1; index <= count && !*linked; ++index) {
        com::ComPtr<ISpkrMeasureLink> link;
        com::ComPtr<IMeasurement> linkedMeasurement;
        // A link that cannot be read or has no measurement cannot match, so it is passed over
        // without failing the whole search.
        if (FAILED(links->get_Item(index, link.Put())) || !link ||
            FAILED(link->get_Measurement(linkedMeasurement.Put())) || !linkedMeasurement)
            continue;
        *linked = measurement->IsSame(linkedMeasurement.Get(), nullptr) == S_OK;
    }
    return S_OK;
}

} // namespace

// ---- CSpkrCorrectionLink ----------------------------------------------------------------------

HRESULT CSpkrCorrectionLink::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

HRESULT CSpkrCorrectionLink::DisplayName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    std::u16string display;
    if (!m_pTarget) {
        display = EmptyLinkDisplayText();
    } else {
        const HRESULT hr = LinkTargetSpeakerText(m_pTarget.Get(), true, &display);
        if (FAILED(hr))
            return hr;
        // Speaker text "A" and correction name "B" give "A/B". If the name cannot be had, the text
        // ends after the slash.
        display += u"/";
        com::ComBstr name;
        if (auto correction = com::QueryAs<_Collectable>(m_pTarget.Get()))
            correction->get_Name(name.Put());
        display += name.View();
    }
    *text = com::AllocBstr(display);
    return *text ? S_OK : E_OUTOFMEMORY;
}

// ---- CSpkrCorrectionLinks ---------------------------------------------------------------------

HRESULT CSpkrCorrectionLinks::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

HRESULT CSpkrCorrectionLinks::PurgeOnLoad()
{
    // Links that do not resolve always go. Whether a link still fits the template is asked only
    // of what the file brought: the session's own links, written when nothing held the
    // collection and read back, stay as the user left them.
    CObjectNode& node = Node();
    if (node.m_bFileContentChecked)
        return PurgeLocatedLinks(*this);
    const HRESULT hr = PurgeFileLinks();
    // The flag is set only on success, so a failed check is repeated in full at the next load.
    if (SUCCEEDED(hr))
        node.m_bFileContentChecked = true;
    return hr;
}

HRESULT CSpkrCorrectionLinks::PurgeFileLinks()
{
    // `keep` starts as false and becomes true only when the template links the same measurement.
    // Returning S_OK early therefore rejects the link without reporting an error.
    return PurgeLocatedLinks(*this, [this](IDispatch*, IDispatch* target, bool* keep) {
        *keep = false;
        auto correction = com::QueryAs<ICorrection>(target);
        com::ComPtr<IMeasurement> measurement;
        // The comparison is with S_OK itself, so a success code such as S_FALSE also counts as
        // having no measurement.
        if (!correction || correction->get_Measurement(measurement.Put()) != S_OK || !measurement)
            return S_OK;
        // set -> SpkrCorrectionGroups -> calibration template
        const auto set = ParentOf(Identity());
        const auto sets = set ? ParentOf(set.Get()) : com::ComPtr<IDispatch>();
        const auto design =
            com::QueryAs<ISpkrEQDesign>(sets ? ParentOf(sets.Get()).Get() : nullptr);
        // A missing template is an error and not a reason to reject the link, since nothing can be
        // said about its fit.
        if (!design)
            return CObjectBase::ReportOrphaned();
        return TemplateLinksMeasurement(design.Get(), measurement.Get(), keep);
    });
}
