/*
 * Fills a combo box with the named members of a COM collection, or with plain text lists, and maps
 * the selected entry back to its object. Each fill begins with Clear, so at most one source is
 * active: m_spCollection for object lists, m_bSignals for test signals, neither for averages.
 * SetCollection and the filtered fill also listen to the collection's root, and an event about the
 * shown collection leads to Refill, which fills again and tries to keep the selection. Typed text
 * stays pending in m_bEdited until Return, Tab or loss of focus.
 */
#include "workspace/ui/PelmCombo.h"

#include "workspace/ComboLists.h"

#include "com/Bstr.h"
#include "com/EnumVariant.h"
#include "com/Variant.h"
#include "mfc/Ansi.h"
#include "pelmo/TypeLibEnums.h"
#include "shell/ComError.h"
#include "shell/TestSignals.h"

namespace {

CString NameOf(_Collectable* item)
{
    com::ComBstr name;
    ThrowIfFailed(item->get_Name(name.Put()));
    return CString(com::Utf8FromBstr(name.Get()).c_str());
}

template <class Interface> com::ComPtr<Interface> As(IUnknown* object)
{
    return com::QueryAs<Interface>(object);
}

// Null is the same as nothing, not even another null. An item or a collection answers through its
// own IsSame, and that answer is final; COM identity counts only for other kinds of object.
bool Same(IUnknown* a, IUnknown* b)
{
    if (!a || !b)
        return false;
    LONG same = 0;
    if (auto item = As<_Collectable>(a))
        return item->IsSame(b, &same) == S_OK && same;
    if (auto collection = As<_Collection>(a))
        return collection->IsSame(b, &same) == S_OK && same;
    return com::IsSameObject(a, b);
}

} // namespace

CPelmCombo::CPelmCombo(int typedEntry, Style style) : m_nTypedEntry(typedEntry), m_style(style)
{
    m_events.Subscribe(this);
}

CPelmCombo::~CPelmCombo()
{
    // Clear can throw, and an exception leaving a destructor would end the program. Unsubscribing
    // follows in either case.
    try {
        Clear();
    } catch (...) {
    }
    m_events.Unsubscribe(this);
}

void CPelmCombo::AddObject(const CString& name, IUnknown* object)
{
    const int index = AddString(name);
    // The item data is the bare pointer that EntryObject hands back. Clear empties m_objects
    // together with the entries, so the two stay in step.
    m_objects.emplace_back(object);
    SetItemDataPtr(index, object);
}

IUnknown* CPelmCombo::EntryObject(int n) const
{
    // For test signals the item data is a resource number, which must not be read as a pointer.
    return m_bSignals ? nullptr : static_cast<IUnknown*>(GetItemDataPtr(n));
}

void CPelmCombo::Clear()
{
    m_spFilter = nullptr;
    if (m_spCollection) {
        Disconnect();
        m_spCollection = nullptr;
    }
    m_bWithNone = false;
    m_bSignals = false;
    ResetContent();
    m_objects.clear();
    SetCurSel(CB_ERR);
    if (m_style != Style::DropDownList)
        SetWindowText("");
    // Goes in before the members of the fill that follows, and has no object behind it.
    if (!m_strFixedEntry.IsEmpty())
        AddString(m_strFixedEntry);
}

void CPelmCombo::Connect(IUnknown* root)
{
    // The root is remembered only when Advise succeeded, so Disconnect does not unadvise a
    // connection that was never made.
    if (root && SUCCEEDED(m_events.Advise(root)))
        m_spEventRoot = root;
}

void CPelmCombo::Disconnect()
{
    if (m_spEventRoot)
        m_events.Unadvise(m_spEventRoot.Get());
    m_spEventRoot = nullptr;
}

void CPelmCombo::SetCollection(_Collection* collection)
{
    Clear();
    if (!collection)
        return;
    m_spCollection = collection;
    com::ComPtr<IUnknown> unknown;
    ThrowIfFailed(collection->get__NewEnum(unknown.Put()));
    const auto members = As<IEnumVARIANT>(unknown.Get());
    if (!members)
        ThrowIfFailed(E_NOINTERFACE);
    for (;;) {
        com::ComVariant element;
        ULONG fetched = 0;
        if (members->Next(1, &element, &fetched) != S_OK || fetched == 0)
            break;
        const auto item = As<_Collectable>(element.punkVal);
        if (!item) {
            // A member that is no item ends the fill with an empty list.
            Clear();
            return;
        }
        const CString name = NameOf(item.Get());
        // Members without a name are left out, so an entry's index need not follow from its place
        // in the collection.
        if (!name.IsEmpty())
            AddObject(name, item.Get());
    }
    // Connecting after the loop keeps an event from starting a Refill while entries are still
    // going in.
    com::ComPtr<_Root> root;
    ThrowIfFailed(collection->get_RootBase(root.Put()));
    Connect(root.Get());
}

void CPelmCombo::SetConfigs(IConfigs* configs)
{
    Clear();
    if (!configs)
        return;
    m_spCollection = configs;
    LONG count = 0;
    ThrowIfFailed(configs->get_Count(&count));
    // The collection counts from 1: a count of 3 reads items 1, 2 and 3. A config that cannot be
    // read is skipped and does not end the fill.
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<IConfig> config;
        com::ComBstr name;
        if (FAILED(configs->get_Item(i, config.Put())) || !config ||
            FAILED(config->get_Name(name.Put())))
            continue;
        AddObject(CString(com::Utf8FromBstr(name.Get()).c_str()), config.Get());
    }
}

void CPelmCombo::SetMicrophones(IMicrophones* microphones, bool withNone)
{
    SetCollection(microphones);
    if (withNone) {
        // Appended after the microphones, because SelectItem takes the last entry when it is given
        // null. With three microphones and no fixed entry, this one gets index 3.
        AddString(kNoMicCorrection);
        m_bWithNone = true;
    }
}

void CPelmCombo::SetCollectionFiltered(ISpeakerEQs* speakerEQs, IModel* model)
{
    Clear();
    if (!speakerEQs)
        return;
    m_spCollection = speakerEQs;
    m_spFilter = model;
    LONG count = 0;
    ThrowIfFailed(speakerEQs->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<ISpeakerEQ> speakerEQ;
        com::ComPtr<IModel> itsModel;
        ThrowIfFailed(speakerEQs->get_Item(i, speakerEQ.Put()));
        ThrowIfFailed(speakerEQ->get_Model(itsModel.Put()));
        // A null filter model matches nothing, so the list then shows no EQ at all; an EQ without
        // a model is left out too.
        if (!model || !itsModel || !Same(itsModel.Get(), model))
            continue;
        AddObject(NameOf(speakerEQ.Get()), speakerEQ.Get());
    }
    com::ComPtr<IProject> root;
    ThrowIfFailed(speakerEQs->get_Root(root.Put()));
    Connect(root.Get());
}

void CPelmCombo::FillSignals(int maxLength, bool is96k)
{
    Clear();
    // Set after Clear, which resets it. The item data now holds the resource numbers that
    // GetSelectedSignal loads from.
    m_bSignals = true;
    for (const TestSignalEntry& entry : TestSignalList(maxLength, is96k, MoreMeasureSignals()))
        SetItemData(AddString(entry.name.c_str()), entry.resource);
}

void CPelmCombo::FillAverages()
{
    // No collection is set after this, so SelectItem and the typed getters answer FALSE for this
    // list.
    Clear();
    for (const std::string& entry : AveragesList())
        AddString(entry.c_str());
}

// Selects the entry that stands for the object, or clears the selection and returns FALSE. It
// sends no notification itself; Refill does that where needed.
BOOL CPelmCombo::SelectItem(IUnknown* object)
{
    if (!m_spCollection) {
        SetCurSel(CB_ERR);
        return FALSE;
    }
    if (!object) {
        if (As<IMicrophones>(m_spCollection.Get())) {
            SetCurSel(GetCount() - 1);
            return TRUE;
        }
        SetCurSel(CB_ERR);
        return FALSE;
    }
    CString name;
    if (auto item = As<_Collectable>(object))
        name = NameOf(item.Get());
    else if (auto config = As<IConfig>(object)) {
        com::ComBstr text;
        ThrowIfFailed(config->get_Name(text.Put()));
        name = CString(com::Utf8FromBstr(text.Get()).c_str());
    }
    // The entries whose text begins with the name, from the start, once round.
    for (int i = 0; i < GetCount(); ++i) {
        // The text is only a first filter and identity decides. For an object named Box, the
        // entries Box and Box 2 both pass here, and Same picks the right one, which also settles
        // duplicate names.
        const std::string text = GetLBText(i).str();
        if (text.compare(0, name.str().size(), name.str()) != 0)
            continue;
        if (Same(EntryObject(i), object)) {
            SetCurSel(i);
            return TRUE;
        }
    }
    SetCurSel(CB_ERR);
    return FALSE;
}

// TRUE needs a shown collection of the asked type and a selected entry. The output is cleared
// first, so it is null after FALSE; it can also be null after TRUE, when the entry's object does
// not offer Item.
template <class Collection, class Item> BOOL CPelmCombo::Selected(com::ComPtr<Item>* out) const
{
    if (out)
        *out = nullptr;
    if (!m_spCollection || !As<Collection>(m_spCollection.Get()) || GetCurSel() == CB_ERR)
        return FALSE;
    if (out)
        *out = As<Item>(EntryObject(GetCurSel()));
    return TRUE;
}

BOOL CPelmCombo::GetSelectedConfig(com::ComPtr<IConfig>* config) const
{
    return Selected<IConfigs>(config);
}
BOOL CPelmCombo::GetSelectedItem(com::ComPtr<_Collectable>* item) const
{
    return Selected<_Collection>(item);
}
BOOL CPelmCombo::GetSelectedSpeakerEQ(com::ComPtr<ISpeakerEQ>* speakerEQ) const
{
    return Selected<ISpeakerEQs>(speakerEQ);
}
BOOL CPelmCombo::GetSelectedModel(com::ComPtr<IModel>* model) const
{
    return Selected<IModels>(model);
}
BOOL CPelmCombo::GetSelectedManufacturer(com::ComPtr<IManufacturer>* manufacturer) const
{
    return Selected<IManufacturers>(manufacturer);
}
BOOL CPelmCombo::GetSelectedMicrophone(com::ComPtr<IMicrophone>* microphone) const
{
    return Selected<IMicrophones>(microphone);
}

const float* CPelmCombo::GetSelectedSignal(int* count) const
{
    if (count)
        *count = 0;
    if (!m_bSignals || GetCurSel() == CB_ERR)
        return nullptr;
    return LoadTestSignal(GetItemData(GetCurSel()), count);
}

void CPelmCombo::OnEditChange(const CString& text)
{
    // Typing into the edit part leaves no entry selected.
    SetCurSel(CB_ERR);
    m_bEdited = true;
    // Written after the selection is dropped, since a change of selection can also change the edit
    // text.
    SetWindowText(text);
    EditUpdate();
}

void CPelmCombo::OnSelChange()
{
    m_bEdited = false;
}

void CPelmCombo::OnKillFocus()
{
    // With m_nTypedEntry at 0, leaving the control commits nothing, while Return and Tab still do.
    if (m_nTypedEntry && m_bEdited)
        CommitTypedText();
    m_bEdited = false;
}

// Returns where the focus should go: 0 to stay, 2 for the next control, 3 for the previous one.
int CPelmCombo::OnEditKey(int key, bool shift)
{
    if (key == kKeyReturn) {
        CommitTypedText();
        return 0;
    }
    if (key == kKeyTab) {
        CommitTypedText();
        return shift ? 3 : 2;
    }
    return 0;
}

void CPelmCombo::CommitTypedText()
{
    if (GetCurSel() != CB_ERR || m_style == Style::DropDownList || !m_bEdited)
        return;
    // Cleared before any notification, so if the owner moves the focus in response, OnKillFocus
    // finds nothing left to commit.
    m_bEdited = false;
    const CString text = GetWindowText();
    if (text.IsEmpty())
        return;
    const int found = FindStringExact(-1, text);
    // The Win32 search of this name ignores case, so the entry found is compared once more with
    // the typed text.
    if (found != CB_ERR && GetLBText(found) == text) {
        SetCurSel(found);
        Send(Notification::Command, CBN_SELCHANGE);
    } else {
        Send(Notification::Notify, kPelmComboNoMatch);
    }
}

void CPelmCombo::Refill()
{
    com::ComPtr<IUnknown> selected;
    if (GetCurSel() != CB_ERR)
        selected = EntryObject(GetCurSel());
    const bool hadSelection = GetCurSel() != CB_ERR;
    const CString text = GetWindowText();
    // Local references, because the fill below starts with Clear, which drops the members they are
    // copied from. The flag for the extra entry is saved for the same reason.
    const com::ComPtr<IUnknown> collection = m_spCollection;
    const com::ComPtr<IUnknown> filter = m_spFilter;
    const bool withNone = m_bWithNone;
    if (auto speakerEQs = As<ISpeakerEQs>(collection.Get()); speakerEQs && filter)
        SetCollectionFiltered(speakerEQs.Get(), As<IModel>(filter.Get()).Get());
    else if (auto microphones = As<IMicrophones>(collection.Get()))
        SetMicrophones(microphones.Get(), withNone);
    else
        SetCollection(As<_Collection>(collection.Get()).Get());
    if (selected && SelectItem(selected.Get()))
        return;
    // The selected entry is gone or had no object to find it by, so the owner hears of a change.
    // Without an earlier selection, only the typed text that Clear wiped is put back.
    if (hadSelection)
        Send(Notification::Command, CBN_SELCHANGE);
    else if (m_style != Style::DropDownList)
        SetWindowText(text);
}

void CPelmCombo::OnCollectionChanged(IUnknown*, IUnknown* collection, LONG type)
{
    // These event types do not call for a new list; a refill before a removal would still find the
    // old members.
    if (type == PQ_EV_DEFAULT || type == PQ_EV_DATA_CHANGE || type == PQ_EV_BEFORE_REMOVEALL)
        return;
    try {
        if (m_spCollection && Same(collection, m_spCollection.Get()))
            Refill();
    } catch (...) {
    }
}

void CPelmCombo::OnItemChanged(IUnknown* root, IUnknown* item, LONG type)
{
    if (type == PQ_EV_DEFAULT || type == PQ_EV_DATA_CHANGE || type == PQ_EV_BEFORE_DELETE ||
        type == PQ_EV_FAIL_DELETE)
        return;
    try {
        const auto collectable = As<_Collectable>(item);
        if (!collectable || !m_spCollection)
            return;
        com::ComPtr<_Collection> parent;
        if (FAILED(collectable->get_ParentBase(parent.Put())) || !parent)
            return;
        // An item event counts only when the item's parent is the shown collection, and is then
        // handled as a change of that collection.
        if (Same(parent.Get(), m_spCollection.Get()))
            OnCollectionChanged(root, m_spCollection.Get(), type);
    } catch (...) {
    }
}
