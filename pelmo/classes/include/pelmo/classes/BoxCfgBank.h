#pragma once

// One profile of a device configuration and the configuration's collection of them. A profile
// holds the box mode that shares the device's six output channels among its four outputs, and
// hands the outputs' filter data out as one array with a column per output channel.
#include "pelmo/classes/BoxCfgSpkr.h"

inline constexpr UINT IDS_BOXCFGBANKS_NAME = 4148;

// The amplifier configuration (PQConfig) a box mode gives the left and right outputs; 0 for a
// value that is not a box mode.
LONG BoxModeAmplifierConfig(LONG boxMode) noexcept;

class CBoxCfgBank;

class CBoxCfgBanks final
    : public CNamedCollection<CBoxCfgBanks, IBoxCfgBanks, CBoxCfgBank, IDS_BOXCFGBANKS_NAME, true>
{
public:
    HRESULT get_Item(LONG Index, IBoxCfgBank** pVal) override { return GetTypedItem(Index, pVal); }
    HRESULT get_Root(IProject** pVal) override { return GetTypedRoot(pVal); }
    HRESULT get_Parent(IBoxCfg** pVal) override { return GetTypedParent(pVal); }
    HRESULT Add(BSTR sName, IBoxCfgBank** pVal) override { return AddByName(sName, pVal); }
};

class CBoxCfgBank final : public CCollectableImpl<CBoxCfgBank, IBoxCfgBank>
{
public:
    static DWORD GetVersion() { return 0x8008000A; }

    HRESULT get_Root(IProject** pVal) override { return GetTypedRoot(pVal); }
    HRESULT get_Parent(IBoxCfgBanks** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Config(LONG* pVal) override;
    HRESULT put_Config(LONG newVal) override;
    HRESULT get_Data(VARIANT* pVal) override;
    HRESULT put_Data(VARIANT newVal) override;
    HRESULT get_Data2(VARIANT* pVal) override;
    HRESULT put_Data2(VARIANT newVal) override;
    HRESULT get_Spkrs(IBoxCfgSpkrs** pVal) override;
    HRESULT get_DataValid(LONG* pVal) override;
    HRESULT put_DataValid(LONG newVal) override;
    HRESULT get_EqualiserData(VARIANT* pVal) override;
    HRESULT put_EqualiserData(VARIANT newVal) override;
    HRESULT get_FWTarget(FLOAT* pVal) override;
    HRESULT put_FWTarget(FLOAT newVal) override;
    HRESULT get_SampleRate(LONG* pVal) override;
    HRESULT put_SampleRate(LONG newVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override;
    HRESULT Load(IStream* stream, DWORD version, BOOL fromStore) override;
    HRESULT LoadCopied(IStream* stream, DWORD version, IDispatch* source, BOOL copyFlag) override;
    HRESULT Save(IStream* stream) override;
    HRESULT SaveChildren(BOOL force) override;
    HRESULT BeforeRemove() override;
    LONG ChildCollectionCount() const override { return 1; }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;
    HRESULT FQName(BSTR* text) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    LONG m_nConfig = PQ_BM_MAX;
    LONG m_nDataValid = 0;
    SafeArrayPtr m_pEqualiserData;
    LONG m_nSampleRate = 48000;
    FLOAT m_fFWTarget = 0.0f;
    // Set when the content came from another profile: its outputs come with the copy.
    bool m_bCopied = false;
    CNodePtr<CObjectBase> m_nodeSpkrs;

private:
    HRESULT PutFilterData(const VARIANT& value, bool second);
    HRESULT GetFilterData(VARIANT* out, bool second);
};
