#pragma once

// The data-model tree control's model: shows an object with its members and descendants as the
// caller's callback, or its type list and display flags, decide; tri-state check boxes; a
// refresh in place that keeps the items (with their expansion and checks) that still exist;
// and the data model's change events. The window (ui/PelmTreeCtrl.h) is a thin view over it.
#include "workspace/PelmTreeItems.h"

#include "shell/DataModelEvents.h"

#include "com/ComTypes.h"

#include <functional>
#include <vector>

// What the callback answers for an object.
inline constexpr BYTE kPelmTreeShow = 1;
inline constexpr BYTE kPelmTreeKeepEmpty = 2;
inline constexpr BYTE kPelmTreeDescend = 4;
inline constexpr BYTE kPelmTreeActiveCheck = 8;

// Check-box state image indexes; greyed ones (the user cannot toggle them) add 4.
inline constexpr int kCheckNone = 0;
inline constexpr int kCheckUnchecked = 1;
inline constexpr int kCheckPartly = 2;
inline constexpr int kCheckChecked = 3;
inline constexpr int kCheckGreyed = 4;

class CPelmTreeModel : public CPelmTreeItems, private IDataModelListener
{
public:
    using Callback = std::function<BYTE(IUnknown* object)>;
    // Display flags of SetFlags.
    static constexpr int kShowCollections = 1;
    static constexpr int kDescendHidden = 2;

    CPelmTreeModel();
    ~CPelmTreeModel() override;

    // Shows the object under the title; with `keep` the tree is refreshed in place. Whether the
    // tree holds any item afterwards; data-model errors are reported and give false.
    bool SetRoot(IUnknown* object, const QString& title, bool keep = false);
    void SetItemTypes(const std::vector<IID>& types) { m_types = types; }
    void SetFlags(int flags);
    void SetItemCallback(Callback callback) { m_callback = std::move(callback); }
    void EnableCheckBoxes(bool on) { m_bCheckBoxes = on; }
    void Advise(bool refresh);
    void Unadvise();
    bool IsAdvised() const { return static_cast<bool>(m_spEventSource); }
    // The tree's message 0x810B.
    void Refresh();

    Item* FindItem(IUnknown* object) const { return FindFrom(FirstRootItem(), object); }
    void SetItemCheck(Item* item, bool checked, bool propagate);
    static bool IsItemChecked(const Item* item);
    static bool IsGreyed(const Item* item) { return item->state > kCheckGreyed; }
    // Depth first: the next checked item without children, with its object; null at the end.
    Item* GetFirstCheckedItem(com::ComPtr<IUnknown>* object) const;
    Item* GetNextCheckedItem(Item* after, com::ComPtr<IUnknown>* object) const;
    int GetRootCount() const { return static_cast<int>(RootItems().size()); }

    // A click on the item's box, or the space key on it: toggles unless greyed, updates the
    // related items and tells the parent (0x810A). False when nothing was toggled.
    bool ToggleByUser(Item* item);
    void SetCheckChangedHandler(std::function<void(Item*)> handler)
    {
        m_checkChanged = std::move(handler);
    }
    // Updates the item's descendants and ancestors to its state (message 0x810A).
    void UpdateRelated(Item* item);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The check role toggles as a click does; the edit role writes the object's Name and is
    // itself rejected: the label follows the data model's name-change event.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    struct Decision
    {
        bool show = false;
        bool keepEmpty = false;
        bool descend = false;
        bool activeCheck = false;
    };
    Decision Decide(IUnknown* object) const;
    void Insert(IUnknown* object, Item* parent, const QString& label, bool refresh);
    void SetState(Item* item, int state);
    void MarkStale(Item* item);
    void DeleteStale(Item* item);

    void OnCollectionChanged(IUnknown* root, IUnknown* collection, LONG type) override;
    void OnItemChanged(IUnknown* root, IUnknown* item, LONG type) override;
    void OnRootChanged(IUnknown*) override {}

    QString m_strTitle;
    com::ComPtr<IUnknown> m_spRoot;
    com::ComPtr<IUnknown> m_spEventSource;
    CDataModelEvents m_events;
    bool m_bCheckBoxes = false;
    bool m_bDescendHidden = false;
    bool m_bShowCollections = true;
    std::vector<IID> m_types;
    Callback m_callback;
    std::function<void(Item*)> m_checkChanged;
};
