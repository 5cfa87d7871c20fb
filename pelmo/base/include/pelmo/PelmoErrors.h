#pragma once

// The module's own error identifiers. Each is a string-table text; its HRESULT is
// 0x80040000 plus the identifier.
#include "win/WinTypes.h"

#include <initializer_list>
#include <string>

enum PelmoErrorId : UINT {
    IDS_E_DUPLICATENAME = 4000,
    IDS_E_REMOVECHILDRENFIRST = 4001,
    IDS_E_CHANNELCOUNT = 4002,
    IDS_E_TOOMANYDIMENSIONS = 4003,
    IDS_E_NOTANARRAY = 4004,
    IDS_E_NOFILEOPEN = 4005,
    IDS_E_NOTFLOATARRAY = 4006,
    IDS_E_BADDATATYPE = 4007,
    IDS_E_REFERENCED = 4008,
    IDS_E_ORPHANED = 4009,
    IDS_E_NOOBJECT = 4010,
    IDS_E_NOTLOCATED = 4011,
    IDS_E_NULLOBJECTMAP = 4012,
    IDS_E_MODIFIEDBEFORELOAD = 4013,
    IDS_E_FORMAT = 4014,
    IDS_E_OTHERFILE = 4015,
    IDS_E_OTHERPARENT = 4016,
    IDS_E_INTERNAL = 4017,
    IDS_E_NOTALLREMOVED = 4018,
    IDS_E_CACHEBOUNDS = 4019,
    IDS_E_CLOSETOCHANGEMODE = 4020,
};

inline constexpr UINT kFirstPelmoError = IDS_E_DUPLICATENAME;
inline constexpr UINT kLastPelmoError = IDS_E_CLOSETOCHANGEMODE;

// 0x80040000 plus the identifier (severity error, interface facility).
constexpr HRESULT PelmoErrorResult(UINT id) noexcept
{
    return static_cast<HRESULT>(0x80040000u + id);
}

// The module's string table: error texts and the display texts of the collections. Null when
// the identifier has no text.
const char16_t* LoadPelmoString(UINT id) noexcept;

// Adds the texts of a group of classes to the string table. Each class source registers its
// texts at static initialisation, before the module serves its first request; an identifier
// that already has a text keeps it.
struct PelmoStringEntry
{
    UINT id;
    const char16_t* text;
};
class PelmoStringRegistration
{
public:
    PelmoStringRegistration(std::initializer_list<PelmoStringEntry> entries);
};

// Text 4017 with the bare file name (after the last backslash, slash or colon) and the line.
std::u16string FormatInternalError(const char* fileName, int line);
