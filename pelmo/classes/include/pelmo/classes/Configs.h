#pragma once

// The fixed list of the four amplification arrangements that each root builds when it is
// created. Not persistent: the entries never change after the list is built.
#include "pelmo/LiveClass.h"
#include "pelmo/LiveObject.h"
#include "pelmo/classes/RootInterfaces.h"

#include "common/InstancePtr.h"

#include <vector>

class CConfig final : public com::DispatchImpl<IConfig>,
                      public ISupportErrorInfo,
                      public CLiveObject,
                      public CLiveClass<CConfig>
{
public:
    HRESULT FinalConstruct() { return S_OK; }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddReference(); }
    ULONG Release() override { return ReleaseReference(); }

    HRESULT get_OutputCount(LONG* pVal) override;
    HRESULT get_ConfigID(LONG* pVal) override;
    HRESULT get_Name(BSTR* pVal) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    PQConfig m_nConfigID = PQ_SINGLEAMP;
    LONG m_nOutputCount = 1;
};

class CConfigs final : public com::DispatchImpl<IConfigs>,
                       public ISupportErrorInfo,
                       public CLiveObject,
                       public CLiveClass<CConfigs>
{
public:
    HRESULT FinalConstruct() { return S_OK; }
    // Adds the four entries unless the list holds some already.
    HRESULT Fill();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddReference(); }
    ULONG Release() override { return ReleaseReference(); }

    HRESULT get_Item(LONG Index, IConfig** pVal) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;
    HRESULT get_Count(LONG* pVal) override;
    HRESULT FindName(BSTR sName, VARIANT* pVal) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

private:
    std::vector<com::ComPtr<IConfig>> m_entries;
};

// A new, filled list with one reference for the caller (a root's construction step).
HRESULT CreateConfigsList(IConfigs** out);
