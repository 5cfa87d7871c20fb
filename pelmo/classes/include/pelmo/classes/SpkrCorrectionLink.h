#pragma once

// The links of a correction set to corrections of the project's speaker configurations, on the
// located link pattern: the link declares its correction as a dependent link, and the
// collection's purge also drops links whose correction's measurement the calibration template
// no longer links.
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/LocatedLink.h"

class CSpkrCorrectionLink final
    : public CLocatedLink<CSpkrCorrectionLink, ISpkrCorrectionLink, kCorrectionLinkTarget, true>
{
public:
    HRESULT get_Parent(ISpkrCorrectionLinks** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_Correction(ICorrection** pVal) override { return GetTypedTarget(pVal); }
    HRESULT put_Correction(ICorrection* pLinkTo) override { return PutTypedTarget(pLinkTo); }

    // The speaker's display name and the correction's name; "empty" without a target.
    HRESULT DisplayName(BSTR* text) override;

protected:
    ~CSpkrCorrectionLink() override = default;
};

class CSpkrCorrectionLinks final
    : public CLocatedLinks<CSpkrCorrectionLinks, ISpkrCorrectionLinks, CSpkrCorrectionLink, 117>
{
public:
    HRESULT get_Item(LONG Index, ISpkrCorrectionLink** pVal) override
    {
        return GetTypedItem(Index, pVal);
    }
    HRESULT Add(ICorrection* pLinkTo, ISpkrCorrectionLink** ppVal) override
    {
        return AddTypedLink(pLinkTo, ppVal);
    }
    HRESULT get_Parent(ISpkrCorrectionGroup** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override;

protected:
    // Besides the links that did not resolve, on the first load of what the file holds: those
    // whose correction has no measurement, and those whose correction's measurement is not
    // among the template's measurement links.
    HRESULT PurgeOnLoad() override;

private:
    HRESULT PurgeFileLinks();
};
