/*
 * Guards shared data with one process-wide recursive mutex and holds change events back until the
 * outermost guard on a thread ends. CDataLock takes the mutex and raises the depth of the thread's
 * own queue, and QueueEvent stores records only while that depth is above zero. When the last
 * guard goes, FireQueuedEvents hands the records to Deliver, which calls the sinks of the root
 * concerned, still under the mutex.
 */
#include "pelmo/DataLock.h"

#include "pelmo/ObjectStore.h"
#include "pelmo/TypeLib.h"

#include <mutex>
#include <set>

namespace {

std::recursive_mutex& DataMutex()
{
    // Never destroyed: threads may still leave guards while the process ends.
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

struct ThreadQueueSlot
{
    std::unique_ptr<CEventQueue> queue;
    bool ending = false;

    ~ThreadQueueSlot()
    {
        std::lock_guard<std::recursive_mutex> lock(DataMutex());
        // Set before the queue is destroyed: releasing its records can run object code, and
        // GetCurrent must then return null instead of creating a new queue.
        ending = true;
        queue.reset();
    }
};

thread_local ThreadQueueSlot t_slot;

} // namespace

CEventQueue::~CEventQueue() = default;

CEventQueue* CEventQueue::GetCurrent()
{
    ThreadQueueSlot& slot = t_slot;
    if (slot.ending)
        return nullptr;
    if (!slot.queue) {
        std::lock_guard<std::recursive_mutex> lock(DataMutex());
        slot.queue = std::make_unique<CEventQueue>();
    }
    return slot.queue.get();
}

void CEventQueue::DestroyCurrent()
{
    std::lock_guard<std::recursive_mutex> lock(DataMutex());
    // A guard still held on this thread keeps using its queue.
    if (t_slot.queue && t_slot.queue->Depth() > 0)
        return;
    // The slot is emptied first, so code run by the queue's destruction cannot reach the dying
    // queue through GetCurrent.
    std::unique_ptr<CEventQueue> queue = std::move(t_slot.queue);
    queue.reset();
}

void CEventQueue::QueueEvent(IUnknown* root, IUnknown* item, const ObjectId& objectId,
                             PQEventType eventType, LONG kind)
{
    // Without a guard on this thread the event is dropped, not kept for later.
    if (m_nDepth == 0)
        return;
    auto record = std::make_unique<EventRecord>();
    record->root = root;
    record->item = item;
    record->kind = kind;
    record->eventType = eventType;
    record->objectId = objectId;
    m_records.push_back(std::move(record));
}

void CEventQueue::RenameObjectId(const ObjectId& from, const ObjectId& to)
{
    for (const auto& record : m_records)
        if (record->objectId == from)
            record->objectId = to;
}

void CEventQueue::FireQueuedEvents() noexcept
{
    if (m_nDepth > 1 || m_bDelivering)
        return;
    m_bDelivering = true;
    try {
        std::set<ObjectId> seen;
        // Sinks may queue more records while they run; those are walked in this round too.
        for (std::size_t i = 0; i < m_records.size(); ++i) {
            const EventRecord record = *m_records[i];
            // One event per object id and round, and the first record wins: ids A, B, A give two
            // deliveries, even if the second A has another kind or type.
            if (!seen.insert(record.objectId).second)
                continue;
            Deliver(record);
        }
    } catch (...) {
        // A failing record ends nothing but itself; what is left is dropped below.
    }
    std::vector<std::unique_ptr<EventRecord>> delivered;
    // The records are moved out before they are destroyed, so an event queued while they release
    // their objects goes into the fresh list, not the one being cleared.
    delivered.swap(m_records);
    m_bDelivering = false;
    delivered.clear();
}

void CEventQueue::Deliver(const EventRecord& record) noexcept
{
    if (!record.root)
        return;
    com::ComPtr<IUnknown> typedRoot;
    if (FAILED(record.root->QueryInterface(IID_ISpecifications, typedRoot.PutVoid())) ||
        !typedRoot) {
        if (FAILED(record.root->QueryInterface(IID_IProject, typedRoot.PutVoid())) || !typedRoot)
            return;
    }
    com::ComPtr<IPelmoEventRoot> root = com::QueryAs<IPelmoEventRoot>(typedRoot.Get());
    if (!root)
        return;
    CObjectStore* store = root->GetObjectStore();
    if (!store || store->IsRemoved(record.objectId))
        return;

    VARIANT args[3];
    UINT count = 0;
    if (record.kind == kCollectionChanged || record.kind == kItemChanged) {
        // Arguments last first: event type, item, root.
        VariantInit(&args[0]);
        V_VT(&args[0]) = VT_I4;
        V_I4(&args[0]) = record.eventType;
        VariantInit(&args[1]);
        V_VT(&args[1]) = VT_UNKNOWN;
        V_UNKNOWN(&args[1]) = record.item.Get();
        VariantInit(&args[2]);
        V_VT(&args[2]) = VT_UNKNOWN;
        V_UNKNOWN(&args[2]) = record.root.Get();
        count = 3;
    } else if (record.kind == kRootChanged) {
        VariantInit(&args[0]);
        V_VT(&args[0]) = VT_UNKNOWN;
        V_UNKNOWN(&args[0]) = record.item.Get();
        count = 1;
    } else {
        return;
    }
    for (const com::ComPtr<IDispatch>& sink : root->GetEventSinks()) {
        if (!sink)
            continue;
        // The arguments are borrowed from the record: the sink gets them by value, as the
        // platform's dispatch passes them, and nothing here owns a copy.
        DISPPARAMS params{args, nullptr, count, 0};
        VARIANT result;
        VariantInit(&result);
        try {
            // The record's kind doubles as the DISPID of the sink method. An exception from one
            // sink does not keep the others from being called.
            sink->Invoke(record.kind, IID_NULL, kPelmoCallLocale, DISPATCH_METHOD, &params, &result,
                         nullptr, nullptr);
        } catch (...) {
        }
        VariantClear(&result);
    }
}

CDataLock::CDataLock() : m_pQueue(nullptr)
{
    DataMutex().lock();
    m_pQueue = CEventQueue::GetCurrent();
    if (m_pQueue)
        ++m_pQueue->m_nDepth;
}

CDataLock::~CDataLock()
{
    if (m_pQueue) {
        // Fires before the depth drops: at depth 1 the outermost guard delivers, and events queued
        // by sinks are still accepted. A guard that a sink takes sits at depth 2, so it delivers
        // nothing itself. The mutex is released last.
        m_pQueue->FireQueuedEvents();
        --m_pQueue->m_nDepth;
    }
    DataMutex().unlock();
}

// Delivers early when at most one guard is held on this thread; under nested guards the records
// stay queued.
void FlushEvents()
{
    if (CEventQueue* queue = CEventQueue::GetCurrent())
        queue->FireQueuedEvents();
}
