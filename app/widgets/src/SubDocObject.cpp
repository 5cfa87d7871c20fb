/*
 * Ties a sub-document to its frame, its views and one other document that it listens to through
 * m_ear. Replacing or closing the frame stops the listening and removes the views, while the
 * splitter layout is kept for later.
 */
#include "widgets/SubDocObject.h"

#include <vector>

CSubDocObject::~CSubDocObject()
{
    HearDocument(nullptr);
    if (m_pFrame != nullptr)
        m_pFrame->ForgetSubDoc();
}

void CSubDocObject::SetFrame(ISubDocFrame* frame)
{
    // Only the views of the current frame hear the hints, as a closed frame's views wait to
    // be deleted.
    if (m_pFrame != nullptr && frame != m_pFrame)
        LetViewsGo();
    m_pFrame = frame;
}

void CSubDocObject::CloseFrame()
{
    if (m_pFrame == nullptr)
        return;
    // The layout must be read while the frame pointer is still held.
    m_pFrame->ReadSplitterLayout(&m_layout);
    m_pFrame = nullptr;
    LetViewsGo();
}

bool CSubDocObject::GetSplitterLayout(SPLITTER_LAYOUT* out) const
{
    *out = m_layout;
    return m_layout.bValid != 0;
}

void CSubDocObject::HearDocument(CDocument* document)
{
    if (document == m_pHeard)
        return;
    // The ear leaves the old document before joining the new one, so it is registered with one at
    // most.
    if (m_pHeard != nullptr)
        m_pHeard->RemoveView(&m_ear);
    m_pHeard = document;
    if (m_pHeard != nullptr)
        m_pHeard->AddView(&m_ear);
}

void CSubDocObject::LetViewsGo()
{
    HearDocument(nullptr);
    // A copy of the list is walked, because RemoveView changes the list itself.
    const std::vector<IDocView*> views = Views();
    for (IDocView* view : views)
        RemoveView(view);
}

void CSubDocObject::UpdateAllViews(int hint, void* object)
{
    CDocument::UpdateAllViews(nullptr, static_cast<std::uintptr_t>(hint), object);
}

void CSubDocObject::UpdateOtherViews(int hint)
{
    // The sub-document itself travels as the hint object, where UpdateAllViews passes on the
    // caller's.
    CDocument::UpdateAllViews(nullptr, static_cast<std::uintptr_t>(hint), this);
}
