#pragma once

// The links of a calibration template to the measurements it is designed from, each with a
// scale factor.
#include "pelmo/classes/LocatedLink.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"

class CSpkrMeasureLink final
    : public CLocatedLink<CSpkrMeasureLink, ISpkrMeasureLink, kMeasurementLinkTarget, true>
{
public:
    static DWORD GetVersion() { return 0x80010002; }

    HRESULT get_Parent(ISpkrMeasureLinks** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_Measurement(IMeasurement** pVal) override { return GetTypedTarget(pVal); }
    HRESULT put_Measurement(IMeasurement* newVal) override { return PutTypedTarget(newVal); }
    HRESULT get_Scale(FLOAT* pVal) override;
    HRESULT put_Scale(FLOAT newVal) override;

    // The record, then Scale when the link has a target.
    HRESULT Save(IStream* stream) override;
    HRESULT Load(IStream* stream, DWORD version, BOOL fromStore) override;
    // The speaker's name, "/", the link's name and the measurement's date and time.
    HRESULT DisplayName(BSTR* text) override;

    FLOAT m_fScale = 1.0f;
};

class CSpkrMeasureLinks final
    : public CLocatedLinks<CSpkrMeasureLinks, ISpkrMeasureLinks, CSpkrMeasureLink, 114>
{
public:
    HRESULT get_Item(LONG Index, ISpkrMeasureLink** pVal) override
    {
        return GetTypedItem(Index, pVal);
    }
    HRESULT Add(IMeasurement* pLinkTo, ISpkrMeasureLink** ppVal) override
    {
        return AddTypedLink(pLinkTo, ppVal);
    }
    HRESULT get_Parent(ISpkrEQDesign** pVal) override;
    HRESULT get_Root(IProject** pVal) override;
};
