#pragma once

// Documents and their views without windows: a document keeps its views and sends them update
// hints as method calls; every child window of the main frame names its active view, document
// and frame for command routing; a target that must ask several others in its own order
// composes them.
#include "mfc/command/CommandRouter.h"
#include "mfc/command/CommandTarget.h"

#include <cstdint>
#include <vector>

class QWidget;
struct IProject;

// What a document's view receives.
class IDocView
{
public:
    // A document update; the hint object is null or the data the hint concerns.
    virtual void OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject) = 0;
    // The view's window, so that the view that sent an update is left out of it.
    virtual QWidget* ViewWidget() const { return nullptr; }

protected:
    ~IDocView() = default;
};

class CDocument : public CommandTarget
{
public:
    CDocument() = default;
    ~CDocument() override = default;

    // A view is added once; a view must be removed before it goes.
    void AddView(IDocView* view);
    void RemoveView(IDocView* view);
    const std::vector<IDocView*>& Views() const { return m_views; }
    // Every view but the sender's gets the hint, in the order they were added. A view removed
    // (or added) by an earlier view's update is skipped (or not reached) in this pass.
    void UpdateAllViews(QWidget* sender, std::uintptr_t hint = 0, const void* hintObject = nullptr);

    // The data-model project of a project document; null for every other document.
    virtual IProject* GetProject() const { return nullptr; }

private:
    std::vector<IDocView*> m_views;
};

// The open documents of the program.
class CDocumentList
{
public:
    void Add(CDocument* document);
    void Remove(CDocument* document);
    const std::vector<CDocument*>& Documents() const { return m_documents; }
    // The hint to every view of every open document.
    void UpdateAllViews(std::uintptr_t hint, const void* hintObject = nullptr);

private:
    std::vector<CDocument*> m_documents;
};

// Each child window of the main frame (a chart frame, a sub-document's window) answers these
// for the route of a command.
class IChildRoute
{
public:
    virtual CommandTarget* ActiveView() const = 0;
    virtual CommandTarget* ActiveDocument() const = 0;
    virtual CommandTarget* ChildFrame() const = 0;

protected:
    ~IChildRoute() = default;
};

// The route of a command: the active child's view, document and frame, or without a child the
// workspace document; then the main frame and the application.
CommandRoute MakeCommandRoute(const IChildRoute* activeChild, CommandTarget* workspaceDocument,
                              CommandTarget* mainFrame, CommandTarget* application);

// A target that answers from its own handlers first, then asks its parts in the order given;
// the first that knows the id answers.
class CCompositeTarget : public CommandTarget
{
public:
    void SetParts(std::vector<CommandTarget*> parts) { m_parts = std::move(parts); }
    const std::vector<CommandTarget*>& Parts() const { return m_parts; }

    bool HasCommand(unsigned id) const override;
    bool RunCommand(unsigned id) override;
    bool UpdateCommand(CommandUpdate& update) override;

private:
    std::vector<CommandTarget*> m_parts;
};
