#pragma once

// Strings are UTF-8 in memory; files written for Windows hold them in the ANSI code page
// (Windows-1252) or in UTF-16.
#include <optional>
#include <string>
#include <string_view>

// Every byte is a character; the five bytes Windows-1252 leaves undefined map to the control
// characters of the same number, as Windows maps them.
std::string AnsiToUtf8(std::string_view ansi);
// Nothing when a character has no Windows-1252 byte. Bytes that are not valid UTF-8 are taken
// as Windows-1252 bytes already.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);

// UTF-16 code units (little or big endian does not matter here: these are values). An unpaired
// surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);
