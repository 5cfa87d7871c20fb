// Opening a file of 10,000 objects reads its root streams and directory only: the time and the
// memory it takes do not grow with what the object streams hold (the argument: characters in
// every note's name).
#include "SampleTree.h"

#include <testing/TempFolder.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

using namespace sample;

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 100;
constexpr int kNotesPerFolder = 99; // with the folders and their note lists: 10,000 objects

// One file per name length, made on first use and removed when the program ends.
struct BenchFile
{
    const sorvan::testing::TempFolder folder{"pelmo-open-bench"};
    const fs::path path = folder.Path() / "large.pelmo";
};

const fs::path& FileFor(int nameLength)
{
    static std::map<int, BenchFile> files;
    const auto [entry, added] = files.try_emplace(nameLength);
    const fs::path& path = entry->second.path;
    if (!added)
        return path;
    auto root = NewRoot();
    com::ComPtr<ISampleFolders> folders;
    root->get_Folders(folders.Put());
    const std::u16string longName(static_cast<std::size_t>(nameLength), u'n');
    for (int f = 0; f < kFolders; ++f) {
        com::ComPtr<ISampleFolder> folder;
        folders->Add(com::ComBstr(u"folder " + com::Utf16FromUtf8(std::to_string(f))),
                     folder.Put());
        com::ComPtr<ISampleNotes> notes;
        folder->get_Notes(notes.Put());
        for (int n = 0; n < kNotesPerFolder; ++n) {
            com::ComPtr<ISampleNote> note;
            notes->Add(com::ComBstr(longName + com::Utf16FromUtf8(std::to_string(n))), note.Put());
        }
    }
    if (root->SaveFileAs(com::ComBstr(com::Utf16FromUtf8(path.string()))) != S_OK ||
        root->CloseFile() != S_OK)
        std::abort();
    return path;
}

void OpenLargeFile(benchmark::State& state)
{
    const fs::path& path = FileFor(static_cast<int>(state.range(0)));
    const com::ComBstr pathText(com::Utf16FromUtf8(path.string()));
    std::size_t entries = 0;
    unsigned long long cached = 0;
    for (auto _ : state) {
        auto root = NewRoot();
        if (root->OpenFile(pathText) != S_OK)
            state.SkipWithError("OpenFile failed");
        auto* impl = static_cast<CSampleRoot*>(root.Get());
        entries = impl->m_store.Directory().size();
        cached = impl->m_store.CachedBytes();
        root->CloseFile();
    }
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
    state.counters["directory_entries"] = static_cast<double>(entries);
    state.counters["cached_image_bytes"] = static_cast<double>(cached);
}

} // namespace

BENCHMARK(OpenLargeFile)->Arg(1)->Arg(400)->Unit(benchmark::kMillisecond);
