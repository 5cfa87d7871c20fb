/*
 * Wraps a real output so that a test can make one particular write fail and see how the calling
 * code copes. A test hands the wrapper over in place of the real output, sets m_failFrequencyHi
 * when the error is wanted and reads m_frequencyHiWrites afterwards. Identity and lifetime are the
 * wrapper's own: QueryInterface, AddRef and Release do not reach the real object. The other calls
 * go straight through with their arguments and results unchanged, so data written through the
 * wrapper is held by the real output.
 */
#pragma once

// An output that passes every call to a real one, except that writing a high-pass frequency can
// be made to fail as a data-model error does.
#include "pelmo/classes/BoxCfgInterfaces.h"

#include "com/Unknown.h"

#include <atomic>

// A method added to IBoxCfgSpkr or its bases needs a forwarding line here too, or the class stays
// abstract and cannot be created.
class FailingOutput final : public IBoxCfgSpkr
{
public:
    // The new object has a count of 0, so its creator must take a reference before passing it to
    // code that adds and releases one; that code's Release would otherwise delete it.
    explicit FailingOutput(IBoxCfgSpkr* inner) : m_inner(inner) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        // Answers for the interface and its bases with the wrapper itself. Forwarding the request
        // would hand out the real output, and writes through that pointer would escape both the
        // counter and the forced failure.
        if (riid == IUnknown::iid || riid == IDispatch::iid || riid == _Collectable::iid ||
            riid == IBoxCfgSpkr::iid) {
            *object = static_cast<IBoxCfgSpkr*>(this);
            // The reference handed out belongs to the caller, who must release it.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        // An interface not in the list is refused even if the real output has it. The pointer is
        // cleared first, as COM requires of a failed query.
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The result is kept in a local because m_refs no longer exists once the object has
        // deleted itself.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT put_FilterFrequencyHi(SHORT nIndex, FLOAT newVal) override
    {
        // Counted before the outcome is decided, so failed attempts are included. Two writes with
        // the flag set give a count of 2 and E_FAIL twice.
        ++m_frequencyHiWrites;
        // On the forced failure the real output is not called at all and keeps its former
        // frequency.
        return m_failFrequencyHi ? E_FAIL : m_inner->put_FilterFrequencyHi(nIndex, newVal);
    }

    HRESULT GetTypeInfoCount(UINT* count) override { return m_inner->GetTypeInfoCount(count); }
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) override
    {
        return m_inner->GetTypeInfo(index, lcid, typeInfo);
    }
    // The ids come from the real output and go back to it through Invoke, so the two must be
    // forwarded together.
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                          DISPID* dispids) override
    {
        return m_inner->GetIDsOfNames(riid, names, count, lcid, dispids);
    }
    // A high-pass frequency written by way of Invoke is handled inside the real output, so it is
    // neither counted nor made to fail. The forced error covers direct calls of
    // put_FilterFrequencyHi.
    HRESULT Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override
    {
        return m_inner->Invoke(member, riid, lcid, flags, params, result, exception, argumentError);
    }
    // A string from a getter passes straight from the real output to the caller, who frees it; the
    // wrapper keeps no copy.
    HRESULT get_Name(BSTR* pVal) override { return m_inner->get_Name(pVal); }
    HRESULT put_Name(BSTR newVal) override { return m_inner->put_Name(newVal); }
    HRESULT get_DisplayName(BSTR* pVal) override { return m_inner->get_DisplayName(pVal); }
    HRESULT get_FQName(BSTR* pVal) override { return m_inner->get_FQName(pVal); }
    HRESULT put_Timestamp(DATE newVal) override { return m_inner->put_Timestamp(newVal); }
    HRESULT get_Timestamp(DATE* pVal) override { return m_inner->get_Timestamp(pVal); }
    HRESULT get_RootBase(_Root** pVal) override { return m_inner->get_RootBase(pVal); }
    HRESULT get_ParentBase(_Collection** pVal) override { return m_inner->get_ParentBase(pVal); }
    HRESULT get_ID(BSTR* pVal) override { return m_inner->get_ID(pVal); }
    // The real output makes the comparison and does not know of the wrapper. If pTest is the
    // wrapper, it is compared as a foreign object.
    HRESULT IsSame(IUnknown* pTest, LONG* pb) override { return m_inner->IsSame(pTest, pb); }
    HRESULT IsSameID(IUnknown* pTest, LONG* pb) override { return m_inner->IsSameID(pTest, pb); }
    HRESULT get_IsLink(LONG* pVal) override { return m_inner->get_IsLink(pVal); }
    HRESULT get_LinkDispatch(VARIANT* pVal) override { return m_inner->get_LinkDispatch(pVal); }
    HRESULT get_NewDescendantsEnum(IUnknown** pVal) override
    {
        return m_inner->get_NewDescendantsEnum(pVal);
    }
    HRESULT get_DataSupport(LONG* pVal) override { return m_inner->get_DataSupport(pVal); }
    HRESULT get_Locks(LONG* pVal) override { return m_inner->get_Locks(pVal); }
    HRESULT put_Locks(LONG newVal) override { return m_inner->put_Locks(newVal); }
    HRESULT get_InterfaceID(BSTR* pVal) override { return m_inner->get_InterfaceID(pVal); }
    HRESULT FindID(BSTR ID, VARIANT* pVal) override { return m_inner->FindID(ID, pVal); }
    HRESULT get_NewDependentLinksEnum(IUnknown** pVal) override
    {
        return m_inner->get_NewDependentLinksEnum(pVal);
    }
    // This and the copy calls below have the real output as their source, so a copy carries
    // neither the failure flag nor the counter.
    HRESULT CanCopy(_Collection* pDst, LONG* pbVal) override
    {
        return m_inner->CanCopy(pDst, pbVal);
    }
    HRESULT CopyNoChildren(_Collection* pDst, VARIANT* pVal) override
    {
        return m_inner->CopyNoChildren(pDst, pVal);
    }
    HRESULT CopyWithParents(_Root* pDst, VARIANT* pVal) override
    {
        return m_inner->CopyWithParents(pDst, pVal);
    }
    HRESULT Copy(_Collection* pDst, VARIANT* pVal) override { return m_inner->Copy(pDst, pVal); }
    HRESULT CopyContents(_Collectable* pDst) override { return m_inner->CopyContents(pDst); }
    // The parent is the real output's own. Nothing here tells it about the wrapper, so code must
    // be given the wrapper directly.
    HRESULT get_Parent(IBoxCfgSpkrs** pVal) override { return m_inner->get_Parent(pVal); }
    HRESULT get_Root(IProject** pVal) override { return m_inner->get_Root(pVal); }
    HRESULT get_Speaker(ISpeakerEQ** pVal) override { return m_inner->get_Speaker(pVal); }
    HRESULT put_Speaker(ISpeakerEQ* newVal) override { return m_inner->put_Speaker(newVal); }
    HRESULT get_Correction(ICorrection** pVal) override { return m_inner->get_Correction(pVal); }
    HRESULT put_Correction(ICorrection* newVal) override { return m_inner->put_Correction(newVal); }
    HRESULT get_DelayMs(FLOAT* pVal) override { return m_inner->get_DelayMs(pVal); }
    HRESULT put_DelayMs(FLOAT newVal) override { return m_inner->put_DelayMs(newVal); }
    HRESULT get_Mode(LONG* pVal) override { return m_inner->get_Mode(pVal); }
    HRESULT put_Mode(LONG newVal) override { return m_inner->put_Mode(newVal); }
    HRESULT get_FilterMode(SHORT nIndex, LONG* pVal) override
    {
        return m_inner->get_FilterMode(nIndex, pVal);
    }
    HRESULT put_FilterMode(SHORT nIndex, LONG newVal) override
    {
        return m_inner->put_FilterMode(nIndex, newVal);
    }
    // Reading works even while writing is made to fail, so a test can check that the old value is
    // still there.
    HRESULT get_FilterFrequencyHi(SHORT nIndex, FLOAT* pVal) override
    {
        return m_inner->get_FilterFrequencyHi(nIndex, pVal);
    }
    HRESULT get_FilterSlopeHi(SHORT nIndex, FLOAT* pVal) override
    {
        return m_inner->get_FilterSlopeHi(nIndex, pVal);
    }
    HRESULT put_FilterSlopeHi(SHORT nIndex, FLOAT newVal) override
    {
        return m_inner->put_FilterSlopeHi(nIndex, newVal);
    }
    HRESULT get_FilterFrequencyLo(SHORT nIndex, FLOAT* pVal) override
    {
        return m_inner->get_FilterFrequencyLo(nIndex, pVal);
    }
    // Not affected by the flag: with it set, a caller that writes both edges of a band-pass gets
    // the low-pass edge stored and the high-pass edge refused.
    HRESULT put_FilterFrequencyLo(SHORT nIndex, FLOAT newVal) override
    {
        return m_inner->put_FilterFrequencyLo(nIndex, newVal);
    }
    HRESULT get_FilterSlopeLo(SHORT nIndex, FLOAT* pVal) override
    {
        return m_inner->get_FilterSlopeLo(nIndex, pVal);
    }
    HRESULT put_FilterSlopeLo(SHORT nIndex, FLOAT newVal) override
    {
        return m_inner->put_FilterSlopeLo(nIndex, newVal);
    }
    HRESULT get_ConfigID(LONG* pVal) override { return m_inner->get_ConfigID(pVal); }
    HRESULT put_ConfigID(LONG newVal) override { return m_inner->put_ConfigID(newVal); }
    HRESULT get_FilterEnable(SHORT nIndex, LONG* pVal) override
    {
        return m_inner->get_FilterEnable(nIndex, pVal);
    }
    HRESULT put_FilterEnable(SHORT nIndex, LONG newVal) override
    {
        return m_inner->put_FilterEnable(nIndex, newVal);
    }
    HRESULT get_FilterTweak(SHORT nIndex, LONG* pVal) override
    {
        return m_inner->get_FilterTweak(nIndex, pVal);
    }
    HRESULT put_FilterTweak(SHORT nIndex, LONG newVal) override
    {
        return m_inner->put_FilterTweak(nIndex, newVal);
    }
    HRESULT get_FilterInvert(SHORT nIndex, LONG* pVal) override
    {
        return m_inner->get_FilterInvert(nIndex, pVal);
    }
    HRESULT put_FilterInvert(SHORT nIndex, LONG newVal) override
    {
        return m_inner->put_FilterInvert(nIndex, newVal);
    }
    HRESULT get_FilterMethodHi(SHORT nIndex, LONG* pVal) override
    {
        return m_inner->get_FilterMethodHi(nIndex, pVal);
    }
    HRESULT put_FilterMethodHi(SHORT nIndex, LONG newVal) override
    {
        return m_inner->put_FilterMethodHi(nIndex, newVal);
    }
    HRESULT get_FilterMethodLo(SHORT nIndex, LONG* pVal) override
    {
        return m_inner->get_FilterMethodLo(nIndex, pVal);
    }
    HRESULT put_FilterMethodLo(SHORT nIndex, LONG newVal) override
    {
        return m_inner->put_FilterMethodLo(nIndex, newVal);
    }
    HRESULT get_CorrectionName(BSTR* pVal) override { return m_inner->get_CorrectionName(pVal); }
    HRESULT put_CorrectionName(BSTR newVal) override { return m_inner->put_CorrectionName(newVal); }
    HRESULT get_SpeakerName(BSTR* pVal) override { return m_inner->get_SpeakerName(pVal); }
    HRESULT put_SpeakerName(BSTR newVal) override { return m_inner->put_SpeakerName(newVal); }
    HRESULT get_LastCalcedDelay(FLOAT* pVal) override { return m_inner->get_LastCalcedDelay(pVal); }
    HRESULT put_LastCalcedDelay(FLOAT newVal) override
    {
        return m_inner->put_LastCalcedDelay(newVal);
    }
    HRESULT get_FilterQHi(SHORT nIndex, FLOAT* pVal) override
    {
        return m_inner->get_FilterQHi(nIndex, pVal);
    }
    HRESULT put_FilterQHi(SHORT nIndex, FLOAT newVal) override
    {
        return m_inner->put_FilterQHi(nIndex, newVal);
    }
    HRESULT get_FilterQLo(SHORT nIndex, FLOAT* pVal) override
    {
        return m_inner->get_FilterQLo(nIndex, pVal);
    }
    HRESULT put_FilterQLo(SHORT nIndex, FLOAT newVal) override
    {
        return m_inner->put_FilterQLo(nIndex, newVal);
    }
    HRESULT get_GaindB(FLOAT* pVal) override { return m_inner->get_GaindB(pVal); }
    HRESULT put_GaindB(FLOAT newVal) override { return m_inner->put_GaindB(newVal); }
    HRESULT get_Data(VARIANT* pVal) override { return m_inner->get_Data(pVal); }
    // The variant is handed on as it came. Its contents still belong to the caller, so nothing is
    // cleared here.
    HRESULT put_Data(VARIANT newVal) override { return m_inner->put_Data(newVal); }
    HRESULT get_Data2(VARIANT* pVal) override { return m_inner->get_Data2(pVal); }
    HRESULT put_Data2(VARIANT newVal) override { return m_inner->put_Data2(newVal); }

    // May be switched between calls, for example after a first write has passed. Neither this nor
    // the counter is atomic, so set and read them while no other thread is writing through the
    // wrapper.
    bool m_failFrequencyHi = false;
    int m_frequencyHiWrites = 0;

private:
    // Private, so that the object cannot live on the stack or be deleted from outside; Release is
    // the one place that ends it.
    ~FailingOutput() = default;

    // Holds a reference, so the real output lives at least as long as the wrapper.
    com::ComPtr<IBoxCfgSpkr> m_inner;
    // Atomic because references may be taken and dropped on different threads.
    std::atomic<ULONG> m_refs{0};
};
