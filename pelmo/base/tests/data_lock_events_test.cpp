/*
 * Pins down when change events queued under CDataLock are delivered, in which order, and which are
 * dropped. A test typically puts ids into a root's directory, queues events on the calling
 * thread's CEventQueue, closes the outermost guard and compares what the recording sink heard.
 * Events wait until that guard ends or FlushEvents runs at the outermost level, and within one
 * round an object id is heard of at most once. Later tests add sinks that react or fail, several
 * roots, a reassigned id, an exception and other threads.
 */
#include "PelmoTestClasses.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

using namespace pelmo_test;

namespace {

// A root with one recording sink and a few objects in its directory.
struct RootWithSink
{
    explicit RootWithSink(const IID& rootInterface = IID_IProject)
        : root(new CTestRoot(rootInterface)), sink(new CRecordingSink())
    {
        root->m_id = IdOf(100);
        root->m_sinks.push_back(sink);
        // The root's own id needs an entry too, or events about the root itself would fail the
        // directory check.
        root->m_store.InsertEntry(root->m_id, ObjectId{}, ToObjectId(CollectionTraits::kIid));
    }
    // The sink list is emptied first, so the root holds no pointer to the sink when the two
    // creation references are given back.
    ~RootWithSink()
    {
        root->m_sinks.clear();
        root->Release();
        sink->Release();
    }
    // Events for an id the directory lacks are dropped, so tests enter the objects they want heard
    // here.
    void Know(int n)
    {
        root->m_store.InsertEntry(IdOf(n), ObjectId{}, ToObjectId(ItemTraits::kIid));
    }
    IUnknown* Root() { return root->Identity(); }

    CTestRoot* root;
    CRecordingSink* sink;
};

// A stand-in for the object that changed: any COM identity will do.
IUnknown* Item(RootWithSink& r)
{
    return r.sink;
}

void Queue(RootWithSink& r, int n, PQEventType type, LONG kind = kItemChanged)
{
    // The queue is looked up on each call, so the event lands in the queue of whichever thread
    // runs this.
    CEventQueue::GetCurrent()->QueueEvent(r.Root(), Item(r), IdOf(n), type, kind);
}

TEST(DataLockEvents, OnlyTheFirstEventPerObjectAtTheOutermostUnlock)
{
    RootWithSink r;
    r.Know(1);
    r.Know(2);
    {
        CDataLock outer;
        Queue(r, 1, PQ_EV_NAME_CHANGE);
        // Has the same id as the record before it, so the name change is delivered and this one is
        // not.
        Queue(r, 1, PQ_EV_DATA_CHANGE);
        {
            CDataLock inner; // a method called by another method
            Queue(r, 2, PQ_EV_CREATE, kCollectionChanged);
        }
        EXPECT_TRUE(r.sink->Events().empty()) << "an inner unlock delivers nothing";
        EXPECT_EQ(CEventQueue::GetCurrent()->Depth(), 1);
    }
    const std::vector<ReceivedEvent> expected = {
        {kItemChanged, r.Root(), Item(r), PQ_EV_NAME_CHANGE},
        {kCollectionChanged, r.Root(), Item(r), PQ_EV_CREATE},
    };
    EXPECT_EQ(r.sink->Events(), expected);
    EXPECT_EQ(CEventQueue::GetCurrent()->PendingCount(), 0u);
    EXPECT_EQ(CEventQueue::GetCurrent()->Depth(), 0);
}

TEST(DataLockEvents, RemovedUnknownAndUnguardedEventsAreDropped)
{
    RootWithSink r;
    r.Know(1);
    r.Know(2);
    Queue(r, 1, PQ_EV_DEFAULT); // no guard held: dropped at once
    EXPECT_EQ(CEventQueue::GetCurrent()->PendingCount(), 0u);
    {
        CDataLock lock;
        Queue(r, 2, PQ_EV_CREATE); // created ...
        Queue(r, 1, PQ_EV_AFTER_REMOVEITEM, kCollectionChanged);
        // The directory is consulted at delivery, not only when queuing: id 2 was known when its
        // event was queued, yet the later removal still suppresses it.
        r.root->m_store.MarkRemoved(IdOf(2)); // ... and removed in the same call
        Queue(r, 77, PQ_EV_DEFAULT);          // not in the directory
        CEventQueue::GetCurrent()->QueueEvent(nullptr, Item(r), IdOf(1), PQ_EV_DEFAULT,
                                              kItemChanged);
    }
    const std::vector<ReceivedEvent> expected = {
        {kCollectionChanged, r.Root(), Item(r), PQ_EV_AFTER_REMOVEITEM},
    };
    EXPECT_EQ(r.sink->Events(), expected);
}

TEST(DataLockEvents, RootChangedCarriesTheRootAlone)
{
    RootWithSink r(IID_ISpecifications);
    {
        CDataLock lock;
        CEventQueue::GetCurrent()->QueueEvent(r.Root(), r.Root(), r.root->m_id, PQ_EV_DEFAULT,
                                              kRootChanged);
    }
    // The root arrives as the value argument; null and -1 stand for the arguments this event does
    // not carry, so the queued type is not seen.
    const std::vector<ReceivedEvent> expected = {{kRootChanged, nullptr, r.Root(), -1}};
    EXPECT_EQ(r.sink->Events(), expected);
}

TEST(DataLockEvents, RootWithoutItsInterfaceHearsNothing)
{
    RootWithSink r;
    r.Know(1);
    // The id is known and the sink is in the list, so the missing interface alone keeps the event
    // back.
    r.root->m_bAnswersRootInterface = false;
    {
        CDataLock lock;
        Queue(r, 1, PQ_EV_DEFAULT);
    }
    EXPECT_TRUE(r.sink->Events().empty());
}

TEST(DataLockEvents, FlushDeliversNowAndLaterEventsAtTheEnd)
{
    RootWithSink r;
    r.Know(1);
    r.Know(2);
    {
        CDataLock lock;
        Queue(r, 1, PQ_EV_BEFORE_DELETE);
        {
            CDataLock inner;
            FlushEvents(); // below the outermost level: nothing
        }
        EXPECT_TRUE(r.sink->Events().empty());
        FlushEvents();
        // Checked with the guard still held, which tells delivery by the flush from delivery at
        // the unlock.
        EXPECT_EQ(r.sink->Events().size(), 1u);
        Queue(r, 1, PQ_EV_FAIL_DELETE); // a new round: the object may be heard of again
        Queue(r, 2, PQ_EV_DEFAULT);
    }
    const std::vector<ReceivedEvent> expected = {
        {kItemChanged, r.Root(), Item(r), PQ_EV_BEFORE_DELETE},
        {kItemChanged, r.Root(), Item(r), PQ_EV_FAIL_DELETE},
        {kItemChanged, r.Root(), Item(r), PQ_EV_DEFAULT},
    };
    EXPECT_EQ(r.sink->Events(), expected);
}

TEST(DataLockEvents, EventsCausedBySinksAreDeliveredInTheSameRound)
{
    RootWithSink r;
    r.Know(1);
    r.Know(2);
    int reactions = 0;
    // The first call, for object 1, queues objects 2 and 1; 1 was already seen, so only 2 is
    // delivered. That second call is also a name change and queues both again, but both are now
    // seen and the round ends. The once-per-round rule is what stops this from looping, and it
    // gives two reactions and two events.
    r.sink->m_reaction = [&](const ReceivedEvent& event) {
        ++reactions;
        if (event.eventType != PQ_EV_NAME_CHANGE)
            return;
        // The sink renames object 2 and touches object 1 again; it re-enters the lock.
        CDataLock lock;
        Queue(r, 2, PQ_EV_NAME_CHANGE);
        Queue(r, 1, PQ_EV_DATA_CHANGE);
    };
    {
        CDataLock lock;
        Queue(r, 1, PQ_EV_NAME_CHANGE);
    }
    // The lambda captures locals by reference, and the sink outlives the counter, so it is taken
    // off before the test ends.
    r.sink->m_reaction = nullptr;
    ASSERT_EQ(r.sink->Events().size(), 2u);
    EXPECT_EQ(r.sink->Events()[1].eventType, PQ_EV_NAME_CHANGE);
    EXPECT_EQ(reactions, 2);
}

TEST(DataLockEvents, FailingSinkDoesNotStopTheRound)
{
    RootWithSink r;
    r.Know(1);
    r.Know(2);
    auto* second = new CRecordingSink();
    // Neither this failure nor the null entry after it may keep the second sink from hearing both
    // events.
    r.sink->m_hrResult = E_FAIL;
    r.root->m_sinks.push_back(nullptr); // an empty place of the connection point
    r.root->m_sinks.push_back(second);
    {
        CDataLock lock;
        Queue(r, 1, PQ_EV_DEFAULT);
        Queue(r, 2, PQ_EV_DEFAULT);
    }
    EXPECT_EQ(r.sink->Events().size(), 2u);
    EXPECT_EQ(second->Events().size(), 2u);
    // The second sink is released here, before the fixture's destructor runs, so the list must be
    // emptied first.
    r.root->m_sinks.clear();
    second->Release();
}

TEST(DataLockEvents, EachRecordReachesOnlyItsOwnRoot)
{
    RootWithSink project;
    RootWithSink library(IID_ISpecifications);
    project.Know(1);
    library.Know(2);
    {
        CDataLock lock;
        Queue(project, 1, PQ_EV_DEFAULT);
        Queue(library, 2, PQ_EV_CREATE);
        Queue(library, 1, PQ_EV_DATA_CHANGE); // object 1 already seen in this round
    }
    EXPECT_EQ(project.sink->Events(), (std::vector<ReceivedEvent>{{kItemChanged, project.Root(),
                                                                   Item(project), PQ_EV_DEFAULT}}));
    EXPECT_EQ(library.sink->Events(), (std::vector<ReceivedEvent>{{kItemChanged, library.Root(),
                                                                   Item(library), PQ_EV_CREATE}}));
}

TEST(DataLockEvents, QueuedEventsFollowAReassignedId)
{
    RootWithSink r;
    auto node = MakeNode<CTestItem>(IdOf(1));
    r.root->m_store.RegisterNode(node.get(), true);
    {
        CDataLock lock;
        Queue(r, 1, PQ_EV_CREATE);
        // The new id comes first and the old one second. The queued record has to move to id 2 as
        // well, or the directory check at the unlock would find no entry for it.
        ASSERT_EQ(r.root->m_store.ReassignId(IdOf(2), IdOf(1)), 1);
    }
    // The old id left the directory: only the renamed record can have been delivered.
    EXPECT_EQ(r.sink->Events(),
              (std::vector<ReceivedEvent>{{kItemChanged, r.Root(), Item(r), PQ_EV_CREATE}}));
}

TEST(DataLockEvents, AThreadsQueueGoesWithItsEnd)
{
    RootWithSink r;
    r.Know(1);
    std::thread worker([&] {
        {
            CDataLock lock;
            CEventQueue::DestroyCurrent(); // refused: the guard still uses the queue
            Queue(r, 1, PQ_EV_DEFAULT);
        }
        CEventQueue::DestroyCurrent();
        // A new queue is made on the next use.
        CDataLock again;
        EXPECT_EQ(CEventQueue::GetCurrent()->Depth(), 1);
        EXPECT_EQ(CEventQueue::GetCurrent()->PendingCount(), 0u);
    });
    worker.join();
    EXPECT_EQ(r.sink->Events().size(), 1u);
}

TEST(DataLockEvents, ExceptionLeavingAMethodStillDeliversAndUnlocks)
{
    RootWithSink r;
    r.Know(1);
    try {
        // The guard lives inside the try block, so unwinding runs its destructor, with delivery
        // and unlock, before the handler is entered.
        CDataLock lock;
        Queue(r, 1, PQ_EV_DEFAULT);
        throw CSorvanException(CSorvanException::kMissingObject);
    } catch (const CSorvanException&) {
    }
    EXPECT_EQ(r.sink->Events().size(), 1u);
    bool entered = false;
    // Needs a second thread: the owner may re-enter the lock, so taking it again on this thread
    // would succeed even if it had been left held.
    std::thread other([&] {
        CDataLock lock;
        entered = true;
    });
    other.join();
    EXPECT_TRUE(entered);
}

// Threads that were running before anything of the data model was used get their queue on
// first use: their events are queued and delivered on their own thread, under the lock.
TEST(DataLockEvents, ThreadsStartedEarlierQueueAndLockLikeAnyOther)
{
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    bool workerDone = false;
    std::thread::id deliveredOn;
    std::thread::id workerId;

    RootWithSink* shared = nullptr;
    RootWithSink* other = nullptr;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        std::unique_lock<std::mutex> wait(m);
        cv.wait(wait, [&] { return go; });
        // Gives up m before taking the data lock. The main thread locks m while it holds the data
        // lock, so keeping m here could leave each thread waiting for the other.
        wait.unlock();
        {
            CDataLock lock;
            Queue(*shared, 1, PQ_EV_DATA_CHANGE);
            // Though dropped, this record still marks id 3 as seen. The seen check goes by id
            // across roots, so it also costs the other root its event for id 3, which its own
            // directory does hold.
            Queue(*shared, 3, PQ_EV_NAME_CHANGE); // not in this root's directory: dropped
            Queue(*other, 3, PQ_EV_CREATE);       // already seen in this round: dropped
            Queue(*other, 4, PQ_EV_CREATE);
        }
        std::lock_guard<std::mutex> done(m);
        // Set only after the worker's guard has ended, so it stays false as long as the main
        // thread holds the data lock.
        workerDone = true;
        cv.notify_all();
    });

    RootWithSink first;
    RootWithSink second(IID_ISpecifications);
    first.Know(1);
    second.Know(3);
    first.Know(2);
    second.Know(4);
    // Both pointers are written before go is set under the mutex, and the worker reads them only
    // after seeing go, so it finds them filled in.
    shared = &first;
    other = &second;
    // Runs for the main thread's event and again for the worker's. The last call wins, so after
    // the join deliveredOn holds the thread that delivered the worker's event.
    first.sink->m_reaction = [&](const ReceivedEvent&) {
        deliveredOn = std::this_thread::get_id();
    };
    {
        CDataLock lock; // the main thread holds the lock while the worker starts
        Queue(first, 2, PQ_EV_NAME_CHANGE);
        {
            std::lock_guard<std::mutex> start(m);
            go = true;
        }
        cv.notify_all();
        // Gives the worker time to reach the data lock. A worker slower than this cannot fail the
        // check below, only make it prove less.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard<std::mutex> check(m);
        EXPECT_FALSE(workerDone) << "the worker ran while the main thread held the lock";
    }
    worker.join();
    first.sink->m_reaction = nullptr;
    // Main's event first (delivered at main's unlock), then the worker's, each to its root.
    const std::vector<ReceivedEvent> expected = {
        {kItemChanged, first.Root(), Item(first), PQ_EV_NAME_CHANGE},
        {kItemChanged, first.Root(), Item(first), PQ_EV_DATA_CHANGE},
    };
    EXPECT_EQ(first.sink->Events(), expected);
    EXPECT_EQ(deliveredOn, workerId);
    EXPECT_EQ(second.sink->Events(), (std::vector<ReceivedEvent>{{kItemChanged, second.Root(),
                                                                  Item(second), PQ_EV_CREATE}}));
}

} // namespace
