#pragma once

// Connection points: an object (the container) offers one point per outgoing interface;
// clients advise sinks on a point and get a cookie to unadvise them with.
#include "com/Dispatch.h"

#include <initializer_list>
#include <limits>
#include <mutex>
#include <vector>

struct IConnectionPoint;
struct IConnectionPointContainer;

struct CONNECTDATA
{
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IEnumConnections : IUnknown
{
    static constexpr IID iid{
        0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

    // Each pUnk handed out carries a reference for the caller.
    virtual HRESULT Next(ULONG count, CONNECTDATA* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** copy) = 0;

protected:
    ~IEnumConnections() = default;
};

struct IEnumConnectionPoints : IUnknown
{
    static constexpr IID iid{
        0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

    virtual HRESULT Next(ULONG count, IConnectionPoint** items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** copy) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown
{
    static constexpr IID iid{
        0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

struct IConnectionPoint : IUnknown
{
    static constexpr IID iid{
        0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;

protected:
    ~IConnectionPoint() = default;
};

inline constexpr IID IID_IConnectionPointContainer = IConnectionPointContainer::iid;
inline constexpr IID IID_IConnectionPoint = IConnectionPoint::iid;
inline constexpr IID IID_IEnumConnections = IEnumConnections::iid;
inline constexpr IID IID_IEnumConnectionPoints = IEnumConnectionPoints::iid;

namespace com {

// One connection point, kept as a member of its container: its reference count is the
// container's. The sink list has a lock of its own, so sinks may be advised and unadvised
// from any thread, also while events are being delivered.
class ConnectionPoint final : public IConnectionPoint
{
public:
    ConnectionPoint(IConnectionPointContainer* container, REFIID iid,
                    std::size_t maxConnections = std::numeric_limits<std::size_t>::max());
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    // The sink is asked for the connection interface: E_NOINTERFACE becomes
    // CONNECT_E_CANNOTCONNECT; the cookie is 0 whenever Advise fails.
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    // CONNECT_E_NOCONNECTION for a cookie that names no sink.
    HRESULT Unadvise(DWORD cookie) override;
    // A snapshot of the sinks advised now.
    HRESULT EnumConnections(IEnumConnections** connections) override;

    const IID& Iid() const noexcept { return m_iid; }
    // For a dispatch connection interface: Invoke `dispid` as a method on each sink in list
    // order, with the arguments given first-first (they reach Invoke last-first). A sink
    // unadvised during the round is not called any more; a failing sink does not stop it.
    void FireDispatch(DISPID dispid, std::initializer_list<VARIANT> arguments);
    // The sinks (as the connection interface) in list order.
    std::vector<ComPtr<IUnknown>> Sinks() const;
    // Drops every sink, to break reference cycles through sinks on shutdown.
    void UnadviseAll();

private:
    struct Connection
    {
        DWORD cookie = 0;
        IUnknown* sink = nullptr; // the connection interface, one reference held
    };

    IConnectionPointContainer* m_container;
    IID m_iid;
    std::size_t m_maxConnections;
    mutable std::mutex m_lock;
    std::vector<Connection> m_connections; // empty places (cookie 0) are reused
    DWORD m_nextCookie = 1;
};

// The container's side, for a container with the given points.
HRESULT FindConnectionPointIn(std::initializer_list<ConnectionPoint*> points, REFIID riid,
                              IConnectionPoint** point);
HRESULT EnumerateConnectionPoints(std::initializer_list<ConnectionPoint*> points,
                                  IEnumConnectionPoints** enumerator);

} // namespace com
