#pragma once

// Sub-documents that record what their project asks of them, and the factory that makes them:
// every sub-document made, its item, its window (a plain flag: no widget is made) and the
// captions and calls it received, in one shared log.
#include "com/Bstr.h"
#include "pelmo/BaseInterfaces.h"
#include "shell/Document.h"
#include "shell/SubDocument.h"
#include "workspace/DragBlock.h"
#include "workspace/PelmTreeObjects.h"
#include "workspace/WorkspaceDoc.h"

#include <memory>
#include <string>
#include <vector>

namespace doc_test {

struct SubDocumentLog
{
    std::vector<std::string> calls;
    int made = 0;
};

class RecordingSubDocument final : public ISubDocument, public IItemViewer
{
public:
    RecordingSubDocument(IUnknown* item, SubDocumentLog& log, bool framesFail)
        : m_item(item), m_log(log), m_bFramesFail(framesFail)
    {
        auto collectable = com::QueryAs<_Collectable>(item);
        com::ComBstr text;
        if (collectable && SUCCEEDED(collectable->get_ID(text.Put())))
            m_id = BlockIdFromText(text.Get());
    }
    GUID ItemId() const override { return m_id; }
    // Any non-null pointer stands for a window; it is never used as one.
    QWidget* Window() const override
    {
        return m_bWindow ? reinterpret_cast<QWidget*>(const_cast<RecordingSubDocument*>(this))
                         : nullptr;
    }
    void Serialize(CArchive&) override {}
    std::string Title() const override { return m_title; }
    void Close() override
    {
        m_bWindow = false;
        m_log.calls.push_back("Close");
    }
    bool CreateFrame(bool show) override
    {
        m_log.calls.push_back(show ? "CreateFrame shown" : "CreateFrame hidden");
        m_bWindow = !m_bFramesFail;
        return m_bWindow;
    }
    void ActivateFrame() override { m_log.calls.push_back("ActivateFrame"); }
    void Refresh() override { m_log.calls.push_back("Refresh"); }
    void UpdateFrameTitle(const std::string& title) override
    {
        m_title = title;
        m_log.calls.push_back("Title " + title);
    }
    void SetPlotStyle(bool on) override { m_log.calls.push_back(on ? "Style on" : "Style off"); }
    void AddItem(IUnknown* item, float smoothing, bool normalise) override
    {
        added = com::ComPtr<IUnknown>(item);
        m_log.calls.push_back("AddItem " + std::to_string(smoothing) +
                              (normalise ? " normalised" : " plain"));
    }

    com::ComPtr<IUnknown> added;

private:
    com::ComPtr<IUnknown> m_item;
    GUID m_id{};
    SubDocumentLog& m_log;
    bool m_bFramesFail;
    bool m_bWindow = false;
    std::string m_title;
};

class RecordingFactory final : public ISubDocumentFactory
{
public:
    std::unique_ptr<ISubDocument> Create(IUnknown* item) override
    {
        ++log.made;
        auto made = std::make_unique<RecordingSubDocument>(item, log, framesFail);
        last = made.get();
        return made;
    }
    SubDocumentLog log;
    bool framesFail = false;
    RecordingSubDocument* last = nullptr;
};

// Keeps the objects of the hints that name one (their CInterface lives only during the call).
class ObjectHintRecorder final : public IDocView
{
public:
    void OnUpdate(QWidget*, std::uintptr_t hint, const void* object) override
    {
        if (hint == HINT_ITEM_CHANGED || hint == HINT_ITEM_CREATED || hint == HINT_ITEM_DELETING)
            hints.push_back(
                {hint, com::ComPtr<IUnknown>(static_cast<const CInterface*>(object)->object)});
    }
    bool Has(std::uintptr_t hint, IUnknown* object) const
    {
        for (const auto& [number, named] : hints)
            if (number == hint && pelm_tree::IsSame(named.Get(), object))
                return true;
        return false;
    }
    std::vector<std::pair<std::uintptr_t, com::ComPtr<IUnknown>>> hints;
};

} // namespace doc_test
