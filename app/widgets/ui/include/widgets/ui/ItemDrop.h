#pragma once

// The drop side of a data-model item dragged onto a chart view or a legend: the view holds the
// dragged item while the drag is over it and asks its sub-document once per entry whether it
// takes it. Which item a drag carries only the program knows (the roots are open there), so it
// sets the resolver once; without one no drag carries an item.
#include "com/Unknown.h"

#include <functional>

class CSubDocObject;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;

// The drop effects a drag-and-drop answer names.
inline constexpr int DROPEFFECT_NONE = 0;
inline constexpr int DROPEFFECT_COPY = 1;
inline constexpr int DROPEFFECT_LINK = 4;

class CItemDropModel
{
public:
    // DROPEFFECT_LINK when the sub-document takes the item, else DROPEFFECT_NONE. The same item
    // as the held one stays held; another replaces it.
    int DragEnter(IUnknown* item, CSubDocObject* subDoc);
    // The accept flag: DROPEFFECT_COPY while the item is taken, DROPEFFECT_NONE otherwise.
    int DragOver() const { return m_bAccept; }
    void DragLeave();
    // The held item goes to the sub-document when it was taken; the item is let go either way.
    bool Drop(CSubDocObject* subDoc);

    IUnknown* GetDragItem() const { return m_spItem.Get(); }
    bool IsAccepted() const { return m_bAccept != 0; }

private:
    com::ComPtr<IUnknown> m_spItem;
    int m_bAccept = 0;
};

// The data-model item a drag's data names (a reference added), or null.
using DragItemResolver = std::function<com::ComPtr<IUnknown>(const QMimeData* data)>;
void SetDragItemResolver(DragItemResolver resolver);
com::ComPtr<IUnknown> ResolveDragItem(const QMimeData* data);

// The steps of a drag over a view, as its events report them. A refused item is let go at once:
// the view hears nothing more of that drag.
void OnItemDragEnter(CItemDropModel& drop, QDragEnterEvent* event, CSubDocObject* subDoc);
void OnItemDragMove(CItemDropModel& drop, QDragMoveEvent* event);
void OnItemDrop(CItemDropModel& drop, QDropEvent* event, CSubDocObject* subDoc);
