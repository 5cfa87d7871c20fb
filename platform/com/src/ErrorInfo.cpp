/*
 * Builds COM error objects and keeps one current error per thread. An ErrorObject is filled
 * through ICreateErrorInfo and read through IErrorInfo, two faces of one reference-counted object.
 * SetErrorInfo stores it in the thread-local slot, GetErrorInfo takes it out, and PeekErrorInfo
 * looks without emptying the slot. SetErrorInfoFields does the whole sequence from creation to
 * storing.
 */
#include "com/ErrorInfo.h"

#include "com/Bstr.h"

#include <mutex>
#include <new>

namespace {

class ErrorObject final : public IErrorInfo, public ICreateErrorInfo
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        // Both bases derive from IUnknown, so one must stand for the object's identity: a request
        // for IUnknown gets the IErrorInfo side whichever interface it was made on.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IErrorInfo))
            *object = static_cast<IErrorInfo*>(this);
        else if (IsEqualIID(riid, IID_ICreateErrorInfo))
            *object = static_cast<ICreateErrorInfo*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        m_count.Increment();
        return S_OK;
    }
    ULONG AddRef() override { return m_count.Increment(); }
    ULONG Release() override
    {
        const ULONG left = m_count.Decrement();
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetGUID(GUID* guid) override
    {
        if (guid == nullptr)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_lock);
        *guid = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* text) override { return Get(m_source, text); }
    HRESULT GetDescription(BSTR* text) override { return Get(m_description, text); }
    HRESULT GetHelpFile(BSTR* text) override { return Get(m_helpFile, text); }
    HRESULT GetHelpContext(DWORD* context) override
    {
        if (context == nullptr)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_lock);
        *context = m_helpContext;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID guid) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_guid = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR text) override { return Set(m_source, text); }
    HRESULT SetDescription(LPOLESTR text) override { return Set(m_description, text); }
    HRESULT SetHelpFile(LPOLESTR text) override { return Set(m_helpFile, text); }
    HRESULT SetHelpContext(DWORD context) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_helpContext = context;
        return S_OK;
    }

private:
    // Private, so the object can't live on the stack or be deleted from outside; Release ends its
    // life.
    ~ErrorObject() = default;

    HRESULT Get(const com::ComBstr& field, BSTR* text)
    {
        if (text == nullptr)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_lock);
        *text = field.Copy();
        // Copy gives null both for a null field and for a failed allocation, so null counts as an
        // error only when the field itself isn't null.
        return (*text == nullptr && !field.IsNull()) ? E_OUTOFMEMORY : S_OK;
    }
    HRESULT Set(com::ComBstr& field, LPOLESTR text)
    {
        // The text is copied before the lock is taken and before the field changes, so a failed
        // allocation leaves the old value in place. Null text is allowed and gives a null field.
        com::ComBstr copy(text);
        if (text != nullptr && copy.IsNull())
            return E_OUTOFMEMORY;
        std::lock_guard<std::mutex> guard(m_lock);
        field = std::move(copy);
        return S_OK;
    }

    com::ReferenceCount m_count;
    // An error object may be handed to another thread, so its fields are guarded.
    std::mutex m_lock;
    GUID m_guid = GUID_NULL;
    com::ComBstr m_source;
    com::ComBstr m_description;
    com::ComBstr m_helpFile;
    DWORD m_helpContext = 0;
};

// The slot holds a reference of its own, released when another error replaces it or the thread
// ends.
thread_local com::ComPtr<IErrorInfo> t_errorInfo;

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** errorInfo) noexcept
{
    if (errorInfo == nullptr)
        return E_INVALIDARG;
    auto* object = new (std::nothrow) ErrorObject;
    if (object == nullptr) {
        *errorInfo = nullptr;
        return E_OUTOFMEMORY;
    }
    *errorInfo = object;
    object->AddRef();
    return S_OK;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* errorInfo) noexcept
{
    t_errorInfo = errorInfo;
    return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** errorInfo) noexcept
{
    if (errorInfo == nullptr)
        return E_INVALIDARG;
    *errorInfo = t_errorInfo.Detach();
    // Detach passed the slot's reference to the caller and emptied the slot, so a second call in a
    // row returns S_FALSE.
    return *errorInfo ? S_OK : S_FALSE;
}

namespace com {

HRESULT SetErrorInfoFields(REFGUID guid, LPCOLESTR source, LPCOLESTR description,
                           LPCOLESTR helpFile, DWORD helpContext) noexcept
{
    ComPtr<ICreateErrorInfo> create;
    HRESULT hr = CreateErrorInfo(create.Put());
    if (FAILED(hr))
        return hr;
    create->SetGUID(guid);
    // Set only copies the text, so casting away const changes nothing the caller owns. If a copy
    // fails, the thread keeps its previous error.
    if (FAILED(hr = create->SetSource(const_cast<LPOLESTR>(source))) ||
        FAILED(hr = create->SetDescription(const_cast<LPOLESTR>(description))) ||
        FAILED(hr = create->SetHelpFile(const_cast<LPOLESTR>(helpFile))))
        return hr;
    create->SetHelpContext(helpContext);
    ComPtr<IErrorInfo> info = QueryAs<IErrorInfo>(create.Get());
    return SetErrorInfo(0, info);
}

ComPtr<IErrorInfo> PeekErrorInfo() noexcept
{
    return t_errorInfo;
}

} // namespace com
