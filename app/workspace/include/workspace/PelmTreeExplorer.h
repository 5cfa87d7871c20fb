#pragma once

// The Project Explorer's tree without its window: the catalogue and one item per open project,
// their folders and objects inserted as the user expands them, and kept in step with the data
// model through the documents' update hints. The projects view is a thin view over it.
#include "workspace/PelmTreeItems.h"

#include "pelmo/BaseInterfaces.h"

#include <string>

inline constexpr char kCatalogueLabel[] = "Manufacturers and Microphones";

class CPelmTreeExplorer : public CPelmTreeItems
{
public:
    // Hint 261: the catalogue item, first at the root level.
    Item* AddCatalogue(_Root* catalogue);
    // Hint 259: a project item at the end.
    Item* AddProject(_Root* project, const QString& title);
    // Hints 260, 263 and 264: the root's item and its subtree go.
    void RemoveRootItem(IUnknown* root);
    // Hint 262: the project's item bold and expanded, every other root item plain.
    void SetActiveProject(IUnknown* project);
    // Hint 268.
    void RelabelCatalogue();
    // Hint 265: the project's item shows the project's name.
    void RelabelProject(IUnknown* project, const QString& name);
    // Whether a created object's item is made visible and selected when the program's
    // option to highlight new items is on.
    static bool IsHighlightedWhenNew(IUnknown* object);
    // Hint 297: an object renamed or changed.
    void OnObjectChanged(IUnknown* object);
    // Hint 304: shows a created object, populating the path to it on demand; the item, or null.
    Item* OnObjectCreated(IUnknown* object);
    // Hint 305: an object about to be deleted.
    void OnObjectDeleting(IUnknown* object);
    // Hint 306: a collection about to be emptied.
    void OnCollectionEmptying(IUnknown* collection);

    // The first expansion of an item inserts what it shows.
    void Expanding(Item* item);
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Label editing: the object whose Name is edited (a speaker-EQ configuration edits its
    // speaker EQ's), null when the item may not be edited.
    com::ComPtr<_Collectable> BeginLabelEdit(Item* item) const;
    // Writes the text; on success the item shows the new display name. A data-model error is
    // shown with its description and rejects the edit.
    bool EndLabelEdit(Item* item, const QString& text);

    Item* FindItem(IUnknown* object) const { return FindFrom(FirstRootItem(), object); }
    static bool IsFolder(const Item* item);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The edit role ends a label edit (EndLabelEdit).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    void InsertRootFolders(Item* rootItem);
    void InsertMembers(Item* folder);
    Item* InsertObject(Item* folder, IUnknown* object);
    Item* InsertFolder(Item* parent, IUnknown* collection, bool underRoot);
    Item* FindChild(Item* parent, IUnknown* object) const;
};
