#pragma once

// The links of an experiment to the measurements taken in its run.
#include "pelmo/classes/LocatedLink.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"

class CExpMeasureLink final
    : public CLocatedLink<CExpMeasureLink, IExpMeasureLink, kMeasurementLinkTarget>
{
public:
    HRESULT get_Parent(IExpMeasureLinks** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_Measurement(IMeasurement** pVal) override { return GetTypedTarget(pVal); }
    HRESULT put_Measurement(IMeasurement* newVal) override { return PutTypedTarget(newVal); }

    // The speaker's name, "/", the measurement's name and its time of day in parentheses.
    HRESULT DisplayName(BSTR* text) override;
    // A link whose measurement was removed cannot be removed itself.
    HRESULT BeforeRemove() override { return TestLinkTargetAttached(*this); }
};

class CExpMeasureLinks final
    : public CLocatedLinks<CExpMeasureLinks, IExpMeasureLinks, CExpMeasureLink, 114>
{
public:
    HRESULT get_Item(LONG Index, IExpMeasureLink** pVal) override
    {
        return GetTypedItem(Index, pVal);
    }
    HRESULT Add(IMeasurement* pLinkTo, IExpMeasureLink** ppVal) override
    {
        return AddTypedLink(pLinkTo, ppVal);
    }
    HRESULT get_Parent(IExperiment** pVal) override;
    HRESULT get_Root(IProject** pVal) override;
};
