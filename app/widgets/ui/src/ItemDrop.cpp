/*
 * Carries a dragged item from Qt's drag events to a sub-document. Entering resolves the mime data
 * through one shared resolver and asks the sub-document whether it takes the item; the drop model
 * keeps the item and the answer, and the later drop relies on them without asking again. Leaving,
 * a refused entry and a drop clear that state.
 */
#include "widgets/ui/ItemDrop.h"

#include "widgets/SubDocObject.h"

#include <QDragEnterEvent>

namespace {

DragItemResolver& Resolver()
{
    // Made on first use, so a resolver can be set from another static object's constructor
    // whatever order those are built in.
    static DragItemResolver resolver;
    return resolver;
}

} // namespace

int CItemDropModel::DragEnter(IUnknown* item, CSubDocObject* subDoc)
{
    if (item != m_spItem.Get())
        m_spItem = item;
    m_bAccept = m_spItem && subDoc != nullptr && subDoc->CanAcceptItem(m_spItem.Get()) ? 1 : 0;
    return m_bAccept != 0 ? DROPEFFECT_LINK : DROPEFFECT_NONE;
}

void CItemDropModel::DragLeave()
{
    m_spItem = nullptr;
    m_bAccept = 0;
}

bool CItemDropModel::Drop(CSubDocObject* subDoc)
{
    // A reference of its own, since DragLeave below releases the model's: the model is already
    // cleared when AcceptItem runs, and the item stays alive until it returns.
    const com::ComPtr<IUnknown> item = m_spItem;
    const bool taken = item && m_bAccept != 0 && subDoc != nullptr;
    DragLeave();
    if (taken)
        subDoc->AcceptItem(item.Get());
    return taken;
}

void SetDragItemResolver(DragItemResolver resolver)
{
    Resolver() = std::move(resolver);
}

com::ComPtr<IUnknown> ResolveDragItem(const QMimeData* data)
{
    return Resolver() && data != nullptr ? Resolver()(data) : com::ComPtr<IUnknown>();
}

void OnItemDragEnter(CItemDropModel& drop, QDragEnterEvent* event, CSubDocObject* subDoc)
{
    const com::ComPtr<IUnknown> item = ResolveDragItem(event->mimeData());
    if (drop.DragEnter(item.Get(), subDoc) == DROPEFFECT_NONE) {
        drop.DragLeave();
        event->ignore();
        return;
    }
    // A link where the source offers one; the tree offers copies only.
    event->setDropAction((event->possibleActions() & Qt::LinkAction) != 0 ? Qt::LinkAction
                                                                          : Qt::CopyAction);
    event->accept();
}

void OnItemDragMove(CItemDropModel& drop, QDragMoveEvent* event)
{
    if (drop.DragOver() == DROPEFFECT_NONE) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void OnItemDrop(CItemDropModel& drop, QDropEvent* event, CSubDocObject* subDoc)
{
    if (!drop.Drop(subDoc)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
