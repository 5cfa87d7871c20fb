#pragma once

#include <string>

// A copy of the text no longer than `maximum` characters: trimmed, then without blanks, then
// (for a maximum of 6 or more) its two ends around "...", then its first characters; empty for a
// negative maximum. Characters are UTF-16 units of the UTF-8 text.
std::string ShortenText(const std::string& text, int maximum);
