/*
 * Implements COM connection points: sinks subscribe through Advise, receive events from
 * FireDispatch and leave through Unadvise with their cookie. Connections sit in a vector of slots
 * under m_lock, where cookie 0 marks a free slot and a used slot owns one reference to its sink.
 * Calls into a sink are made with the lock released, because the sink may call back. A connection
 * point has no lifetime of its own; its references are counted on its container. Both enumerators
 * share one template that walks a fixed list.
 */
#include "com/ConnectionPoint.h"

#include <memory>
#include <new>

namespace com {

namespace {

// A list of counted pointers with a position, for both connection enumerators.
template <class Interface, class Item, class Element> class ListEnumerator final : public Interface
{
public:
    using List = std::vector<Element>;
    // The reference count starts at 0, so whoever creates an enumerator must call AddRef before
    // handing it out. A clone passes its source's position.
    ListEnumerator(std::shared_ptr<const List> items, ULONG position)
        : m_items(std::move(items)), m_position(position)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return QueryInterfaceOf(static_cast<Interface*>(this), riid, object, Interface::iid);
    }
    ULONG AddRef() override { return m_count.Increment(); }
    ULONG Release() override
    {
        const ULONG left = m_count.Decrement();
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT Next(ULONG count, Item* items, ULONG* fetched) override
    {
        if (fetched)
            *fetched = 0;
        if (count == 0)
            return S_OK;
        // Without fetched the caller could not tell how many items came back, so it may be omitted
        // only for a count of 1.
        if (items == nullptr || (fetched == nullptr && count != 1))
            return E_INVALIDARG;
        ULONG done = 0;
        // The element type selects the Hand overload, which adds a reference that the caller must
        // release. With 3 elements and position 2, Next(2) hands out one item, moves to 3 and
        // returns S_FALSE.
        while (done < count && m_position < m_items->size())
            items[done++] = Hand((*m_items)[m_position++]);
        if (fetched)
            *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        // Comparing with what is left avoids overflow in m_position + count. With 3 elements and
        // position 1, Skip(5) stops at 3 and returns S_FALSE.
        const std::size_t left = m_items->size() - m_position;
        if (count > left) {
            m_position = static_cast<ULONG>(m_items->size());
            return S_FALSE;
        }
        m_position += count;
        return S_OK;
    }
    HRESULT Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(Interface** copy) override
    {
        if (copy == nullptr)
            return E_POINTER;
        // The clone shares the unchanging list but advances its own position.
        auto* clone = new (std::nothrow) ListEnumerator(m_items, m_position);
        *copy = clone;
        if (clone == nullptr)
            return E_OUTOFMEMORY;
        clone->AddRef();
        return S_OK;
    }

private:
    // Private, so that destruction goes through Release.
    ~ListEnumerator() = default;

    static CONNECTDATA Hand(const std::pair<ComPtr<IUnknown>, DWORD>& connection)
    {
        IUnknown* sink = connection.first.Get();
        sink->AddRef();
        return CONNECTDATA{sink, connection.second};
    }
    static IConnectionPoint* Hand(IConnectionPoint* point)
    {
        point->AddRef();
        return point;
    }

    ReferenceCount m_count;
    std::shared_ptr<const List> m_items;
    ULONG m_position;
};

using ConnectionEnumerator =
    ListEnumerator<IEnumConnections, CONNECTDATA, std::pair<ComPtr<IUnknown>, DWORD>>;

} // namespace

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, REFIID iid,
                                 std::size_t maxConnections)
    : m_container(container), m_iid(iid), m_maxConnections(maxConnections)
{
}

ConnectionPoint::~ConnectionPoint()
{
    UnadviseAll();
}

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** object)
{
    return QueryInterfaceOf(static_cast<IConnectionPoint*>(this), riid, object,
                            IID_IConnectionPoint);
}

ULONG ConnectionPoint::AddRef()
{
    // Counted on the container: a client that holds just this connection point keeps the whole
    // container alive.
    return m_container->AddRef();
}

ULONG ConnectionPoint::Release()
{
    return m_container->Release();
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid)
{
    if (iid == nullptr)
        return E_POINTER;
    *iid = m_iid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (container == nullptr)
        return E_POINTER;
    *container = m_container;
    m_container->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    if (cookie)
        *cookie = 0;
    if (sink == nullptr || cookie == nullptr)
        return E_POINTER;
    void* connection = nullptr;
    // Asks for the outgoing interface itself, so the stored pointer is the one events are called
    // on. This runs before m_lock is taken, since it is sink code.
    HRESULT hr = sink->QueryInterface(m_iid, &connection);
    if (FAILED(hr))
        return hr == E_NOINTERFACE ? CONNECT_E_CANNOTCONNECT : hr;
    // Owns the reference QueryInterface added. It passes to the slot on success and is released at
    // the end otherwise.
    auto* held = static_cast<IUnknown*>(connection);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::size_t used = 0;
        Connection* free = nullptr;
        // Counts live connections and remembers the first free slot for reuse. With a limit of 2
        // and cookies {5, 0}, used is 1 and the second slot is taken.
        for (Connection& c : m_connections) {
            if (c.cookie != 0)
                ++used;
            else if (free == nullptr)
                free = &c;
        }
        if (used < m_maxConnections) {
            try {
                if (free == nullptr) {
                    m_connections.emplace_back();
                    free = &m_connections.back();
                }
                if (m_nextCookie == 0) // never hand out 0, even after wrapping around
                    ++m_nextCookie;
                free->cookie = m_nextCookie++;
                free->sink = held;
                *cookie = free->cookie;
                return S_OK;
            } catch (...) {
                hr = CONNECT_E_ADVISELIMIT;
            }
        } else {
            hr = CONNECT_E_ADVISELIMIT;
        }
    }
    held->Release();
    return hr;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie)
{
    IUnknown* released = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (Connection& c : m_connections) {
            // Cookie 0 is refused because it would match a free slot. The slot is blanked, not
            // erased, so later connections keep their positions while FireDispatch is walking the
            // vector.
            if (cookie != 0 && c.cookie == cookie) {
                released = c.sink;
                c = Connection{};
                break;
            }
        }
    }
    if (released == nullptr)
        return CONNECT_E_NOCONNECTION;
    released->Release(); // outside the lock: the sink's release may call back
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections)
{
    if (connections == nullptr)
        return E_POINTER;
    *connections = nullptr;
    try {
        auto list = std::make_shared<ConnectionEnumerator::List>();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Takes a snapshot with its own references: later Advise or Unadvise calls do not
            // affect the enumerator, and its sinks stay alive until it goes.
            for (const Connection& c : m_connections)
                if (c.cookie != 0)
                    list->emplace_back(ComPtr<IUnknown>(c.sink), c.cookie);
        }
        auto* enumerator = new ConnectionEnumerator(std::move(list), 0);
        enumerator->AddRef();
        *connections = enumerator;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

void ConnectionPoint::FireDispatch(DISPID dispid, std::initializer_list<VARIANT> arguments)
{
    for (std::size_t position = 0;; ++position) {
        ComPtr<IUnknown> sink;
        {
            // Locks once per position and takes a reference, so a sink may advise or unadvise
            // during its call. The size is read again each time: a sink appended during the event
            // receives it too, and one removed before its turn is skipped.
            std::lock_guard<std::mutex> guard(m_lock);
            if (position >= m_connections.size())
                break;
            sink = m_connections[position].sink;
        }
        if (!sink)
            continue;
        // The connection interface is a dispinterface: the pointer its QueryInterface gave is
        // an IDispatch.
        auto* target = static_cast<IDispatch*>(static_cast<void*>(sink.Get()));
        // Clears whatever the sink returns; neither it nor the call's HRESULT reaches the caller.
        ComVariant result;
        InvokeByDispid(target, dispid, DISPATCH_METHOD, arguments, &result);
    }
}

std::vector<ComPtr<IUnknown>> ConnectionPoint::Sinks() const
{
    std::vector<ComPtr<IUnknown>> sinks;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Connection& c : m_connections)
        if (c.cookie != 0)
            sinks.emplace_back(c.sink);
    return sinks;
}

void ConnectionPoint::UnadviseAll()
{
    std::vector<Connection> dropped;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Empties the vector under the lock and releases the sinks after it, so a sink that calls
        // back finds no connections and does not deadlock.
        dropped.swap(m_connections);
    }
    for (const Connection& c : dropped)
        if (c.sink)
            c.sink->Release();
}

HRESULT FindConnectionPointIn(std::initializer_list<ConnectionPoint*> points, REFIID riid,
                              IConnectionPoint** point)
{
    if (point == nullptr)
        return E_POINTER;
    *point = nullptr;
    for (ConnectionPoint* candidate : points) {
        // Null entries are skipped; the first point with a matching IID wins.
        if (candidate && IsEqualIID(candidate->Iid(), riid)) {
            candidate->AddRef();
            *point = candidate;
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT EnumerateConnectionPoints(std::initializer_list<ConnectionPoint*> points,
                                  IEnumConnectionPoints** enumerator)
{
    using PointList = ListEnumerator<IEnumConnectionPoints, IConnectionPoint*, IConnectionPoint*>;
    if (enumerator == nullptr)
        return E_POINTER;
    *enumerator = nullptr;
    try {
        // Each point's reference is its container's, so the list keeps the container alive.
        auto list = std::shared_ptr<PointList::List>(new PointList::List, [](PointList::List* l) {
            // Runs when the last enumerator or clone lets go of the list, and also when building
            // it fails halfway, so the references taken so far are returned.
            for (IConnectionPoint* p : *l)
                p->Release();
            delete l;
        });
        for (ConnectionPoint* point : points) {
            if (point == nullptr)
                continue;
            // Space is reserved before AddRef so that push_back cannot throw in between and leak
            // the reference just taken.
            list->reserve(list->size() + 1);
            point->AddRef();
            list->push_back(point);
        }
        auto* object = new PointList(std::move(list), 0);
        object->AddRef();
        *enumerator = object;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace com
