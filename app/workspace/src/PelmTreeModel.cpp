/*
 * Fills the item tree from a root object of the data model and keeps it in step with change
 * events. SetRoot starts a recursive Insert that asks Decide, for each object, whether to show it
 * and whether to go below it. A refresh runs the same walk over the existing tree: items are
 * marked stale, those met again are kept, and the rest are deleted, so surviving items keep their
 * check state and expansion. Check marks spread down to children and are recomputed up to the
 * root. Event handlers filter by object and event type, then either refresh the tree or relabel
 * one item.
 */
#include "workspace/PelmTreeModel.h"

#include "workspace/PelmTreeObjects.h"

#include "com/Bstr.h"
#include "pelmo/TypeLibEnums.h"
#include "shell/DataModelHelpers.h"
#include "shell/ErrorReport.h"

#include <algorithm>

using namespace pelm_tree;

namespace {

constexpr int kStale = 1;
constexpr int kInserted = 2;
constexpr int kKept = 3;

QString ToQString(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CPelmTreeModel::CPelmTreeModel()
{
    m_events.Subscribe(this);
}

CPelmTreeModel::~CPelmTreeModel()
{
    // The connection to the event source is cut before this object leaves the subscriber list.
    Unadvise();
    m_events.Unsubscribe(this);
}

void CPelmTreeModel::SetFlags(int flags)
{
    m_bDescendHidden = (flags & kDescendHidden) != 0;
    m_bShowCollections = (flags & kShowCollections) != 0;
}

// A callback, when set, settles all four answers from its flag byte. Otherwise collections follow
// the flags of SetFlags, and collectables are shown if m_types is empty or lists their interface
// identifier. A hidden collectable is still walked when m_bDescendHidden is set. Without a
// callback, every object except the root keeps its item when it has no children.
CPelmTreeModel::Decision CPelmTreeModel::Decide(IUnknown* object) const
{
    Decision d;
    if (m_callback) {
        const BYTE flags = m_callback(object);
        d.show = flags & kPelmTreeShow;
        d.keepEmpty = flags & kPelmTreeKeepEmpty;
        d.descend = flags & kPelmTreeDescend;
        d.activeCheck = flags & kPelmTreeActiveCheck;
        return d;
    }
    if (Answers<_Collection>(object)) {
        d.show = m_bShowCollections;
        d.descend = m_bDescendHidden || m_bShowCollections;
    } else if (Answers<_Collectable>(object)) {
        if (m_types.empty()) {
            d.show = true;
        } else {
            const auto id = InterfaceId(object);
            d.show = id && std::find(m_types.begin(), m_types.end(), *id) != m_types.end();
        }
        d.descend = m_bDescendHidden || d.show;
    } else {
        d.show = d.descend = true;
    }
    d.keepEmpty = !com::IsSameObject(object, m_spRoot.Get());
    d.activeCheck = m_bCheckBoxes;
    return d;
}

bool CPelmTreeModel::SetRoot(IUnknown* object, const QString& title, bool keep)
{
    try {
        // Keeping marks the present items for comparison with the new walk; otherwise the event
        // connection and all items go first, and Advise below connects to the new root.
        if (keep) {
            for (const auto& item : RootItems())
                MarkStale(item.get());
        } else {
            Unadvise();
            DeleteAll();
        }
        m_spRoot = object;
        m_strTitle = title;
        if (!object)
            return false;
        Insert(object, Top(), title, keep);
        if (keep) {
            DeleteStale(Top());
        }
        if (Item* first = FirstRootItem())
            Expand(first);
        Advise(false);
        return !RootItems().empty();
    } catch (...) {
        ReportCurrentException();
        return false;
    }
}

// Marks one level of children only, because Insert marks the children of each item it finds again
// before it goes deeper.
void CPelmTreeModel::MarkStale(Item* item)
{
    item->mark = kStale;
    for (const auto& child : item->children)
        child->mark = kStale;
}

void CPelmTreeModel::DeleteStale(Item* item)
{
    // Runs backwards so that deleting a row does not shift the rows still to be checked.
    for (std::size_t i = item->children.size(); i-- > 0;) {
        if (item->children[i]->mark == kStale)
            DeleteItem(item->children[i].get());
    }
}

// Adds the object under the parent, or finds its existing item on a refresh, then recurses into
// collection members and descendants. A hidden object that is still descended into leaves item
// equal to parent, so what lies below it attaches to the nearest shown ancestor.
void CPelmTreeModel::Insert(IUnknown* object, Item* parent, const QString& label, bool refresh)
{
    const Decision d = Decide(object);
    if (!d.show && !d.descend)
        return;
    Item* item = parent;
    if (d.show) {
        Item* found = nullptr;
        if (refresh) {
            for (const auto& child : parent->children) {
                // Items added during this pass are no candidates, so the match is against what the
                // tree held before.
                if (child->mark != kInserted && IsSame(object, child->object.Get())) {
                    found = child.get();
                    break;
                }
            }
        }
        if (found) {
            // The children count as stale until the recursion below meets them again; DeleteStale
            // then removes those it did not meet.
            found->mark = kKept;
            for (const auto& child : found->children)
                child->mark = kStale;
            item = found;
        } else {
            QString text = label;
            if (text.isEmpty())
                text = Answers<_Root>(object) && !Answers<_Collectable>(object) &&
                               !Answers<_Collection>(object)
                           ? QStringLiteral("Unknown")
                           : ToQString(DisplayName(object));
            item = InsertItem(parent == Top() ? nullptr : parent, object, text);
            GetItemImage(&item->image, object);
            // Without check boxes there is no state at all. With them the item starts unchecked,
            // and greyed unless the decision asks for an active check.
            item->state = !m_bCheckBoxes  ? kCheckNone
                          : d.activeCheck ? kCheckUnchecked
                                          : kCheckUnchecked + kCheckGreyed;
            item->mark = kInserted;
        }
    }
    if (d.descend) {
        if (Answers<_Collection>(object)) {
            for (const auto& member : Members(object))
                Insert(member.Get(), item, {}, refresh);
        }
        for (const auto& descendant : Descendants(object))
            Insert(descendant.Get(), item, {}, refresh);
    }
    // For a hidden object, item is still the parent, whose other members may not have been visited
    // yet. Cleaning up here would delete stale-marked siblings that are about to be found again.
    if (!d.show)
        return;
    if (refresh)
        DeleteStale(item);
    // Emptiness can be judged only after the recursion, since children may themselves have been
    // dropped in this way.
    if (d.descend && item->children.empty() && !d.keepEmpty)
        DeleteItem(item);
}

void CPelmTreeModel::Advise(bool refresh)
{
    if (!m_spEventSource && m_spRoot) {
        const com::ComPtr<_Root> root = RootOf(m_spRoot.Get());
        // The source is remembered only if advising succeeded, so a later call tries again and
        // Unadvise releases only a connection that was made.
        if (root && SUCCEEDED(m_events.Advise(root.Get())))
            m_spEventSource = root;
    }
    if (refresh)
        Refresh();
}

void CPelmTreeModel::Unadvise()
{
    if (m_spEventSource)
        m_events.Unadvise(m_spEventSource.Get());
    m_spEventSource = nullptr;
}

void CPelmTreeModel::Refresh()
{
    // The local reference keeps the root alive while SetRoot assigns m_spRoot anew.
    const com::ComPtr<IUnknown> root = m_spRoot;
    SetRoot(root.Get(), m_strTitle, true);
}

bool CPelmTreeModel::IsItemChecked(const Item* item)
{
    return item->state == kCheckChecked || item->state == kCheckChecked + kCheckGreyed;
}

void CPelmTreeModel::SetState(Item* item, int state)
{
    // The greyed part is carried over, so changing the check never changes whether the user may
    // click it. Items without a check box stay without one.
    const int greyed = IsGreyed(item) ? kCheckGreyed : 0;
    if (item->state == kCheckNone)
        return;
    item->state = state + greyed;
    if (state == kCheckChecked)
        EnsureVisible(item);
    Changed(item);
}

void CPelmTreeModel::SetItemCheck(Item* item, bool checked, bool propagate)
{
    if (!item)
        return;
    SetState(item, checked ? kCheckChecked : kCheckUnchecked);
    if (propagate)
        UpdateRelated(item);
}

// Gives the whole subtree the item's state, then recomputes each ancestor from its direct
// children. One checked and one unchecked child make the parent partly checked, and that in turn
// makes the grandparent partly checked. The climb must go upwards level by level, because each
// step reads the states just set below it.
void CPelmTreeModel::UpdateRelated(Item* item)
{
    const bool checked = IsItemChecked(item);
    const std::function<void(Item*)> down = [&](Item* at) {
        for (const auto& child : at->children) {
            SetState(child.get(), checked ? kCheckChecked : kCheckUnchecked);
            if (!child->children.empty())
                down(child.get());
        }
    };
    down(item);
    for (Item* up = item->parent; up && up != Top(); up = up->parent) {
        bool all = true;
        bool any = false;
        for (const auto& child : up->children) {
            const bool on = IsItemChecked(child.get());
            const bool partly =
                child->state == kCheckPartly || child->state == kCheckPartly + kCheckGreyed;
            all = all && on;
            any = any || on || partly;
        }
        SetState(up, all ? kCheckChecked : any ? kCheckPartly : kCheckUnchecked);
    }
}

bool CPelmTreeModel::ToggleByUser(Item* item)
{
    if (!item || item->state == kCheckNone || IsGreyed(item))
        return false;
    // A click on a partly checked item clears it and everything below, rather than completing it.
    const bool checkedOrPartly = item->state == kCheckChecked || item->state == kCheckPartly;
    SetState(item, checkedOrPartly ? kCheckUnchecked : kCheckChecked);
    UpdateRelated(item);
    if (m_checkChanged)
        m_checkChanged(item);
    return true;
}

CPelmTreeItems::Item* CPelmTreeModel::GetNextCheckedItem(Item* after,
                                                         com::ComPtr<IUnknown>* object) const
{
    for (Item* at = after ? NextInOrder(after) : nullptr; at; at = NextInOrder(at)) {
        // Only leaves are reported; a checked parent is passed over because its checked leaves
        // follow in the walk.
        if (at->children.empty() && IsItemChecked(at)) {
            if (object)
                *object = at->object;
            return at;
        }
    }
    if (object)
        *object = nullptr;
    return nullptr;
}

CPelmTreeItems::Item* CPelmTreeModel::GetFirstCheckedItem(com::ComPtr<IUnknown>* object) const
{
    Item* first = FirstRootItem();
    if (first && first->children.empty() && IsItemChecked(first)) {
        if (object)
            *object = first->object;
        return first;
    }
    return first ? GetNextCheckedItem(first, object) : nullptr;
}

Qt::ItemFlags CPelmTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    const Item* item = ItemOf(index);
    if (item->state != kCheckNone && !IsGreyed(item))
        result |= Qt::ItemIsUserCheckable;
    if (Answers<_Collectable>(item->object.Get()))
        result |= Qt::ItemIsEditable;
    return result;
}

QVariant CPelmTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Item* item = ItemOf(index);
    if (role == Qt::CheckStateRole) {
        if (item->state == kCheckNone)
            return {};
        // Takes the greyed part off before mapping, so greyed and active items show the same check
        // mark; flags is what withholds the click.
        const int state = item->state > kCheckGreyed ? item->state - kCheckGreyed : item->state;
        return state == kCheckChecked  ? Qt::Checked
               : state == kCheckPartly ? Qt::PartiallyChecked
                                       : Qt::Unchecked;
    }
    if (role == Qt::EditRole)
        return ToQString(Name(item->object.Get()));
    return CPelmTreeItems::data(index, role);
}

bool CPelmTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Item* item = ItemOf(index);
    if (!index.isValid())
        return false;
    if (role == Qt::CheckStateRole)
        return ToggleByUser(item);
    if (role == Qt::EditRole) {
        const QString text = value.toString();
        // An empty name is ignored, and objects that are not collectable cannot be renamed. The
        // item's text is not touched here; OnItemChanged rewrites it when a change event for the
        // object arrives.
        const auto collectable = com::QueryAs<_Collectable>(item->object.Get());
        if (collectable && !text.isEmpty()) {
            const std::u16string name(reinterpret_cast<const char16_t*>(text.utf16()),
                                      static_cast<std::size_t>(text.size()));
            collectable->put_Name(com::ComBstr(name).Get());
        }
        return false;
    }
    return false;
}

void CPelmTreeModel::OnCollectionChanged(IUnknown*, IUnknown* collection, LONG type)
{
    if (type == PQ_EV_DEFAULT || type == PQ_EV_DATA_CHANGE || type == PQ_EV_BEFORE_REMOVEALL)
        return;
    try {
        if (!Answers<_Collection>(collection))
            return;
        bool refresh = false;
        // With a callback the changed collection is judged on its own; otherwise the flags decide
        // for all collections alike. If collections are neither shown nor descended into, their
        // changes cannot alter the tree.
        if (m_callback) {
            const Decision d = Decide(collection);
            refresh = d.show || d.descend;
        } else {
            refresh = m_bDescendHidden || m_bShowCollections;
        }
        if (refresh)
            Refresh();
    } catch (...) {
    }
}

void CPelmTreeModel::OnItemChanged(IUnknown*, IUnknown* object, LONG type)
{
    if (type == PQ_EV_DEFAULT || type == PQ_EV_DATA_CHANGE || type == PQ_EV_BEFORE_DELETE ||
        type == PQ_EV_FAIL_DELETE)
        return;
    try {
        if (!Answers<_Collectable>(object))
            return;
        bool shown = false;
        if (m_callback) {
            shown = Decide(object).show;
        } else {
            const auto id = InterfaceId(object);
            shown = m_types.empty() ||
                    (id && std::find(m_types.begin(), m_types.end(), *id) != m_types.end());
        }
        if (!shown)
            return;
        // Only the label is renewed. Items appear and disappear through the refresh in
        // OnCollectionChanged.
        if (Item* item = FindItem(object))
            SetItemText(item, ToQString(DisplayName(object)));
    } catch (...) {
    }
}
