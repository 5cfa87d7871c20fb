#pragma once

// The one data lock of the data model and the per-thread queues of change events, delivered
// thinned out when a thread leaves its outermost lock.
#include "pelmo/ObjectId.h"
#include "pelmo/TypeLibEnums.h"

#include "com/Dispatch.h"
#include "com/Unknown.h"

#include <memory>
#include <vector>

class CObjectStore;

// Record kinds: the dispid of the event method to call.
enum EventKind : LONG {
    kCollectionChanged = 1,
    kItemChanged = 2,
    kRootChanged = 3,
};

struct EventRecord
{
    com::ComPtr<IUnknown> root; // whose sinks hear of the change
    com::ComPtr<IUnknown> item; // what changed
    LONG kind = 0;
    PQEventType eventType = PQ_EV_DEFAULT;
    ObjectId objectId;
};

// What event delivery needs of a root; a root answers it through QueryInterface besides its
// IProject or ISpecifications interface.
struct IPelmoEventRoot : IUnknown
{
    static constexpr IID iid{
        0x5B0E39C1, 0x7A52, 0x4F6B, {0x9E, 0x31, 0x2C, 0x44, 0x8D, 0x0A, 0x61, 0xF7}};

    virtual CObjectStore* GetObjectStore() = 0;
    // The advised sinks in the connection point's order, empty places left out.
    virtual std::vector<com::ComPtr<IDispatch>> GetEventSinks() = 0;

protected:
    ~IPelmoEventRoot() = default;
};

class CEventQueue
{
public:
    CEventQueue() = default;
    CEventQueue(const CEventQueue&) = delete;
    CEventQueue& operator=(const CEventQueue&) = delete;
    virtual ~CEventQueue();

    // The calling thread's queue, made on the thread's first use: threads that were running
    // before the module was loaded are served like every other. Null only while the thread's
    // queue is being destroyed at its end.
    static CEventQueue* GetCurrent();
    // Drops the calling thread's queue and its undelivered records (the thread's end); nothing
    // while the thread holds a guard.
    static void DestroyCurrent();

    // Appended only while the thread holds a guard (depth > 0).
    void QueueEvent(IUnknown* root, IUnknown* item, const ObjectId& objectId, PQEventType eventType,
                    LONG kind);
    // The delivery round; acts only at the outermost level (depth 1).
    void FireQueuedEvents() noexcept;
    // Records about `from` now concern `to` (an object that took another identity).
    void RenameObjectId(const ObjectId& from, const ObjectId& to);

    LONG Depth() const noexcept { return m_nDepth; }
    std::size_t PendingCount() const noexcept { return m_records.size(); }

private:
    friend class CDataLock;

    void Deliver(const EventRecord& record) noexcept;

    LONG m_nDepth = 0;
    bool m_bDelivering = false;
    std::vector<std::unique_ptr<EventRecord>> m_records;
};

// Every interface method of the data model holds one for its whole run. Re-entrant on its
// thread; delivers the thread's events at the outermost end, the lock still held.
class CDataLock
{
public:
    CDataLock();
    CDataLock(const CDataLock&) = delete;
    CDataLock& operator=(const CDataLock&) = delete;
    ~CDataLock();

private:
    CEventQueue* m_pQueue;
};

// Delivers the calling thread's queued events now, without leaving the lock (outermost only).
void FlushEvents();
