/*
 * Declares the configuration object and its named collection as COM classes on shared base
 * templates. The collection forwards its typed calls to the base, which does the lookup and
 * adding. A configuration keeps its plain values together in one Settings structure, while the
 * custom text and the node of the bank collection are separate members. Per-slot and per-output
 * values lie in flat tables that the accessors address by bank and output.
 */
#pragma once

// A device configuration and the project's collection of them. A configuration owns its
// profiles and keeps the partner amplifier's tweak settings per profile slot and output.
#include "pelmo/classes/BoxCfgBank.h"

#include <array>

inline constexpr UINT IDS_BOXCFGS_NAME = 4147;

// The collection names its element class as a template argument before that class is defined.
class CBoxCfg;

class CBoxCfgs final : public CNamedCollection<CBoxCfgs, IBoxCfgs, CBoxCfg, IDS_BOXCFGS_NAME, true>
{
public:
    HRESULT get_Item(LONG Index, IBoxCfg** pVal) override { return GetTypedItem(Index, pVal); }
    HRESULT Add(BSTR sName, IBoxCfg** pVal) override { return AddByName(sName, pVal); }
    HRESULT get_Parent(IProject** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override { return GetTypedRoot(pVal); }
};

class CBoxCfg final : public CCollectableImpl<CBoxCfg, IBoxCfg>
{
public:
    // Current version 2 with oldest reader 0. The catalogue test expects the same word for
    // CBoxCfg, so the two must change together.
    static DWORD GetVersion() { return 0x80000002; }

    // The tables cover 16 profile slots of 6 outputs, slot-major.
    static constexpr int kSlots = 16;
    static constexpr int kOutputs = 6;

    struct Settings
    {
        SHORT userParametric = 0;
        // Each of the four tables has 96 entries, and a slot's six outputs lie side by side: slot
        // 2, output 3, both counted from 0, is entry 2 * 6 + 3 = 15.
        std::array<LONG, kSlots * kOutputs> mute{};
        std::array<LONG, kSlots * kOutputs> invert{};
        std::array<FLOAT, kSlots * kOutputs> levelTweak{};
        std::array<FLOAT, kSlots * kOutputs> delayTweak{};
        // The three defaults belong together: iirLeft is slot / 4, iirRight is slot % 4, and fir
        // adds 1 when the left choice is not 0 and 2 when the right one is not 0. Slot 6 gives
        // left 1, right 2 and fir 3; slot 4 gives left 1, right 0 and fir 1.
        std::array<LONG, kSlots> fir{0, 2, 2, 2, 1, 3, 3, 3, 1, 3, 3, 3, 1, 3, 3, 3};
        std::array<LONG, kSlots> iirLeft{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
        std::array<LONG, kSlots> iirRight{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
        LONG lockEQ = 0;
    };

    HRESULT get_Root(IProject** pVal) override { return GetTypedRoot(pVal); }
    HRESULT get_Parent(IBoxCfgs** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Banks(IBoxCfgBanks** pVal) override;
    HRESULT get_Bank(LONG nBank, IBoxCfgBank** pVal) override;
    // The interface passes delays as LONG but delayTweak stores FLOAT, so the value is converted
    // on the way.
    HRESULT get_ZvA_DelayTweak(SHORT Bank, SHORT OutChan, LONG* pVal) override;
    HRESULT put_ZvA_DelayTweak(SHORT Bank, SHORT OutChan, LONG newVal) override;
    HRESULT get_ZvA_LevelTweak(SHORT Bank, SHORT OutChan, FLOAT* pVal) override;
    HRESULT put_ZvA_LevelTweak(SHORT Bank, SHORT OutChan, FLOAT newVal) override;
    HRESULT get_ZvA_Invert(SHORT Bank, SHORT OutChan, LONG* pVal) override;
    HRESULT put_ZvA_Invert(SHORT Bank, SHORT OutChan, LONG newVal) override;
    HRESULT get_ZvA_Mute(SHORT Bank, SHORT OutChan, LONG* pVal) override;
    HRESULT put_ZvA_Mute(SHORT Bank, SHORT OutChan, LONG newVal) override;
    HRESULT get_ZvA_CustomText(BSTR* pVal) override;
    HRESULT put_ZvA_CustomText(BSTR newVal) override;
    HRESULT get_ZvA_UserParametric(SHORT* pVal) override;
    HRESULT put_ZvA_UserParametric(SHORT newVal) override;
    HRESULT get_ZvA_FIR(SHORT Bank, SHORT* pVal) override;
    HRESULT put_ZvA_FIR(SHORT Bank, SHORT newVal) override;
    HRESULT get_ZvA_IIRLeft(SHORT Bank, SHORT* pVal) override;
    HRESULT put_ZvA_IIRLeft(SHORT Bank, SHORT newVal) override;
    HRESULT get_ZvA_IIRRight(SHORT Bank, SHORT* pVal) override;
    HRESULT put_ZvA_IIRRight(SHORT Bank, SHORT newVal) override;
    HRESULT get_ZvA_LockEQ(LONG* pVal) override;
    HRESULT put_ZvA_LockEQ(LONG newVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override;
    HRESULT Load(IStream* stream, DWORD version, BOOL fromStore) override;
    HRESULT LoadCopied(IStream* stream, DWORD version, IDispatch* source, BOOL copyFlag) override;
    HRESULT Save(IStream* stream) override;
    HRESULT SaveChildren(BOOL force) override;
    HRESULT BeforeRemove() override;
    // Matches the single child node, m_nodeBanks; a further child collection needs a higher count
    // and its own position in GetChildCollection.
    LONG ChildCollectionCount() const override { return 1; }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    Settings m_settings;
    com::ComBstr m_sCustomText;
    CNodePtr<CObjectBase> m_nodeBanks;

private:
    // V is deduced from both the table and the value, so the two types must match exactly. A LONG
    // delay therefore needs a FLOAT variable in between.
    template <class V, std::size_t N>
    HRESULT GetTweak(const std::array<V, N>& table, SHORT bank, SHORT output, V* out);
    template <class V, std::size_t N>
    HRESULT PutTweak(std::array<V, N>& table, SHORT bank, SHORT output, V value);
    // The tables hold LONG while the interface uses SHORT, so reading narrows the value. The
    // defaults and whatever PutSelection receives fit.
    HRESULT GetSelection(const std::array<LONG, kSlots>& table, SHORT bank, SHORT* out);
    HRESULT PutSelection(std::array<LONG, kSlots>& table, SHORT bank, SHORT value);
};
