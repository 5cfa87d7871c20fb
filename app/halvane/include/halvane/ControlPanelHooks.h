#pragma once

// The control panel as the program keeps it from start-up to exit: one window over the
// control-panel configuration, shown where it was when the program last ended, hidden rather
// than closed. The window side implements the window; the rules of showing and of its
// remembered placement are here, without windows.
#include "device/IOManagerBar.h"
#include "halvane/SettingsRecords.h"
#include "pelmo/classes/BoxCfgInterfaces.h"

#include <functional>
#include <memory>

class IControlPanelWindow
{
public:
    virtual ~IControlPanelWindow() = default;
    virtual bool HasFrame() const = 0;
    // Makes the frame, shown; false when it could not be made (the failure is reported).
    virtual bool CreateFrame() = 0;
    // Shows the frame and makes it the active child.
    virtual void Activate() = 0;
    // False when the frame's placement cannot be read.
    virtual bool ReadPlacement(WINDOWPLACEMENT& placement) const = 0;
    virtual void ApplyPlacement(const WINDOWPLACEMENT& placement) = 0;
    // The size of the area the frame lies in; empty while there is no frame or area.
    virtual CSize AreaSize() const { return {}; }
    // Null while the frame has no bar.
    virtual IIOManagerBar* Bar() = 0;
    // Hands the device's EQ, read by the bar, to the frame; false without a frame.
    virtual bool PostDeviceEQ() = 0;
    virtual void RefreshMicrophones() {}
};

class CControlPanelHost
{
public:
    using Factory = std::function<std::unique_ptr<IControlPanelWindow>(IBoxCfg* configuration)>;

    // The application's remembered placement ("IOManager" of "WorkSpace"); none: nothing is
    // remembered.
    void SetPlacement(WINDOWPLACEMENT* placement) { m_pPlacement = placement; }

    void SetFactory(Factory factory) { m_factory = std::move(factory); }
    void Create(IBoxCfg* configuration);
    // An existing frame is shown again where it was last put; else it is made, shown and put
    // there. A place reaching past the area (the default on a small main window, or one kept
    // from a larger one) is first made to fit inside it.
    void Show();
    // The frame's placement is remembered (cleared when it cannot be read), then it goes.
    void Delete();
    bool Exists() const { return m_window != nullptr; }
    IControlPanelWindow* Window() const { return m_window.get(); }
    IIOManagerBar* Bar() { return m_window ? m_window->Bar() : nullptr; }
    bool PostRequest() { return m_window && m_window->PostDeviceEQ(); }

private:
    void ApplySaved();

    WINDOWPLACEMENT* m_pPlacement = nullptr;
    Factory m_factory;
    std::unique_ptr<IControlPanelWindow> m_window;
};
