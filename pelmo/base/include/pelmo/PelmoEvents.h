#pragma once

// The event interface both roots offer as their source: a pure dispatch interface that the
// program's sinks implement and the data model calls by dispid.
#include "pelmo/TypeLib.h"

#include "com/TypeDescription.h"

struct _IPELMEvents : IDispatch
{
    static constexpr IID iid = IID__IPELMEvents;
    static const com::InterfaceDescription& Description();

    // nType is a PQEventType.
    virtual HRESULT CollectionChanged(IUnknown* pRoot, IUnknown* pVal, LONG nType) = 0;
    virtual HRESULT ItemChanged(IUnknown* pRoot, IUnknown* pVal, LONG nType) = 0;
    virtual HRESULT RootChanged(IUnknown* pVal) = 0;

protected:
    ~_IPELMEvents() = default;
};
