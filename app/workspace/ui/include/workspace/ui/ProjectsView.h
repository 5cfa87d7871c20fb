#pragma once

// The Project Explorer's window: a tree view of the workspace document over CPelmTreeExplorer,
// kept in step through the documents' update hints, a drag source and a drop target whose drop
// copies the object into the folder under the cursor.
#include "workspace/PelmTreeExplorer.h"
#include "workspace/ui/PelmTreeCtrl.h"
#include "workspace/ui/TreeDrop.h"

#include "mfc/command/CommandTarget.h"
#include "shell/Document.h"

#include <functional>

class CFileDocument;
class CProjectDoc;
class QLineEdit;
class CWorkspaceDoc;

class CProjectsView : public CPelmTreeView, public IDocView, public CommandTarget
{
public:
    explicit CProjectsView(QWidget* parent = nullptr);
    ~CProjectsView() override;
    CProjectsView(const CProjectsView&) = delete;
    CProjectsView& operator=(const CProjectsView&) = delete;

    // Joins the workspace's views (null leaves them); the view leaves them when it goes.
    void SetDocument(CWorkspaceDoc* workspace);
    CWorkspaceDoc* Document() const { return m_pWorkspace; }
    CPelmTreeExplorer& Explorer() { return m_explorer; }

    void OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject) override;
    QWidget* ViewWidget() const override { return const_cast<CProjectsView*>(this); }

    // The caret item's object, or null.
    IUnknown* SelectedObject() const;
    // The document of the item: the workspace for the catalogue, the project's document for a
    // project; null when none.
    CFileDocument* GetItemDocument(const CPelmTreeItems::Item* item) const;

    // The menu of an object: the menu id (ItemPopupMenu's), the object and the screen point.
    using PopupHandler = std::function<void(unsigned menuId, IUnknown* object, const QPoint&)>;
    void SetPopupHandler(PopupHandler handler) { m_popup = std::move(handler); }
    // (-1, -1) opens the caret item's menu beside its text; any other point first selects the
    // item under it (none: no menu).
    void ShowContextMenu(const QPoint& globalPoint);
    // The menu the item gets: 0 for none (the catalogue item), 1231 for a project.
    unsigned ContextMenuOf(const CPelmTreeItems::Item* item, unsigned objectMenu) const;
    // How an object's popup menu is chosen (the program's ItemPopupMenu).
    void SetMenuChooser(std::function<unsigned(IUnknown*)> chooser)
    {
        m_chooseMenu = std::move(chooser);
    }

    // While a label is edited, its editor; else null. Copy and Paste then act on its text.
    QLineEdit* LabelEditor() const;
    // The folder a paste or drop goes to: the drop-highlighted item's object, else the caret's.
    IUnknown* TargetFolder() const;
    bool CanPaste() const;
    void Paste();

    // Whether a created object's item is made visible and selected (the program's option).
    void SetHighlightOption(std::function<bool()> option) { m_highlightNew = std::move(option); }
    // Rename: the caret item's label is edited when the rules let it be.
    void RenameCaretItem();
    // The project document of the caret item, or null.
    CProjectDoc* CaretProject() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    OpenRoots Roots() const;
    void RegisterCommands();

    CPelmTreeExplorer m_explorer;
    CWorkspaceDoc* m_pWorkspace = nullptr;
    CTreeDrop* m_pDrop = nullptr; // owned by the view as its child
    void ShowFirstTab(bool show);

    PopupHandler m_popup;
    std::function<unsigned(IUnknown*)> m_chooseMenu;
    std::function<bool()> m_highlightNew;
};

inline constexpr unsigned ID_EDIT_COPY = 57634;
inline constexpr unsigned ID_EDIT_PASTE = 57637;

// The project's menu (menu 1231 "_PROJECT_").
inline constexpr unsigned kProjectMenu = 1231;
