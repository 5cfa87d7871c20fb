#pragma once

// The base of every sub-document that drives a chart window: the owner of its chart data, its
// frame while one is open, the layout of the last closed frame, the axis state of its chart
// views and the firmware version its data is meant for. The chart views and legends of its
// frame are its views and hear its hints.
#include "widgets/ChartSites.h"
#include "shell/Document.h"

#include <cstdint>
#include <memory>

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

// What the sub-document asks of its frame.
class ISubDocFrame
{
public:
    // The first chart whose two rows both have a known height.
    virtual void ReadSplitterLayout(SPLITTER_LAYOUT* out) const = 0;
    // The sub-document goes; the frame no longer asks it anything.
    virtual void ForgetSubDoc() = 0;
    virtual CTavoFrame* ChartFrame() = 0;

protected:
    ~ISubDocFrame() = default;
};

class CSubDocObject : public CDocument, public ILegendSite, public IChartViewSite
{
public:
    CSubDocObject() = default;
    ~CSubDocObject() override;
    CSubDocObject(const CSubDocObject&) = delete;
    CSubDocObject& operator=(const CSubDocObject&) = delete;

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

    CTavoFrame* GetFrame() const { return m_pFrame != nullptr ? m_pFrame->ChartFrame() : nullptr; }
    // Set by the frame a derived sub-document creates; cleared when its window is gone. The
    // views of a frame let go hear the sub-document no longer.
    void SetFrame(ISubDocFrame* frame);
    // The frame's layout is kept for the next frame, then the frame is forgotten.
    virtual void CloseFrame();
    // The saved layout; true when it is valid.
    bool GetSplitterLayout(SPLITTER_LAYOUT* out) const;

    CChartAxisState& AxisState() { return m_axes; }

    // Alive while the sub-document is: a view that outlives it does not remove itself then.
    std::weak_ptr<const void> Lifetime() const { return m_lifetime; }

    // The hints of the document the sub-document belongs to (its project or the workspace) go
    // on to the views of the current frame; null: none. The hearing ends with the frame.
    void HearDocument(CDocument* document);
    CDocument* HeardDocument() const { return m_pHeard; }

    using CDocument::UpdateAllViews;
    // ILegendSite and IChartViewSite: the views hear the hints; 278 and 279 go with the
    // sub-document. The workspace is not known here.
    void SetWorkspaceModified() override {}
    void UpdateAllViews(int hint, void* object) override;
    void UpdateOtherViews(int hint) override;

private:
    // The sub-document's ear in the document it hears.
    class CDocumentEar final : public IDocView
    {
    public:
        explicit CDocumentEar(CSubDocObject& owner) : m_owner(owner) {}
        void OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject) override
        {
            m_owner.CDocument::UpdateAllViews(sender, hint, hintObject);
        }

    private:
        CSubDocObject& m_owner;
    };

    void LetViewsGo();

    ISubDocFrame* m_pFrame = nullptr;
    CChartAxisState m_axes;
    SPLITTER_LAYOUT m_layout;
    std::shared_ptr<const void> m_lifetime = std::make_shared<int>(0);
    CDocumentEar m_ear{*this};
    CDocument* m_pHeard = nullptr;
};
