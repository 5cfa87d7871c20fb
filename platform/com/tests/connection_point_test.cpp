/*
 * Drives a connection point through advising, event delivery, enumeration and release, and checks
 * reference counts along the way. EventSource owns the connection point, and FireDispatch calls
 * Invoke on the advised sinks, which record what they receive. A sink may also run an action
 * inside the call, which lets a test change the connections in the middle of a round. Later tests
 * cover reference cycles, sinks built from an interface description, and use from several threads.
 * A cookie from Advise has to go back through Unadvise, or the connection point keeps its
 * reference to the sink.
 */
#include "com/Bstr.h"
#include "com/ConnectionPoint.h"

#include "CountedObject.h"
#include "TestObjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

using com::ComPtr;

constexpr IID kEvents{0x65A05DCF, 0xB9B7, 0x48AA, {0xB2, 0xAA, 0x63, 0xED, 0x23, 0xD4, 0x68, 0x96}};

// An event source with one connection point, as a data-model root has.
class EventSource final : public IConnectionPointContainer
{
public:
    // The connection point gets a plain pointer to its container, which works because it is a
    // member and cannot be destroyed before the container's own destructor runs. The optional
    // counter lets a test see the deletion after the object is gone.
    explicit EventSource(int* deleted = nullptr, std::size_t limit = 16)
        : m_point(this, kEvents, limit), m_deleted(deleted)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return com::QueryInterfaceOf(static_cast<IConnectionPointContainer*>(this), riid, object,
                                     IID_IConnectionPointContainer);
    }
    ULONG AddRef() override { return m_count.Increment(); }
    ULONG Release() override
    {
        // The new count is kept in a local because the member no longer exists once the object has
        // deleted itself.
        const ULONG left = m_count.Decrement();
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override
    {
        // The list names the single point, so an enumeration yields one entry and a search for
        // another interface id finds nothing.
        return com::EnumerateConnectionPoints({&m_point}, points);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override
    {
        return com::FindConnectionPointIn({&m_point}, riid, point);
    }

    // Gives tests the concrete object, because firing and reading the sink list are not part of
    // IConnectionPoint.
    com::ConnectionPoint& Point() { return m_point; }
    ULONG References() const { return m_count.Value(); }

private:
    // Private, so the object can only live on the heap and end through Release.
    ~EventSource()
    {
        if (m_deleted)
            ++*m_deleted;
    }
    com::ReferenceCount m_count;
    com::ConnectionPoint m_point;
    int* m_deleted;
};

struct Received
{
    DISPID dispid;
    std::vector<VARTYPE> types; // in rgvarg order: last argument first
    // Stays at -1 unless the last argument of the call was a LONG.
    LONG eventType;
};

// A sink of the event dispinterface that records its calls and can run an action in one.
class Sink final : public IDispatch
{
public:
    explicit Sink(int* deleted = nullptr) : m_deleted(deleted) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        // Answering the event interface id with the plain IDispatch pointer is what lets Advise
        // accept this sink, since a dispinterface adds no methods of its own.
        return com::QueryInterfaceOf(static_cast<IDispatch*>(this), riid, object, IID_IDispatch,
                                     kEvents);
    }
    ULONG AddRef() override { return m_count.Increment(); }
    ULONG Release() override
    {
        const ULONG left = m_count.Decrement();
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // The call is recorded before the action runs, so a sink that unadvises itself still counts
    // the event it is handling. The result pointer may be null, but a given VARIANT has to arrive
    // empty.
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT*) override
    {
        EXPECT_EQ(flags, DISPATCH_METHOD);
        EXPECT_TRUE(result == nullptr || result->vt == VT_EMPTY);
        Received r{dispid, {}, -1};
        for (UINT i = 0; i < params->cArgs; ++i)
            r.types.push_back(params->rgvarg[i].vt);
        // Arguments arrive last first, so index 0 holds the event type, the third argument of
        // CollectionChanged.
        if (params->cArgs > 0 && params->rgvarg[0].vt == VT_I4)
            r.eventType = params->rgvarg[0].lVal;
        calls.push_back(r);
        if (action)
            action();
        return fail ? E_FAIL : S_OK;
    }

    std::vector<Received> calls;
    // Runs inside Invoke and may call back into the connection point. Tests replace it between
    // rounds.
    std::function<void()> action;
    // Makes Invoke answer E_FAIL, though the call is still recorded.
    bool fail = false;
    ULONG References() const { return m_count.Value(); }

private:
    ~Sink()
    {
        if (m_deleted)
            ++*m_deleted;
    }
    com::ReferenceCount m_count;
    int* m_deleted;
};

// The object is lent without AddRef, so the VARIANT must not be cleared and must not outlive the
// caller's own reference.
VARIANT Unknown(IUnknown* object)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = object;
    return v;
}

VARIANT Long(LONG value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// Gives each test a fresh source, its connection point and two sinks that are not yet advised. The
// tests advise them as needed and keep the cookies.
class ConnectionPointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source = new EventSource;
        ASSERT_EQ(source->FindConnectionPoint(kEvents, point.Put()), S_OK);
        first = new Sink;
        second = new Sink;
    }

    void Fire()
    {
        // CollectionChanged(root, item, event type): the sinks see the type first.
        source->Point().FireDispatch(1, {Unknown(source.Get()), Unknown(first.Get()), Long(9)});
    }

    ComPtr<EventSource> source;
    ComPtr<IConnectionPoint> point;
    ComPtr<Sink> first;
    ComPtr<Sink> second;
};

TEST_F(ConnectionPointTest, CallsEachSinkWithArgumentsLastFirst)
{
    DWORD a = 0, b = 0;
    ASSERT_EQ(point->Advise(first.Get(), &a), S_OK);
    ASSERT_EQ(point->Advise(second.Get(), &b), S_OK);
    // Zero is never a valid cookie, which leaves it free to mean that no connection was made.
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    Fire();
    for (Sink* sink : {first.Get(), second.Get()}) {
        ASSERT_EQ(sink->calls.size(), 1u);
        EXPECT_EQ(sink->calls[0].dispid, 1);
        // Fire passes root, item and 9, so the sink sees VT_I4 first and the two objects after it.
        EXPECT_EQ(sink->calls[0].types, (std::vector<VARTYPE>{VT_I4, VT_UNKNOWN, VT_UNKNOWN}));
        EXPECT_EQ(sink->calls[0].eventType, 9);
    }
    EXPECT_EQ(point->Unadvise(a), S_OK);
    EXPECT_EQ(point->Unadvise(b), S_OK);
}

TEST_F(ConnectionPointTest, SinkUnadvisedDuringAnEventIsSkippedTheOtherStillCalled)
{
    DWORD a = 0, b = 0, c = 0;
    // The third sink comes after the dropped one, so its call shows that the round goes on past
    // the gap.
    Sink* third = new Sink;
    ComPtr<Sink> keepThird(third);
    ASSERT_EQ(point->Advise(first.Get(), &a), S_OK);
    ASSERT_EQ(point->Advise(second.Get(), &b), S_OK);
    ASSERT_EQ(point->Advise(third, &c), S_OK);
    // The first sink drops the second while it handles the event.
    first->action = [&] { EXPECT_EQ(point->Unadvise(b), S_OK); };
    // The second sink was connected when the round began and is removed before its turn, so it
    // must receive nothing. Counts after this round are 1, 0 and 1.
    Fire();
    EXPECT_EQ(first->calls.size(), 1u);
    EXPECT_EQ(second->calls.size(), 0u);
    EXPECT_EQ(third->calls.size(), 1u);

    // A sink that drops itself: the ones after it are still called.
    first->action = [&] { EXPECT_EQ(point->Unadvise(a), S_OK); };
    Fire();
    EXPECT_EQ(first->calls.size(), 2u);
    EXPECT_EQ(third->calls.size(), 2u);
    // Only the third sink is left. A call to the first would run its action again, and that
    // Unadvise would fail on the used cookie.
    Fire();
    EXPECT_EQ(first->calls.size(), 2u);
    EXPECT_EQ(third->calls.size(), 3u);
    EXPECT_EQ(point->Unadvise(c), S_OK);
}

TEST_F(ConnectionPointTest, FailingSinkDoesNotStopTheRound)
{
    DWORD a = 0, b = 0;
    // The failing sink is advised first, so a round that stopped at an error would never reach the
    // second.
    first->fail = true;
    ASSERT_EQ(point->Advise(first.Get(), &a), S_OK);
    ASSERT_EQ(point->Advise(second.Get(), &b), S_OK);
    Fire();
    EXPECT_EQ(second->calls.size(), 1u);
    point->Unadvise(a);
    point->Unadvise(b);
}

TEST_F(ConnectionPointTest, CookiesAndRefusals)
{
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(first.Get(), &cookie), S_OK);
    // Taken while connected, so it includes the connection point's reference. Unadvise must lower
    // it by exactly one.
    const ULONG held = first->References();
    EXPECT_EQ(point->Unadvise(cookie + 1000), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(first->References(), held - 1);
    // A cookie is good for one Unadvise, so using it again reports no connection and must not
    // release the sink twice.
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);

    // A sink that does not answer the event interface.
    ComPtr<IUnknown> stranger(new CountedObject);
    // A start value other than zero shows that the refused Advise clears the cookie.
    cookie = 77;
    EXPECT_EQ(point->Advise(stranger, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
    EXPECT_EQ(point->Advise(first.Get(), nullptr), E_POINTER);

    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, kEvents));
    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(point->GetConnectionPointContainer(container.Put()), S_OK);
    // The container comes back as the very pointer of the source, so a client can find its way
    // from the point to the object that owns it.
    EXPECT_EQ(container.Get(), static_cast<IConnectionPointContainer*>(source.Get()));

    ComPtr<IConnectionPoint> none;
    EXPECT_EQ(source->FindConnectionPoint(IID_IDispatch, none.Put()), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(source->FindConnectionPoint(kEvents, nullptr), E_POINTER);
}

TEST_F(ConnectionPointTest, AdviseLimit)
{
    // A limit of one makes the second Advise the refused one.
    ComPtr<EventSource> small(new EventSource(nullptr, 1));
    ComPtr<IConnectionPoint> one;
    ASSERT_EQ(small->FindConnectionPoint(kEvents, one.Put()), S_OK);
    DWORD a = 0, b = 5;
    ASSERT_EQ(one->Advise(first.Get(), &a), S_OK);
    // Advise has to query the sink for the event interface, which adds a reference. The comparison
    // below shows that a refusal gives back whatever it took.
    const ULONG before = second->References();
    EXPECT_EQ(one->Advise(second.Get(), &b), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(second->References(), before);
    // The freed place is used again.
    ASSERT_EQ(one->Unadvise(a), S_OK);
    EXPECT_EQ(one->Advise(second.Get(), &b), S_OK);
    // The place is reused but the cookie is not, so a stale cookie cannot disconnect a later sink.
    EXPECT_NE(b, a);
    one->Unadvise(b);
}

TEST_F(ConnectionPointTest, EnumerationsAreSnapshots)
{
    DWORD a = 0, b = 0;
    ASSERT_EQ(point->Advise(first.Get(), &a), S_OK);
    ASSERT_EQ(point->Advise(second.Get(), &b), S_OK);
    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(connections.Put()), S_OK);
    // The enumerator already exists, so it must still list both connections, including the sink
    // dropped here.
    ASSERT_EQ(point->Unadvise(a), S_OK);

    CONNECTDATA data[3] = {};
    ULONG fetched = 0;
    // Three are asked for and two exist, so both are delivered and S_FALSE reports the shortfall.
    EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(data[0].dwCookie, a);
    EXPECT_EQ(data[1].dwCookie, b);
    EXPECT_TRUE(com::IsSameObject(data[0].pUnk, first.Get()));
    // Next hands out a reference with each entry, and the caller has to release it.
    for (ULONG i = 0; i < fetched; ++i)
        data[i].pUnk->Release();
    EXPECT_EQ(connections->Reset(), S_OK);
    EXPECT_EQ(connections->Skip(1), S_OK);
    // After Reset and Skip(1) one entry is left, so skipping two runs past the end.
    EXPECT_EQ(connections->Skip(2), S_FALSE);

    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(source->EnumConnectionPoints(points.Put()), S_OK);
    IConnectionPoint* found = nullptr;
    // The fetched count may be null here because a single element is asked for, and the return
    // code already tells whether it came.
    EXPECT_EQ(points->Next(1, &found, nullptr), S_OK);
    EXPECT_EQ(found, point.Get());
    found->Release();
    EXPECT_EQ(points->Next(1, &found, nullptr), S_FALSE);
    point->Unadvise(b);
}

// A root holds its children; the children point back without a count; a sink that holds the
// root is advised on it. Dropping the client's references after unadvising frees everything.
TEST(ReferenceCycles, ObjectGraphIsFreedWhenTheRulesAreKept)
{
    // The counters live outside the inner blocks, so they can be read after the objects are gone.
    int sources = 0, sinks = 0;
    {
        ComPtr<EventSource> root(new EventSource(&sources));
        ComPtr<Sink> sink(new Sink(&sinks));
        // The sink keeps the root, the root keeps the sink: a cycle until Unadvise.
        sink->action = [keep = ComPtr<EventSource>(root)] {};
        ComPtr<IConnectionPoint> point;
        ASSERT_EQ(root->FindConnectionPoint(kEvents, point.Put()), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
        root->Point().FireDispatch(3, {Unknown(root.Get())});
        EXPECT_EQ(sink->calls.size(), 1u);
        // Removes the root's hold on the sink, one half of the cycle. The action's captured
        // pointer is the other half.
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
        sink->action = nullptr; // the sink lets go of the root
    }
    EXPECT_EQ(sources, 1);
    EXPECT_EQ(sinks, 1);

    // A root released while sinks are still advised drops them with its connection point.
    {
        ComPtr<EventSource> root(new EventSource(&sources));
        ComPtr<IConnectionPoint> point;
        ASSERT_EQ(root->FindConnectionPoint(kEvents, point.Put()), S_OK);
        DWORD cookie = 0;
        // Declared last, so this pointer is released first. The connection point then holds the
        // only reference to the sink until the source is deleted, and both counters rise from 1 to
        // 2.
        ComPtr<Sink> sink(new Sink(&sinks));
        ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
    }
    EXPECT_EQ(sources, 2);
    EXPECT_EQ(sinks, 2);
}

// Parents hold their children; a child's way back is not counted and goes dead with the parent.
TEST(ReferenceCycles, ChildOutlivingItsParentIsAnOrphan)
{
    int deleted = 0;
    // Declared outside the block so that the child outlives its parent.
    ComPtr<ITestChild> child;
    {
        ComPtr<ITestItem> item(new TestItem(u"Parent", &deleted));
        VARIANT noTag;
        VariantInit(&noTag);
        ASSERT_EQ(item->Add(com::ComBstr(u"Child"), noTag, child.Put()), S_OK);
        ComPtr<IDispatch> parent;
        ASSERT_EQ(child->get_Parent(parent.Put()), S_OK);
        EXPECT_TRUE(com::IsSameObject(parent, item));
    }
    // Only the parent is gone. The child is still held here and adds to the same counter when it
    // is released.
    EXPECT_EQ(deleted, 1);
    ComPtr<IDispatch> parent;
    // The way back reports the orphan code and leaves the out pointer null instead of giving out a
    // deleted parent.
    EXPECT_EQ(child->get_Parent(parent.Put()), kOrphaned);
    EXPECT_FALSE(parent);
    child = nullptr;
    EXPECT_EQ(deleted, 2);
}

// The event interface described like any other: a sink then only implements its methods.
struct ITestEvents : IDispatch
{
    // Shares the id of the connection point, so a sink of this type passes the query that Advise
    // makes.
    static constexpr IID iid = kEvents;
    // Built on first use and shared from then on. The numbers given to the methods are the dispids
    // that FireDispatch sends, so the two have to agree.
    static const com::InterfaceDescription& Description()
    {
        static const com::InterfaceDescription description =
            com::InterfaceDescription::Build<ITestEvents>(u"_ITestEvents")
                .TypeFlags(TYPEFLAG_FDISPATCHABLE)
                .Method<&ITestEvents::CollectionChanged>(u"CollectionChanged", 1)
                .Method<&ITestEvents::RootChanged>(u"RootChanged", 3);
        return description;
    }
    virtual HRESULT CollectionChanged(IUnknown* root, IUnknown* item, LONG type) = 0;
    virtual HRESULT RootChanged(IUnknown* root) = 0;
};

// Implements only the two event methods and the reference counting. DispatchImpl supplies the
// IDispatch methods, and its Invoke uses the description to turn a dispid and VARIANTs into a
// typed call.
class DescribedSink final : public com::DispatchImpl<ITestEvents>
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return com::QueryInterfaceOf(static_cast<ITestEvents*>(this), riid, object, IID_IDispatch,
                                     ITestEvents::iid);
    }
    ULONG AddRef() override { return m_count.Increment(); }
    ULONG Release() override
    {
        const ULONG left = m_count.Decrement();
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT CollectionChanged(IUnknown* r, IUnknown* i, LONG type) override
    {
        // Stored without AddRef, since the test only compares the addresses while its own pointers
        // keep the objects alive.
        root = r;
        item = i;
        eventType = type;
        return S_OK;
    }
    HRESULT RootChanged(IUnknown* r) override
    {
        root = r;
        ++rootChanges;
        return S_OK;
    }

    IUnknown* root = nullptr;
    IUnknown* item = nullptr;
    LONG eventType = -1;
    int rootChanges = 0;

private:
    ~DescribedSink() = default;
    com::ReferenceCount m_count;
};

TEST_F(ConnectionPointTest, DescribedSinkReceivesTheArgumentsInTheirOwnOrder)
{
    ComPtr<DescribedSink> sink(new DescribedSink);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<ITestEvents*>(sink.Get()), &cookie), S_OK);
    Fire();
    // Invoke received the type first and the root last, yet each typed parameter holds its own
    // value, so the reversal has been undone before the method is called.
    EXPECT_EQ(sink->root, static_cast<IUnknown*>(source.Get()));
    EXPECT_EQ(sink->item, static_cast<IUnknown*>(first.Get()));
    EXPECT_EQ(sink->eventType, 9);
    source->Point().FireDispatch(3, {Unknown(source.Get())});
    EXPECT_EQ(sink->rootChanges, 1);
    // A dispid the sink does not know is ignored by the round.
    source->Point().FireDispatch(2, {Unknown(source.Get()), Unknown(source.Get()), Long(1)});
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

// Four threads connect and disconnect short-lived sinks, 800 times in all, while this thread
// delivers 200 events. The sink advised before the threads start must get all of them, whatever
// happens around it.
TEST_F(ConnectionPointTest, AdviseAndUnadviseFromOtherThreadsDuringDelivery)
{
    DWORD kept = 0;
    ASSERT_EQ(point->Advise(first.Get(), &kept), S_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 200; ++i) {
                // A new sink for each turn means its last reference may go while a round is under
                // way. With one per thread and the kept one, at most five are connected, below the
                // limit of 16.
                ComPtr<Sink> sink(new Sink);
                sink->action = nullptr;
                DWORD cookie = 0;
                if (SUCCEEDED(point->Advise(sink.Get(), &cookie)))
                    point->Unadvise(cookie);
            }
        });
    // Events are fired from this thread only, so the kept sink's unguarded list of calls is
    // written by one thread.
    for (int i = 0; i < 200; ++i)
        source->Point().FireDispatch(3, {Long(i)});
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(first->calls.size(), 200u);
    // Each thread removed what it added, so only the kept sink remains.
    EXPECT_EQ(source->Point().Sinks().size(), 1u);
    point->Unadvise(kept);
}

// Eight threads each make 2000 pairs of references and drop them again. One lost or doubled step
// would leave a wrong count at the end or delete the object too early.
TEST(ReferenceCounts, AreExactUnderConcurrentUse)
{
    int deleted = 0;
    auto* object = new CountedObject(&deleted);
    {
        ComPtr<IUnknown> shared(object);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&shared] {
                for (int i = 0; i < 2000; ++i) {
                    ComPtr<IUnknown> copy = shared;
                    // Takes a second reference by way of QueryInterface, so that path is counted
                    // under load as well.
                    ComPtr<IUnknown> identity = com::QueryAs<IUnknown>(copy.Get());
                }
            });
        // The threads use the shared pointer by reference, so they have to finish before it leaves
        // scope. Only its own reference should then be left.
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(object->References(), 1u);
    }
    EXPECT_EQ(deleted, 1);
}

} // namespace
