/*
 * Holds a tree of items backed by COM objects and presents it to Qt views as a single-column
 * model. Each parent owns its children through a list of unique_ptr, while model indexes carry the
 * raw node pointer; a hidden top node stands for the invalid index. The editing methods change
 * those lists between the begin and end calls Qt requires, so a view can keep its rows in step.
 * Expansion is a flag on the node that is also passed to a handler, and searches walk the nodes in
 * display order.
 */
#include "workspace/PelmTreeItems.h"

#include "workspace/PelmTreeObjects.h"

#include "workspace/DragBlock.h"

#include "shell/ClipboardBlock.h"

#include <QMimeData>

namespace {

// Searches the parent's list, because a node does not store its own position. The item must have a
// parent, so the top node must not be passed in.
int RowOf(const CPelmTreeItems::Item* item)
{
    const auto& siblings = item->parent->children;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == item)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

CPelmTreeItems::Item* CPelmTreeItems::ItemOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Item*>(index.internalPointer())
                           : const_cast<Item*>(&m_top);
}

QModelIndex CPelmTreeItems::IndexOf(const Item* item) const
{
    // The top node has no row; Qt knows it as the invalid index, which is also what a first-level
    // item must report as its parent.
    if (!item || item == &m_top)
        return {};
    return createIndex(RowOf(item), 0, const_cast<Item*>(item));
}

QModelIndex CPelmTreeItems::index(int row, int column, const QModelIndex& parent) const
{
    const Item* owner = ItemOf(parent);
    if (column != 0 || row < 0 || row >= static_cast<int>(owner->children.size()))
        return {};
    return createIndex(row, 0, owner->children[static_cast<std::size_t>(row)].get());
}

QModelIndex CPelmTreeItems::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return IndexOf(ItemOf(child)->parent);
}

int CPelmTreeItems::rowCount(const QModelIndex& parent) const
{
    return static_cast<int>(ItemOf(parent)->children.size());
}

bool CPelmTreeItems::hasChildren(const QModelIndex& parent) const
{
    // childrenFlag lets an item report children before a single row has been inserted under it.
    const Item* item = ItemOf(parent);
    return !item->children.empty() || item->childrenFlag;
}

QVariant CPelmTreeItems::data(const QModelIndex& index, int role) const
{
    const Item* item = ItemOf(index);
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return item->text;
    case BoldRole:
        return item->bold;
    // The pointer travels as a plain number without a reference of its own, so a receiver may use
    // it only while something else, such as this item, holds the object.
    case ObjectRole:
        return QVariant::fromValue(reinterpret_cast<quintptr>(item->object.Get()));
    case ImageRole:
        return item->image;
    default:
        return {};
    }
}

CPelmTreeItems::Item* CPelmTreeItems::FirstRootItem() const
{
    return m_top.children.empty() ? nullptr : m_top.children.front().get();
}

CPelmTreeItems::Item* CPelmTreeItems::InsertItem(Item* parent, IUnknown* object,
                                                 const QString& text, bool first)
{
    Item* owner = parent ? parent : &m_top;
    // Qt must hear the row before the list changes. With three children, first gives row 0 and
    // otherwise the new row is 3.
    const int row = first ? 0 : static_cast<int>(owner->children.size());
    beginInsertRows(IndexOf(owner), row, row);
    auto item = std::make_unique<Item>();
    item->object = object;
    item->text = text;
    item->parent = owner;
    Item* const inserted = item.get();
    owner->children.insert(owner->children.begin() + row, std::move(item));
    endInsertRows();
    return inserted;
}

void CPelmTreeItems::DeleteItem(Item* item)
{
    // Erasing the list entry destroys the item and its whole subtree, so no pointer to any of them
    // may be used after this call.
    if (!item || item == &m_top)
        return;
    Item* owner = item->parent;
    const int row = RowOf(item);
    beginRemoveRows(IndexOf(owner), row, row);
    owner->children.erase(owner->children.begin() + row);
    endRemoveRows();
}

void CPelmTreeItems::DeleteChildren(Item* item)
{
    if (!item || item->children.empty())
        return;
    // The last row is inclusive, so five children give the range 0 to 4. The return above keeps an
    // empty list from producing 0 to -1.
    beginRemoveRows(IndexOf(item), 0, static_cast<int>(item->children.size()) - 1);
    item->children.clear();
    endRemoveRows();
}

void CPelmTreeItems::DeleteAll()
{
    beginResetModel();
    m_top.children.clear();
    endResetModel();
}

void CPelmTreeItems::Changed(Item* item)
{
    const QModelIndex index = IndexOf(item);
    if (index.isValid())
        emit dataChanged(index, index);
}

void CPelmTreeItems::SetItemText(Item* item, const QString& text)
{
    item->text = text;
    Changed(item);
}

void CPelmTreeItems::SetChildrenFlag(Item* item, bool on)
{
    if (item->childrenFlag == on)
        return;
    // Views ask hasChildren again only when rows change or the layout does.
    emit layoutAboutToBeChanged();
    item->childrenFlag = on;
    emit layoutChanged();
}

void CPelmTreeItems::SetBold(Item* item, bool on)
{
    item->bold = on;
    Changed(item);
}

void CPelmTreeItems::Expand(Item* item)
{
    item->expanded = true;
    if (m_expandHandler)
        m_expandHandler(item, true);
}

void CPelmTreeItems::Collapse(Item* item)
{
    item->expanded = false;
    if (m_expandHandler)
        m_expandHandler(item, false);
}

void CPelmTreeItems::EnsureVisible(Item* item)
{
    // Opens the collapsed ancestors from the nearest upwards. The item's own expanded flag is left
    // alone.
    for (Item* up = item ? item->parent : nullptr; up && up != &m_top; up = up->parent) {
        if (!up->expanded)
            Expand(up);
    }
}

CPelmTreeItems::Item* CPelmTreeItems::NextInOrder(Item* item)
{
    if (!item->children.empty())
        return item->children.front().get();
    // Without children, the next item is the following sibling of the nearest ancestor-or-self
    // that has one. If A holds B and C, and D follows A, the order is A, B, C, D: from C the loop
    // climbs to A and returns D.
    for (Item* at = item; at->parent; at = at->parent) {
        const auto& siblings = at->parent->children;
        const int row = RowOf(at);
        if (row + 1 < static_cast<int>(siblings.size()))
            return siblings[static_cast<std::size_t>(row + 1)].get();
    }
    return nullptr;
}

CPelmTreeItems::Item* CPelmTreeItems::FindFrom(Item* start, IUnknown* object) const
{
    if (!start || !object)
        return nullptr;
    // The start's subtree, then its following siblings with theirs: the walk in order stops
    // when it climbs above the start's level.
    Item* const owner = start->parent;
    for (Item* at = start; at; at = NextInOrder(at)) {
        bool inside = false;
        for (Item* up = at; up; up = up->parent) {
            // An item lies in the searched range if it, or one of its ancestors, is a child of the
            // start's parent.
            if (up->parent == owner) {
                inside = true;
                break;
            }
        }
        if (!inside)
            break;
        if (at->object && pelm_tree::IsSame(object, at->object.Get()))
            return at;
    }
    return nullptr;
}

QStringList CPelmTreeItems::mimeTypes() const
{
    return {QString::fromLatin1(kPelmoClipboardFormat)};
}

QMimeData* CPelmTreeItems::mimeData(const QModelIndexList& indexes) const
{
    // Only the first index is dragged. A null result tells the Qt view that there is nothing to
    // drag.
    if (indexes.isEmpty())
        return nullptr;
    std::vector<BYTE> block;
    if (!DragBlockFromObject(ItemOf(indexes.front())->object.Get(), &block))
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kPelmoClipboardFormat),
                  QByteArray(reinterpret_cast<const char*>(block.data()),
                             static_cast<qsizetype>(block.size())));
    return data;
}
