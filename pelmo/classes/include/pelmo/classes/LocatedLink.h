#pragma once

// The located link: an item whose content is a counted reference to one measurement or
// correction of the same project. It takes no lock on its target, has no name of its own (its
// name is the target's, or "Empty"), and is stored as the ID texts of the target's speaker, of
// its speaker configuration and of the target, resolved again from the project downwards when
// it is read. A link collection drops, when its list is read, the links that did not resolve.
//
// A link class derives from CLocatedLink<T, IClass, Target> and answers its typed target
// property with GetTypedTarget / PutTypedTarget; its collection derives from
// CLocatedLinks<T, IClass, TLink, NameId> and answers Add with AddTypedLink.
#include "pelmo/ByteStream.h"
#include "pelmo/CollectableImpl.h"
#include "pelmo/CollectionImpl.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/ClassIids.h"
#include "pelmo/classes/NamedCollection.h"

#include "com/Bstr.h"
#include "com/Unknown.h"

#include <functional>
#include <memory>
#include <string>

// The kind of object a link refers to: its class interface, and the dispatch id of the
// property of ISpkrEQConfig that holds such objects.
struct LocatedLinkTarget
{
    IID iid;
    DISPID collectionDispid;
};
inline constexpr LocatedLinkTarget kMeasurementLinkTarget{IID_IMeasurement, 0x2};
inline constexpr LocatedLinkTarget kCorrectionLinkTarget{IID_ICorrection, 0x1};

// The stored record: a u16 presence flag, then, when it is not 0, the three ID texts as
// counted strings (u32 byte count with the 2-byte terminator, 0 for no text; UTF-16LE).
struct LocatedLinkRecord
{
    bool present = false;
    com::ComBstr speakerId;
    com::ComBstr configId;
    com::ComBstr targetId;
};

HRESULT WriteLocatedLinkRecord(CByteWriter& writer, const LocatedLinkRecord& record);
// Text counts are bounded by the bytes the stream holds; a count of 1, an odd count or one
// past the end is E_FAIL, as is a record that ends early.
HRESULT ReadLocatedLinkRecord(CByteReader& reader, LocatedLinkRecord* record);

// The target's speaker configuration and speaker, found by walking up from the target through
// the parents held in the nodes; 4009 when one of them cannot be reached (the target or an
// ancestor was removed, or the target is not an object of the data model).
HRESULT FindLinkTargetAncestors(IDispatch* target, com::ComPtr<IDispatch>* config,
                                com::ComPtr<IDispatch>* speaker);

// The record of a target (none for null): the walk above and the three IDs.
HRESULT MakeLocatedLinkRecord(IDispatch* target, LocatedLinkRecord* record);

// Resolves a present record from the project downwards through FindID of SpeakerEQs, of the
// speaker's SpkrEQConfigs and of the configuration's collection of `kind`. S_OK with *target
// empty when a text does not resolve; the target is the object's `kind.iid` interface.
HRESULT ResolveLocatedLink(IUnknown* project, const LocatedLinkRecord& record,
                           const LocatedLinkTarget& kind, com::ComPtr<IDispatch>* target);

// 4015 when `target` lies in another root than `holder`; errors of either root query are
// passed back (4009 for an orphaned holder).
HRESULT TestSameProject(IDispatch* target, CObjectBase& holder);

// The speaker's Name (or, with `speakerDisplayName`, its DisplayName) of a target found by the
// ancestor walk: 4009 when the walk fails.
HRESULT LinkTargetSpeakerText(IDispatch* target, bool speakerDisplayName, std::u16string* text);

// The target's Timestamp through FormatTimestamp with the given flags.
HRESULT LinkTargetTimestampText(IDispatch* target, LONG dateFlags, LONG timeFlags,
                                std::u16string* text);

// The text of string 164, "empty": the display text of a link without a target.
std::u16string EmptyLinkDisplayText();

// What a link holds, reachable from the shared steps whatever the link's class.
class CLocatedLinkState
{
public:
    virtual ~CLocatedLinkState() = default;

    // The target's class interface as its IDispatch (every class interface derives from
    // IDispatch alone), or null.
    com::ComPtr<IDispatch> m_pTarget;
};

CLocatedLinkState* LocatedLinkStateOf(IUnknown* link) noexcept;

// The steps the link templates share; `link` is the link item holding `state`.
HRESULT GetLinkTarget(CLocatedLinkState& state, IDispatch** out);
HRESULT PutLinkTarget(CItemBase& link, CLocatedLinkState& state, const IID& targetIid,
                      IDispatch* target);
HRESULT PutLinkName(CItemBase& link, CLocatedLinkState& state, BSTR name);
std::shared_ptr<const std::u16string> LinkTargetName(CLocatedLinkState& state);
HRESULT GetLinkDispatch(CLocatedLinkState& state, VARIANT* out);
HRESULT GetLinkDependentLink(CLocatedLinkState& state, LONG position, VARIANT* out);
// A target that can no longer be reached is written as no target. `present` tells whether
// the record names one.
HRESULT SaveLocatedLink(CLocatedLinkState& state, CByteWriter& writer, bool* present = nullptr);
// `resolved` tells whether the link has a target afterwards.
HRESULT LoadLocatedLink(CItemBase& link, CLocatedLinkState& state, const LocatedLinkTarget& kind,
                        CByteReader& reader, bool* resolved);
// S_OK when the link has no target or the target's parent collection can be reached; 4009
// otherwise (a link whose target was removed).
HRESULT TestLinkTargetAttached(CLocatedLinkState& state);

// The Add of the link collections: E_POINTER, 4015 for another project's target, 4000 when a
// link of the collection already refers to it, 4009 for an orphaned collection; otherwise a
// new link to it appended, with ItemChanged and CollectionChanged (PQ_EV_CREATE) queued.
HRESULT AddLocatedLink(CCollectionBase& links, const IID& targetIid, IDispatch* target,
                       IDispatch** out);

// Decides, during the purge, whether a resolved link stays: S_OK with *keep set or cleared; a
// failure ends the purge with nothing removed.
using KeepResolvedLink = std::function<HRESULT(IDispatch* link, IDispatch* target, bool* keep)>;

// The purge that follows the reading of a link collection's list: every link is bound (which
// loads it); those without a target, and those `keep` refuses, are removed without events,
// the highest position first. A failure to bind ends the purge with that error and nothing
// removed; failures of the removals are ignored.
HRESULT PurgeLocatedLinks(CCollectionBase& links, const KeepResolvedLink& keep = {});

template <class T, class IClass, const LocatedLinkTarget& Target, bool DeclaresTarget = false>
class CLocatedLink : public CCollectableImpl<T, IClass>, public CLocatedLinkState
{
    using Base = CCollectableImpl<T, IClass>;

public:
    static DWORD GetVersion() { return 0x80010001; }
    static const IID& TargetIid() { return Target.iid; }

    // No target; made now.
    HRESULT FinalConstruct() override
    {
        this->m_dtTimestamp = CurrentLocalDate();
        return S_OK;
    }

    HRESULT put_Name(BSTR newVal) override
    {
        return this->Locked([&] { return PutLinkName(*this, *this, newVal); });
    }

    bool DerivedName(std::shared_ptr<const std::u16string>* name) override
    {
        *name = LinkTargetName(*this);
        return true;
    }
    HRESULT IsLink(LONG* out) override
    {
        if (out)
            *out = 1;
        return S_OK;
    }
    HRESULT LinkDispatch(VARIANT* out) override { return GetLinkDispatch(*this, out); }

    LONG DependentLinkCount() const override { return DeclaresTarget ? 1 : 0; }
    HRESULT GetDependentLink(LONG position, VARIANT* out) override
    {
        if (!DeclaresTarget)
            return Base::GetDependentLink(position, out);
        return this->Locked([&] { return GetLinkDependentLink(*this, position, out); });
    }

    HRESULT Save(IStream* stream) override
    {
        CStreamWriter writer(stream);
        return SaveLocatedLink(*this, writer);
    }
    HRESULT Load(IStream* stream, DWORD, BOOL) override
    {
        CStreamReader reader(stream);
        bool resolved = false;
        return LoadLocatedLink(*this, *this, Target, reader, &resolved);
    }
    // A link has no initialisation of its own.
    HRESULT InitNew(BOOL isNew) override { return InitNewPlainItem(*this, isNew); }

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return IsEqualIID(riid, IClass::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK : S_FALSE;
    }

protected:
    template <class ITarget> HRESULT GetTypedTarget(ITarget** out)
    {
        return this->Locked(
            [&] { return GetLinkTarget(*this, reinterpret_cast<IDispatch**>(out)); });
    }
    template <class ITarget> HRESULT PutTypedTarget(ITarget* target)
    {
        return this->Locked([&] {
            return PutLinkTarget(*this, *this, Target.iid, reinterpret_cast<IDispatch*>(target));
        });
    }

    void FinalRelease() override
    {
        Base::FinalRelease();
        m_pTarget = nullptr;
    }
};

template <class T, class IClass, class TLink, UINT NameId>
class CLocatedLinks : public CNamedCollection<T, IClass, TLink, NameId>
{
    using Base = CNamedCollection<T, IClass, TLink, NameId>;

public:
    // The list is read on first use; the links that do not resolve go at once.
    HRESULT LoadFromStore() override
    {
        const bool wasLoaded = this->m_bLoaded;
        const HRESULT hr = Base::LoadFromStore();
        if (FAILED(hr) || wasLoaded || !this->m_bLoaded)
            return hr;
        return PurgeOnLoad();
    }

protected:
    virtual HRESULT PurgeOnLoad() { return PurgeLocatedLinks(*this); }

    template <class ITarget, class ILink> HRESULT AddTypedLink(ITarget* target, ILink** out)
    {
        return this->Locked([&] {
            return AddLocatedLink(*this, TLink::TargetIid(), reinterpret_cast<IDispatch*>(target),
                                  reinterpret_cast<IDispatch**>(out));
        });
    }
};
