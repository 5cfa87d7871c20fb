#pragma once

// A calibration template: the measurement links and correction sets of one loudspeaker
// correction and crossover design, with the tables and parameters it starts from; and the
// templates of one crossover configuration.
#include "pelmo/ByteStream.h"
#include "pelmo/CollectableImpl.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/NamedCollection.h"

#include "com/SafeArray.h"

class CSpkrEQDesign;

class CSpkrEQDesigns final
    : public CNamedCollection<CSpkrEQDesigns, ISpkrEQDesigns, CSpkrEQDesign, 104>
{
public:
    HRESULT get_Item(LONG Index, ISpkrEQDesign** pVal) override
    {
        return GetTypedItem(Index, pVal);
    }
    // The out-pointer is tested before anything else.
    HRESULT Add(BSTR sName, ISpkrEQDesign** pVal) override { return AddByName(sName, pVal, true); }
    HRESULT get_Parent(ICrossoverConfig** pVal) override;
    HRESULT get_Root(IProject** pVal) override;
};

class CSpkrEQDesign final : public CCollectableImpl<CSpkrEQDesign, ISpkrEQDesign>
{
public:
    static DWORD GetVersion() { return 0x80030008; }

    HRESULT get_Parent(ISpkrEQDesigns** pVal) override;
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_LimitData(VARIANT* pVal) override;
    HRESULT put_LimitData(VARIANT newVal) override;
    HRESULT get_CrossoverData(VARIANT* pVal) override;
    HRESULT put_CrossoverData(VARIANT newVal) override;
    HRESULT get_SpkrMeasureLinks(ISpkrMeasureLinks** pVal) override;
    HRESULT get_SpkrCorrectionGroups(ISpkrCorrectionGroups** pVal) override;
    HRESULT get_MaxDelay(FLOAT* pVal) override { return GetValue(m_fMaxDelay, pVal); }
    HRESULT put_MaxDelay(FLOAT newVal) override { return PutValue(&m_fMaxDelay, newVal); }
    HRESULT get_GDTol(FLOAT* pVal) override { return GetValue(m_fGDTol, pVal); }
    HRESULT put_GDTol(FLOAT newVal) override { return PutValue(&m_fGDTol, newVal); }
    HRESULT get_MaxOffset(FLOAT* pVal) override { return GetValue(m_fMaxOffset, pVal); }
    HRESULT put_MaxOffset(FLOAT newVal) override { return PutValue(&m_fMaxOffset, newVal); }
    HRESULT get_MagTol(FLOAT* pVal) override { return GetValue(m_fMagTol, pVal); }
    HRESULT put_MagTol(FLOAT newVal) override { return PutValue(&m_fMagTol, newVal); }
    HRESULT get_CrossoverMethod(LONG* pVal) override { return GetValue(m_nCrossoverMethod, pVal); }
    HRESULT put_CrossoverMethod(LONG newVal) override
    {
        return PutValue(&m_nCrossoverMethod, newVal);
    }
    HRESULT get_MeasSmooth(FLOAT* pVal) override { return GetValue(m_fMeasSmooth, pVal); }
    HRESULT put_MeasSmooth(FLOAT newVal) override { return PutValue(&m_fMeasSmooth, newVal); }
    HRESULT get_LmtSmooth(FLOAT* pVal) override { return GetValue(m_fLmtSmooth, pVal); }
    HRESULT put_LmtSmooth(FLOAT newVal) override { return PutValue(&m_fLmtSmooth, newVal); }
    HRESULT get_MeasSmoothMethod(LONG* pVal) override
    {
        return GetValue(m_nMeasSmoothMethod, pVal);
    }
    HRESULT put_MeasSmoothMethod(LONG newVal) override
    {
        return PutValue(&m_nMeasSmoothMethod, newVal);
    }
    HRESULT get_MeasureStart(FLOAT* pVal) override { return GetValue(m_fMeasureStart, pVal); }
    HRESULT put_MeasureStart(FLOAT newVal) override { return PutValue(&m_fMeasureStart, newVal); }
    HRESULT get_MeasureEnd(FLOAT* pVal) override { return GetValue(m_fMeasureEnd, pVal); }
    HRESULT put_MeasureEnd(FLOAT newVal) override { return PutValue(&m_fMeasureEnd, newVal); }
    HRESULT get_AutoScale(LONG* pVal) override { return GetValue(m_nAutoScale, pVal); }
    HRESULT put_AutoScale(LONG newVal) override { return PutValue(&m_nAutoScale, newVal); }
    HRESULT get_MinphaseSmooth(LONG* pVal) override { return GetValue(m_nMinphaseSmooth, pVal); }
    HRESULT put_MinphaseSmooth(LONG newVal) override
    {
        return PutValue(&m_nMinphaseSmooth, newVal);
    }
    HRESULT get_SampleRate(LONG* pVal) override { return GetValue(m_nSampleRate, pVal); }
    HRESULT put_SampleRate(LONG newVal) override { return PutValue(&m_nSampleRate, newVal); }
    HRESULT get_GDRangeMin(FLOAT* pVal) override { return GetValue(m_fGDRangeMin, pVal); }
    HRESULT put_GDRangeMin(FLOAT newVal) override { return PutValue(&m_fGDRangeMin, newVal); }
    HRESULT get_StepResponseCorr(LONG* pVal) override
    {
        return GetValue(m_nStepResponseCorr, pVal);
    }
    HRESULT put_StepResponseCorr(LONG newVal) override
    {
        return PutValue(&m_nStepResponseCorr, newVal);
    }
    HRESULT get_FWTarget(FLOAT* pVal) override { return GetValue(m_fFWTarget, pVal); }
    HRESULT put_FWTarget(FLOAT newVal) override { return PutValue(&m_fFWTarget, newVal); }
    HRESULT get_OptMethod(LONG* pVal) override { return GetValue(m_nOptMethod, pVal); }
    HRESULT put_OptMethod(LONG newVal) override { return PutValue(&m_nOptMethod, newVal); }

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override;
    HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    HRESULT SaveChildren(BOOL force) override;
    HRESULT BeforeRemove() override;
    LONG ChildCollectionCount() const override { return 2; }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;
    HRESULT DisplayName(BSTR* text) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

protected:
    ~CSpkrEQDesign() override;
    void FinalRelease() override;

private:
    template <class T> HRESULT GetValue(const T& field, T* out)
    {
        return Locked([&] {
            if (!out)
                return E_POINTER;
            *out = field;
            return S_OK;
        });
    }
    template <class T> HRESULT PutValue(T* field, T value)
    {
        return Locked([&] {
            *field = value;
            return SetModified(PQ_EV_DEFAULT, true, false);
        });
    }
    HRESULT GetTable(SAFEARRAY* table, VARIANT* out);
    HRESULT PutTable(SAFEARRAY** table, const VARIANT& value);
    // A child collection through the common getter, as the IDispatch of its class interface.
    HRESULT OpenChildCollection(CNodePtr<CObjectBase>& node, const IID& iid, IDispatch** out);
    template <class I> HRESULT TypedChild(CNodePtr<CObjectBase>& node, I** out);
    // Empties one child collection for the template's removal; false when items remain or
    // the collection is orphaned (the error is reported).
    HRESULT EmptyChild(CNodePtr<CObjectBase>& node, const IID& iid, bool* emptied);
    // The crossover configuration that holds the template's collection; 4009 when either is
    // out of reach.
    HRESULT CrossoverConfig(ICrossoverConfig** out);
    // The oldest layouts kept their correction links directly: they become one correction set.
    HRESULT MigrateCorrectionLinks(CByteReader& reader);
    void DestroyTables();

    CNodePtr<CObjectBase> m_nodeGroups;
    CNodePtr<CObjectBase> m_nodeLinks;
    SAFEARRAY* m_pCrossoverData = nullptr;
    SAFEARRAY* m_pLimitData = nullptr;
    FLOAT m_fMaxDelay = 3.0f;
    FLOAT m_fGDTol = 0.5f;
    FLOAT m_fMagTol = 0.2f;
    LONG m_nCrossoverMethod = PQ_LINEAR_PHASE;
    LONG m_nMeasSmoothMethod = PQ_MSMTH_CHEBY;
    FLOAT m_fMeasSmooth = 1.0f;
    FLOAT m_fLmtSmooth = 0.5f;
    FLOAT m_fMaxOffset = 0.2f;
    FLOAT m_fMeasureEnd = 20.0f;
    FLOAT m_fMeasureStart = 5.0f;
    LONG m_nAutoScale = 1;
    LONG m_nMinphaseSmooth = 0;
    LONG m_nOptMethod = PQ_OM_MINDELAY;
    LONG m_nSampleRate = 48000;
    LONG m_nStepResponseCorr = 1;
    FLOAT m_fGDRangeMin = 0;
    FLOAT m_fFWTarget = 0;
};
