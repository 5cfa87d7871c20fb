#pragma once

// The documents that live inside a project: a viewer, a device configuration, a speaker design
// or a room design. Each names the data-model item it shows, may have a window, writes its view
// state into the project's file and can be closed; one factory per kind makes them.
#include "com/ComTypes.h"
#include "com/Unknown.h"

#include <map>
#include <memory>
#include <string>

class CArchive;
class QWidget;

class ISubDocument
{
public:
    virtual ~ISubDocument() = default;

    // The identifier of the data-model item it shows.
    virtual GUID ItemId() const = 0;
    // Null while it has no window.
    virtual QWidget* Window() const = 0;
    virtual void Serialize(CArchive& archive) = 0;
    virtual std::string Title() const = 0;
    // Closes its window and lets go of its item.
    virtual void Close() = 0;

    // Makes its window, shown and activated when `show`; false when none could be made.
    virtual bool CreateFrame(bool /*show*/) { return false; }
    // Brings its window to the top.
    virtual void ActivateFrame() {}
    // Reads what it shows from the data model again.
    virtual void Refresh() {}
    // The window's caption as its project words it; a configuration words its own (empty).
    virtual void UpdateFrameTitle(const std::string& /*title*/) {}
};

// What the explorer's View asks of a new viewer before and after its window is made.
class IItemViewer
{
public:
    // New plots carry the chart's extra style bit only while on.
    virtual void SetPlotStyle(bool on) = 0;
    virtual void AddItem(IUnknown* item, float smoothing, bool normalise) = 0;

protected:
    ~IItemViewer() = default;
};

enum class SubDocumentKind { Viewer, BoxCfg, SpeakerDesign, RoomDesign };

class ISubDocumentFactory
{
public:
    // A sub-document for the item; null when the item is not of this kind.
    virtual std::unique_ptr<ISubDocument> Create(IUnknown* item) = 0;

protected:
    ~ISubDocumentFactory() = default;
};

// The factory of each kind, registered by the subsystem that owns the kind.
class CSubDocumentFactories
{
public:
    // The factory must outlive its registration; null removes it.
    void Register(SubDocumentKind kind, ISubDocumentFactory* factory);
    bool IsRegistered(SubDocumentKind kind) const { return m_factories.count(kind) != 0; }
    // Null when the kind has no factory or the factory refuses the item.
    std::unique_ptr<ISubDocument> Create(SubDocumentKind kind, IUnknown* item) const;

private:
    std::map<SubDocumentKind, ISubDocumentFactory*> m_factories;
};
