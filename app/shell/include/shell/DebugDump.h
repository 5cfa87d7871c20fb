#pragma once

// Diagnostic MAT files of the numerical stages, written only while the "LogMatlabFiles" setting
// is on, into the log folder.
#include "numrt/Array.h"
#include "win/WinTypes.h"

#include <initializer_list>
#include <string>
#include <utility>

// The switch and the log folder, set from the application's settings.
void SetMatlabDebugLog(bool enabled, const std::string& folder);
// The log folder (empty until set), where diagnostic files with a bare name go.
std::string GetLogFolder();

// A variable of a dump: a name and an array; a null array is saved as an empty one, a null name
// marks an absent pair.
using DebugVariable = std::pair<const char*, const numrt::Array*>;
inline constexpr std::size_t kMaxDebugVariables = 16;

// FALSE unless logging is on and the file was written (".mat" is added to a name without an
// extension); every failure is swallowed. Callers hold the numerical lock.
BOOL SaveMatlabDebugFile(const char* fileName, std::initializer_list<DebugVariable> variables);
