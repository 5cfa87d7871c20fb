/*
 * Helpers that work on data model objects through the COM interfaces they answer to. They choose
 * an image number for an object, build unused names for new collection members, walk the tree of
 * items and collections with a callback, and look up members and type names through IDispatch. The
 * two walking functions differ in the per-item function they put into a WalkContext; Walk chooses
 * the start and WalkDataModelEnum does the recursion.
 */
#include "shell/DataModelHelpers.h"

#include "com/Bstr.h"
#include "com/EnumVariant.h"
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
#include "shell/ComError.h"

#include <cstdint>
#include <cstdio>

namespace {

template <class I> bool Answers(IUnknown* object)
{
    return static_cast<bool>(com::QueryAs<I>(object));
}

// The object's SampleRate property, whatever its type; 0 when it has none.
double SampleRateOf(IUnknown* object)
{
    const auto dispatch = com::QueryAs<IDispatch>(object);
    if (!dispatch)
        return 0;
    LPOLESTR name = const_cast<LPOLESTR>(u"SampleRate");
    DISPID id = 0;
    if (FAILED(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id)))
        return 0;
    com::ComVariant value;
    if (FAILED(com::GetPropertyByDispid(dispatch.Get(), id, &value)) ||
        FAILED(value.ChangeType(VT_R8)))
        return 0;
    return value.dblVal;
}

// Only a rate of exactly 96000 selects the second image; a missing or unreadable rate counts as
// normal.
int ByRate(IUnknown* object, int normal, int at96k)
{
    return SampleRateOf(object) == 96000 ? at96k : normal;
}

// The first matching interface wins, so the order of the tests is part of the result. An object
// that answers both a specific interface and _Collectable gets the specific image if that test
// comes earlier; IProject and ISpecifications are tested after it and count only for objects that
// are not _Collectable.
int ImageOf(IUnknown* object)
{
    if (!object)
        return 4;
    if (Answers<_Collection>(object))
        return 0;
    if (Answers<ISpeakerEQ>(object))
        return 7;
    if (Answers<IMeasurement>(object) || Answers<IRoomMeasurement>(object))
        return ByRate(object, 8, 38);
    if (Answers<IMicrophone>(object))
        return 9;
    if (Answers<IRoomEQ>(object))
        return 10;
    if (Answers<ICorrection>(object))
        return ByRate(object, 11, 39);
    if (Answers<IRoomCorrection>(object))
        return 11;
    // A link takes its image from the sample rate of its target, not its own. If the target cannot
    // be read this throws, and GetItemImage turns that into -1.
    if (const auto link = com::QueryAs<ISpkrCorrectionLink>(object)) {
        com::ComPtr<ICorrection> target;
        ThrowIfFailed(link->get_Correction(target.Put()));
        return ByRate(target.Get(), 14, 41);
    }
    if (Answers<IExpMeasureLink>(object))
        return 12;
    if (const auto link = com::QueryAs<ISpkrMeasureLink>(object)) {
        com::ComPtr<IMeasurement> target;
        ThrowIfFailed(link->get_Measurement(target.Put()));
        return ByRate(target.Get(), 12, 40);
    }
    if (Answers<_Collectable>(object))
        return 3;
    if (Answers<IProject>(object))
        return 15;
    if (Answers<ISpecifications>(object))
        return 6;
    return 3;
}

// Counts like spreadsheet columns, from 1: 26 is Z and 27 is AA. For 28 the first pass has 27,
// giving B and leaving 1, and the second has 0, giving A, so the result is AB. Zero gives an empty
// string.
std::string LetterCode(unsigned number)
{
    std::string code;
    while (number > 0) {
        --number;
        code.insert(code.begin(), static_cast<char>('A' + number % 26));
        number /= 26;
    }
    return code;
}

// Replaces the first printf-style field (%d or %s) of the format.
std::string Fill(const std::string& format, const std::string& value)
{
    const auto at = format.find('%');
    if (at == std::string::npos || at + 1 >= format.size())
        return format;
    return format.substr(0, at) + value + format.substr(at + 2);
}

bool Found(_Collection* collection, const std::string& name)
{
    com::ComBstr text(Utf8ToUtf16(name).c_str());
    com::ComVariant result;
    ThrowIfFailed(collection->FindName(text.Get(), &result));
    // An empty result or a null pointer means the name is free. A failing FindName throws instead,
    // and MakeUniqueItemName lets that pass to its caller.
    return result.vt == VT_DISPATCH ? result.pdispVal != nullptr
                                    : result.vt == VT_UNKNOWN && result.punkVal != nullptr;
}

} // namespace

// A null object is not an error and gives image 4; -1 means that the lookup failed.
void GetItemImage(int* image, IUnknown* object)
{
    if (!image)
        return;
    *image = -1;
    try {
        *image = ImageOf(object);
    } catch (...) {
        *image = -1;
    }
}

std::string ItemNameFormat(UINT formatId)
{
    switch (formatId) {
    case 535:
        return "Tavo Configuration %d";
    case 536:
        return "Correction Filter %d";
    case 537:
        return "Correction set %d";
    case 539:
        return "New Template %d";
    case 540:
        return "Measurement %s";
    case 541:
        return "New Item %d";
    case 542:
        return "New Manufacturer %d";
    case 543:
        return "Measurement %d";
    case 544:
        return "New Model %d";
    case 546:
        return "New Room Measurement %d";
    case 547:
        return "New Position %d";
    case 548:
        return "New Speaker %d";
    default:
        return {};
    }
}

// Mode 2 appends the number to the base and ignores the format. The other modes ignore the base
// and fill the format, with letters in mode 1 and decimal digits otherwise, so 3 becomes "New Item
// C" or "New Item 3".
std::string FormatItemName(const std::string& base, UINT formatId, unsigned number, int mode)
{
    if (mode == 2)
        return base + std::to_string(number);
    const std::string format = ItemNameFormat(formatId);
    return Fill(format, mode == 1 ? LetterCode(number) : std::to_string(number));
}

// As with images, the first interface that matches decides. Each ID returned here needs an entry
// in ItemNameFormat, because an empty format makes MakeUniqueItemName give up; 541 serves
// collections of other kinds.
UINT ItemNameFormatId(_Collection* collection)
{
    IUnknown* c = collection;
    if (Answers<ISpkrCorrectionGroups>(c))
        return 537;
    if (Answers<ICorrections>(c))
        return 536;
    if (Answers<IManufacturers>(c))
        return 542;
    if (Answers<IModels>(c))
        return 544;
    if (Answers<ISpeakerEQs>(c))
        return 548;
    if (Answers<IExperiments>(c))
        return 540;
    if (Answers<ISpkrEQDesigns>(c))
        return 539;
    if (Answers<IRoomPositions>(c))
        return 547;
    if (Answers<IRoomMeasurements>(c))
        return 546;
    if (Answers<IRoomCorrections>(c))
        return 536;
    if (Answers<IRoomCorrectionGroups>(c))
        return 537;
    if (Answers<IMeasurements>(c))
        return 543;
    if (Answers<IBoxCfgs>(c))
        return 535;
    return 541;
}

BOOL MakeUniqueItemName(_Collection* collection, std::string* name, int mode)
{
    if (!collection || !name)
        return FALSE;
    const UINT formatId = ItemNameFormatId(collection);
    if (mode != 2 && ItemNameFormat(formatId).empty())
        return FALSE;
    const std::string base = *name;
    const auto taken = [&](unsigned n) {
        return Found(collection, FormatItemName(base, formatId, n, mode));
    };
    // Probe for a free number, then bisect towards the first free one after a run of taken.
    std::uint32_t n = 1024;
    // Each step multiplies by 4, from 1024 up to 2^30. The next product would wrap to 0 in 32
    // bits, and the second condition ends the search there.
    while (taken(n) && static_cast<std::uint32_t>(n * 4) != 0)
        n *= 4;
    std::uint32_t lo = 1, hi = n;
    // With 1 to 3 taken, hi halves from 1024 down to 4, then lo moves to 2 and 3. This finds the
    // end of a run, not always the lowest gap: if just 2 is taken, the result is 3 although 1 is
    // free.
    while (lo != hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (taken(mid))
            lo = mid == lo ? hi : mid;
        else
            hi = mid;
    }
    *name = FormatItemName(base, formatId, hi, mode);
    return TRUE;
}

BOOL HasDispatchName(IDispatch* object, const char16_t* name)
{
    if (!object || !name)
        return FALSE;
    LPOLESTR names = const_cast<LPOLESTR>(name);
    DISPID id = 0;
    return SUCCEEDED(object->GetIDsOfNames(IID_NULL, &names, 1, 0, &id)) ? TRUE : FALSE;
}

namespace {

// The state of one walk, passed down through the recursion. perItem is called for each item and
// returns the kWalk flags; it usually gets them from callback, to which user is handed unchanged.
struct WalkContext
{
    com::ComPtr<IUnknown> reference;
    ItemCallback callback = nullptr;
    void* user = nullptr;
    int (*perItem)(_Collectable* item, WalkContext& context) = nullptr;
};

com::ComPtr<IEnumVARIANT> EnumOf(IUnknown* object)
{
    return object ? com::QueryAs<IEnumVARIANT>(object) : com::ComPtr<IEnumVARIANT>();
}

template <class I> com::ComPtr<IEnumVARIANT> DescendantsOf(I* object)
{
    com::ComPtr<IUnknown> unknown;
    if (FAILED(object->get_NewDescendantsEnum(unknown.Put())))
        return {};
    return EnumOf(unknown.Get());
}

// Walks one level and recurses into members and descendants. FALSE travels up and ends the whole
// walk, after an abort or when an enumerator cannot be obtained; TRUE ends just this level, so
// after kWalkStop the levels above go on. The end of the list, or an element that is not an
// object, also ends the level with TRUE.
BOOL WalkDataModelEnum(IEnumVARIANT* items, WalkContext& context)
{
    if (!items)
        return FALSE;
    LONG position = 0;
    for (;;) {
        com::ComVariant element;
        ULONG fetched = 0;
        if (items->Next(1, &element, &fetched) != S_OK || fetched == 0 ||
            element.vt != VT_DISPATCH || !element.pdispVal)
            return TRUE;
        // Counts from 1 and includes elements that are neither collection nor item, as Remove
        // below is given this position.
        ++position;
        IDispatch* object = element.pdispVal;
        if (const auto collection = com::QueryAs<_Collection>(object)) {
            com::ComPtr<IUnknown> members;
            if (FAILED(collection->get__NewEnum(members.Put())) ||
                !WalkDataModelEnum(EnumOf(members.Get()).Get(), context))
                return FALSE;
            if (!WalkDataModelEnum(DescendantsOf(collection.Get()).Get(), context))
                return FALSE;
        } else if (const auto item = com::QueryAs<_Collectable>(object)) {
            const int flags = context.perItem(item.Get(), context);
            // Removal is tested first and wins over the other flags. The descendants of such an
            // item are not visited, even when removing it fails.
            if (flags & kWalkRemove) {
                com::ComPtr<_Collection> parent;
                if (SUCCEEDED(item->get_ParentBase(parent.Put())) && parent &&
                    SUCCEEDED(parent->Remove(position))) {
                    // Continue after the removed element.
                    --position;
                    // Removal shifts the later elements down, so the enumerator is set up again.
                    // After removing the third element, position is 2; Reset and Skip(2) make the
                    // former fourth the next one.
                    items->Reset();
                    if (position > 0)
                        items->Skip(static_cast<ULONG>(position));
                }
            } else if (flags & kWalkAbort) {
                return FALSE;
            } else if (flags & kWalkStop) {
                return TRUE;
            } else if (!WalkDataModelEnum(DescendantsOf(item.Get()).Get(), context)) {
                return FALSE;
            }
        }
    }
}

// A reference that is neither an item nor a collection is taken as the root itself, and the result
// is null if it is not one.
com::ComPtr<_Root> RootOf(IUnknown* reference)
{
    com::ComPtr<_Root> root;
    if (const auto item = com::QueryAs<_Collectable>(reference))
        ThrowIfFailed(item->get_RootBase(root.Put()));
    else if (const auto collection = com::QueryAs<_Collection>(reference))
        ThrowIfFailed(collection->get_RootBase(root.Put()));
    else
        root = com::QueryAs<_Root>(reference);
    return root;
}

BOOL Walk(IUnknown* reference, IUnknown* enumerator, WalkContext& context)
{
    try {
        com::ComPtr<IEnumVARIANT> items = EnumOf(enumerator);
        // Without a usable enumerator the walk covers all descendants of the reference's root, not
        // just those below the reference.
        if (!items) {
            const auto root = RootOf(reference);
            if (!root)
                return FALSE;
            items = DescendantsOf(root.Get());
        }
        WalkDataModelEnum(items.Get(), context); // the walk's own answer is not passed on
        return TRUE;
    } catch (...) {
        // Exceptions thrown by the callback end here too and become FALSE. An aborted walk still
        // gives TRUE, so callers must pass their own outcome through user.
        return FALSE;
    }
}

} // namespace

// Calls back for links that point to the reference, passing the link and not its target. Other
// items return 0, so the walk goes on below them. A reference that is not a _Collectable matches
// nothing, yet the result can still be TRUE.
BOOL ForEachCollectionItem(IUnknown* reference, ItemCallback callback, IUnknown* enumerator,
                           void* user)
{
    if (!reference || !callback)
        return FALSE;
    WalkContext context{
        reference, callback, user, [](_Collectable* item, WalkContext& c) -> int {
            LONG isLink = 0;
            if (item->get_IsLink(&isLink) != S_OK || !isLink)
                return 0;
            com::ComVariant target;
            if (FAILED(item->get_LinkDispatch(&target)) || target.vt != VT_DISPATCH ||
                !target.pdispVal)
                return 0;
            LONG same = 0;
            const auto referenceItem = com::QueryAs<_Collectable>(c.reference.Get());
            if (!referenceItem || referenceItem->IsSame(target.pdispVal, &same) != S_OK || !same)
                return 0;
            return c.callback(item, c.user);
        }};
    return Walk(reference, enumerator, context);
}

// Calls back for every item the walk reaches, links included; the reference just serves to find
// the root when no enumerator is given.
BOOL ForEachItem(IUnknown* reference, ItemCallback callback, IUnknown* enumerator, void* user)
{
    if (!reference || !callback)
        return FALSE;
    WalkContext context{reference, callback, user, [](_Collectable* item, WalkContext& c) {
                            return c.callback(item, c.user);
                        }};
    return Walk(reference, enumerator, context);
}

// Searches the type information, so an object that offers none gives FALSE even if HasDispatchName
// would know the name. The comparison is exact, including case. A null name matches the first
// function whose own name cannot be read.
BOOL FindDispatchMember(IDispatch* object, const char16_t* name, DISPID* member)
{
    if (!object || !member)
        return FALSE;
    com::ComPtr<ITypeInfo> info;
    if (FAILED(object->GetTypeInfo(0, 0, info.Put())) || !info)
        return FALSE;
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes)) || !attributes)
        return FALSE;
    // Copied out because the attributes are invalid once released; the member ID below is saved
    // before its description is released for the same reason.
    const UINT count = attributes->cFuncs;
    info->ReleaseTypeAttr(attributes);
    for (UINT i = 0; i < count; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(i, &function)) || !function)
            continue;
        const MEMBERID id = function->memid;
        info->ReleaseFuncDesc(function);
        BSTR found = nullptr;
        UINT names = 0;
        const bool named = SUCCEEDED(info->GetNames(id, &found, 1, &names)) && names > 0 && found;
        const bool match = named ? (name && std::u16string_view(found) == name) : name == nullptr;
        // Frees the name on each pass, matched or not; SysFreeString accepts null.
        SysFreeString(found);
        if (match) {
            *member = id;
            return TRUE;
        }
    }
    return FALSE;
}

std::u16string GetDispatchTypeName(IDispatch* object)
{
    if (!object)
        return {};
    com::ComPtr<ITypeInfo> info;
    if (FAILED(object->GetTypeInfo(0, 0, info.Put())) || !info)
        return {};
    BSTR name = nullptr;
    // MEMBERID_NIL asks for the name of the type itself rather than of a member.
    if (FAILED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)) || !name)
        return {};
    std::u16string result(name);
    SysFreeString(name);
    return result;
}
