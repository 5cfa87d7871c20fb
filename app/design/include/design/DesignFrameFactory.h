#pragma once

// What a design document asks of its windows. The windows are the design window library's,
// which registers the design kind's one frame factory when it loads; without one (the engine's
// own tests) a design makes no frame and opens no progress window.
#include "workspace/ViewStateBlock.h"
#include "workspace/WindowState.h"

#include "shell/SubDocument.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

class CDesign;
class CDesignChartData;
class CDesignRoomProcess;
class QWidget;

// Makes the frame's control bar for the design; empty for a frame of tabs only.
using DesignBarFactory = std::function<QWidget*(CDesign& design, QWidget* parent)>;

// The design's frame: its tabs, its control bar, and its place and state on screen.
class IDesignFrame
{
public:
    // The frame's window, and the object whose deletion ends the frame.
    virtual QWidget* Window() const = 0;
    virtual QObject* Lifetime() = 0;

    virtual void AddChartTab(CDesignChartData& chart) = 0;
    virtual void RemoveChartTab(const CDesignChartData& chart) = 0;
    virtual void RelabelTabs() = 0;
    // Every tab whose chart has the kind becomes the active one.
    virtual void ActivateTabOfKind(int kind) = 0;

    // The control bar: the step the worker level asks for, every step read again from the
    // design, a repaint. A bar without steps ignores the first two.
    virtual void ShowBarStep(int step) = 0;
    virtual void UpdateBarFromDesign() = 0;
    virtual void RedrawBar() = 0;

    // Into the program's window area, sized to it; the layout applies at the next layout pass.
    virtual void Place() = 0;
    virtual void SetPendingLayout(const SplitterLayout& layout) = 0;
    // The layout of the first chart whose rows both have a height; not valid when none has.
    virtual SplitterLayout ReadLayout() const = 0;
    virtual void Show() = 0;
    // The saved geometry (when it has a size) and show state, then the charts laid out again.
    virtual void Restore(const FrameGeometry& geometry) = 0;
    virtual void Activate() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual ViewStateWindow ViewState() const = 0;
    // The frame forgets its design and is deleted.
    virtual void Destroy() = 0;

protected:
    ~IDesignFrame() = default;
};

// A frame as its design holds it: null once the frame's window is deleted.
class CDesignFrameRef
{
public:
    CDesignFrameRef() = default;
    CDesignFrameRef(IDesignFrame* frame)
        : m_pFrame(frame), m_lifetime(frame ? frame->Lifetime() : nullptr)
    {
    }

    IDesignFrame* get() const { return m_lifetime ? m_pFrame : nullptr; }
    IDesignFrame* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    IDesignFrame* m_pFrame = nullptr;
    QPointer<QObject> m_lifetime;
};

// The windows of the design kind.
class IDesignFrameFactory
{
public:
    // A frame over the design with its control bar and a tab per chart, not yet placed or
    // shown; null when its bar cannot be made.
    virtual IDesignFrame* CreateFrame(CDesign& design) = 0;
    // The control bar a kind of design (speaker or room) shows; empty for none.
    virtual DesignBarFactory ControlBar(SubDocumentKind kind) = 0;

    // The one progress window of a room request, over its worker.
    virtual bool IsRequestProgressOpen() const = 0;
    virtual void OpenRequestProgress(CDesignRoomProcess& worker) = 0;
    virtual void CloseRequestProgress() = 0;

protected:
    ~IDesignFrameFactory() = default;
};

// The factory must outlive its registration; null removes it.
void SetDesignFrameFactory(IDesignFrameFactory* factory);
IDesignFrameFactory* GetDesignFrameFactory();
