/*
 * Declares the abstract interfaces through which a caller walks from a project down to one output
 * of a device configuration, and back up with get_Parent and get_Root. Control passes down through
 * typed collections, whose get_Item and Add return the child's own interface instead of a bare
 * IDispatch. Results come back through the last pointer argument, while the HRESULT carries
 * success or failure. The interfaces hold no state; classes such as CBoxCfgBank and CBoxCfgSpkr
 * implement them and keep the values.
 */
#pragma once

// The class interfaces of the device configurations: a configuration (IBoxCfg) holds its
// profiles (IBoxCfgBank), each profile its four outputs (IBoxCfgSpkr). Members are in slot
// order after the base interface's. Enumeration values travel as LONG (the type named in the
// comment), as the base interfaces pass theirs.
#include "pelmo/BaseInterfaces.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/ClassIids.h"

// Declaring these names is enough here, because the interfaces only pass pointers to them. A
// source file that calls through such a pointer must include the header that defines the type.
struct IProject;
struct ISpeakerEQ;
struct ICorrection;

struct IBoxCfgs;
struct IBoxCfg;
struct IBoxCfgBanks;
struct IBoxCfgBank;
struct IBoxCfgSpkrs;
struct IBoxCfgSpkr;

// The order of the typed members differs between the collections: Add comes second here but last
// in IBoxCfgBanks and IBoxCfgSpkrs. Callers reach a method by its slot, so sorting the members
// alike would make them call the wrong one.
struct IBoxCfgs : _Collection
{
    // Being a constexpr member, the IID can be reached from the type alone, so a template that
    // receives only the interface type can still name its identifier.
    static constexpr IID iid = IID_IBoxCfgs;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Item(LONG Index, IBoxCfg** pVal) = 0;
    virtual HRESULT Add(BSTR sName, IBoxCfg** pVal) = 0;
    virtual HRESULT get_Parent(IProject** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    // Protected, so that deleting through an interface pointer does not compile; an object ends by
    // Release. It is also non-virtual, since a virtual destructor would take up slots in the
    // function table and shift the members declared after it in a derived type.
    ~IBoxCfgs() = default;
};

struct IBoxCfg : _Collectable
{
    static constexpr IID iid = IID_IBoxCfg;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Parent(IBoxCfgs** pVal) = 0;
    // Hands out the whole collection, whereas get_Bank goes straight to one profile. Mind the two
    // ways of counting in this interface: get_Bank starts at 0, but the Bank arguments further
    // down start at 1.
    virtual HRESULT get_Banks(IBoxCfgBanks** pVal) = 0;
    // 0-based.
    virtual HRESULT get_Bank(LONG nBank, IBoxCfgBank** pVal) = 0;
    // Bank 1 to 16, OutChan 1 to 6.
    virtual HRESULT get_ZvA_DelayTweak(SHORT Bank, SHORT OutChan, LONG* pVal) = 0;
    // A setter takes the same index arguments as its getter, with the value last. Sixteen banks of
    // six channels give 16 * 6 = 96 separate values for each of the delay, level, invert and mute
    // settings.
    virtual HRESULT put_ZvA_DelayTweak(SHORT Bank, SHORT OutChan, LONG newVal) = 0;
    virtual HRESULT get_ZvA_LevelTweak(SHORT Bank, SHORT OutChan, FLOAT* pVal) = 0;
    virtual HRESULT put_ZvA_LevelTweak(SHORT Bank, SHORT OutChan, FLOAT newVal) = 0;
    virtual HRESULT get_ZvA_Invert(SHORT Bank, SHORT OutChan, LONG* pVal) = 0;
    virtual HRESULT put_ZvA_Invert(SHORT Bank, SHORT OutChan, LONG newVal) = 0;
    virtual HRESULT get_ZvA_Mute(SHORT Bank, SHORT OutChan, LONG* pVal) = 0;
    virtual HRESULT put_ZvA_Mute(SHORT Bank, SHORT OutChan, LONG newVal) = 0;
    // Without a bank or channel argument, this is one text for the whole configuration. By the COM
    // rule for returned strings, the caller owns the BSTR and frees it.
    virtual HRESULT get_ZvA_CustomText(BSTR* pVal) = 0;
    virtual HRESULT put_ZvA_CustomText(BSTR newVal) = 0;
    virtual HRESULT get_ZvA_UserParametric(SHORT* pVal) = 0;
    virtual HRESULT put_ZvA_UserParametric(SHORT newVal) = 0;
    // Bank 1 to 16.
    virtual HRESULT get_ZvA_FIR(SHORT Bank, SHORT* pVal) = 0;
    // The FIR and IIR settings vary by bank but not by output channel; the IIR one is split into a
    // left and a right value instead.
    virtual HRESULT put_ZvA_FIR(SHORT Bank, SHORT newVal) = 0;
    virtual HRESULT get_ZvA_IIRLeft(SHORT Bank, SHORT* pVal) = 0;
    virtual HRESULT put_ZvA_IIRLeft(SHORT Bank, SHORT newVal) = 0;
    virtual HRESULT get_ZvA_IIRRight(SHORT Bank, SHORT* pVal) = 0;
    virtual HRESULT put_ZvA_IIRRight(SHORT Bank, SHORT newVal) = 0;
    virtual HRESULT get_ZvA_LockEQ(LONG* pVal) = 0;
    virtual HRESULT put_ZvA_LockEQ(LONG newVal) = 0;

protected:
    ~IBoxCfg() = default;
};

struct IBoxCfgBanks : _Collection
{
    static constexpr IID iid = IID_IBoxCfgBanks;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Item(LONG Index, IBoxCfgBank** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Parent(IBoxCfg** pVal) = 0;
    virtual HRESULT Add(BSTR sName, IBoxCfgBank** pVal) = 0;

protected:
    ~IBoxCfgBanks() = default;
};

// One profile. Its settings are plain values, but its filter data travels as VARIANT arrays, and
// the four outputs are reached through get_Spkrs.
struct IBoxCfgBank : _Collectable
{
    static constexpr IID iid = IID_IBoxCfgBank;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Parent(IBoxCfgBanks** pVal) = 0;
    virtual HRESULT get_Config(LONG* pVal) = 0; // a PQBoxMode
    virtual HRESULT put_Config(LONG newVal) = 0;
    virtual HRESULT get_Data(VARIANT* pVal) = 0;
    // The VARIANT arrives by value, but under COM rules the caller still owns its contents. An
    // implementation that keeps the array therefore needs a copy and must not clear the argument.
    virtual HRESULT put_Data(VARIANT newVal) = 0;
    virtual HRESULT get_Data2(VARIANT* pVal) = 0;
    virtual HRESULT put_Data2(VARIANT newVal) = 0;
    virtual HRESULT get_Spkrs(IBoxCfgSpkrs** pVal) = 0;
    // A value of its own beside the data, passed as a LONG. CBoxCfgBank initialises it to 0.
    virtual HRESULT get_DataValid(LONG* pVal) = 0;
    virtual HRESULT put_DataValid(LONG newVal) = 0;
    virtual HRESULT get_EqualiserData(VARIANT* pVal) = 0;
    virtual HRESULT put_EqualiserData(VARIANT newVal) = 0;
    virtual HRESULT get_FWTarget(FLOAT* pVal) = 0;
    virtual HRESULT put_FWTarget(FLOAT newVal) = 0;
    virtual HRESULT get_SampleRate(LONG* pVal) = 0;
    virtual HRESULT put_SampleRate(LONG newVal) = 0;

protected:
    ~IBoxCfgBank() = default;
};

struct IBoxCfgSpkrs : _Collection
{
    static constexpr IID iid = IID_IBoxCfgSpkrs;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Item(LONG Index, IBoxCfgSpkr** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Parent(IBoxCfgBank** pVal) = 0;
    virtual HRESULT Add(BSTR sName, IBoxCfgSpkr** pVal) = 0;

protected:
    ~IBoxCfgSpkrs() = default;
};

// One output. Here get_Parent comes before get_Root, the reverse of IBoxCfg and IBoxCfgBank, and
// the slot order has to stay that way.
struct IBoxCfgSpkr : _Collectable
{
    static constexpr IID iid = IID_IBoxCfgSpkr;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Parent(IBoxCfgSpkrs** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Speaker(ISpeakerEQ** pVal) = 0;
    // A plain interface pointer is only lent for the call, so an implementation that keeps it has
    // to take its own reference; CBoxCfgSpkr holds it in a ComPtr.
    virtual HRESULT put_Speaker(ISpeakerEQ* newVal) = 0;
    virtual HRESULT get_Correction(ICorrection** pVal) = 0;
    virtual HRESULT put_Correction(ICorrection* newVal) = 0;
    virtual HRESULT get_DelayMs(FLOAT* pVal) = 0;
    virtual HRESULT put_DelayMs(FLOAT newVal) = 0;
    virtual HRESULT get_Mode(LONG* pVal) = 0; // a PQFilterMode
    // Mode belongs to the whole output, while FilterMode below is set for each filter section.
    // They use different enumerations, but both travel as LONG, so the compiler does not notice
    // when one is passed for the other.
    virtual HRESULT put_Mode(LONG newVal) = 0;
    // Filter sections nIndex 1 to 6.
    virtual HRESULT get_FilterMode(SHORT nIndex, LONG* pVal) = 0; // a PQSimpleFilterMode
    virtual HRESULT put_FilterMode(SHORT nIndex, LONG newVal) = 0;
    virtual HRESULT get_FilterFrequencyHi(SHORT nIndex, FLOAT* pVal) = 0;
    virtual HRESULT put_FilterFrequencyHi(SHORT nIndex, FLOAT newVal) = 0;
    virtual HRESULT get_FilterSlopeHi(SHORT nIndex, FLOAT* pVal) = 0;
    virtual HRESULT put_FilterSlopeHi(SHORT nIndex, FLOAT newVal) = 0;
    virtual HRESULT get_FilterFrequencyLo(SHORT nIndex, FLOAT* pVal) = 0;
    virtual HRESULT put_FilterFrequencyLo(SHORT nIndex, FLOAT newVal) = 0;
    virtual HRESULT get_FilterSlopeLo(SHORT nIndex, FLOAT* pVal) = 0;
    virtual HRESULT put_FilterSlopeLo(SHORT nIndex, FLOAT newVal) = 0;
    virtual HRESULT get_ConfigID(LONG* pVal) = 0; // a PQConfig
    // The PQConfig chosen here settles the number of ways, as ConfigChannelCount counts them, and
    // with it the number of columns to expect in the output's data arrays.
    virtual HRESULT put_ConfigID(LONG newVal) = 0;
    virtual HRESULT get_FilterEnable(SHORT nIndex, LONG* pVal) = 0;
    virtual HRESULT put_FilterEnable(SHORT nIndex, LONG newVal) = 0;
    virtual HRESULT get_FilterTweak(SHORT nIndex, LONG* pVal) = 0; // a PQTweak
    virtual HRESULT put_FilterTweak(SHORT nIndex, LONG newVal) = 0;
    virtual HRESULT get_FilterInvert(SHORT nIndex, LONG* pVal) = 0;
    virtual HRESULT put_FilterInvert(SHORT nIndex, LONG newVal) = 0;
    virtual HRESULT get_FilterMethodHi(SHORT nIndex, LONG* pVal) = 0; // a PQXover
    virtual HRESULT put_FilterMethodHi(SHORT nIndex, LONG newVal) = 0;
    virtual HRESULT get_FilterMethodLo(SHORT nIndex, LONG* pVal) = 0; // a PQXover
    virtual HRESULT put_FilterMethodLo(SHORT nIndex, LONG newVal) = 0;
    virtual HRESULT get_CorrectionName(BSTR* pVal) = 0;
    // The two names are stored as text apart from the links to the correction and the speaker, so
    // they can still be read when a link is empty.
    virtual HRESULT put_CorrectionName(BSTR newVal) = 0;
    virtual HRESULT get_SpeakerName(BSTR* pVal) = 0;
    virtual HRESULT put_SpeakerName(BSTR newVal) = 0;
    virtual HRESULT get_LastCalcedDelay(FLOAT* pVal) = 0;
    virtual HRESULT put_LastCalcedDelay(FLOAT newVal) = 0;
    virtual HRESULT get_FilterQHi(SHORT nIndex, FLOAT* pVal) = 0;
    virtual HRESULT put_FilterQHi(SHORT nIndex, FLOAT newVal) = 0;
    virtual HRESULT get_FilterQLo(SHORT nIndex, FLOAT* pVal) = 0;
    virtual HRESULT put_FilterQLo(SHORT nIndex, FLOAT newVal) = 0;
    virtual HRESULT get_GaindB(FLOAT* pVal) = 0;
    virtual HRESULT put_GaindB(FLOAT newVal) = 0;
    virtual HRESULT get_Data(VARIANT* pVal) = 0;
    virtual HRESULT put_Data(VARIANT newVal) = 0;
    virtual HRESULT get_Data2(VARIANT* pVal) = 0;
    virtual HRESULT put_Data2(VARIANT newVal) = 0;

protected:
    ~IBoxCfgSpkr() = default;
};
