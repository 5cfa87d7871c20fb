/*
 * Moves the selected rows of a list by one place, or over to another list, and returns TRUE if
 * anything moved.
 */
#include "tesk/ListBoxFunctions.h"

#include "win/WinTypes.h"

#include <QListWidget>

int ShiftSelItems(QListWidget* list, int up)
{
    const int count = list->count();
    if (count == 0 || list->selectedItems().isEmpty())
        return FALSE;
    // A selected row already at the edge stops the whole move, which keeps the gaps between
    // selected rows.
    if (up ? list->item(0)->isSelected() : list->item(count - 1)->isSelected())
        return FALSE;

    auto shift = [list, up](int index) {
        if (!list->item(index)->isSelected())
            return;
        QListWidgetItem* item = list->takeItem(index);
        const int target = up ? index - 1 : index + 1;
        list->insertItem(target, item);
        // Taking an item out of the list drops its selection, so it is set again.
        item->setSelected(true);
    };
    // Rows are visited from the edge being approached. With B and C selected in A B C, moving up
    // gives B A C and then B C A; the opposite order would pick up C twice.
    if (up) {
        for (int index = 1; index < count; ++index)
            shift(index);
    } else {
        for (int index = count - 2; index >= 0; --index)
            shift(index);
    }
    list->viewport()->repaint();
    return TRUE;
}

int MoveSelItems(QListWidget* from, QListWidget* to)
{
    int moved = 0;
    for (int index = 0; index < from->count();) {
        QListWidgetItem* item = from->item(index);
        if (!item->isSelected()) {
            ++index;
            continue;
        }
        // The next row slides into this index, so the index isn't advanced. takeItem() also hands
        // over ownership, which addItem() passes to the other list.
        from->takeItem(index);
        item->setSelected(false);
        to->addItem(item);
        if (to->isSortingEnabled())
            to->sortItems();
        ++moved;
    }
    return moved > 0 ? TRUE : FALSE;
}
