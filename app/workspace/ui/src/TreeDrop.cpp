/*
 * Carries items between the tree, the clipboard and drag and drop as byte blocks under one private
 * MIME format. An event filter on the tree's viewport feeds drag events to DragEnter, DragMove,
 * DragLeave and Drop, which return the action to offer. m_target holds the dragged item between
 * those calls, m_bOffered records whether the drag was accepted on entry, and the tree's drop
 * highlight marks the folder that Drop pastes into.
 */
#include "workspace/ui/TreeDrop.h"

#include "shell/ErrorReport.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

namespace {

const QString kFormat = QString::fromLatin1(kPelmoClipboardFormat);

// The QByteArray makes its own copy, so the block may go out of scope while the MIME data lives
// on.
QByteArray Bytes(const std::vector<BYTE>& block)
{
    return QByteArray(reinterpret_cast<const char*>(block.data()),
                      static_cast<qsizetype>(block.size()));
}

// The block must come in by reference: callers fill it in the call that yields the first argument,
// and a copy could be taken before that has run. When nothing was built the clipboard keeps its
// content.
BOOL SetClipboard(BOOL built, const std::vector<BYTE>& block)
{
    if (!built)
        return FALSE;
    auto data = std::make_unique<QMimeData>();
    data->setData(kFormat, Bytes(block));
    // The clipboard takes ownership of the MIME data, hence the release.
    QApplication::clipboard()->setMimeData(data.release());
    return TRUE;
}

} // namespace

// The result is never null. If the object yields no block, the data lacks the format and
// PelmBlockOf reads it as empty.
std::unique_ptr<QMimeData> CreatePelmDragData(IUnknown* object)
{
    auto data = std::make_unique<QMimeData>();
    std::vector<BYTE> block;
    if (DragBlockFromObject(object, &block))
        data->setData(kFormat, Bytes(block));
    return data;
}

std::vector<BYTE> PelmBlockOf(const QMimeData* data)
{
    if (!data || !data->hasFormat(kFormat))
        return {};
    const QByteArray bytes = data->data(kFormat);
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

BOOL CopyItemToClipboard(_Collectable* item)
{
    std::vector<BYTE> block;
    return SetClipboard(ClipboardBlockFromItem(item, &block), block);
}

BOOL CopyCollectionToClipboard(_Collection* collection)
{
    std::vector<BYTE> block;
    return SetClipboard(ClipboardBlockFromCollection(collection, &block), block);
}

// The callbacks look up the clipboard only when they are called, so they can be installed during
// static initialisation, before a QApplication exists.
void InstallPelmClipboardReader()
{
    SetPelmClipboardReader({[] {
                                const QMimeData* data = QApplication::clipboard()->mimeData();
                                return data && data->hasFormat(kFormat);
                            },
                            [] { return PelmBlockOf(QApplication::clipboard()->mimeData()); }});
}

namespace {

[[maybe_unused]] const bool clipboardReaderInstalled = [] {
    InstallPelmClipboardReader();
    return true;
}();

} // namespace

// The tree is the parent and so deletes this object. Drag events of a scrolling view arrive at its
// viewport, the one object whose events eventFilter handles itself.
CTreeDrop::CTreeDrop(CPelmTreeView* tree, RootsProvider roots)
    : QObject(tree), m_pTree(tree), m_roots(std::move(roots))
{
    tree->setAcceptDrops(true);
    tree->viewport()->setAcceptDrops(true);
    tree->setDragEnabled(true);
    tree->viewport()->installEventFilter(this);
    tree->installEventFilter(this);
}

Qt::DropAction CTreeDrop::DragEnter(const QMimeData* data, const QPoint& point)
{
    const OpenRoots roots = m_roots ? m_roots() : OpenRoots{};
    // These raw pointers are valid only while roots, which holds the references, is in scope.
    std::vector<_Root*> projects;
    for (const auto& root : roots.projects)
        projects.push_back(root.Get());
    m_bOffered = m_target.OnDragEnter(PelmBlockOf(data), roots.catalogue.Get(), projects);
    if (!m_bOffered)
        return Qt::IgnoreAction;
    return DragMove(point);
}

Qt::DropAction CTreeDrop::DragMove(const QPoint& point)
{
    if (!m_bOffered)
        return Qt::IgnoreAction;
    CPelmTreeItems::Item* item = m_pTree->ItemAt(point);
    if (!item)
        return Qt::IgnoreAction;
    if (m_pTree->IsOnExpandButton(point)) {
        // Over the button the folder opens, and nothing is offered.
        m_pTree->Items()->Expand(item);
        return Qt::IgnoreAction;
    }
    // The folder is highlighted even if it turns out to refuse the item, so a highlight alone does
    // not mean that a drop is allowed.
    m_pTree->SetDropHighlight(item);
    const auto dragged = m_target.GetDragItem();
    try {
        if (dragged && CanAcceptItem(dragged.Get(), item->object.Get()))
            return Qt::CopyAction;
    } catch (...) {
        // Reported here so that no exception passes into Qt's event loop. The folder then counts
        // as refusing.
        ReportCurrentException();
    }
    return Qt::IgnoreAction;
}

void CTreeDrop::DragLeave()
{
    m_pTree->SetDropHighlight(nullptr);
    m_target.OnDragLeave();
    m_bOffered = false;
}

Qt::DropAction CTreeDrop::Drop(const QPoint& point)
{
    // Evaluated again at the release point. A copy action means the highlight was just set to the
    // item there, while an earlier highlight can outlast a move over empty space or an expand
    // button.
    const Qt::DropAction action = DragMove(point);
    m_target.OnDrop([&] {
        CPelmTreeItems::Item* folder = m_pTree->DropHighlight();
        const auto dragged = m_target.GetDragItem();
        if (action != Qt::CopyAction || !folder || !dragged)
            return;
        try {
            const auto copy = PasteItem(dragged.Get(), folder->object.Get());
            if (copy && m_dropped)
                m_dropped(copy.Get());
        } catch (...) {
            ReportCurrentException();
        }
    });
    // Cleared only after OnDrop, whose callback reads the highlight to find the folder.
    m_pTree->SetDropHighlight(nullptr);
    m_bOffered = false;
    return action;
}

bool CTreeDrop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pTree->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        const Qt::DropAction action = DragEnter(drag->mimeData(), drag->position().toPoint());
        if (m_bOffered) {
            // An offered drag is accepted on entry even where the first point refuses it, because
            // Qt sends no move events to a widget that ignored the enter event.
            drag->setDropAction(action == Qt::IgnoreAction ? Qt::CopyAction : action);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const Qt::DropAction action = DragMove(drag->position().toPoint());
        // Refuses this position only; a later move can still be accepted.
        if (action == Qt::IgnoreAction) {
            drag->ignore();
        } else {
            drag->setDropAction(action);
            drag->accept();
        }
        return true;
    }
    case QEvent::DragLeave:
        DragLeave();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const Qt::DropAction action = Drop(drop->position().toPoint());
        if (action == Qt::IgnoreAction) {
            drop->ignore();
        } else {
            drop->setDropAction(action);
            drop->accept();
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
