#pragma once

// One sink for the data model's change events: it listens on the roots it is given and passes
// each event to every subscriber (the Project Explorer, the views, the design documents), so
// that no window advises the data model on its own. Events arrive on the thread that made the
// change.
#include "com/Unknown.h"
#include "win/WinTypes.h"

#include <memory>
#include <vector>

class IDataModelListener
{
public:
    // `type` is the data model's event type (added, removed, changed, ...).
    virtual void OnCollectionChanged(IUnknown* root, IUnknown* collection, LONG type) = 0;
    virtual void OnItemChanged(IUnknown* root, IUnknown* item, LONG type) = 0;
    virtual void OnRootChanged(IUnknown* root) = 0;

protected:
    ~IDataModelListener() = default;
};

class CDataModelEvents
{
public:
    CDataModelEvents();
    // Stops listening on every root.
    ~CDataModelEvents();
    CDataModelEvents(const CDataModelEvents&) = delete;
    CDataModelEvents& operator=(const CDataModelEvents&) = delete;

    // Listens on a root (a project or the name library); a root already listened on is left
    // as it is. The failure of the data model when the root offers no events.
    HRESULT Advise(IUnknown* root);
    void Unadvise(IUnknown* root);
    bool IsAdvised(IUnknown* root) const;

    // A subscriber must unsubscribe before it goes; one that unsubscribes while an event is
    // passed on is not called again for it.
    void Subscribe(IDataModelListener* listener);
    void Unsubscribe(IDataModelListener* listener);

private:
    class Sink;
    struct Connection;
    friend class Sink;
    template <class Call> void Deliver(Call call);

    Sink* m_pSink;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<IDataModelListener*> m_listeners;
};
