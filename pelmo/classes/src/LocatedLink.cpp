/*
 * Implements links to objects of the same project that are stored by ids instead of pointers. A
 * target is named by the ids of its speaker, its configuration and itself. Saving climbs from the
 * target to collect them, and loading descends from the project through the same levels to find it
 * again. Link classes share these functions by passing in their CLocatedLinkState and a
 * LocatedLinkTarget, which names the collection and interface to use. A link that fails to resolve
 * still loads successfully, without gaining a target, and PurgeLocatedLinks can then take it out
 * of its collection.
 */
#include "pelmo/classes/LocatedLink.h"

#include "pelmo/ErrorReport.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamString.h"
#include "pelmo/Timestamp.h"

#include "com/Dispatch.h"
#include "com/EnumVariant.h"
#include "com/Variant.h"

#include <vector>

namespace {

constexpr UINT kEmptyLinkTextId = 164;

const PelmoStringRegistration kLinkStrings({{kEmptyLinkTextId, u"empty"}});

// Dispatch ids of the properties the resolution descends through.
constexpr DISPID kProjectSpeakerEQs = 0x2;
constexpr DISPID kSpeakerSpkrEQConfigs = 0x1;

constexpr char16_t kNoTargetName[] = u"Empty";

// One step up: the object's parent as held in its node, when it can still be reached.
HRESULT ParentOf(IDispatch* object, com::ComPtr<IDispatch>* parent)
{
    // A foreign object, a lost node and a missing parent all give the same orphaned error.
    // SaveLocatedLink relies on this: it turns that one error into an absent link and lets others
    // fail the save.
    CObjectBase* base = ObjectBaseOf(object);
    if (!base || !base->m_node || !base->GetParentObject())
        return CObjectBase::ReportOrphaned();
    *parent = base->GetParentUnknown();
    return *parent ? S_OK : CObjectBase::ReportOrphaned();
}

HRESULT IdOf(IDispatch* object, com::ComBstr* id)
{
    CObjectBase* base = ObjectBaseOf(object);
    if (!base || !base->m_node)
        return CObjectBase::ReportOrphaned();
    return base->GetID(id->Put());
}

// The object a property of `owner` gives, by dispatch id, as IDispatch; null when it gives
// none.
com::ComPtr<IDispatch> DispatchProperty(IDispatch* owner, DISPID member)
{
    com::ComVariant value;
    // A null owner is accepted and gives null, so ResolveLocatedLink can chain its lookups without
    // testing each step.
    if (!owner || FAILED(com::GetPropertyByDispid(owner, member, &value)) ||
        V_VT(&value) != VT_DISPATCH)
        return {};
    return com::ComPtr<IDispatch>(V_DISPATCH(&value));
}

// A direct item of a collection by its ID text; null when not found.
com::ComPtr<IDispatch> FindDirectItem(IDispatch* collection, BSTR id)
{
    auto items = com::QueryAs<_Collection>(collection);
    if (!items || !id)
        return {};
    com::ComVariant found;
    if (items->FindID(id, 0, &found) != S_OK || V_VT(&found) != VT_DISPATCH)
        return {};
    return com::ComPtr<IDispatch>(V_DISPATCH(&found));
}

HRESULT RootOfTarget(IDispatch* target, com::ComPtr<_Root>* root)
{
    auto item = com::QueryAs<_Collectable>(target);
    if (!item)
        return E_NOINTERFACE;
    const HRESULT hr = item->get_RootBase(root->Put());
    if (FAILED(hr))
        PropagateErrorInfo();
    return hr;
}

CItemBase* ItemBaseOf(IUnknown* object)
{
    // The result is null both for an object that is not an item and for one ObjectBaseOf does not
    // know, so one test covers both.
    return dynamic_cast<CItemBase*>(ObjectBaseOf(object));
}

} // namespace

HRESULT WriteLocatedLinkRecord(CByteWriter& writer, const LocatedLinkRecord& record)
{
    // A record is a WORD flag followed, only when the link has a target, by the speaker,
    // configuration and target ids in that order. ReadLocatedLinkRecord depends on the same order.
    HRESULT hr = writer.WriteValue<WORD>(record.present ? 1 : 0);
    if (FAILED(hr) || !record.present)
        return hr;
    for (const com::ComBstr* text : {&record.speakerId, &record.configId, &record.targetId}) {
        hr = WriteStreamString(writer, text->Get());
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT ReadLocatedLinkRecord(CByteReader& reader, LocatedLinkRecord* record)
{
    WORD flag = 0;
    HRESULT hr = reader.ReadValue(&flag);
    // A read fault on the flag is reported as a plain E_FAIL; errors from the id texts are passed
    // on unchanged.
    if (FAILED(hr))
        return hr == STG_E_READFAULT ? E_FAIL : hr;
    // The record is filled apart and moved out at the end, so a failure between two ids leaves the
    // caller's record untouched.
    LocatedLinkRecord read;
    read.present = flag != 0;
    if (read.present) {
        for (com::ComBstr* text : {&read.speakerId, &read.configId, &read.targetId}) {
            hr = ReadStreamString(reader, text->Put());
            if (FAILED(hr))
                return hr;
        }
    }
    *record = std::move(read);
    return S_OK;
}

HRESULT FindLinkTargetAncestors(IDispatch* target, com::ComPtr<IDispatch>* config,
                                com::ComPtr<IDispatch>* speaker)
{
    com::ComPtr<IDispatch> targets;
    com::ComPtr<IDispatch> configs;
    // Four steps lead up: to the target's collection, the configuration, the configurations
    // collection and the speaker. If a later step fails, config may already be set, so the outputs
    // count only on success.
    HRESULT hr = ParentOf(target, &targets);
    if (SUCCEEDED(hr))
        hr = ParentOf(targets.Get(), config);
    if (SUCCEEDED(hr))
        hr = ParentOf(config->Get(), &configs);
    if (SUCCEEDED(hr))
        hr = ParentOf(configs.Get(), speaker);
    return hr;
}

HRESULT MakeLocatedLinkRecord(IDispatch* target, LocatedLinkRecord* record)
{
    *record = LocatedLinkRecord{};
    if (!target)
        return S_OK;
    com::ComPtr<IDispatch> config;
    com::ComPtr<IDispatch> speaker;
    HRESULT hr = FindLinkTargetAncestors(target, &config, &speaker);
    if (SUCCEEDED(hr))
        hr = IdOf(speaker.Get(), &record->speakerId);
    if (SUCCEEDED(hr))
        hr = IdOf(config.Get(), &record->configId);
    if (SUCCEEDED(hr))
        hr = IdOf(target, &record->targetId);
    if (FAILED(hr))
        return hr;
    // This is set last, so after a failure partway the record may hold some ids but still reads as
    // absent.
    record->present = true;
    return S_OK;
}

HRESULT ResolveLocatedLink(IUnknown* project, const LocatedLinkRecord& record,
                           const LocatedLinkTarget& kind, com::ComPtr<IDispatch>* target)
{
    *target = nullptr;
    // An absent record is a success with a null target, the same outcome as a target that is not
    // found. Callers must test the pointer and not just the result.
    if (!record.present)
        return S_OK;
    // The collections above the target are reached by their dispatch ids: the pattern needs
    // nothing more of the classes it descends through.
    auto root = com::QueryAs<IDispatch>(project);
    // A missing speaker gives null, and the two lookups after it pass that null along, so a break
    // at any level ends in found being null.
    auto speaker =
        FindDirectItem(DispatchProperty(root.Get(), kProjectSpeakerEQs).Get(), record.speakerId);
    auto config = FindDirectItem(DispatchProperty(speaker.Get(), kSpeakerSpkrEQConfigs).Get(),
                                 record.configId);
    auto found = FindDirectItem(DispatchProperty(config.Get(), kind.collectionDispid).Get(),
                                record.targetId);
    if (found)
        found->QueryInterface(kind.iid, target->PutVoid());
    return S_OK;
}

HRESULT TestSameProject(IDispatch* target, CObjectBase& holder)
{
    com::ComPtr<_Root> targetRoot;
    HRESULT hr = RootOfTarget(target, &targetRoot);
    if (FAILED(hr))
        return hr;
    com::ComPtr<_Root> holderRoot;
    hr = holder.GetRootPointer(IID__Root, holderRoot.PutVoid());
    if (FAILED(hr))
        return hr;
    // The comparison is left to IsSameObject because COM allows one object to hand out different
    // pointers for different interfaces, so raw pointers need not match.
    if (!com::IsSameObject(targetRoot.Get(), holderRoot.Get()))
        return CObjectBase::Report(IDS_E_OTHERFILE);
    return S_OK;
}

HRESULT LinkTargetSpeakerText(IDispatch* target, bool speakerDisplayName, std::u16string* text)
{
    com::ComPtr<IDispatch> config;
    com::ComPtr<IDispatch> speaker;
    const HRESULT hr = FindLinkTargetAncestors(target, &config, &speaker);
    if (FAILED(hr))
        return hr;
    // The speaker's text is taken as it comes: a failing read leaves it empty.
    text->clear();
    if (auto item = com::QueryAs<_Collectable>(speaker.Get())) {
        com::ComBstr name;
        if (speakerDisplayName)
            item->get_DisplayName(name.Put());
        else
            item->get_Name(name.Put());
        *text = std::u16string(name.View());
    }
    return S_OK;
}

HRESULT LinkTargetTimestampText(IDispatch* target, LONG dateFlags, LONG timeFlags,
                                std::u16string* text)
{
    // Timestamp and names are read through _Collectable, so these helpers need not know the
    // target's class.
    auto item = com::QueryAs<_Collectable>(target);
    if (!item)
        return E_NOINTERFACE;
    DATE when = 0;
    const HRESULT hr = item->get_Timestamp(&when);
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    *text = FormatTimestamp(when, dateFlags, timeFlags);
    return S_OK;
}

std::u16string EmptyLinkDisplayText()
{
    const char16_t* text = LoadPelmoString(kEmptyLinkTextId);
    return text ? std::u16string(text) : std::u16string();
}

CLocatedLinkState* LocatedLinkStateOf(IUnknown* link) noexcept
{
    return dynamic_cast<CLocatedLinkState*>(ObjectBaseOf(link));
}

HRESULT GetLinkTarget(CLocatedLinkState& state, IDispatch** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Having no target is not a failure, so SUCCEEDED alone does not tell a caller that it
    // received an object; only S_OK does.
    if (!state.m_pTarget)
        return S_FALSE;
    return state.m_pTarget.CopyTo(out);
}

HRESULT PutLinkTarget(CItemBase& link, CLocatedLinkState& state, const IID& targetIid,
                      IDispatch* target)
{
    // A link cannot be cleared through its put.
    if (!target)
        return E_POINTER;
    // Both the project test and the interface query come before the state changes, so a refused
    // target leaves the link pointing where it did.
    HRESULT hr = TestSameProject(target, link);
    if (FAILED(hr))
        return hr;
    com::ComPtr<IDispatch> typed;
    hr = target->QueryInterface(targetIid, typed.PutVoid());
    if (FAILED(hr))
        return hr;
    state.m_pTarget = typed;
    return link.SetModified(PQ_EV_DEFAULT, true, false);
}

HRESULT PutLinkName(CItemBase& link, CLocatedLinkState& state, BSTR name)
{
    if (!link.GetParentObject())
        return CObjectBase::ReportOrphaned();
    auto text = std::make_shared<const std::u16string>(com::BstrView(name));
    // Link and target share one string object. That works because the text is const: a later
    // rename puts a new pointer in a node and does not alter the text others hold.
    link.Node().m_pName = text;
    // Renaming a link renames its target, whose name the link shows.
    if (state.m_pTarget) {
        if (CItemBase* target = ItemBaseOf(state.m_pTarget.Get())) {
            target->Node().m_pName = text;
            const HRESULT hr = target->SetModified(PQ_EV_NAME_CHANGE, true, false);
            if (FAILED(hr))
                return hr;
        }
    }
    return link.SetModified(PQ_EV_NAME_CHANGE, true, false);
}

// The result is a string object in each case, so callers may dereference it at once: "Empty"
// without a target, otherwise the target's name. The fixed word is separate from the string-table
// text that EmptyLinkDisplayText returns.
std::shared_ptr<const std::u16string> LinkTargetName(CLocatedLinkState& state)
{
    if (!state.m_pTarget)
        return std::make_shared<const std::u16string>(kNoTargetName);
    com::ComBstr name;
    if (auto item = com::QueryAs<_Collectable>(state.m_pTarget.Get()))
        item->get_Name(name.Put());
    return std::make_shared<const std::u16string>(name.View());
}

HRESULT GetLinkDispatch(CLocatedLinkState& state, VARIANT* out)
{
    if (!out)
        return E_POINTER;
    // Clearing the variant first means that the S_FALSE return leaves it as VT_EMPTY and not with
    // whatever the caller had in it.
    VariantInit(out);
    if (!state.m_pTarget)
        return S_FALSE;
    V_VT(out) = VT_DISPATCH;
    return state.m_pTarget.CopyTo(&V_DISPATCH(out));
}

HRESULT GetLinkDependentLink(CLocatedLinkState& state, LONG position, VARIANT* out)
{
    // The target is the one dependent link, at position 0. Any other position answers S_FALSE
    // before out is looked at, so the variant then keeps its content.
    if (position != 0)
        return S_FALSE;
    if (!out)
        return E_POINTER;
    VariantInit(out);
    V_VT(out) = VT_DISPATCH;
    V_DISPATCH(out) = nullptr;
    if (!state.m_pTarget) {
        V_VT(out) = VT_EMPTY;
        return S_FALSE;
    }
    return state.m_pTarget->QueryInterface(IID_IDispatch,
                                           reinterpret_cast<void**>(&V_DISPATCH(out)));
}

HRESULT SaveLocatedLink(CLocatedLinkState& state, CByteWriter& writer, bool* present)
{
    if (present)
        *present = false;
    LocatedLinkRecord record;
    // The record is complete before the first byte is written, so a target whose ids cannot be
    // read does not leave a partial link in the stream.
    HRESULT hr = MakeLocatedLinkRecord(state.m_pTarget.Get(), &record);
    // A target that was removed from the tree cannot be named any more. Stored as a link
    // without a target, the next load drops it; failing here would fail every save of the
    // root, and such a link cannot always be removed.
    if (hr == PelmoErrorResult(IDS_E_ORPHANED)) {
        SetErrorInfo(0, nullptr);
        record = LocatedLinkRecord{};
        hr = S_OK;
    }
    if (FAILED(hr))
        return hr;
    hr = WriteLocatedLinkRecord(writer, record);
    if (SUCCEEDED(hr) && present)
        *present = record.present;
    return hr;
}

HRESULT LoadLocatedLink(CItemBase& link, CLocatedLinkState& state, const LocatedLinkTarget& kind,
                        CByteReader& reader, bool* resolved)
{
    *resolved = false;
    if (!link.GetRootObject())
        return CObjectBase::ReportOrphaned();
    LocatedLinkRecord record;
    // The record is read to its end whether or not its target exists, so a stream holding several
    // links stays in step after an unresolved one.
    HRESULT hr = ReadLocatedLinkRecord(reader, &record);
    if (FAILED(hr))
        return hr;
    com::ComPtr<IDispatch> target;
    hr = ResolveLocatedLink(link.GetRootUnknown().Get(), record, kind, &target);
    if (FAILED(hr))
        return hr;
    // A link that does not resolve stays as it was: its collection drops it.
    if (target) {
        state.m_pTarget = target;
        *resolved = true;
    }
    return S_OK;
}

HRESULT TestLinkTargetAttached(CLocatedLinkState& state)
{
    // A link without a target passes this test. Otherwise only the target's immediate parent is
    // looked at, not the whole way up to the root.
    if (!state.m_pTarget)
        return S_OK;
    com::ComPtr<IDispatch> parent;
    return ParentOf(state.m_pTarget.Get(), &parent);
}

HRESULT AddLocatedLink(CCollectionBase& links, const IID& targetIid, IDispatch* target,
                       IDispatch** out)
{
    if (!target || !out)
        return E_POINTER;
    *out = nullptr;
    HRESULT hr = TestSameProject(target, links);
    if (FAILED(hr))
        return hr;

    // A target is linked at most once per collection.
    {
        com::ComPtr<IUnknown> enumUnknown;
        hr = links.NewEnum(enumUnknown.Put());
        auto items = com::QueryAs<IEnumVARIANT>(enumUnknown.Get());
        // If the items cannot be listed, there is no way to show that the target is new, so the
        // link is refused with the duplicate error.
        if (FAILED(hr) || !items)
            return CObjectBase::Report(IDS_E_DUPLICATENAME);
        com::ComVariant entry;
        while (items->Next(1, &entry, nullptr) == S_OK) {
            com::ComVariant linked;
            auto item = V_VT(&entry) == VT_DISPATCH ? com::QueryAs<_Collectable>(V_DISPATCH(&entry))
                                                    : com::ComPtr<_Collectable>();
            // Links without a target do not answer S_OK with an object here and are passed over,
            // so they never count as duplicates.
            if (item && item->get_LinkDispatch(&linked) == S_OK && V_VT(&linked) == VT_DISPATCH) {
                auto linkedItem = com::QueryAs<_Collectable>(V_DISPATCH(&linked));
                if (linkedItem && linkedItem->IsSame(target, nullptr) == S_OK)
                    return CObjectBase::Report(IDS_E_DUPLICATENAME);
            }
            // Next writes over the variant without freeing it, so each pass must clear the entry
            // or the item's reference would leak.
            VariantClear(&entry);
        }
    }

    CRootBase* root = links.GetRootObject();
    if (!root)
        return CObjectBase::ReportOrphaned();
    // Up to this query nothing has been created, so a refusal leaves both the collection and the
    // store unchanged.
    com::ComPtr<IDispatch> typed;
    hr = target->QueryInterface(targetIid, typed.PutVoid());
    if (FAILED(hr))
        return hr;

    TInstancePtr<CObjectNode> node;
    {
        // CreateItemNode hands over one reference and the assignment adds another for the smart
        // pointer. Release gives the first one back; without it the node would never be freed.
        CObjectNode* created = links.CreateItemNode();
        node = created;
        created->Release();
    }
    hr = NewObjectID(node.get());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IDispatch> item;
    hr = links.QueryItem(node.get(), item.Put());
    if (FAILED(hr))
        return hr;
    // The new item must be both an item and a located link. This is settled before the node is
    // registered or listed, so a wrong class leaves no entry behind.
    CItemBase* base = ItemBaseOf(item.Get());
    CLocatedLinkState* state = LocatedLinkStateOf(item.Get());
    if (!base || !state)
        return E_NOINTERFACE;

    // Parent and root are set before the node enters the store and m_items, so the item is already
    // attached to the tree by the time it can be found there.
    base->SetParentUnknown(links.Identity());
    base->SetRootUnknown(links.GetRootUnknown().Get());
    base->SetModified(PQ_EV_DEFAULT, true, true);
    base->m_bLoaded = true;
    root->m_store.RegisterNode(node.get(), false);
    links.m_items.push_back(node);

    // Set directly: the put and its notice are not used.
    state->m_pTarget = typed;
    // The item has been set up by hand, so it no longer needs InitNew; the flag is cleared before
    // the creation is announced.
    base->m_dwClassFlags &= ~kClassFlagNeedsInitNew;
    hr = base->SetModified(PQ_EV_CREATE, true, false);
    if (FAILED(hr))
        return hr;
    // The item reports its own creation first, and then the collection reports that it has
    // changed.
    hr = root->NotifyChange(kCollectionChanged, links.Identity(), links.Node().m_id, PQ_EV_CREATE,
                            true);
    if (FAILED(hr))
        return hr;
    links.m_bModified = true;
    *out = item.Detach();
    return S_OK;
}

HRESULT PurgeLocatedLinks(CCollectionBase& links, const KeepResolvedLink& keep)
{
    if (!links.GetRootObject())
        return CObjectBase::ReportOrphaned();
    // The loop only notes positions and removes nothing, so an error return partway leaves the
    // collection with all its links.
    std::vector<LONG> marked;
    const auto nodes = links.m_items;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        TInstancePtr<CObjectNode> node = nodes[i];
        com::ComPtr<IDispatch> link;
        HRESULT hr = links.BindItem(&node, link.Put());
        if (FAILED(hr))
            return hr;
        auto item = com::QueryAs<_Collectable>(link.Get());
        com::ComVariant target;
        bool stays = item && item->get_LinkDispatch(&target) == S_OK &&
                     V_VT(&target) == VT_DISPATCH && V_DISPATCH(&target);
        // The callback is optional and is asked only about links that have a target; those without
        // one are marked whatever it would say.
        if (stays && keep) {
            hr = keep(link.Get(), V_DISPATCH(&target), &stays);
            if (FAILED(hr))
                return hr;
        }
        // Positions count from 1, and the removal below runs from the highest down. With 2 and 4
        // marked, taking 4 first leaves 2 valid, whereas taking 2 first would shift the other link
        // to 3.
        if (!stays)
            marked.push_back(static_cast<LONG>(i + 1));
    }
    // A link that cannot be removed stays in the collection without its target.
    for (auto at = marked.rbegin(); at != marked.rend(); ++at)
        links.RemoveItem(*at, false);
    return S_OK;
}
