#pragma once

// The base of every sub-document that drives a chart window: the owner of its chart data, its
// frame while one is open, the layout of the last closed frame, the axis state of its chart
// views and the firmware version its data is meant for.
#include "halvane/ui/TavoChartViewModel.h"
#include "halvane/ui/TavoLegendModel.h"
#include "mfc/window/CommandTarget.h"

#include <cstdint>

class CTavoFrame;
class QWidget;
struct IUnknown;

// Valid flag, current heights of the chart and legend rows, their minimum heights. Applied only
// when valid and neither current height is -1.
struct SPLITTER_LAYOUT
{
    int bValid = 0;
    int nCur0 = 0;
    int nCur1 = 0;
    int nMin0 = 0;
    int nMin1 = 0;
};

class CSubDocObject : public CommandTarget, public ILegendSite, public IChartViewSite
{
public:
    CSubDocObject() = default;
    ~CSubDocObject() override;

    virtual bool IsProcessing() const { return false; }
    // Whether a data-model item dropped or pasted onto the views would be taken; the caller
    // keeps its own reference to the item.
    virtual bool CanAcceptItem(IUnknown* /*item*/) { return false; }
    virtual bool CanPaste() const { return false; }
    virtual void AcceptItem(IUnknown* /*item*/) {}
    virtual void Paste() {}
    virtual float GetFWTarget() const { return 0; }
    virtual void SetFWTarget(float) {}
    virtual float GetSampleRate() const = 0;

    CTavoFrame* GetFrame() const { return m_pFrame; }
    // Set by the frame a derived sub-document creates; cleared when its window is gone.
    void SetFrame(CTavoFrame* frame) { m_pFrame = frame; }
    // The frame's layout is kept for the next frame, then the frame is forgotten.
    virtual void CloseFrame();
    // The saved layout; true when it is valid.
    bool GetSplitterLayout(SPLITTER_LAYOUT* out) const;

    CChartAxisState& AxisState() { return m_axes; }

    // The hint with its object to every chart view and legend of the frame but the sender's.
    void BroadcastHint(std::uintptr_t hint, const void* object, const QWidget* sender = nullptr);

    // ILegendSite and IChartViewSite: the views of the frame hear the hints; 278 and 279 go
    // with the sub-document. The workspace is not known here.
    void SetWorkspaceModified() override {}
    void UpdateAllViews(int hint, void* object) override;
    void UpdateOtherViews(int hint) override;

private:
    CTavoFrame* m_pFrame = nullptr;
    CChartAxisState m_axes;
    SPLITTER_LAYOUT m_layout;
};
