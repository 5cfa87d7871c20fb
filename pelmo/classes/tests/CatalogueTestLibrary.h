#pragma once

// A specifications library for the catalogue's tests: the root's manufacturers, microphones and
// configuration list, a recording sink on its events and a temporary folder for its files.
#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/CollectableImpl.h"
#include "pelmo/DataLock.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/RootImpl.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/Configs.h"
#include "pelmo/classes/RootInterfaces.h"

#include "com/Bstr.h"
#include "com/ConnectionPoint.h"
#include "com/ErrorInfo.h"
#include "com/Variant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace catalogue_test {

class CTestLibrary final : public CRootImpl<CTestLibrary, ISpecifications>
{
public:
    static DWORD GetVersion() { return 0x80010001; }

    HRESULT FinalConstruct() override
    {
        const HRESULT hr = CreateRootNode(CObjectNodeT<CTestLibrary>::Create(), u"SPECIFICATIONS");
        if (FAILED(hr))
            return hr;
        return CreateConfigsList(m_configs.Put());
    }
    void FinalRelease() override
    {
        m_nodeManufacturers.Release();
        m_nodeMicrophones.Release();
        m_configs.Release();
        CRootImpl::FinalRelease();
    }

    const CLSID& ClassId() const override { return CLSID_Specifications; }
    DWORD RootVersionWord() const override { return GetVersion(); }
    LONG ChildCount() const override { return 2; }

    HRESULT get_Manufacturers(IManufacturers** pVal) override
    {
        return Locked([&] { return Child(m_nodeManufacturers, pVal); });
    }
    HRESULT get_Configs(IConfigs** pVal) override
    {
        if (!pVal)
            return E_POINTER;
        return m_configs.CopyTo(pVal);
    }
    HRESULT get_Microphones(IMicrophones** pVal) override
    {
        return Locked([&] { return Child(m_nodeMicrophones, pVal); });
    }

    HRESULT LoadRoot(IStream* stream, DWORD, BOOL) override
    {
        CStreamReader reader(stream);
        TInstancePtr<CObjectNode> manufacturers;
        TInstancePtr<CObjectNode> microphones;
        HRESULT hr = ReadChildReference(reader, &m_store, true, NodeFactory(IID_IManufacturers),
                                        &manufacturers);
        if (SUCCEEDED(hr))
            hr = ReadChildReference(reader, &m_store, true, NodeFactory(IID_IMicrophones),
                                    &microphones);
        if (FAILED(hr))
            return hr;
        m_nodeManufacturers.Assign(manufacturers.get());
        m_nodeMicrophones.Assign(microphones.get());
        return S_OK;
    }
    HRESULT SaveRoot(IStream* stream) override
    {
        CStreamWriter writer(stream);
        HRESULT hr = WriteChildReference(writer, m_nodeManufacturers.Get());
        if (SUCCEEDED(hr))
            hr = WriteChildReference(writer, m_nodeMicrophones.Get());
        return hr;
    }
    HRESULT FlushChildren(BOOL force) override
    {
        for (CObjectNode* node : {m_nodeManufacturers.Get(), m_nodeMicrophones.Get()})
            if (node && node->m_pLiveObject)
                if (CObjectBase* child = ObjectBaseOf(node->m_pLiveObject)) {
                    const HRESULT hr = child->SaveToStore(true, force != FALSE);
                    if (FAILED(hr))
                        return hr;
                }
        return S_OK;
    }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override
    {
        if (!out)
            return E_POINTER;
        VariantInit(out);
        HRESULT hr = S_FALSE;
        IDispatch* child = nullptr;
        if (position == 0) {
            IManufacturers* manufacturers = nullptr;
            hr = get_Manufacturers(&manufacturers);
            child = manufacturers;
        } else if (position == 1) {
            IMicrophones* microphones = nullptr;
            hr = get_Microphones(&microphones);
            child = microphones;
        }
        if (hr != S_OK)
            return hr;
        V_VT(out) = VT_DISPATCH;
        V_DISPATCH(out) = child;
        return S_OK;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return IsEqualIID(riid, ISpecifications::iid) || IsEqualIID(riid, IID__Root) ? S_OK
                                                                                     : S_FALSE;
    }

private:
    static CObjectNode* (*NodeFactory(const IID& iid))()
    {
        const ClassRecord* record = ClassMap::Get().Find(ToObjectId(iid));
        return record ? record->createNode : nullptr;
    }
    template <class I> HRESULT Child(CNodePtr<CObjectBase>& node, I** out)
    {
        if (!out)
            return E_POINTER;
        bool created = false;
        IDispatch* child = nullptr;
        const HRESULT hr =
            GetOwnedCollectionByIid(node, I::iid, Identity(), this, &created, &child);
        *out = static_cast<I*>(child);
        if (SUCCEEDED(hr) && created)
            NotifyChange(kRootChanged, Identity(), m_node->m_id, PQ_EV_CREATE, true);
        return hr;
    }

    CNodePtr<CObjectBase> m_nodeManufacturers;
    CNodePtr<CObjectBase> m_nodeMicrophones;
    com::ComPtr<IConfigs> m_configs;
};

inline const ClassRegistration kTestLibraryRegistration(
    ToObjectId(IID_ISpecifications),
    ClassRecord{"CSpecifications", &CreateItemFromStore, &CTestLibrary::GetVersion,
                &CObjectNodeT<CTestLibrary>::Create});

inline com::ComPtr<ISpecifications> NewLibrary()
{
    com::ComPtr<ISpecifications> library;
    CTestLibrary::CreateInstance(ISpecifications::iid, library.PutVoid());
    return library;
}

inline constexpr HRESULT kOrphaned = static_cast<HRESULT>(0x80040FA9);
inline constexpr HRESULT kModifiedBeforeLoad = static_cast<HRESULT>(0x80040FAD);
inline constexpr HRESULT kNotAllRemoved = static_cast<HRESULT>(0x80040FB2);
inline constexpr HRESULT kReferenced = static_cast<HRESULT>(0x80040FA8);
inline constexpr HRESULT kChannelCount = static_cast<HRESULT>(0x80040FA2);
inline constexpr HRESULT kTooManyDimensions = static_cast<HRESULT>(0x80040FA3);
inline constexpr HRESULT kNotAnArray = static_cast<HRESULT>(0x80040FA4);
inline constexpr HRESULT kBadDataType = static_cast<HRESULT>(0x80040FA7);

// The description of the thread's current error information.
inline std::u16string ErrorText()
{
    com::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info)
        return {};
    com::ComBstr text;
    info->GetDescription(text.Put());
    return std::u16string(text.View());
}

} // namespace catalogue_test
