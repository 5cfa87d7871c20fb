#pragma once

// How data-model methods leave rich error information on the calling thread.
#include "pelmo/PelmoErrors.h"

#include "com/ComTypes.h"

#include <string_view>

// Builds an error object for the identifier (its text, or "Unknown Error"), GUID_NULL and, as
// source, the ProgID of `clsid` (empty for GUID_NULL), installs it on the thread and returns
// the HRESULT: `hr`, or the identifier's HRESULT when `hr` is 0.
HRESULT ReportError(REFCLSID clsid, UINT errorId, REFIID iid, HRESULT hr);
// The same with a ready text (the internal-exception report).
HRESULT ReportErrorText(REFCLSID clsid, std::u16string_view text, REFIID iid, HRESULT hr);

// Keeps an inner call's failure reportable: the thread's current error object is copied into a
// new one (or "Unknown Error" when there is none) and installed again. S_OK, or the platform's
// failure.
HRESULT PropagateErrorInfo();

// The versioned ProgID registered for one of the module's classes; empty for any other.
std::u16string_view PelmoProgIdOf(REFCLSID clsid) noexcept;
