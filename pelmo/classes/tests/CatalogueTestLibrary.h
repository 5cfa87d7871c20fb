#pragma once

// What the catalogue's tests share besides the classes' common test support: the error codes
// the catalogue reports.
#include "ClassTestSupport.h"

#include "pelmo/classes/CatalogueInterfaces.h"

namespace catalogue_test {

inline constexpr HRESULT kOrphaned = static_cast<HRESULT>(0x80040FA9);
inline constexpr HRESULT kModifiedBeforeLoad = static_cast<HRESULT>(0x80040FAD);
inline constexpr HRESULT kNotAllRemoved = static_cast<HRESULT>(0x80040FB2);
inline constexpr HRESULT kReferenced = static_cast<HRESULT>(0x80040FA8);
inline constexpr HRESULT kChannelCount = static_cast<HRESULT>(0x80040FA2);
inline constexpr HRESULT kTooManyDimensions = static_cast<HRESULT>(0x80040FA3);
inline constexpr HRESULT kNotAnArray = static_cast<HRESULT>(0x80040FA4);
inline constexpr HRESULT kFormat = static_cast<HRESULT>(0x80040FAE);

using class_test::ErrorText;

} // namespace catalogue_test
