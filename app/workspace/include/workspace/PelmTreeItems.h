#pragma once

// The items of a tree of data-model objects as an item model: each item holds one counted
// reference to the object it shows, released when the item goes. The data-model trees (the
// tree control's and the Project Explorer's) build on it; views show it in a QTreeView.
#include "com/Unknown.h"

#include <QAbstractItemModel>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CPelmTreeItems : public QAbstractItemModel
{
public:
    struct Item
    {
        com::ComPtr<IUnknown> object;
        QString text;
        int image = -1;
        int state = 0; // the check-box state image index
        int mark = 0;  // the refresh marks
        bool expanded = false;
        bool expandedOnce = false;
        bool childrenFlag = false; // shows an expand button before it has children
        bool bold = false;
        Item* parent = nullptr;
        std::vector<std::unique_ptr<Item>> children;
    };

    // The data role of the item's object (an IUnknown* as a quintptr).
    static constexpr int ObjectRole = Qt::UserRole + 1;
    static constexpr int ImageRole = Qt::UserRole + 2;
    // The active project's item is drawn bold.
    static constexpr int BoldRole = Qt::UserRole + 3;

    CPelmTreeItems() = default;
    ~CPelmTreeItems() override = default;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // A drag carries the identifiers of the first item's object (a link's target) under
    // "Tavo::RCF_PELMO"; the tree never removes what it drags.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override
    {
        return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    }

    Item* ItemOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const Item* item) const;
    Item* Top() { return &m_top; }
    const std::vector<std::unique_ptr<Item>>& RootItems() const { return m_top.children; }
    Item* FirstRootItem() const;

    // Inserts at the end of the parent's children (or first); null parent means the root level.
    Item* InsertItem(Item* parent, IUnknown* object, const QString& text, bool first = false);
    void DeleteItem(Item* item);
    void DeleteChildren(Item* item);
    void DeleteAll();
    void SetItemText(Item* item, const QString& text);
    void SetChildrenFlag(Item* item, bool on);
    void SetBold(Item* item, bool on);
    // The view reports the expansions it shows; the model asks for them through the handler.
    void SetExpanded(Item* item, bool expanded) { item->expanded = expanded; }
    void Expand(Item* item);
    void Collapse(Item* item);
    void SetExpandHandler(std::function<void(Item*, bool expand)> handler)
    {
        m_expandHandler = std::move(handler);
    }
    // Makes the item visible: its ancestors are expanded.
    void EnsureVisible(Item* item);

    // The first item of the subtree of `start` (the item itself, then its descendants), then of
    // its following siblings, that shows the same object; null when none.
    Item* FindFrom(Item* start, IUnknown* object) const;
    // Depth first over every item.
    static Item* NextInOrder(Item* item);

protected:
    void Changed(Item* item);

private:
    Item m_top;
    std::function<void(Item*, bool)> m_expandHandler;
};
