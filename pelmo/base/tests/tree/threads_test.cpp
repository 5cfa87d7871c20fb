// One thread changes and saves while another enumerates and reads, with a small cache that
// keeps evicting images: nothing crashes, nothing is lost.
#include "SampleFixture.h"

#include <testing/TempFolder.h>
#include <atomic>
#include <filesystem>
#include <thread>

using namespace sample;

namespace {

namespace fs = std::filesystem;

// The calling thread is the only writer; the reader walks the same collection through the shared
// root. The values are checked on a new root that loads the file, so a write that reached only
// memory would show up.
TEST(Threads, ModifyAndSaveWhileAnotherThreadEnumerates)
{
    const sorvan::testing::TempFolder folder("pelmo-threads");
    const fs::path path = folder.Path() / "threads.pelmo";
    const com::ComBstr pathText(com::Utf16FromUtf8(path.string()));
    constexpr LONG kNotes = 40;
    constexpr LONG kRounds = 300;
    {
        auto root = NewRoot();
        com::ComPtr<ISampleNotes> loose;
        ASSERT_EQ(root->get_Loose(loose.Put()), S_OK);
        for (LONG i = 0; i < kNotes; ++i) {
            com::ComPtr<ISampleNote> note;
            ASSERT_EQ(
                loose->Add(com::ComBstr(u"n" + com::Utf16FromUtf8(std::to_string(i))), note.Put()),
                S_OK);
        }
        ASSERT_EQ(root->SaveFileAs(pathText), S_OK);
        ASSERT_EQ(root->SetCacheBounds(200, 600), S_OK);
        loose = nullptr;

        std::atomic<bool> done{false};
        std::atomic<long> reads{0};
        std::thread reader([&] {
            // The flag is tested only between passes, so the reader finishes its current
            // enumeration before it stops.
            while (!done) {
                com::ComPtr<ISampleNotes> notes;
                if (root->get_Loose(notes.Put()) != S_OK)
                    continue;
                com::ComPtr<IUnknown> unknown;
                notes->get__NewEnum(unknown.Put());
                auto enumeration = com::QueryAs<IEnumVARIANT>(unknown.Get());
                com::ComVariant element;
                while (enumeration && enumeration->Next(1, &element, nullptr) == S_OK) {
                    if (auto note = com::QueryAs<ISampleNote>(V_DISPATCH(&element))) {
                        LONG value = 0;
                        note->get_Value(&value);
                        ++reads;
                    }
                    // Next fills the same variant again without releasing what it held, so the
                    // reference from this step has to be dropped first.
                    VariantClear(&element);
                }
                LONG count = 0;
                notes->get_Count(&count);
            }
        });
        for (LONG round = 1; round <= kRounds; ++round) {
            com::ComPtr<ISampleNotes> notes;
            ASSERT_EQ(root->get_Loose(notes.Put()), S_OK);
            com::ComPtr<ISampleNote> note;
            // Positions start at 1: round 1 writes position 2, and round 40 wraps round to
            // position 1.
            ASSERT_EQ(notes->get_Item(round % kNotes + 1, note.Put()), S_OK);
            ASSERT_EQ(note->put_Value(round), S_OK);
            if (round % 25 == 0) {
                ASSERT_EQ(root->SaveFile(), S_OK);
            }
        }
        // Covers writes made after the last save in the loop. With 300 rounds there are none, but
        // a kRounds that is not a multiple of 25 would leave some.
        ASSERT_EQ(root->SaveFile(), S_OK);
        done = true;
        // The lambda captures root, done and reads by reference, so the thread must end before the
        // file is closed and they go out of scope.
        reader.join();
        EXPECT_GT(reads.load(), 0);
        ASSERT_EQ(root->CloseFile(), S_OK);
    }
    // Each note holds the last value written to it.
    auto reopened = NewRoot();
    ASSERT_EQ(reopened->OpenFile(pathText), S_OK);
    com::ComPtr<ISampleNotes> notes;
    ASSERT_EQ(reopened->get_Loose(notes.Put()), S_OK);
    for (LONG position = 1; position <= kNotes; ++position) {
        SCOPED_TRACE(position);
        com::ComPtr<ISampleNote> note;
        ASSERT_EQ(notes->get_Item(position, note.Put()), S_OK);
        LONG value = 0;
        note->get_Value(&value);
        // Repeats the writer's arithmetic and keeps the last matching round: position 21 is
        // written in rounds 20, 60 and so on up to 300 and expects 300, while position 22 expects
        // 261.
        LONG expected = 0;
        for (LONG round = 1; round <= kRounds; ++round)
            if (round % kNotes + 1 == position)
                expected = round;
        EXPECT_EQ(value, expected);
    }
    reopened = nullptr;
}

} // namespace
