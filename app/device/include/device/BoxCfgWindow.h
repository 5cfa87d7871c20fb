#pragma once

// What a configuration document asks of its window and of the dialogs over it. Windows are the
// window library's: it registers the one factory that makes them for every configuration
// document. Without a factory (the engine's own tests) a document has no window, and its jobs
// run without a progress dialog.
#include "shell/Document.h"
#include "workspace/ViewStateBlock.h"

#include <memory>

class CBoxCfgFrame;
class CBoxCfgProcess;
class CBoxCfgProgressDlg;
class CBoxCfgSubDoc;
class QWidget;
struct SPLITTER_LAYOUT;
struct ZvATweaks;

// The document's window; it hears the document's hints as a view of it.
class IBoxCfgWindow : public IDocView
{
public:
    // The window library's own frame, for its callers.
    virtual CBoxCfgFrame* Frame() = 0;
    // Brought to the top of its area.
    virtual void Activate() = 0;
    virtual void UpdateProfileButtons() = 0;
    virtual void UpdateTitle() = 0;
    // The tool bar as built, after a change the user cancelled.
    virtual void ResetToolbar() = 0;
    // The document lets go of its window: no update reaches either of them after this.
    virtual void Detach() = 0;
    // Closed and deleted now, not at the next event pass.
    virtual void Destroy() = 0;
    virtual void ReadSplitterLayout(SPLITTER_LAYOUT* out) const = 0;
    // Its place, how it is shown and its rows, as a project keeps them.
    virtual ViewStateWindow ViewState() const = 0;
    virtual void RestoreViewState(const ViewStateWindow& window) = 0;

protected:
    ~IBoxCfgWindow() = default;
};

// The progress dialog of a job; deleting it closes the dialog, which cancels the job it follows.
class IBoxCfgProgressWindow
{
public:
    virtual ~IBoxCfgProgressWindow() = default;
    // Null once the user closed it.
    virtual CBoxCfgProgressDlg* Dialog() const = 0;
};

class IBoxCfgFrameFactory
{
public:
    // The document's window, in the area (the main frame's MDI area), sized, laid out with the
    // layout when valid, shown and active; null when none can be made.
    virtual IBoxCfgWindow* CreateFrame(CBoxCfgSubDoc& doc, QWidget* area,
                                       const SPLITTER_LAYOUT& layout) = 0;
    // A shown dialog following the worker's job, over the document's window when it has one.
    virtual std::unique_ptr<IBoxCfgProgressWindow> OpenProgress(CBoxCfgSubDoc& doc,
                                                                CBoxCfgProcess* worker) = 0;
    // The partner's tweaks edited in their dialog; true, with the tweaks changed, after OK.
    virtual bool EditZvATweaks(CBoxCfgSubDoc& doc, ZvATweaks& tweaks) = 0;

protected:
    ~IBoxCfgFrameFactory() = default;
};

// The factory must outlive its registration; null removes it (GUI thread only).
void SetBoxCfgFrameFactory(IBoxCfgFrameFactory* factory);
IBoxCfgFrameFactory* GetBoxCfgFrameFactory();
