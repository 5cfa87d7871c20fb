#pragma once

// What a viewer asks of its window and of its bar. Windows are the window library's: it
// registers the one factory that makes them for every viewer. Without a factory (the engine's
// own tests) a viewer has no window.
#include <cstdint>
#include <string>

class CTavoViewerSubDoc;
class QWidget;

// The viewer bar: over the viewer's window, or the control panel's equaliser bar.
class IViewerBar
{
public:
    // The bar's controls read from the viewer's plots again.
    virtual void LoadControls() = 0;

protected:
    ~IViewerBar() = default;
};

class IViewerWindow
{
public:
    virtual QWidget* Widget() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // Null when it has none.
    virtual IViewerBar* Bar() = 0;
    // Deleted now, without deleting the viewer it shows.
    virtual void Destroy() = 0;

protected:
    ~IViewerWindow() = default;
};

class IViewerFrameFactory
{
public:
    // The viewer's window, in the area (the main frame's MDI area; null for none), shown and
    // active when `show`; null when none can be made. The window deletes the viewer when it
    // goes.
    virtual IViewerWindow* CreateFrame(CTavoViewerSubDoc& viewer, bool show, QWidget* area) = 0;

protected:
    ~IViewerFrameFactory() = default;
};

// The factory must outlive its registration; null removes it (GUI thread only).
void SetViewerFrameFactory(IViewerFrameFactory* factory);
IViewerFrameFactory* GetViewerFrameFactory();
