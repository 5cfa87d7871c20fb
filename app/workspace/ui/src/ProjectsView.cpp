/*
 * Shows the open workspace as a tree: the catalogue and each project as top-level items with their
 * contents below. The workspace drives the view through OnUpdate, whose hints add, relabel or
 * remove items in m_explorer. In the other direction, menu commands, clipboard and drops take the
 * caret item's object and hand it to the workspace. SetDocument links the two and must be called
 * with null or another workspace before the old link is dropped.
 */
#include "workspace/ui/ProjectsView.h"

#include "workspace/ProjectDoc.h"
#include "workspace/WorkspaceDoc.h"

#include "com/Unknown.h"
#include "pelmo/classes/RootInterfaces.h"

#include "shell/ErrorReport.h"
#include "tesk/TreeEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QTabWidget>

namespace {

// Null for a missing document and for one whose project is not loaded.
com::ComPtr<_Root> RootOf(const CDocument* document)
{
    return document && document->GetProject() ? com::QueryAs<_Root>(document->GetProject())
                                              : com::ComPtr<_Root>();
}

// Reads the hint as a CInterface record, so it fits only those hints that are sent with one.
IUnknown* ObjectOf(const void* hintObject)
{
    return hintObject ? static_cast<const CInterface*>(hintObject)->object : nullptr;
}

} // namespace

CProjectsView::CProjectsView(QWidget* parent) : CPelmTreeView(parent)
{
    setObjectName("ProjectsView");
    SetItems(&m_explorer);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The drop side asks for the roots through this callback each time, so it sees projects opened
    // later.
    m_pDrop = new CTreeDrop(this, [this] { return Roots(); });
    RegisterCommands();
}

// Pairs each command with an update handler that enables it. Most handlers look up the caret
// object when they run, so they follow the selection without being registered again.
void CProjectsView::RegisterCommands()
{
    OnCommand(ID_ITEM_ADD_TO_TEMPLATE, [] {});
    CommandTarget::OnUpdate(ID_ITEM_ADD_TO_TEMPLATE, [](CommandUpdate& u) { u.Enable(false); });
    OnCommand(ID_ITEM_DELETE, [this] {
        if (m_pWorkspace)
            m_pWorkspace->OnDeleteItem(SelectedObject());
    });
    CommandTarget::OnUpdate(ID_ITEM_DELETE, [this](CommandUpdate& u) {
        u.Enable(m_pWorkspace && m_pWorkspace->CanDeleteItem(SelectedObject()));
    });
    OnCommand(ID_EDIT_COPY, [this] {
        // During a rename, Copy and Paste belong to the text in the label editor and not to the
        // tree item.
        if (QLineEdit* editor = LabelEditor()) {
            editor->copy();
            return;
        }
        IUnknown* object = SelectedObject();
        if (auto item = com::QueryAs<_Collectable>(object))
            CopyItemToClipboard(item.Get());
        else if (auto collection = com::QueryAs<_Collection>(object))
            CopyCollectionToClipboard(collection.Get());
    });
    CommandTarget::OnUpdate(ID_EDIT_COPY, [this](CommandUpdate& u) {
        u.Enable(LabelEditor() != nullptr || CanCopyObject(SelectedObject()));
    });
    OnCommand(ID_EDIT_PASTE, [this] { Paste(); });
    CommandTarget::OnUpdate(ID_EDIT_PASTE, [this](CommandUpdate& u) { u.Enable(CanPaste()); });

    // The item commands the workspace decides for the caret item's object.
    OnCommand(ID_ITEM_OPEN_TEMPLATE, [this] {
        if (m_pWorkspace)
            m_pWorkspace->OnOpenTemplateItem(SelectedObject());
    });
    CommandTarget::OnUpdate(ID_ITEM_OPEN_TEMPLATE, [this](CommandUpdate& u) {
        u.Enable(m_pWorkspace && m_pWorkspace->CanOpenTemplateItem(SelectedObject()));
    });
    OnCommand(ID_ITEM_OPEN_BOXCFG, [this] {
        if (m_pWorkspace)
            m_pWorkspace->OnOpenBoxCfgItem(SelectedObject());
    });
    CommandTarget::OnUpdate(ID_ITEM_OPEN_BOXCFG, [this](CommandUpdate& u) {
        u.Enable(m_pWorkspace && m_pWorkspace->CanOpenBoxCfgItem(SelectedObject()));
    });
    OnCommand(ID_ITEM_VIEW, [this] {
        if (m_pWorkspace)
            m_pWorkspace->OnViewItem(SelectedObject());
    });
    CommandTarget::OnUpdate(ID_ITEM_VIEW, [this](CommandUpdate& u) {
        u.Enable(m_pWorkspace && m_pWorkspace->CanViewItem(SelectedObject()));
    });

    OnCommand(ID_ITEM_RENAME, [this] { RenameCaretItem(); });
    CommandTarget::OnUpdate(ID_ITEM_RENAME, [](CommandUpdate& u) { u.Enable(true); });
    OnCommand(ID_ITEM_REMOVE_PROJECT, [this] {
        CProjectDoc* project = CaretProject();
        // Checked again here and not only in the update handler, so a command that arrives by
        // another way still respects CanCloseProject.
        if (!m_pWorkspace || !project || !m_pWorkspace->CanCloseProject())
            return;
        // The project pointer is turned into an index before the removal and not used afterwards.
        m_pWorkspace->RemoveProject(m_pWorkspace->GetProjectIndex(project));
        m_pWorkspace->SetModifiedFlag(true);
        m_pWorkspace->SetProjectListChanged(true);
    });
    CommandTarget::OnUpdate(ID_ITEM_REMOVE_PROJECT, [this](CommandUpdate& u) {
        u.Enable(m_pWorkspace && CaretProject() && m_pWorkspace->CanCloseProject());
    });
    OnCommand(ID_ITEM_SET_ACTIVE_PROJECT, [this] {
        if (CProjectDoc* project = CaretProject(); m_pWorkspace && project)
            m_pWorkspace->SetActiveProject(m_pWorkspace->GetProjectIndex(project));
    });
    CommandTarget::OnUpdate(ID_ITEM_SET_ACTIVE_PROJECT, [this](CommandUpdate& u) {
        CProjectDoc* project = CaretProject();
        // Needs a loaded project, and a view that is visible and has the focus.
        u.Enable(m_pWorkspace && project && project->GetProject() && isVisible() && hasFocus());
        u.SetCheck(m_pWorkspace && project && project == m_pWorkspace->GetActiveProjectDoc());
    });
    for (const auto& [id, rate] :
         {std::pair{ID_ITEM_SAMPLERATE_96K, 96000L}, std::pair{ID_ITEM_SAMPLERATE_48K, 48000L}}) {
        // A lambda cannot capture a structured binding in C++17, hence the plain copy.
        const LONG wanted = rate;
        OnCommand(id, [this, wanted] {
            if (m_pWorkspace)
                m_pWorkspace->SetSampleRate(SelectedObject(), wanted);
        });
        CommandTarget::OnUpdate(id, [this, wanted](CommandUpdate& u) {
            u.Enable(CWorkspaceDoc::CanSetSampleRate(SelectedObject(), wanted));
        });
    }
    OnCommand(ID_ITEM_CALIBRATE_ROOM, [this] {
        if (m_pWorkspace)
            m_pWorkspace->CalibrateRoom(SelectedObject());
    });
    CommandTarget::OnUpdate(ID_ITEM_CALIBRATE_ROOM, [this](CommandUpdate& u) {
        u.Enable(CWorkspaceDoc::CanCalibrateRoom(SelectedObject()));
    });
}

void CProjectsView::RenameCaretItem()
{
    // The rename command is always enabled, so having no caret item is a normal case and does
    // nothing.
    if (CPelmTreeItems::Item* item = CaretItem()) {
        const QModelIndex index = m_explorer.IndexOf(item);
        scrollTo(index);
        edit(index);
    }
}

// Works from any depth, since GetItemDocument climbs to the project's top-level item. Null for the
// catalogue, whose document is not a CProjectDoc.
CProjectDoc* CProjectsView::CaretProject() const
{
    const CPelmTreeItems::Item* item = CaretItem();
    return item ? dynamic_cast<CProjectDoc*>(GetItemDocument(item)) : nullptr;
}

void CProjectsView::ShowFirstTab(bool show)
{
    // The view sits in a tab of the explorer bar's tab window.
    for (QWidget* at = parentWidget(); at; at = at->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(at)) {
            if (tabs->count() > 0)
                tabs->setTabVisible(0, show);
            return;
        }
    }
}

QLineEdit* CProjectsView::LabelEditor() const
{
    if (state() != QAbstractItemView::EditingState)
        return nullptr;
    // For an index being edited, indexWidget returns the open editor, so this yields the rename
    // field.
    return qobject_cast<QLineEdit*>(indexWidget(currentIndex()));
}

// A highlighted drop target goes before the caret item. The pointer is borrowed from the tree item
// and not owned by the caller.
IUnknown* CProjectsView::TargetFolder() const
{
    if (const CPelmTreeItems::Item* item = DropHighlight())
        return item->object.Get();
    return SelectedObject();
}

namespace {

// The bare pointers put into projects are borrowed from roots. Both callers therefore keep roots
// and projects as locals that outlive the use of the finder.
ClipboardRootFinder FinderOf(const OpenRoots& roots, std::vector<_Root*>& projects)
{
    for (const auto& root : roots.projects)
        projects.push_back(root.Get());
    return PasteRootFinder(roots.catalogue.Get(), projects);
}

} // namespace

bool CProjectsView::CanPaste() const
{
    if (LabelEditor())
        return QApplication::clipboard()->mimeData() &&
               QApplication::clipboard()->mimeData()->hasText();
    if (!ClipboardHasPelmObject())
        return false;
    // This runs as an update check, so a failing data model just means that nothing can be pasted.
    try {
        const OpenRoots roots = Roots();
        std::vector<_Root*> projects;
        com::ComVariant item;
        // The clipboard object is really resolved against the open roots, so the answer covers
        // this object and this target folder, not just the clipboard format.
        if (!PasteItemFromClipboard(&item, FinderOf(roots, projects)))
            return false;
        return CanAcceptItem(item.pdispVal, TargetFolder()) != FALSE;
    } catch (...) {
        return false;
    }
}

void CProjectsView::Paste()
{
    if (QLineEdit* editor = LabelEditor()) {
        editor->paste();
        return;
    }
    // Unlike the check in CanPaste, a failure here follows a user's action and is reported.
    RunReportingErrors([&] {
        const OpenRoots roots = Roots();
        std::vector<_Root*> projects;
        com::ComVariant item;
        if (PasteItemFromClipboard(&item, FinderOf(roots, projects)) && item.pdispVal)
            PasteItem(item.pdispVal, TargetFolder());
    });
}

CProjectsView::~CProjectsView()
{
    // The drop side filters the tree's events; it must not see the tree half destroyed.
    delete m_pDrop;
    // Takes the view off the workspace's list, so later updates do not reach a destroyed view.
    SetDocument(nullptr);
}

void CProjectsView::SetDocument(CWorkspaceDoc* workspace)
{
    // A workspace that went before the view has no list to leave.
    if (m_pWorkspace && m_pWorkspace == CWorkspaceDoc::Get())
        m_pWorkspace->RemoveView(this);
    m_pWorkspace = workspace;
    if (m_pWorkspace)
        m_pWorkspace->AddView(this);
}

OpenRoots CProjectsView::Roots() const
{
    OpenRoots roots;
    if (!m_pWorkspace)
        return roots;
    roots.catalogue = m_pWorkspace->Root();
    // A project that is not loaded adds a null root, so positions in the list match the
    // workspace's project indexes.
    for (int index = 0; index < m_pWorkspace->GetProjectCount(); ++index)
        roots.projects.push_back(RootOf(m_pWorkspace->GetProjectDoc(index)));
    return roots;
}

void CProjectsView::OnUpdate(QWidget*, std::uintptr_t hint, const void* hintObject)
{
    // The tree keeps what was done when the data model fails.
    try {
        // The hint decides the type behind hintObject: a document, a CInterface record or a
        // CProjectData. A void pointer must be cast back to the type it was sent as, so each case
        // names its own, and a new hint has to agree with its sender.
        switch (hint) {
        case HINT_PROJECT_ADDED: {
            const auto* document = static_cast<const CProjectDoc*>(hintObject);
            m_explorer.AddProject(RootOf(document).Get(),
                                  QString::fromStdString(document->GetTitle()));
            break;
        }
        case HINT_WORKSPACE_CLOSING:
            // Closing hides the first tab and then removes the root as deletion does; deletion
            // alone leaves the tab as it is.
            ShowFirstTab(false);
            [[fallthrough]];
        case HINT_WORKSPACE_DELETED:
            if (IUnknown* root = ObjectOf(hintObject))
                m_explorer.RemoveRootItem(root);
            break;
        case HINT_WORKSPACE_ROOT: {
            // The tab is shown even when the record brings no root to add.
            ShowFirstTab(true);
            const auto* record = static_cast<const CProjectData*>(hintObject);
            if (record && record->root)
                m_explorer.AddCatalogue(record->root.Get());
            break;
        }
        case HINT_PROJECT_TITLE: {
            const auto* document = static_cast<const CProjectDoc*>(hintObject);
            m_explorer.RelabelProject(RootOf(document).Get(),
                                      QString::fromStdString(document->GetName()));
            break;
        }
        case HINT_ACTIVE_PROJECT:
            m_explorer.SetActiveProject(
                RootOf(static_cast<const CFileDocument*>(hintObject)).Get());
            break;
        case HINT_PROJECT_CLOSING:
            if (com::ComPtr<_Root> root = RootOf(static_cast<const CProjectDoc*>(hintObject)))
                m_explorer.RemoveRootItem(root.Get());
            break;
        case HINT_WORKSPACE_TITLE:
            m_explorer.RelabelCatalogue();
            break;
        case HINT_ITEM_CHANGED:
            m_explorer.OnObjectChanged(ObjectOf(hintObject));
            break;
        case HINT_ITEM_CREATED: {
            IUnknown* object = ObjectOf(hintObject);
            CPelmTreeItems::Item* item = m_explorer.OnObjectCreated(object);
            // The new item becomes current only if a highlight callback is set, it answers true,
            // and the object is of a kind that is highlighted when new.
            if (item && m_highlightNew && m_highlightNew() &&
                CPelmTreeExplorer::IsHighlightedWhenNew(object)) {
                // Made visible before its index is taken and scrolled to.
                m_explorer.EnsureVisible(item);
                const QModelIndex index = m_explorer.IndexOf(item);
                scrollTo(index);
                setCurrentIndex(index);
            }
            break;
        }
        case HINT_ITEM_DELETING:
            // Called while the object still exists, so the tree can find its item by the object.
            m_explorer.OnObjectDeleting(ObjectOf(hintObject));
            break;
        case HINT_COLLECTION_EMPTYING:
            m_explorer.OnCollectionEmptying(ObjectOf(hintObject));
            break;
        default:
            break;
        }
    } catch (...) {
    }
}

// The pointer belongs to the tree item; a caller that may cause the item to be removed has to keep
// its own reference.
IUnknown* CProjectsView::SelectedObject() const
{
    const CPelmTreeItems::Item* item = CaretItem();
    return item ? item->object.Get() : nullptr;
}

// Finds the document that an item belongs to: the workspace for the catalogue, a CProjectDoc for a
// project, or null when no open root matches.
CFileDocument* CProjectsView::GetItemDocument(const CPelmTreeItems::Item* item) const
{
    if (!m_pWorkspace)
        return nullptr;
    // Up to the root-level item: the catalogue, or a project by its root.
    while (item && item->parent && item->parent->parent)
        item = item->parent;
    IUnknown* object = item ? item->object.Get() : nullptr;
    if (!object)
        return nullptr;
    if (com::IsSameObject(object, m_pWorkspace->Root()))
        return m_pWorkspace;
    for (int index = 0; index < m_pWorkspace->GetProjectCount(); ++index) {
        CProjectDoc* document = m_pWorkspace->GetProjectDoc(index);
        if (com::IsSameObject(object, RootOf(document).Get()))
            return document;
    }
    return nullptr;
}

unsigned CProjectsView::ContextMenuOf(const CPelmTreeItems::Item* item, unsigned objectMenu) const
{
    if (!item)
        return 0;
    IUnknown* object = item->object.Get();
    // The catalogue's own item has no menu; items inside it go on to the tests below.
    if (item == m_explorer.FirstRootItem() && m_pWorkspace &&
        com::IsSameObject(object, m_pWorkspace->Root()))
        return 0;
    // This kind of object gets the project menu, whatever menu was chosen for it by the caller.
    if (com::QueryAs<ISpecifications>(object))
        return kProjectMenu;
    if (!object) {
        auto* document = dynamic_cast<CProjectDoc*>(GetItemDocument(item));
        return document && !document->GetProject() ? kProjectMenu : 0;
    }
    return objectMenu;
}

void CProjectsView::ShowContextMenu(const QPoint& globalPoint)
{
    CPelmTreeItems::Item* item = nullptr;
    QPoint at = globalPoint;
    // The point (-1, -1) stands for a request from the keyboard, which contextMenuEvent passes on.
    // The menu then opens 5 pixels inside the caret item's top left corner.
    if (globalPoint == QPoint(-1, -1)) {
        item = CaretItem();
        if (!item)
            return;
        const QRect rect = visualRect(m_explorer.IndexOf(item));
        at = viewport()->mapToGlobal(rect.topLeft() + QPoint(5, 5));
    } else {
        item = ItemAt(viewport()->mapFromGlobal(globalPoint));
        if (!item)
            return;
        // The commands act on the caret item, so the item under the mouse has to become current
        // before the menu opens.
        setCurrentIndex(m_explorer.IndexOf(item));
    }
    const unsigned objectMenu = m_chooseMenu ? m_chooseMenu(item->object.Get()) : 0;
    // A menu of 0 means none. Without a chooser the object menu is 0, but ContextMenuOf can still
    // answer with the project menu.
    const unsigned menu = ContextMenuOf(item, objectMenu);
    if (menu != 0 && m_popup)
        m_popup(menu, item->object.Get(), at);
}

void CProjectsView::contextMenuEvent(QContextMenuEvent* event)
{
    ShowContextMenu(event->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1)
                                                                   : event->globalPos());
    // Accepted even when no menu opened, so the event does not go on to the parent widgets and
    // bring up theirs.
    event->accept();
}
