/*
 * Keeps the views of a document and a list of documents, passes change notices down from list to
 * document to view, and builds the route a command travels. Both containers hold plain pointers
 * they do not own, so a view or document has to be removed before it is destroyed. A composite
 * target offers a command to itself first and then to its parts in order, stopping at the first
 * that takes it.
 */
#include "shell/Document.h"

#include <algorithm>

void CDocument::AddView(IDocView* view)
{
    if (view != nullptr && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CDocument::RemoveView(IDocView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CDocument::UpdateAllViews(QWidget* sender, std::uintptr_t hint, const void* hintObject)
{
    // A copy: a view may close itself or others while it updates.
    const std::vector<IDocView*> views = m_views;
    for (IDocView* view : views) {
        // An earlier OnUpdate may have removed this view and destroyed it, so its address is
        // looked up in the live list before the pointer is used. Views added during the loop are
        // not in the copy and wait for the next update.
        if (std::find(m_views.begin(), m_views.end(), view) == m_views.end())
            continue;
        // A null sender skips no view.
        if (sender != nullptr && view->ViewWidget() == sender)
            continue;
        view->OnUpdate(sender, hint, hintObject);
    }
}

void CDocumentList::Add(CDocument* document)
{
    if (document != nullptr &&
        std::find(m_documents.begin(), m_documents.end(), document) == m_documents.end())
        m_documents.push_back(document);
}

void CDocumentList::Remove(CDocument* document)
{
    m_documents.erase(std::remove(m_documents.begin(), m_documents.end(), document),
                      m_documents.end());
}

void CDocumentList::UpdateAllViews(std::uintptr_t hint, const void* hintObject)
{
    const std::vector<CDocument*> documents = m_documents;
    for (CDocument* document : documents) {
        // The same check as for views: updating one document may have removed a later one.
        if (std::find(m_documents.begin(), m_documents.end(), document) != m_documents.end())
            document->UpdateAllViews(nullptr, hint, hintObject);
    }
}

CommandRoute MakeCommandRoute(const IChildRoute* activeChild, CommandTarget* workspaceDocument,
                              CommandTarget* mainFrame, CommandTarget* application)
{
    CommandRoute route;
    if (activeChild != nullptr) {
        route.view = activeChild->ActiveView();
        route.document = activeChild->ActiveDocument();
        route.frame = activeChild->ChildFrame();
    } else {
        // With no active child the view and frame are not set here, and the workspace document
        // takes the document's place.
        route.document = workspaceDocument;
    }
    route.mainFrame = mainFrame;
    route.application = application;
    return route;
}

bool CCompositeTarget::HasCommand(unsigned id) const
{
    return CommandTarget::HasCommand(id) ||
           std::any_of(m_parts.begin(), m_parts.end(),
                       [id](const CommandTarget* part) { return part->HasCommand(id); });
}

bool CCompositeTarget::RunCommand(unsigned id)
{
    if (CommandTarget::RunCommand(id))
        return true;
    for (CommandTarget* part : m_parts)
        if (part->RunCommand(id))
            return true;
    return false;
}

bool CCompositeTarget::UpdateCommand(CommandUpdate& update)
{
    if (CommandTarget::UpdateCommand(update))
        return true;
    for (CommandTarget* part : m_parts)
        if (part->UpdateCommand(update))
            return true;
    return false;
}
