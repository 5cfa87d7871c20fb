#pragma once

// The data-model trees' view: a QTreeView over a CPelmTreeItems model that shows the items'
// images, keeps the model told of its expansions, edits labels with CTreeEdit, and for
// CPelmTreeModel offers its tri-state check boxes (greyed ones cannot be toggled).
#include "workspace/PelmTreeItems.h"
#include "workspace/PelmTreeModel.h"

#include <QTreeView>

#include <functional>

class CPelmTreeView : public QTreeView
{
public:
    explicit CPelmTreeView(QWidget* parent = nullptr);
    // The view does not own the model.
    void SetItems(CPelmTreeItems* items);
    CPelmTreeItems* Items() const { return m_pItems; }
    CPelmTreeItems::Item* CaretItem() const;
    CPelmTreeItems::Item* ItemAt(const QPoint& point) const;
    // The item a drag is over, drawn highlighted; null for none.
    void SetDropHighlight(CPelmTreeItems::Item* item);
    CPelmTreeItems::Item* DropHighlight() const { return m_pDropHighlight; }
    // Whether the point is on the expand button of its item.
    bool IsOnExpandButton(const QPoint& point) const;
    // Expands every item the model holds (filling lazy ones as it goes).
    void ExpandEverything();

private:
    void Sync(CPelmTreeItems::Item* item, bool expand);

    CPelmTreeItems* m_pItems = nullptr;
    CPelmTreeItems::Item* m_pDropHighlight = nullptr;
};

class CPelmTreeCtrl : public CPelmTreeView
{
public:
    explicit CPelmTreeCtrl(QWidget* parent = nullptr);
    CPelmTreeModel& Model() { return m_model; }
    // The parent's 0x810A: a check box was toggled by the user.
    void SetCheckChangedHandler(std::function<void(CPelmTreeItems::Item*)> handler)
    {
        m_model.SetCheckChangedHandler(std::move(handler));
    }

private:
    CPelmTreeModel m_model;
};
