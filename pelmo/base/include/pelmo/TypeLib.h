#pragma once

// Identities of the PELMOLib type library: the library, its two creatable classes, the base
// interfaces every class interface derives from and the event interface.
#include "pelmo/ObjectId.h"
#include "pelmo/TypeLibEnums.h"

#include "com/ComTypes.h"

#include <cstring>

inline constexpr WORD kPelmoTypeLibMajor = 5;
inline constexpr WORD kPelmoTypeLibMinor = 1;
inline constexpr LCID kPelmoTypeLibLocale = 1033;
inline constexpr char16_t kPelmoTypeLibHelp[] = u"Pelmo 5.1 Type Library";

// The locale of every late-bound call the data model makes.
inline constexpr LCID kPelmoCallLocale = 0x0400;

constexpr GUID ToGuid(const ObjectId& id) noexcept
{
    GUID g{};
    g.Data1 = static_cast<DWORD>(id.bytes[0] | id.bytes[1] << 8 | id.bytes[2] << 16 |
                                 static_cast<DWORD>(id.bytes[3]) << 24);
    g.Data2 = static_cast<WORD>(id.bytes[4] | id.bytes[5] << 8);
    g.Data3 = static_cast<WORD>(id.bytes[6] | id.bytes[7] << 8);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = id.bytes[static_cast<std::size_t>(8 + i)];
    return g;
}

constexpr ObjectId ToObjectId(const GUID& g) noexcept
{
    ObjectId id;
    for (int i = 0; i < 4; ++i)
        id.bytes[static_cast<std::size_t>(i)] = static_cast<BYTE>(g.Data1 >> (8 * i));
    id.bytes[4] = static_cast<BYTE>(g.Data2);
    id.bytes[5] = static_cast<BYTE>(g.Data2 >> 8);
    id.bytes[6] = static_cast<BYTE>(g.Data3);
    id.bytes[7] = static_cast<BYTE>(g.Data3 >> 8);
    for (int i = 0; i < 8; ++i)
        id.bytes[static_cast<std::size_t>(8 + i)] = g.Data4[i];
    return id;
}

inline constexpr GUID LIBID_PELMOLib =
    ToGuid(MakeObjectId("{690C798A-F77F-492B-8E4A-A91E88C96DFD}"));
inline constexpr CLSID CLSID_Project =
    ToGuid(MakeObjectId("{09A5CDEB-2933-4F88-9196-E13F80993ABB}"));
inline constexpr CLSID CLSID_Specifications =
    ToGuid(MakeObjectId("{AE4045FE-5E8A-48C6-BD0A-62390B58EB09}"));

inline constexpr IID IID__Collectable =
    ToGuid(MakeObjectId("{C0A601E6-ED16-482F-9D6D-C83D3BF2B795}"));
inline constexpr IID IID__Collection =
    ToGuid(MakeObjectId("{9C4B66B6-4266-48AB-831D-CF2581D23B3F}"));
inline constexpr IID IID__Root = ToGuid(MakeObjectId("{618101A2-F6FA-4865-9633-803007C7BBED}"));
inline constexpr IID IID__IPELMEvents =
    ToGuid(MakeObjectId("{65A05DCF-B9B7-48AA-B2AA-63ED23D46896}"));
inline constexpr IID IID_IProject = ToGuid(MakeObjectId("{436EEFBE-A93F-411A-AE2B-5F41D14E2804}"));
inline constexpr IID IID_ISpecifications =
    ToGuid(MakeObjectId("{F44B6144-F9F0-40AA-83A5-27079AAAA8FF}"));

// Member counts of the base interfaces (after the seven IUnknown and IDispatch slots).
inline constexpr int kCollectableMemberCount = 25;
inline constexpr int kCollectionMemberCount = 17;
inline constexpr int kRootMemberCount = 20;

// Dispatch identifiers of the event interface's methods; they are also the record kinds.
inline constexpr DISPID DISPID_CollectionChanged = 1;
inline constexpr DISPID DISPID_ItemChanged = 2;
inline constexpr DISPID DISPID_RootChanged = 3;

// The ProgIDs of the two creatable classes (version-dependent form first).
inline constexpr char16_t kProjectProgId[] = u"Pelmo-Dev.Project.1";
inline constexpr char16_t kProjectVersionIndependentProgId[] = u"Pelmo-Dev.Project";
inline constexpr char16_t kSpecificationsProgId[] = u"Pelmo-Dev.Specifications.1";
inline constexpr char16_t kSpecificationsVersionIndependentProgId[] = u"Pelmo-Dev.Specifications";

// The type flags the library gives an interface, by name: dual, OLE-automation and
// dispatchable, non-extensible but for six interfaces, hidden for IConfigs; the event
// interface is dispatchable only.
WORD PelmoInterfaceTypeFlags(const char* interfaceName) noexcept;
