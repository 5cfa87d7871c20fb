/*
 * Puts byte vectors into named streams and gets them back through the storage interfaces, folding
 * each round trip into one HRESULT. Content comes from a seeded generator, so a test can rebuild
 * the expected bytes instead of keeping them. The write helper commits the stream alone;
 * committing the storage itself is left to the caller.
 */
#pragma once

// Helpers shared by the storage tests: named open modes, whole-stream reads and writes.
#include "storage/Storage.h"

#include <gtest/gtest.h>
#include <testing/TempFolder.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The open modes the tests use, by what they ask for.
inline constexpr DWORD kReadWriteDenyWrite =
    STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READWRITE;
inline constexpr DWORD kReadShared = STGM_TRANSACTED | STGM_SHARE_DENY_NONE | STGM_READ;
inline constexpr DWORD kDirectExclusive = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
inline constexpr DWORD kCreateStream = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

using sorvan::testing::TempFolder;

inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        // Unsigned arithmetic wraps at 32 bits. The top byte is taken because the low bits of such
        // a generator repeat after very few steps.
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

inline HRESULT WriteWholeStream(IStorage* stg, const std::u16string& name,
                                const std::vector<std::uint8_t>& bytes, DWORD mode = kCreateStream)
{
    IStream* stream = nullptr;
    HRESULT hr = stg->CreateStream(name.c_str(), mode, 0, 0, &stream);
    if (FAILED(hr))
        return hr;
    ULONG written = 0;
    hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    // A short write counts as a failure even when the call itself succeeded.
    if (SUCCEEDED(hr) && written != bytes.size())
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = stream->Commit(STGC_DEFAULT);
    stream->Release();
    return hr;
}

// The whole stream, or an error code.
inline HRESULT ReadWholeStream(IStorage* stg, const std::u16string& name,
                               std::vector<std::uint8_t>& bytes, DWORD mode = 0x10)
{
    // Cleared first, so a failed open does not leave the previous stream's bytes for a comparison
    // to match.
    bytes.clear();
    IStream* stream = nullptr;
    HRESULT hr = stg->OpenStream(name.c_str(), nullptr, mode, 0, &stream);
    if (FAILED(hr))
        return hr;
    STATSTG stat;
    hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (SUCCEEDED(hr)) {
        bytes.resize(stat.cbSize);
        ULONG read = 0;
        hr = stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
        if (SUCCEEDED(hr) && read != bytes.size())
            hr = E_FAIL;
    }
    stream->Release();
    return hr;
}
