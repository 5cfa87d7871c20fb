/*
 * Implements a measurement position, which owns one collection of measurements, and the collection
 * of positions. Its Data property is computed on demand by joining the arrays of all measurements
 * into one two-dimensional array, and its SampleRate is taken from the first measurement. Only the
 * reference to the measurements is streamed. Two helpers for owned collections are defined here as
 * well; the room class uses EmptyOwnedCollection when it is removed.
 */
#include "pelmo/classes/RoomPosition.h"

#include "pelmo/classes/RoomMeasurement.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/classes/NamedCollection.h"

#include "com/Unknown.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const PelmoStringRegistration kStrings({{125, u"MEASUREMENT POSITIONS"}});

// The first-dimension element count of an array.
HRESULT RowCount(SAFEARRAY* array, ULONG* rows)
{
    // SAFEARRAY bounds are inclusive, so 0 to 1023 means 1024 rows, and an upper bound below the
    // lower one, such as 0 and -1, means none. The difference is taken in 64 bits because two LONG
    // bounds can lie further apart than a LONG can hold.
    LONG lower = 0, upper = -1;
    HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
    if (SUCCEEDED(hr))
        hr = SafeArrayGetUBound(array, 1, &upper);
    if (FAILED(hr))
        return hr;
    *rows = upper < lower ? 0 : static_cast<ULONG>(static_cast<LONGLONG>(upper) - lower + 1);
    return S_OK;
}

} // namespace

HRESULT EmptyOwnedCollection(_Collection* collection)
{
    // An object that is not a CCollectionBase, or no object at all, yields S_FALSE, which
    // CRoomEQ::BeforeRemove treats as not emptied rather than as an error.
    auto* base = dynamic_cast<CCollectionBase*>(ObjectBaseOf(collection));
    return base ? EmptyAndWithdrawCollection(*base) : S_FALSE;
}

HRESULT ReadOwnedReference(CByteReader& reader, CItemBase& owner, BOOL fromStore,
                           CObjectNode* (*createNode)(), const IID& iid,
                           TInstancePtr<CObjectNode>* child)
{
    // Without a root there is no store to resolve the reference in, so the read then proceeds as
    // if it did not come from a store.
    CRootBase* root = owner.GetRootObject();
    return ReadChildReferenceOf(reader, root ? &root->m_store : nullptr, fromStore && root,
                                createNode, iid, child);
}

// ---- CRoomPosition ------------------------------------------------------------------------------

HRESULT CRoomPosition::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

HRESULT CRoomPosition::get_Root(IProject** pVal)
{
    return Locked([&] { return GetRootPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}

HRESULT CRoomPosition::get_Measurements(IRoomMeasurements** pVal)
{
    return Locked([&] {
        bool created = false;
        const HRESULT hr = GetOwnedCollectionOf<CRoomMeasurements>(m_nodeMeasurements, Identity(),
                                                                   GetRootObject(), &created, pVal);
        // Creation adds a reference that must be saved, so it marks the position modified; a plain
        // fetch does not.
        if (SUCCEEDED(hr) && created)
            SetModified(PQ_EV_CREATE, true, false);
        return hr;
    });
}

// The measurements side by side: one column per measurement, as many rows as the longest has
// points, shorter columns padded with zeros.
HRESULT CRoomPosition::get_Data(VARIANT* pVal)
{
    return Locked([&]() -> HRESULT {
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        if (!pVal)
            return E_POINTER;
        // VariantInit does not free earlier contents, so the caller must pass a variant that owns
        // nothing. From here on, every early return leaves it empty.
        VariantInit(pVal);
        com::ComPtr<IRoomMeasurements> measurements;
        // Asking for the data of a position without measurements creates the empty collection and
        // so marks the position modified.
        HRESULT hr = get_Measurements(measurements.Put());
        if (FAILED(hr))
            return hr;
        LONG count = 0;
        hr = measurements->get_Count(&count);
        if (FAILED(hr))
            return hr;
        if (count <= 0)
            return S_FALSE;

        const auto elementType = static_cast<VARTYPE>(root->m_nArrayType);
        std::vector<com::ComVariant> columns(static_cast<std::size_t>(count));
        ULONG rows = 0;
        // Collection items count from 1 and the vector from 0, so item 1 lands in columns[0].
        for (LONG i = 1; i <= count; ++i) {
            com::ComPtr<IRoomMeasurement> measurement;
            VARIANT& column = columns[static_cast<std::size_t>(i - 1)];
            ULONG length = 0;
            // Each column must be an array of exactly the root's element type, since the copy
            // below does no conversion. One bad column fails the whole request, whatever the
            // cause, with the same code.
            if (FAILED(measurements->get_Item(i, measurement.Put())) ||
                FAILED(measurement->get_Data(&column)) ||
                V_VT(&column) != (VT_ARRAY | elementType) || !V_ARRAY(&column) ||
                FAILED(RowCount(V_ARRAY(&column), &length)))
                return E_OUTOFMEMORY;
            rows = std::max(rows, length);
        }

        // The first dimension varies fastest in a SAFEARRAY, so each column is one contiguous
        // block. Two measurements of 3 and 5 points give 5 rows by 2 columns; the first fills
        // elements 0 to 2 and leaves 3 and 4 at the zeros SafeArrayCreate supplies.
        SAFEARRAYBOUND bounds[2] = {{rows, 0}, {static_cast<ULONG>(count), 0}};
        SAFEARRAY* result = SafeArrayCreate(elementType, 2, bounds);
        if (!result)
            return E_OUTOFMEMORY;
        const ULONG elementSize = SafeArrayGetElemsize(result);
        BYTE* target = static_cast<BYTE*>(result->pvData);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            SAFEARRAY* source = V_ARRAY(&columns[c]);
            ULONG length = 0;
            // The same call succeeded for this column in the first pass, so its result is not
            // tested again.
            RowCount(source, &length);
            // A column handed out in another element width than the result's cannot be
            // placed in it.
            if (SafeArrayGetElemsize(source) != elementSize) {
                // The caller's variant does not own the result yet, so it has to be destroyed
                // here.
                SafeArrayDestroy(result);
                return E_OUTOFMEMORY;
            }
            // With 5 rows of 8-byte elements, column 1 starts 40 bytes into the data.
            BYTE* column = target + c * rows * elementSize;
            // Variants can own strings, arrays or interface pointers, so they are copied one by
            // one. A byte copy would leave two owners of the same resource, and both would free
            // it.
            if (elementType == VT_VARIANT) {
                auto* from = static_cast<const VARIANT*>(source->pvData);
                auto* to = reinterpret_cast<VARIANT*>(column);
                for (ULONG r = 0; r < length; ++r)
                    VariantCopy(&to[r], &from[r]);
            } else if (length != 0) {
                std::memcpy(column, source->pvData, std::size_t{length} * elementSize);
            }
        }
        // Ownership passes to the caller only now, once all columns are in place.
        V_VT(pVal) = VT_ARRAY | elementType;
        V_ARRAY(pVal) = result;
        return S_OK;
    });
}

HRESULT CRoomPosition::get_SampleRate(FLOAT* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_INVALIDARG;
        com::ComPtr<IRoomMeasurements> measurements;
        HRESULT hr = get_Measurements(measurements.Put());
        if (FAILED(hr))
            return hr;
        LONG count = 0;
        hr = measurements->get_Count(&count);
        if (FAILED(hr))
            return hr;
        // Without measurements there is no rate: the result is S_FALSE and the caller's value is
        // left unwritten.
        if (count <= 0)
            return S_FALSE;
        com::ComPtr<IRoomMeasurement> first;
        // The first measurement speaks for the whole position; the rates of the others are not
        // compared with it. A stored 48000 is returned as 48000.0.
        hr = measurements->get_Item(1, first.Put());
        if (FAILED(hr))
            return hr;
        LONG rate = 0;
        hr = first->get_SampleRate(&rate);
        if (FAILED(hr))
            return hr;
        *pVal = static_cast<FLOAT>(rate);
        return S_OK;
    });
}

// The rate belongs to the measurements: the put is only a change notice.
HRESULT CRoomPosition::put_SampleRate(FLOAT)
{
    return Locked([&] { return SetModified(PQ_EV_DEFAULT, true, false); });
}

HRESULT CRoomPosition::get_Scale(FLOAT* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = m_fScale;
        return S_OK;
    });
}

HRESULT CRoomPosition::put_Scale(FLOAT newVal)
{
    return Locked([&] {
        m_fScale = newVal;
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

// The measurement collection reference alone: Scale lives in memory only, so a position read
// again carries Scale 0.
HRESULT CRoomPosition::Load(IStream* stream, DWORD, BOOL fromStore)
{
    CStreamReader reader(stream);
    TInstancePtr<CObjectNode> measurements;
    // The reference goes into a local first, so a damaged stream leaves the present measurements
    // attached.
    const HRESULT hr =
        ReadOwnedReferenceOf<CRoomMeasurements>(reader, *this, fromStore, &measurements);
    if (FAILED(hr))
        return hr;
    m_nodeMeasurements.Assign(measurements.get());
    return S_OK;
}

HRESULT CRoomPosition::Save(IStream* stream)
{
    CStreamWriter writer(stream);
    return WriteChildReference(writer, m_nodeMeasurements.Get());
}

HRESULT CRoomPosition::SaveChildren(BOOL force)
{
    return SaveChildCollections({m_nodeMeasurements.Get()}, force);
}

HRESULT CRoomPosition::BeforeRemove()
{
    com::ComPtr<IRoomMeasurements> measurements;
    // The getter creates a missing collection, so a position that never had measurements also
    // passes through the emptying step.
    const HRESULT hr = get_Measurements(measurements.Put());
    if (FAILED(hr))
        return hr;
    if (!measurements)
        return S_FALSE;
    return EmptyOwnedCollection(measurements.Get());
}

HRESULT CRoomPosition::GetChildCollection(LONG position, VARIANT* out)
{
    // There is one child collection, so the callback ignores the position it is given.
    return ChildCollectionAt(position, 1, out, [&](LONG, IDispatch** child) {
        return get_Measurements(reinterpret_cast<IRoomMeasurements**>(child));
    });
}

HRESULT CRoomPosition::InterfaceSupportsErrorInfo(REFIID riid)
{
    // Only the position's own interface is confirmed here; the room, group and measurement classes
    // also confirm IID__Collectable.
    return IsEqualIID(riid, IRoomPosition::iid) ? S_OK : S_FALSE;
}

// ---- CRoomPositions -----------------------------------------------------------------------------

HRESULT CRoomPositions::get_Root(IProject** pVal)
{
    return Locked([&] { return GetRootPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}

namespace {

const ClassRegistration kPosition(ToObjectId(IID_IRoomPosition),
                                  ClassRecordOf<CRoomPosition>("CRoomPosition"));
const ClassRegistration kPositions(ToObjectId(IID_IRoomPositions),
                                   ClassRecordOf<CRoomPositions>("CRoomPositions"));

} // namespace
