/*
 * Shows a CPelmTreeItems model as a tree with icons, bold names, a drop highlight and in-place
 * renaming. The expansion state lives in both the view and the model: the view's signals report to
 * SetExpanded, and the model's expand handler comes back through Sync. CPelmTreeCtrl is the
 * variant that brings its own model.
 */
#include "workspace/ui/PelmTreeCtrl.h"

#include "tesk/TreeEdit.h"

#include "pelmo/BaseInterfaces.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// Images by what the item shows: folders open and closed, roots, objects.
class ItemDelegate final : public QStyledItemDelegate
{
public:
    ItemDelegate(CPelmTreeView* view) : QStyledItemDelegate(view), m_pView(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override
    {
        auto* edit = new CTreeEdit(parent);
        edit->SetEndEditHandler([this, edit](bool cancel) {
            auto* self = const_cast<ItemDelegate*>(this);
            // Commit comes before close, because closing gives up the editor whose text is being
            // stored. A cancelled edit skips the commit, and the old name stays.
            if (!cancel)
                emit self->commitData(edit);
            emit self->closeEditor(edit, QAbstractItemDelegate::NoHint);
        });
        return edit;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        CPelmTreeItems* items = m_pView->Items();
        const CPelmTreeItems::Item* item = items ? items->ItemOf(index) : nullptr;
        if (!item)
            return;
        QStyle* style = m_pView->style();
        const int image = index.data(CPelmTreeItems::ImageRole).toInt();
        const bool folder = pelm_tree_is_folder(item);
        QIcon icon;
        if (folder)
            icon = style->standardIcon(image == 1 ? QStyle::SP_DirOpenIcon : QStyle::SP_DirIcon);
        else if (!item->parent->parent)
            icon = style->standardIcon(QStyle::SP_DriveHDIcon);
        else
            icon = style->standardIcon(QStyle::SP_FileIcon);
        option->icon = icon;
        option->features |= QStyleOptionViewItem::HasDecoration;
        if (index.data(CPelmTreeItems::BoldRole).toBool())
            option->font.setBold(true);
        // Painted like a selected row, while the real selection stays where it is.
        if (item == m_pView->DropHighlight()) {
            option->state |= QStyle::State_Selected;
            option->backgroundBrush = option->palette.highlight();
        }
    }

private:
    static bool pelm_tree_is_folder(const CPelmTreeItems::Item* item)
    {
        // An item is a folder when its object is a collection, whether or not it has children.
        return static_cast<bool>(com::QueryAs<_Collection>(item->object.Get()));
    }
    CPelmTreeView* m_pView;
};

} // namespace

CPelmTreeView::CPelmTreeView(QWidget* parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    // Names are never cut short: the column takes their width and the view scrolls sideways.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setItemDelegate(new ItemDelegate(this));
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // Tells the model about expansion by the user as well as by code, since both end in this
    // signal.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (m_pItems)
            m_pItems->SetExpanded(m_pItems->ItemOf(index), true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (m_pItems)
            m_pItems->SetExpanded(m_pItems->ItemOf(index), false);
    });
}

void CPelmTreeView::SetItems(CPelmTreeItems* items)
{
    m_pItems = items;
    setModel(items);
    // The handler captures this view, so the model must not call it once the view is gone.
    if (items)
        items->SetExpandHandler([this](CPelmTreeItems::Item* item, bool on) { Sync(item, on); });
}

// Carries a change from the model to the view. Qt emits no signal for an index already in the
// wanted state, so the round trip through SetExpanded ends.
void CPelmTreeView::Sync(CPelmTreeItems::Item* item, bool expand)
{
    const QModelIndex index = m_pItems->IndexOf(item);
    if (!index.isValid())
        return;
    if (expand)
        QTreeView::expand(index);
    else
        QTreeView::collapse(index);
}

CPelmTreeItems::Item* CPelmTreeView::CaretItem() const
{
    const QModelIndex index = currentIndex();
    return m_pItems && index.isValid() ? m_pItems->ItemOf(index) : nullptr;
}

CPelmTreeItems::Item* CPelmTreeView::ItemAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    return m_pItems && index.isValid() ? m_pItems->ItemOf(index) : nullptr;
}

void CPelmTreeView::SetDropHighlight(CPelmTreeItems::Item* item)
{
    if (m_pDropHighlight == item)
        return;
    // Kept as a bare pointer and only compared while painting, not followed there.
    m_pDropHighlight = item;
    viewport()->update();
}

bool CPelmTreeView::IsOnExpandButton(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !model()->hasChildren(index))
        return false;
    // The button sits in the indentation left of the item's own rectangle.
    const QRect rect = visualRect(index);
    // With an indentation of 20 and an item starting at x = 60, the button covers x from 40 up to
    // 59.
    return point.x() < rect.left() && point.x() >= rect.left() - indentation();
}

void CPelmTreeView::ExpandEverything()
{
    if (!m_pItems)
        return;
    for (CPelmTreeItems::Item* item = m_pItems->FirstRootItem(); item;
         item = CPelmTreeItems::NextInOrder(item)) {
        const QModelIndex index = m_pItems->IndexOf(item);
        // Children are fetched before the loop asks for the next item, so newly loaded ones are
        // visited too and the walk reaches the full depth.
        if (m_pItems->canFetchMore(index))
            m_pItems->fetchMore(index);
        if (m_pItems->hasChildren(index))
            QTreeView::expand(index);
    }
}

CPelmTreeCtrl::CPelmTreeCtrl(QWidget* parent) : CPelmTreeView(parent)
{
    SetItems(&m_model);
}
