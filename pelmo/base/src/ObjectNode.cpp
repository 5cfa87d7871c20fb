/*
 * Supplies the parts of an object node that deal with identity: its own id, the id its parent
 * reports, and the 20-byte record written for it. A node can be without a live object, in which
 * case GetDispatch yields null.
 */
#include "pelmo/ObjectNode.h"

#include "pelmo/ErrorReport.h"

#include "com/Bstr.h"
#include "com/Guid.h"
#include "com/Variant.h"
#include "storage/Storage.h"

CObjectNode::~CObjectNode() = default;

// Asks the parent for its id property and parses the returned string as a GUID. No parent, a
// failed call or an unreadable string gives false and leaves dest untouched.
bool CObjectNode::GetParentId(ObjectId* dest)
{
    if (!m_pParent)
        return false;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = m_pParent->Invoke(PQ_DISPID, IID_NULL, kPelmoCallLocale,
                                         DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    bool found = false;
    if (hr == S_OK && V_VT(&result) == VT_BSTR && V_BSTR(&result)) {
        CLSID parent{};
        if (SUCCEEDED(CLSIDFromString(V_BSTR(&result), &parent))) {
            *dest = ToObjectId(parent);
            found = true;
        }
    }
    VariantClear(&result);
    return found;
}

// A non-null result carries the reference added by QueryInterface, which the caller must release.
IDispatch* CObjectNode::GetDispatch(IDispatch** out)
{
    *out = nullptr;
    if (m_pLiveObject &&
        FAILED(m_pLiveObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out))))
        *out = nullptr;
    return *out;
}

HRESULT CObjectNode::QueryLiveObject(IDispatch** out, IUnknown*, bool)
{
    if (out)
        *out = nullptr;
    return out ? E_NOINTERFACE : E_POINTER;
}

HRESULT CObjectNode::WriteIdentity(IStream* stream) const
{
    // 16 id bytes followed by the lock count in 4 bytes.
    BYTE identity[20];
    std::memcpy(identity, m_id.data(), 16);
    const DWORD locks = static_cast<DWORD>(m_nLocks);
    std::memcpy(identity + 16, &locks, 4);
    ULONG written = 0;
    HRESULT hr = stream ? stream->Write(identity, sizeof identity, &written) : E_POINTER;
    // A short write can come with a success code, so the count is checked too.
    if (SUCCEEDED(hr) && written != sizeof identity)
        hr = STG_E_WRITEFAULT;
    if (FAILED(hr))
        PropagateErrorInfo();
    return hr;
}

HRESULT NewObjectID(CObjectNode* node)
{
    if (!node)
        return E_POINTER;
    GUID fresh{};
    const HRESULT hr = CoCreateGuid(&fresh);
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    node->m_id = ToObjectId(fresh);
    return S_OK;
}
