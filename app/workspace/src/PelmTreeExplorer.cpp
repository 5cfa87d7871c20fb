/*
 * Shows the catalogue and open projects as a Qt tree whose levels are filled when first expanded.
 * Expanding a root inserts its folders, and expanding a folder inserts its members together with
 * their subfolders; expandedOnce marks what has been loaded, while childrenFlag tells the view to
 * offer expansion before that. Some model levels are flattened, so an item's tree parent may
 * differ from its model parent, and filling, counting and the creation handler must agree on which
 * levels are skipped. Model notifications then update, add or remove single items, matching them
 * by object identity.
 */
#include "workspace/PelmTreeExplorer.h"

#include "workspace/PelmTreeObjects.h"

#include "com/Bstr.h"
#include "com/Dispatch.h"
#include "com/ErrorInfo.h"
#include "com/Variant.h"
#include "mfc/Ansi.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/DataModelHelpers.h"
#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"

using namespace pelm_tree;

namespace {

constexpr DISPID kParentDispid = 40;

QString ToQString(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Items and collections are ruled out explicitly, so an object that answers _Root along with one
// of those interfaces is not treated as a root.
bool IsRoot(IUnknown* object)
{
    return Answers<_Root>(object) && !Answers<_Collectable>(object) &&
           !Answers<_Collection>(object);
}

// The first child collection of an item: the level the flattened folders show.
com::ComPtr<_Collection> FirstChildCollection(IUnknown* object)
{
    const auto descendants = Descendants(object);
    return descendants.empty() ? com::ComPtr<_Collection>()
                               : com::QueryAs<_Collection>(descendants.front().Get());
}

// These two collections show their members' children directly: their own members get no tree item.
bool IsFlattened(IUnknown* collection)
{
    return Answers<ISpeakerEQs>(collection) || Answers<ICrossoverConfigs>(collection);
}

// The collection's Parent property, as an item (null for a collection under a root).
com::ComPtr<_Collectable> ParentItemOf(_Collection* collection)
{
    com::ComVariant parent;
    if (FAILED(com::GetPropertyByDispid(collection, kParentDispid, &parent)) ||
        (parent.vt != VT_DISPATCH && parent.vt != VT_UNKNOWN) || !parent.punkVal)
        return {};
    return com::QueryAs<_Collectable>(parent.punkVal);
}

} // namespace

bool CPelmTreeExplorer::IsFolder(const Item* item)
{
    return Answers<_Collection>(item->object.Get());
}

Qt::ItemFlags CPelmTreeExplorer::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // Editing is offered exactly when BeginLabelEdit finds an object to rename, so the view and
    // the rename use the same rule.
    if (BeginLabelEdit(ItemOf(index)))
        result |= Qt::ItemIsEditable;
    return result;
}

QVariant CPelmTreeExplorer::data(const QModelIndex& index, int role) const
{
    const Item* item = ItemOf(index);
    if (index.isValid() && role == ImageRole && IsFolder(item))
        return item->expanded ? 1 : 0;
    if (index.isValid() && role == Qt::EditRole) {
        // The editor starts with the plain name of the object to be renamed, which can differ from
        // the display text of the item and even belong to another object.
        if (const auto target = BeginLabelEdit(const_cast<Item*>(item)))
            return ToQString(Name(target.Get()));
        return {};
    }
    return CPelmTreeItems::data(index, role);
}

CPelmTreeItems::Item* CPelmTreeExplorer::AddCatalogue(_Root* catalogue)
{
    Item* item = InsertItem(nullptr, catalogue, QString::fromLatin1(kCatalogueLabel), true);
    GetItemImage(&item->image, catalogue);
    // The expander is shown without reading the catalogue; its folders are inserted on first
    // expansion.
    SetChildrenFlag(item, true);
    return item;
}

CPelmTreeItems::Item* CPelmTreeExplorer::AddProject(_Root* project, const QString& title)
{
    Item* item = InsertItem(nullptr, project, title);
    if (project)
        GetItemImage(&item->image, project);
    // A project without a root object still gets a line, but nothing to expand.
    SetChildrenFlag(item, project != nullptr);
    return item;
}

void CPelmTreeExplorer::RemoveRootItem(IUnknown* root)
{
    if (Item* item = FindItem(root))
        DeleteItem(item);
}

// Exactly the matching root is bold, and the others are reset in the same pass; a null project
// therefore clears the mark from all roots.
void CPelmTreeExplorer::SetActiveProject(IUnknown* project)
{
    for (const auto& item : RootItems()) {
        const bool active = project && item->object && IsSame(project, item->object.Get());
        SetBold(item.get(), active);
        if (active) {
            // The children are loaded before the item is opened, so it doesn't open empty.
            if (!item->expandedOnce)
                Expanding(item.get());
            Expand(item.get());
        }
    }
}

void CPelmTreeExplorer::RelabelCatalogue()
{
    for (const auto& item : RootItems()) {
        // The catalogue's root is recognised by answering ISpecifications, so no pointer to it has
        // to be kept.
        if (Answers<ISpecifications>(item->object.Get())) {
            SetItemText(item.get(), QString::fromLatin1(kCatalogueLabel));
            return;
        }
    }
}

void CPelmTreeExplorer::RelabelProject(IUnknown* project, const QString& name)
{
    for (const auto& item : RootItems()) {
        if (project && pelm_tree::IsSame(item->object.Get(), project)) {
            SetItemText(item.get(), name);
            return;
        }
    }
}

bool CPelmTreeExplorer::IsHighlightedWhenNew(IUnknown* object)
{
    return Answers<IBoxCfg>(object) || Answers<ICorrection>(object) ||
           Answers<IMeasurement>(object) || Answers<IMicrophone>(object) ||
           Answers<IRoomEQ>(object) || Answers<IRoomMeasurement>(object) ||
           Answers<IRoomPosition>(object) || Answers<ISpeakerEQ>(object) ||
           Answers<ISpkrEQDesign>(object) || Answers<ISpkrCorrectionGroup>(object);
}

// Looks at direct children only and compares COM identity, so the caller may pass a different
// interface pointer of the same object.
CPelmTreeItems::Item* CPelmTreeExplorer::FindChild(Item* parent, IUnknown* object) const
{
    for (const auto& child : parent->children) {
        if (child->object && IsSame(object, child->object.Get()))
            return child.get();
    }
    return nullptr;
}

CPelmTreeItems::Item* CPelmTreeExplorer::InsertFolder(Item* parent, IUnknown* collection,
                                                      bool underRoot)
{
    Item* folder = InsertItem(parent, collection, ToQString(DisplayName(collection)));
    long count = 0;
    // With three configurations holding 2, 0 and 1 designs the count is 3. Counting the
    // configurations themselves would show an expander even where no design exists.
    if (underRoot && Answers<ICrossoverConfigs>(collection)) {
        // The folder lists the designs of its configurations.
        for (const auto& config : Members(collection))
            count += Count(FirstChildCollection(config.Get()).Get());
    } else {
        count = Count(collection);
    }
    SetChildrenFlag(folder, count != 0);
    return folder;
}

// Folders already present are skipped, so a repeated call adds no duplicates. Experiments and data
// collections are left out of the tree.
void CPelmTreeExplorer::InsertRootFolders(Item* rootItem)
{
    for (const auto& descendant : Descendants(rootItem->object.Get())) {
        const auto collection = com::QueryAs<_Collection>(descendant.Get());
        if (!collection || Answers<IExperiments>(collection.Get()) ||
            Answers<IData>(collection.Get()) || FindChild(rootItem, collection.Get()))
            continue;
        InsertFolder(rootItem, collection.Get(), true);
    }
    rootItem->expandedOnce = true;
}

// Inserts the object and its folders, but not the folders' members, which wait until each folder
// is expanded. Loading thus goes one object level at a time.
CPelmTreeItems::Item* CPelmTreeExplorer::InsertObject(Item* folder, IUnknown* object)
{
    Item* item = InsertItem(folder, object, ToQString(DisplayName(object)));
    GetItemImage(&item->image, object);
    bool anyFolder = false;
    for (const auto& descendant : Descendants(object)) {
        const auto collection = com::QueryAs<_Collection>(descendant.Get());
        // The first descendant that is no collection ends the loop, so folders are taken only from
        // the collections at the front of the list.
        if (!collection)
            break;
        // These collections get no folder, and they don't set anyFolder either; an object that has
        // nothing else shows no expander.
        if (Answers<IRoomCorrectionGroups>(collection.Get()) ||
            Answers<IBoxCfgSpkrs>(collection.Get()) || Answers<IModelConfigs>(collection.Get()))
            continue;
        InsertFolder(item, collection.Get(), false);
        anyFolder = true;
    }
    SetChildrenFlag(item, anyFolder);
    // The folders are already in place, so a later expansion must not run the loading again.
    item->expandedOnce = true;
    return item;
}

void CPelmTreeExplorer::InsertMembers(Item* folder)
{
    IUnknown* collection = folder->object.Get();
    // For a flattened folder two loops run: each member is passed over and the objects in its
    // first child collection are inserted straight under the folder. Members without such a
    // collection add nothing.
    if (IsFlattened(collection)) {
        for (const auto& member : Members(collection)) {
            const auto level = FirstChildCollection(member.Get());
            for (const auto& object : Members(level.Get()))
                InsertObject(folder, object.Get());
        }
    } else {
        for (const auto& member : Members(collection))
            InsertObject(folder, member.Get());
    }
    folder->expandedOnce = true;
}

// The single entry to lazy loading, used by fetchMore and SetActiveProject. Which loader runs
// depends on whether the object is a root or a collection; other objects got their folders on
// insertion.
void CPelmTreeExplorer::Expanding(Item* item)
{
    if (!item || item->expandedOnce)
        return;
    try {
        IUnknown* object = item->object.Get();
        if (IsRoot(object))
            InsertRootFolders(item);
        else if (Answers<_Collection>(object))
            InsertMembers(item);
    } catch (...) {
    }
    // Set after a failure too, so a branch that throws is not tried again each time the view asks;
    // it keeps whatever was inserted before the exception.
    item->expandedOnce = true;
}

bool CPelmTreeExplorer::canFetchMore(const QModelIndex& parent) const
{
    const Item* item = ItemOf(parent);
    // Needs both conditions: unloaded, and flagged as having children. ItemOf is called before the
    // validity check, but its result is used only for a valid index.
    return parent.isValid() && !item->expandedOnce && item->childrenFlag;
}

void CPelmTreeExplorer::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        Expanding(ItemOf(parent));
}

// Refreshes the image and text of an item that is already in the tree; objects in levels not yet
// loaded are ignored and read their current state when inserted.
void CPelmTreeExplorer::OnObjectChanged(IUnknown* object)
{
    if (!Answers<_Collectable>(object))
        return;
    if (Item* item = FindItem(object)) {
        GetItemImage(&item->image, object);
        SetItemText(item, ToQString(DisplayName(object)));
    }
}

// Makes a new object visible and returns its item, loading the levels above it as needed. Null
// means that it has no place in the tree: no object, a flattened level, a root that isn't shown, a
// folder that is missing, or an exception.
CPelmTreeItems::Item* CPelmTreeExplorer::OnObjectCreated(IUnknown* object)
{
    try {
        if (!object || Answers<ISpeakerEQ>(object) || Answers<ICrossoverConfig>(object))
            return nullptr;
        const com::ComPtr<_Root> root = RootOf(object);
        Item* current = root ? FindItem(root.Get()) : nullptr;
        // The root must be a top-level item, because the walk below starts from its folders.
        if (!current || current->parent != Top())
            return nullptr;

        // The path from the object up to the root, skipping the levels the tree flattens.
        std::vector<com::ComPtr<IUnknown>> path;
        com::ComPtr<_Collectable> at = com::QueryAs<_Collectable>(object);
        com::ComPtr<_Collection> collection;
        if (at)
            at->get_ParentBase(collection.Put());
        while (at && collection) {
            // The skipped objects and collections come as a pair, so the path still alternates.
            // For an ISpkrEQConfig inside a speaker EQ it holds the config and then the
            // ISpeakerEQs folder; the EQ and its ISpkrEQConfigs in between are left out.
            if (!Answers<ISpeakerEQ>(at.Get()) && !Answers<ICrossoverConfig>(at.Get()))
                path.emplace_back(at.Get());
            if (!Answers<ISpkrEQConfigs>(collection.Get()) &&
                !Answers<ISpkrEQDesigns>(collection.Get()))
                path.emplace_back(collection.Get());
            at = ParentItemOf(collection.Get());
            collection = nullptr;
            if (at)
                at->get_ParentBase(collection.Put());
        }
        // Only the root's folders are needed here; the loop below fills further levels along this
        // one path.
        if (!current->expandedOnce)
            InsertRootFolders(current);

        // From the top down: a collection's folder, then the object under it.
        for (std::size_t i = path.size(); i >= 2; i -= 2) {
            // The path runs from the bottom up, with each object before its folder. With four
            // entries, i = 4 takes folder 3 and member 2, then i = 2 takes folder 1 and member 0,
            // the new object.
            IUnknown* folderObject = path[i - 1].Get();
            IUnknown* member = path[i - 2].Get();
            Item* folder = FindChild(current, folderObject);
            if (!folder)
                return nullptr;
            Item* item = FindChild(folder, member);
            if (!item) {
                // An empty folder may not have been loaded yet. Inserting just the new object
                // would then hide its siblings, so all members are read, the new one among them; a
                // folder with children gets the one item.
                if (folder->children.empty()) {
                    InsertMembers(folder);
                    item = FindChild(folder, member);
                } else {
                    item = InsertObject(folder, member);
                }
                // The folder may have had no expander while it was empty, so the flag is set from
                // its present children.
                SetChildrenFlag(folder, !folder->children.empty());
            }
            if (!item)
                return nullptr;
            current = item;
        }
        return current;
    } catch (...) {
        return nullptr;
    }
}

// Handles the notice sent before the object leaves its collection.
void CPelmTreeExplorer::OnObjectDeleting(IUnknown* object)
{
    const auto item = com::QueryAs<_Collectable>(object);
    Item* shown = item ? FindItem(item.Get()) : nullptr;
    if (!shown)
        return;
    // The parent is read first, because shown is no longer valid after DeleteItem.
    Item* folder = shown->parent;
    DeleteItem(shown);
    // The count still includes the object being deleted, so 1 means that the folder is about to
    // become empty.
    if (folder && folder != Top() && IsFolder(folder) && Count(folder->object.Get()) == 1) {
        SetChildrenFlag(folder, false);
        Collapse(folder);
    }
}

// Removes the items below the folder but keeps the folder itself, collapsed and without an
// expander.
void CPelmTreeExplorer::OnCollectionEmptying(IUnknown* collection)
{
    Item* folder = FindItem(collection);
    if (!folder)
        return;
    DeleteChildren(folder);
    SetChildrenFlag(folder, false);
    Collapse(folder);
}

// Returns the object whose name an edit would change, or null when the item can't be renamed.
// Folders and roots fall out because they are no _Collectable. It changes nothing, so flags and
// data can call it freely.
com::ComPtr<_Collectable> CPelmTreeExplorer::BeginLabelEdit(Item* item) const
{
    IUnknown* object = item ? item->object.Get() : nullptr;
    auto collectable = com::QueryAs<_Collectable>(object);
    if (!collectable || Answers<IModelConfig>(object))
        return {};
    if (auto config = com::QueryAs<ISpkrEQConfig>(object)) {
        // The name edited is the owning speaker EQ's.
        com::ComPtr<ISpkrEQConfigs> configs;
        com::ComPtr<ISpeakerEQ> speaker;
        // Two steps up, from config to its collection and then to the speaker EQ; if either is
        // missing, the item is not editable.
        if (FAILED(config->get_Parent(configs.Put())) || !configs ||
            FAILED(configs->get_Parent(speaker.Put())) || !speaker)
            return {};
        return com::QueryAs<_Collectable>(speaker.Get());
    }
    return collectable;
}

bool CPelmTreeExplorer::EndLabelEdit(Item* item, const QString& text)
{
    const auto target = BeginLabelEdit(item);
    if (!target)
        return false;
    // QString stores 16-bit units, so they can be read as char16_t; passing the size avoids
    // relying on a terminator.
    const std::u16string name(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<std::size_t>(text.size()));
    const HRESULT hr = target->put_Name(com::ComBstr(name).Get());
    if (FAILED(hr)) {
        com::ComPtr<IErrorInfo> info;
        com::ComBstr description;
        // GetErrorInfo hands over the thread's error object and clears it, so it is asked right
        // after the failure. It returns S_FALSE, a success code, when there is none, hence the
        // comparison with S_OK.
        if (GetErrorInfo(0, info.Put()) == S_OK && info)
            info->GetDescription(description.Put());
        AfxMessageBox(com::Utf8FromBstr(description.Get()), MB_OK);
        return false;
    }
    // The text is built afresh from the item's own object, since the typed name may have gone to
    // the owning speaker EQ and the display text need not equal it.
    SetItemText(item, ToQString(DisplayName(item->object.Get())));
    return true;
}

// Qt calls this when an editor is committed; false tells it that the value was not taken, as after
// a failed rename.
bool CPelmTreeExplorer::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    return EndLabelEdit(ItemOf(index), value.toString());
}
