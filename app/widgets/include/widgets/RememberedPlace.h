#pragma once

// A remembered window position of 32767 means none.
inline constexpr int kNoPosition = 32767;
