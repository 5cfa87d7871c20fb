/*
 * Derives an interface's type flags from its exact, case-sensitive name; a null name gives 0.
 */
#include "pelmo/TypeLib.h"

#include "com/Dispatch.h"

#include <cstring>

WORD PelmoInterfaceTypeFlags(const char* interfaceName) noexcept
{
    if (!interfaceName)
        return 0;
    // Returns early, so this interface is dispatch-only and gets neither the dual nor the
    // nonextensible flag.
    if (std::strcmp(interfaceName, "_IPELMEvents") == 0)
        return TYPEFLAG_FDISPATCHABLE;
    WORD flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    static const char* const kExtensible[] = {"IRoomPositions", "IRoomPosition", "IBoxCfgSpkrs",
                                              "IBoxCfgSpkr",    "IData",         "IDatum"};
    bool extensible = false;
    for (const char* name : kExtensible)
        extensible = extensible || std::strcmp(interfaceName, name) == 0;
    // Nonextensible promises callers no members beyond those described; the listed names make no
    // such promise.
    if (!extensible)
        flags |= TYPEFLAG_FNONEXTENSIBLE;
    if (std::strcmp(interfaceName, "IConfigs") == 0)
        flags |= TYPEFLAG_FHIDDEN;
    return flags;
}
