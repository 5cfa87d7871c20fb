/*
 * Implements a speaker correction as a persistent object and the collection that creates it for a
 * measurement. Most properties are one-line accessors over GetValue and PutValue, which do the
 * locking and, after a change, raise the modification notice. The array properties go through
 * GetArray and PutArray instead, because they own memory and some depend on the speaker
 * configuration above. That makes the parent chain a precondition for them: a correction that is
 * not attached to a configuration cannot supply a channel count.
 */
#pragma once

// A speaker correction: the filter data that one correction design produced for a speaker
// configuration, the copies of the measurements it was made from, its design parameters and
// results; and the Corrections collection of a speaker configuration.
#include "pelmo/CollectableImpl.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/NamedCollection.h"

#include "com/SafeArray.h"

#include <array>

class CCorrection;
// Needed before CorrectionAncestors, which names the speaker only as a ComPtr's type argument.
struct ISpeakerEQ;

// The speaker configuration and the speaker above a correction, each resolved through its
// node; 4009 when one of them cannot be reached. Either out may be null.
HRESULT CorrectionAncestors(IDispatch* correction, com::ComPtr<ISpkrEQConfig>* config,
                            com::ComPtr<ISpeakerEQ>* speaker);

// The last argument is the string resource id of the collection's name, in the place where
// CBoxCfgSpkrs passes IDS_BOXCFGSPKRS_NAME.
class CCorrections final : public CNamedCollection<CCorrections, ICorrections, CCorrection, 117>
{
public:
    HRESULT get_Item(LONG Index, ICorrection** pVal) override { return GetTypedItem(Index, pVal); }
    // Takes the measurement along with the name, so it cannot simply forward to the name-only
    // helper as CBoxCfgSpkrs::Add does.
    HRESULT Add(BSTR sName, IMeasurement* pMeasurement, ICorrection** pVal) override;
    HRESULT get_Parent(ISpkrEQConfig** pVal) override;
    HRESULT get_Root(IProject** pVal) override;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        // The qualified name calls the base version directly. Without it, the call would find this
        // override again and recurse without end. The base's template arguments can be left out,
        // because inside the class its plain name refers to that base.
        return Locked([&] { return CNamedCollection::InterfaceSupportsErrorInfo(riid); });
    }
};

class CCorrection final : public CCollectableImpl<CCorrection, ICorrection>
{
public:
    // Content version 14; readers of version 5 on can read it.
    static DWORD GetVersion() { return 0x8005000E; }
    // Sizes m_fFiltChanDelayMs. The index of the FiltChanDelayMs accessors has to be checked
    // against it, as operator[] of std::array does no check of its own.
    static constexpr int kChannelDelays = 6;

    HRESULT get_Measurement(IMeasurement** pVal) override;
    HRESULT put_Measurement(IMeasurement* newVal) override;
    HRESULT get_SampleRate(LONG* pVal) override;
    // The interface passes a LONG, but the member is a FLOAT, so the value is converted. A float
    // holds whole numbers exactly up to 2^24 = 16777216, so a rate such as 48000 or 192000 comes
    // back unchanged.
    HRESULT put_SampleRate(LONG newVal) override;
    HRESULT get_ActMagError(FLOAT* pVal) override { return GetValue(m_fActMagError, pVal); }
    HRESULT put_ActMagError(FLOAT newVal) override { return PutValue(m_fActMagError, newVal); }
    HRESULT get_ActGDError(FLOAT* pVal) override { return GetValue(m_fActGDError, pVal); }
    HRESULT put_ActGDError(FLOAT newVal) override { return PutValue(m_fActGDError, newVal); }
    HRESULT get_ActDelay(FLOAT* pVal) override { return GetValue(m_fActDelay, pVal); }
    HRESULT put_ActDelay(FLOAT newVal) override { return PutValue(m_fActDelay, newVal); }
    HRESULT get_DisplayPosition(LONG* pVal) override { return GetValue(m_nDisplayPosition, pVal); }
    HRESULT put_DisplayPosition(LONG newVal) override
    {
        return PutValue(m_nDisplayPosition, newVal);
    }
    HRESULT get_MeasureScale(FLOAT* pVal) override { return GetValue(m_fMeasureScale, pVal); }
    HRESULT put_MeasureScale(FLOAT newVal) override { return PutValue(m_fMeasureScale, newVal); }
    HRESULT get_MinphaseSmooth(LONG* pVal) override { return GetValue(m_nMinphaseSmooth, pVal); }
    HRESULT put_MinphaseSmooth(LONG newVal) override { return PutValue(m_nMinphaseSmooth, newVal); }
    HRESULT get_MeasureTweak(FLOAT* pVal) override { return GetValue(m_fMeasureTweak, pVal); }
    HRESULT put_MeasureTweak(FLOAT newVal) override { return PutValue(m_fMeasureTweak, newVal); }
    HRESULT get_CorrectionScale(FLOAT* pVal) override { return GetValue(m_fCorrectionScale, pVal); }
    HRESULT put_CorrectionScale(FLOAT newVal) override
    {
        return PutValue(m_fCorrectionScale, newVal);
    }
    HRESULT get_FiltChanDelayMs(SHORT nSDI, FLOAT* pVal) override;
    HRESULT put_FiltChanDelayMs(SHORT nSDI, FLOAT newVal) override;
    HRESULT get_FWTarget(FLOAT* pVal) override { return GetValue(m_fFWTarget, pVal); }
    HRESULT put_FWTarget(FLOAT newVal) override { return PutValue(m_fFWTarget, newVal); }
    HRESULT get_OptMethod(LONG* pVal) override { return GetValue(m_nOptMethod, pVal); }
    HRESULT put_OptMethod(LONG newVal) override { return PutValue(m_nOptMethod, newVal); }
    // The true asks GetArray for a reachable parent. Data and Data2 ask for it too, while
    // LimitData and CrossoverData do not.
    HRESULT get_VerifyMeas(VARIANT* pVal) override { return GetArray(m_pVerifyMeas, true, pVal); }
    HRESULT put_VerifyMeas(VARIANT newVal) override
    {
        // The address of the member is passed because PutArray replaces the pointer. The flag
        // marks the array as one with a part per output channel, whose expected number comes from
        // OutputChannelCount.
        return PutArray(&m_pVerifyMeas, true, newVal);
    }
    HRESULT get_LimitData(VARIANT* pVal) override { return GetArray(m_pLimitData, false, pVal); }
    HRESULT put_LimitData(VARIANT newVal) override
    {
        // The limit data is not organised by output channel, so the flag is false, as it is for
        // the crossover data. Keep the flags of a getter and its setter in step.
        return PutArray(&m_pLimitData, false, newVal);
    }
    HRESULT get_CrossoverData(VARIANT* pVal) override
    {
        return GetArray(m_pCrossoverData, false, pVal);
    }
    HRESULT put_CrossoverData(VARIANT newVal) override
    {
        return PutArray(&m_pCrossoverData, false, newVal);
    }
    HRESULT get_MaxDelay(FLOAT* pVal) override { return GetValue(m_fMaxDelay, pVal); }
    HRESULT put_MaxDelay(FLOAT newVal) override { return PutValue(m_fMaxDelay, newVal); }
    HRESULT get_GDTol(FLOAT* pVal) override { return GetValue(m_fGDTol, pVal); }
    HRESULT put_GDTol(FLOAT newVal) override { return PutValue(m_fGDTol, newVal); }
    HRESULT get_MaxOffset(FLOAT* pVal) override { return GetValue(m_fMaxOffset, pVal); }
    HRESULT put_MaxOffset(FLOAT newVal) override { return PutValue(m_fMaxOffset, newVal); }
    HRESULT get_MagTol(FLOAT* pVal) override { return GetValue(m_fMagTol, pVal); }
    HRESULT put_MagTol(FLOAT newVal) override { return PutValue(m_fMagTol, newVal); }
    HRESULT get_CrossoverMethod(LONG* pVal) override { return GetValue(m_nCrossoverMethod, pVal); }
    HRESULT put_CrossoverMethod(LONG newVal) override
    {
        return PutValue(m_nCrossoverMethod, newVal);
    }
    HRESULT get_MeasSmooth(FLOAT* pVal) override { return GetValue(m_fMeasSmooth, pVal); }
    HRESULT put_MeasSmooth(FLOAT newVal) override { return PutValue(m_fMeasSmooth, newVal); }
    HRESULT get_LmtSmooth(FLOAT* pVal) override { return GetValue(m_fLmtSmooth, pVal); }
    HRESULT put_LmtSmooth(FLOAT newVal) override { return PutValue(m_fLmtSmooth, newVal); }
    HRESULT get_MeasSmoothMethod(LONG* pVal) override
    {
        return GetValue(m_nMeasSmoothMethod, pVal);
    }
    HRESULT put_MeasSmoothMethod(LONG newVal) override
    {
        return PutValue(m_nMeasSmoothMethod, newVal);
    }
    HRESULT get_MeasureStart(FLOAT* pVal) override { return GetValue(m_fMeasureStart, pVal); }
    HRESULT put_MeasureStart(FLOAT newVal) override { return PutValue(m_fMeasureStart, newVal); }
    HRESULT get_MeasureEnd(FLOAT* pVal) override { return GetValue(m_fMeasureEnd, pVal); }
    HRESULT put_MeasureEnd(FLOAT newVal) override { return PutValue(m_fMeasureEnd, newVal); }
    HRESULT get_DataName(LONG nIndex, BSTR* pVal) override;
    HRESULT get_Data2(VARIANT* pVal) override { return GetArray(m_pData2, true, pVal); }
    HRESULT put_Data2(VARIANT newVal) override { return PutArray(&m_pData2, true, newVal); }
    HRESULT get_Data(VARIANT* pVal) override { return GetArray(m_pData, true, pVal); }
    HRESULT put_Data(VARIANT newVal) override { return PutArray(&m_pData, true, newVal); }
    HRESULT get_Parent(ICorrections** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override;
    // Has to follow Save field by field. Older streams hold fewer fields, and those that are
    // absent keep the values from the member initialisers unless Load sets them.
    HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    // The single link is the measurement; GetDependentLink must answer for exactly this many
    // positions.
    LONG DependentLinkCount() const override { return 1; }
    HRESULT GetDependentLink(LONG position, VARIANT* out) override;
    HRESULT DisplayName(BSTR* text) override;
    HRESULT FQName(BSTR* text) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // The measurement a new correction is made from, taken without the setter's steps.
    void AttachMeasurement(IMeasurement* measurement);

protected:
    // Protected, so that code outside cannot delete a correction or create one on the stack; it
    // ends when its last reference is released.
    ~CCorrection() override = default;
    // The arrays are raw pointers that no member destructor frees, so they have to be destroyed
    // explicitly before the object is gone.
    void FinalRelease() override;

private:
    // Copies a field out under the object's lock, so that a reader cannot see it halfway through a
    // change made by PutValue. V is deduced from both arguments, so the field and the target must
    // have exactly the same type; a LONG target for a FLOAT field does not compile.
    template <class V> HRESULT GetValue(const V& field, V* pVal)
    {
        return Locked([&] {
            // Tested before the write, so a null target gives E_POINTER and nothing is touched.
            if (!pVal)
                return E_POINTER;
            *pVal = field;
            return S_OK;
        });
    }
    // Stored first; the notice needs the root.
    template <class V> HRESULT PutValue(V& field, V newVal)
    {
        // The lock covers both the store and the notice, so another thread that takes the same
        // lock cannot slip in between them.
        return Locked([&] {
            // Stored without a range check or a comparison with the old value: setting 0.2 over
            // 0.2 raises the notice again. If SetModified fails, the caller gets its error code,
            // but the field keeps the new value.
            field = newVal;
            return SetModified(PQ_EV_DEFAULT, true, false);
        });
    }
    // Takes the pointer by value, as reading does not replace the stored array; PutArray below
    // needs the member's address.
    HRESULT GetArray(SAFEARRAY* stored, bool needsParent, VARIANT* pVal);
    HRESULT PutArray(SAFEARRAY** stored, bool perChannel, const VARIANT& newVal);
    // The output-channel count of the speaker configuration above the correction.
    HRESULT OutputChannelCount(LONG* count);
    // Finds the ID among the measurements of the correction's own speaker configuration.
    HRESULT ResolveMeasurement(BSTR id);
    // Must leave the pointers null if the object lives on, because a second call would otherwise
    // destroy the same arrays twice.
    void DestroyArrays();

    // Held as the measurement's class interface; typed as IDispatch so that this header needs
    // no more of the measurement than its name.
    com::ComPtr<IDispatch> m_pMeasurement;
    FLOAT m_fSampleRate = 48000.0f;
    // Null means that no array is stored. These five pointers own their arrays, so assigning a new
    // one without destroying the old one leaks it.
    SAFEARRAY* m_pData = nullptr;
    SAFEARRAY* m_pData2 = nullptr;
    SAFEARRAY* m_pVerifyMeas = nullptr;
    SAFEARRAY* m_pLimitData = nullptr;
    SAFEARRAY* m_pCrossoverData = nullptr;
    FLOAT m_fActDelay = 0.0f;
    FLOAT m_fActGDError = 0.0f;
    FLOAT m_fActMagError = 0.0f;
    // Starts at -1, so code that uses the position as an index has to expect a negative value.
    LONG m_nDisplayPosition = -1;
    FLOAT m_fMaxDelay = 2.0f;
    FLOAT m_fGDTol = 0.2f;
    FLOAT m_fMagTol = 0.2f;
    FLOAT m_fMaxOffset = 0.2f;
    // Enumeration values are kept as LONG. PutValue accepts any number, so code that switches on
    // one of these fields needs a branch for unknown values.
    LONG m_nCrossoverMethod = PQ_LINEAR_PHASE;
    LONG m_nMeasSmoothMethod = PQ_MSMTH_CHEBY;
    FLOAT m_fMeasSmooth = 0.5f;
    FLOAT m_fLmtSmooth = 0.5f;
    FLOAT m_fMeasureStart = 0.0f;
    FLOAT m_fMeasureEnd = 20.0f;
    FLOAT m_fMeasureScale = 0.0f;
    FLOAT m_fMeasureTweak = 1.0f;
    FLOAT m_fCorrectionScale = 1.0f;
    LONG m_nOptMethod = PQ_OM_MINDELAY;
    LONG m_nMinphaseSmooth = 0;
    // The braces set all six delays to 0; without them, the elements would start out
    // indeterminate.
    std::array<FLOAT, kChannelDelays> m_fFiltChanDelayMs{};
    FLOAT m_fFWTarget = 0.0f;
};
