#pragma once

// Data-model objects on the clipboard and in drags, under the format "Tavo::RCF_PELMO": only
// identifiers travel, so a paste or drop finds its object only while its root is open in this
// program. CTreeDrop makes a data-model tree a drag source and a drop target whose drop, like a
// paste, copies the object into the folder under the cursor.
#include "workspace/PelmDragDrop.h"
#include "workspace/ui/PelmTreeCtrl.h"

#include "shell/ClipboardBlock.h"

#include <QMimeData>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// The data of a drag of the object (a link drags its target); data without the format when
// the object is none of item, collection or root, or the data model fails.
std::unique_ptr<QMimeData> CreatePelmDragData(IUnknown* object);
// The block a drag or clipboard carries; empty when there is none.
std::vector<BYTE> PelmBlockOf(const QMimeData* data);

// FALSE, with the clipboard as it was, when the block cannot be built.
BOOL CopyItemToClipboard(_Collectable* item);
BOOL CopyCollectionToClipboard(_Collection* collection);
// The data-model clipboard (ClipboardHasPelmObject, PasteItemFromClipboard) read from the
// application's clipboard; set when the library loads, and by the program at its start.
void InstallPelmClipboardReader();

// The roots open in the program: the catalogue and each project (null without its document).
struct OpenRoots
{
    com::ComPtr<_Root> catalogue;
    std::vector<com::ComPtr<_Root>> projects;
};

class CTreeDrop : public QObject
{
public:
    using RootsProvider = std::function<OpenRoots()>;
    CTreeDrop(CPelmTreeView* tree, RootsProvider roots);

    CPelmDropTarget& Target() { return m_target; }
    // A drop's copy, after it was made (the tree shows it through the creation hint).
    void SetDroppedHandler(std::function<void(_Collectable*)> handler)
    {
        m_dropped = std::move(handler);
    }

    // The steps of a drag over the tree, as its events report them; the answer is the drop
    // action (Qt::IgnoreAction for none).
    Qt::DropAction DragEnter(const QMimeData* data, const QPoint& point);
    Qt::DropAction DragMove(const QPoint& point);
    void DragLeave();
    Qt::DropAction Drop(const QPoint& point);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CPelmTreeView* m_pTree;
    RootsProvider m_roots;
    CPelmDropTarget m_target;
    bool m_bOffered = false;
    std::function<void(_Collectable*)> m_dropped;
};
