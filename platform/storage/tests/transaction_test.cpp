// Transacted and direct modes: what reaches the file and when, revert, snapshots of concurrent
// readers, and commits that write only what changed.
#include "storage/Storage.h"

#include "../src/CompoundFile.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads the raw file without the storage code, so tests can compare it byte for byte and notice
// even a change no stream would show. A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loads the file as it is on disk, beside any opener (the share locks are not consulted).
bool DiskHolds(const std::string& path, const std::u16string& name,
               const std::vector<std::uint8_t>& expected)
{
    storage::CompoundFile file;
    // A file that does not load counts as not holding the content, just as a missing stream or a
    // failed read does.
    if (FAILED(storage::CompoundFile::Load(storage::PosixFile(open(path.c_str(), O_RDONLY)), file)))
        return false;
    const std::uint32_t id = file.Find(name);
    if (id == storage::kNoStream)
        return false;
    // Sized from the stream itself and not from the expected bytes, so a stream that is too long
    // or too short fails the comparison as well.
    std::vector<std::uint8_t> bytes(file.StreamSize(id));
    std::size_t done = 0;
    return SUCCEEDED(file.ReadStream(id, 0, bytes.data(), bytes.size(), done)) && bytes == expected;
}

TEST(Transactions, NothingReachesTheFileBeforeTheStorageCommit)
{
    TempFolder folder;
    const std::string path = folder.File("t.cfb");
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
    ASSERT_EQ(WriteWholeStream(stg, u"ROOT", Pattern(100, 1)), S_OK);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    // The baseline for the two byte comparisons below, taken after a commit so that it is a
    // complete document.
    const auto committed = FileBytes(path);

    // Both changes need space the committed file has not given them: ROOT grows from 100 to 7000
    // bytes and Other is new. An early write would alter the file's bytes or its length.
    ASSERT_EQ(WriteWholeStream(stg, u"ROOT", Pattern(7000, 2)), S_OK);
    ASSERT_EQ(WriteWholeStream(stg, u"Other", Pattern(10, 3)), S_OK);
    EXPECT_EQ(FileBytes(path), committed);
    // A shared reader sees the committed state.
    IStorage* reader = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &reader), S_OK);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadWholeStream(reader, u"ROOT", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(100, 1));
    // The name is unknown to the reader although the writer has already created the stream in its
    // own uncommitted state.
    EXPECT_EQ(ReadWholeStream(reader, u"Other", bytes), STG_E_FILENOTFOUND);
    reader->Release();
    // Released without commit: the changes are gone.
    stg->Release();
    // The release must not touch the file either, not even in sectors that no stream uses.
    EXPECT_EQ(FileBytes(path), committed);
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &stg), S_OK);
    EXPECT_EQ(ReadWholeStream(stg, u"ROOT", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(100, 1));
    EXPECT_EQ(ReadWholeStream(stg, u"Other", bytes), STG_E_FILENOTFOUND);
    stg->Release();
}

TEST(Transactions, RevertDiscardsChangesAndRevertsOpenStreams)
{
    TempFolder folder;
    const std::string path = folder.File("t.cfb");
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
    ASSERT_EQ(WriteWholeStream(stg, u"Kept", Pattern(5000, 1)), S_OK);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);

    // Changes the committed stream and adds a new one, so Revert has both a replacement and a
    // creation to undo. Kept also drops from 5000 to 20 bytes, so its old content has to come back
    // from regular sectors.
    ASSERT_EQ(WriteWholeStream(stg, u"Kept", Pattern(20, 2)), S_OK);
    ASSERT_EQ(WriteWholeStream(stg, u"Dropped", Pattern(20, 3)), S_OK);
    IStream* open = nullptr;
    // Held open across the Revert on purpose, on a stream that the committed state does not
    // contain.
    ASSERT_EQ(stg->OpenStream(u"Dropped", nullptr, kDirectExclusive, 0, &open), S_OK);
    ASSERT_EQ(stg->Revert(), S_OK);
    // The object survives the Revert but is cut off from the storage. It refuses to write, and the
    // caller must still release it.
    EXPECT_EQ(open->Write("x", 1, nullptr), STG_E_REVERTED);
    open->Release();

    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadWholeStream(stg, u"Kept", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(5000, 1));
    EXPECT_EQ(ReadWholeStream(stg, u"Dropped", bytes), STG_E_FILENOTFOUND);
    // The storage goes on working after a revert.
    ASSERT_EQ(WriteWholeStream(stg, u"Later", Pattern(30, 4)), S_OK);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &stg), S_OK);
    EXPECT_EQ(ReadWholeStream(stg, u"Later", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(30, 4));
    // Kept is checked again from disk: the commit after the Revert must write the restored state
    // and not the discarded 20 bytes.
    EXPECT_EQ(ReadWholeStream(stg, u"Kept", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(5000, 1));
    stg->Release();
}

TEST(Transactions, DirectModeKeepsWritesThroughRevertAndRelease)
{
    TempFolder folder;
    const std::string path = folder.File("d.cfb");
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kDirectExclusive | STGM_CREATE, 0, &stg), S_OK);
    ASSERT_EQ(WriteWholeStream(stg, u"ROOT", Pattern(6000, 1)), S_OK);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    // DiskHolds looks past the share locks, which it has to here, as the storage is still open
    // exclusively.
    EXPECT_TRUE(DiskHolds(path, u"ROOT", Pattern(6000, 1)));
    // Revert has nothing to undo in direct mode: what was written stays.
    IStream* stream = nullptr;
    ASSERT_EQ(stg->CreateStream(u"Second", kCreateStream, 0, 0, &stream), S_OK);
    ASSERT_EQ(stream->Write("abc", 3, nullptr), S_OK);
    ASSERT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
    // Returns S_OK without undoing anything, and unlike in transacted mode the open stream stays
    // usable.
    ASSERT_EQ(stg->Revert(), S_OK);
    // Goes on at position 3, right after "abc", which gives the four bytes expected on disk below.
    ASSERT_EQ(stream->Write("d", 1, nullptr), S_OK);
    stream->Release();
    stg->Release(); // no storage commit: the release writes
    EXPECT_TRUE(DiskHolds(path, u"Second", {'a', 'b', 'c', 'd'}));
    // The write done by the release must leave the stream committed earlier as it was.
    EXPECT_TRUE(DiskHolds(path, u"ROOT", Pattern(6000, 1)));
}

TEST(Transactions, SharedReaderKeepsItsSnapshotWhileTheWriterCommits)
{
    TempFolder folder;
    const std::string path = folder.File("s.cfb");
    IStorage* writer = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &writer), S_OK);
    ASSERT_EQ(WriteWholeStream(writer, u"Big", Pattern(50000, 1)), S_OK);
    ASSERT_EQ(WriteWholeStream(writer, u"Small", Pattern(300, 2)), S_OK);
    ASSERT_EQ(writer->Commit(STGC_DEFAULT), S_OK);

    IStorage* reader = nullptr;
    // Opened between the first commit and the loop, so its snapshot is the state with patterns 1
    // and 2.
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &reader), S_OK);
    // Two commits: the second may not reuse what the first freed while the reader still holds
    // its snapshot of the file.
    for (int round = 0; round < 2; ++round) {
        // The second argument changes with the round, 10 then 11 for Big and 20 then 21 for Small,
        // so the bytes tell which commit they came from.
        ASSERT_EQ(WriteWholeStream(writer, u"Big", Pattern(50000, 10 + round)), S_OK);
        ASSERT_EQ(WriteWholeStream(writer, u"Small", Pattern(300, 20 + round)), S_OK);
        ASSERT_EQ(writer->Commit(STGC_DEFAULT), S_OK);
    }
    std::vector<std::uint8_t> bytes;
    // The test reads nothing through the reader until now, when two newer states have been
    // committed. The old sectors must therefore still hold their bytes, for the large stream and
    // for the one in the mini stream.
    EXPECT_EQ(ReadWholeStream(reader, u"Big", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(50000, 1));
    EXPECT_EQ(ReadWholeStream(reader, u"Small", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(300, 2));
    reader->Release();
    writer->Release();

    // A fresh open sees the last commit, round 1, whose pattern for Big is 10 + 1.
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &reader), S_OK);
    EXPECT_EQ(ReadWholeStream(reader, u"Big", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(50000, 11));
    reader->Release();
}

TEST(Transactions, CommitWritesOnlyWhatChangedAndReusesFreedSpace)
{
    TempFolder folder;
    const std::string path = folder.File("p.cfb");
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
    // Two letters make the names unique: i = 1 gives LargeBa and i = 27 gives LargeBb. The 40
    // streams add up to 8,000,000 bytes, so a commit that rewrote the whole file would stand out
    // clearly against the sector limit below.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(WriteWholeStream(stg,
                                   u"Large" + std::u16string(1, u'A' + i % 26) +
                                       std::u16string(1, u'a' + i / 26),
                                   Pattern(200000, i)),
                  S_OK);
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "Object" + std::to_string(i);
        ASSERT_EQ(WriteWholeStream(stg, std::u16string(name.begin(), name.end()), Pattern(200, i)),
                  S_OK);
    }
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Taken anew in each round, so only the changes of that round's commit are counted.
        const auto before = FileBytes(path);
        // LargeBa is the stream written with i = 1. In the first round it drops from 200000 bytes,
        // which fill 391 sectors, to 4096, which fill exactly 8 and are just enough to stay out of
        // the mini stream.
        ASSERT_EQ(WriteWholeStream(stg, u"LargeBa", Pattern(4096, 100 + round)), S_OK);
        ASSERT_EQ(WriteWholeStream(stg, u"Object77", Pattern(180, 200 + round)), S_OK);
        ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
        const auto after = FileBytes(path);
        // Counts differing 512-byte sectors over the length both copies share. Sectors added at
        // the end are not counted here; the size checks below cover them.
        std::size_t changedSectors = 0;
        for (std::size_t s = 0; s < std::min(before.size(), after.size()); s += 512)
            if (!std::equal(before.begin() + s, before.begin() + s + 512, after.begin() + s))
                ++changedSectors;
        // The 4 KiB stream (8 sectors), a mini sector or two, their directory sector, a few FAT
        // and mini FAT sectors, and the header.
        EXPECT_LE(changedSectors, 24u);
        // The first round cannot reuse the old 200 KB stream's sectors yet (the committed state
        // held them); later rounds fit into them.
        if (round == 0)
            EXPECT_LE(after.size(), before.size() + 32 * 512);
        else
            EXPECT_EQ(after.size(), before.size());
    }
    stg->Release();
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &stg), S_OK);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadWholeStream(stg, u"LargeBa", bytes), S_OK);
    // The last round is 2, hence patterns 100 + 2 and 200 + 2.
    EXPECT_EQ(bytes, Pattern(4096, 102));
    EXPECT_EQ(ReadWholeStream(stg, u"Object77", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(180, 202));
    // The last stream of the first commit, which no round touched, has to come through the partial
    // writes unchanged.
    EXPECT_EQ(ReadWholeStream(stg, u"Object1999", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(200, 1999));
    stg->Release();
}

} // namespace

namespace {

TEST(Transactions, ASecondWriterThatMissedACommitIsRefusedInsteadOfOverwriting)
{
    // Only modes that let two writers in (deny none) can get here.
    TempFolder folder;
    const std::string path = folder.File("w.cfb");
    IStorage* first = nullptr;
    ASSERT_EQ(StgCreateDocfile(
                  path.c_str(),
                  STGM_TRANSACTED | STGM_SHARE_DENY_NONE | STGM_READWRITE | STGM_CREATE, 0, &first),
              S_OK);
    // Gives second a committed state to open. Its later commit is judged against that state.
    ASSERT_EQ(first->Commit(STGC_DEFAULT), S_OK);
    IStorage* second = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr,
                             STGM_TRANSACTED | STGM_SHARE_DENY_NONE | STGM_READWRITE, nullptr, 0,
                             &second),
              S_OK);
    ASSERT_EQ(WriteWholeStream(first, u"ROOT", Pattern(5000, 1)), S_OK);
    ASSERT_EQ(first->Commit(STGC_DEFAULT), S_OK);
    // Writing succeeds although first has committed in the meantime, because the conflict is found
    // only when second commits.
    ASSERT_EQ(WriteWholeStream(second, u"ROOT", Pattern(5000, 2)), S_OK);
    // The file has moved on since second opened it. Writing its state now would drop first's 5000
    // bytes, so the commit fails and the changes stay out of the file.
    EXPECT_EQ(second->Commit(STGC_DEFAULT), STG_E_NOTCURRENT);
    second->Release();
    first->Release();
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &first), S_OK);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadWholeStream(first, u"ROOT", bytes), S_OK);
    // The content of first's commit must be intact after both storages are gone, which shows that
    // neither the refused commit nor second's release wrote anything over it.
    EXPECT_EQ(bytes, Pattern(5000, 1));
    first->Release();
}

TEST(Transactions, CreatingOverAFileReplacesItWholeAndLeavesReadersTheirCopy)
{
    TempFolder folder;
    const std::string path = folder.File("r.cfb");
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
    ASSERT_EQ(WriteWholeStream(stg, u"ROOT", Pattern(9000, 1)), S_OK);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    IStorage* reader = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &reader), S_OK);
    // The shared reader does not exclude this mode, so the create succeeds while the old document
    // is still being read.
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
    std::vector<std::uint8_t> bytes;
    // The new document starts empty, even though the path it was created on holds a ROOT stream.
    EXPECT_EQ(ReadWholeStream(stg, u"ROOT", bytes), STG_E_FILENOTFOUND);
    EXPECT_EQ(ReadWholeStream(reader, u"ROOT", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(9000, 1));
    // This storage has committed nothing, so the path still names the old file, with the
    // permissions set above.
    stg->Release();
    reader->Release();
    struct stat info = {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Nothing but the file itself is left in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    // A temporary that outlived its storage would make this 2.
    EXPECT_EQ(files, 1);
}

// Over an existing file, the new one takes its place only with a commit that gives it streams;
// one released before that leaves the old file as it was.
TEST(Transactions, ReplacingAFileWaitsForACommitWithContent)
{
    TempFolder folder;
    const std::string path = folder.File("c.cfb");
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
    ASSERT_EQ(WriteWholeStream(stg, u"ROOT", Pattern(700, 1)), S_OK);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();

    // Opens the path as an independent shared reader on each call, so it reports what a new opener
    // would find at that moment, even while stg is open. A failed open is recorded and gives an
    // empty result, without using the null pointer.
    auto contentOf = [&path] {
        IStorage* reader = nullptr;
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &reader), S_OK);
        if (reader != nullptr) {
            EXPECT_EQ(ReadWholeStream(reader, u"ROOT", bytes), S_OK);
            reader->Release();
        }
        return bytes;
    };
    // Covers the transacted and the direct way of creating, since the rule about empty commits
    // holds for both.
    for (DWORD mode : {kReadWriteDenyWrite, kDirectExclusive}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(StgCreateDocfile(path.c_str(), mode | STGM_CREATE, 0, &stg), S_OK);
        // The commit reports success, but the new document has no streams yet, so the path keeps
        // the old file.
        ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
        // In the second round stg is open exclusively, yet a shared open of the path must succeed,
        // as the path still names the old file.
        EXPECT_EQ(contentOf(), Pattern(700, 1));
        stg->Release();
        EXPECT_EQ(contentOf(), Pattern(700, 1));
    }
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
    ASSERT_EQ(WriteWholeStream(stg, u"ROOT", Pattern(900, 2)), S_OK);
    // The new document now has a stream, but it is uncommitted, so other openers still find the
    // 700 old bytes.
    EXPECT_EQ(contentOf(), Pattern(700, 1));
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(contentOf(), Pattern(900, 2));
    // Later commits go to the file that took the old one's place.
    ASSERT_EQ(WriteWholeStream(stg, u"ROOT", Pattern(300, 3)), S_OK);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();
    EXPECT_EQ(contentOf(), Pattern(300, 3));
    // Direct mode: the final release commits, and that commit replaces the file.
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kDirectExclusive | STGM_CREATE, 0, &stg), S_OK);
    ASSERT_EQ(WriteWholeStream(stg, u"ROOT", Pattern(100, 4)), S_OK);
    stg->Release();
    EXPECT_EQ(contentOf(), Pattern(100, 4));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    // Two abandoned and two completed replacements must leave just the document behind.
    EXPECT_EQ(files, 1);
}

// A file this process holds open, exclusively, is replaced as any other: the holder's own locks
// do not stand in the way, the new file takes the old one's place only with a commit that gives
// it streams, and one released before leaves the old file. Others' locks still count.
TEST(Transactions, AFileHeldOpenIsReplacedOverItsHoldersLocks)
{
    TempFolder folder;
    const std::string path = folder.File("held.cfb");
    IStorage* held = nullptr;
    ASSERT_EQ(
        StgCreateDocfile(path.c_str(), kDirectExclusive | STGM_TRANSACTED | STGM_CREATE, 0, &held),
        S_OK);
    ASSERT_EQ(WriteWholeStream(held, u"ROOT", Pattern(800, 1)), S_OK);
    ASSERT_EQ(held->Commit(STGC_DEFAULT), S_OK);
    // Set on the old file so that the check further down can show the replacement taking over its
    // permissions.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    IStorage* other = nullptr;
    // A create by path is refused even though the holder is in this same process. Only a call that
    // is given the holder itself, as below, gets past its locks.
    EXPECT_EQ(StgCreateDocfile(path.c_str(), kDirectExclusive | STGM_CREATE, 0, &other),
              STG_E_SHAREVIOLATION);

    IStorage* stg = nullptr;
    // Takes the open storage in place of a path; the file to replace is the one held was opened
    // on.
    ASSERT_EQ(StgCreateDocfileOver(held, kDirectExclusive | STGM_TRANSACTED, &stg), S_OK);
    // Released without a commit, so the old content must still be on disk.
    stg->Release();
    EXPECT_TRUE(DiskHolds(path, u"ROOT", Pattern(800, 1)));

    ASSERT_EQ(StgCreateDocfileOver(held, kDirectExclusive | STGM_TRANSACTED, &stg), S_OK);
    // An empty commit succeeds but does not replace the file. The check two lines down finds the
    // old 800 bytes, with the new stream written but not yet committed.
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    ASSERT_EQ(WriteWholeStream(stg, u"ROOT", Pattern(900, 2)), S_OK);
    EXPECT_TRUE(DiskHolds(path, u"ROOT", Pattern(800, 1)));
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    EXPECT_TRUE(DiskHolds(path, u"ROOT", Pattern(900, 2)));
    // The holder still reads what it opened.
    std::vector<std::uint8_t> bytes;
    // The path names the new file by now, but held still has the old one open and must go on
    // reading its 800 bytes from there.
    EXPECT_EQ(ReadWholeStream(held, u"ROOT", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(800, 1));
    stg->Release();
    held->Release();
    struct stat info = {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The new file is now the one at the path, so its 0640 must have been carried over from the
    // file it replaced.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 1);

    // A storage over no file it may write is no holder.
    IStorage* reader = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &reader), S_OK);
    // The reader was opened without write access, so it cannot stand for the right to replace the
    // file.
    EXPECT_EQ(StgCreateDocfileOver(reader, kDirectExclusive, &stg), STG_E_INVALIDPARAMETER);
    // Before the call stg still had the value of a storage released earlier, so a null here proves
    // that the refused call cleared it.
    EXPECT_EQ(stg, nullptr);
    reader->Release();
}

// What a killed save left beside a file goes with the next open or save of that file; what a
// live process is writing, and other files' temporaries, stay.
TEST(Transactions, TemporariesOfDeadProcessesAreRemoved)
{
    TempFolder folder;
    const std::string path = folder.File("t.cfb");
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
    ASSERT_EQ(WriteWholeStream(stg, u"ROOT", Pattern(10, 1)), S_OK);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();
    // Makes a process id that belongs to no running process: the child exits at once and waitpid
    // reaps it, which a zombie would still need.
    const pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        _exit(0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    // The parent is a running process other than this one, which makes its id fit for the
    // temporary that must stay.
    const pid_t alive = getppid();
    // Creates a one-byte file in the folder and returns its full path. The stream is a temporary
    // closed at the end of its statement, so the file is complete before the next call looks at
    // the folder.
    auto touch = [&](const std::string& name) {
        std::ofstream(folder.File(name)) << "x";
        return folder.File(name);
    };
    // The name is made of a dot, the document's file name, the id of the writing process, a
    // further number and ".tmp". The three names after it differ in one part that matters: a live
    // process, another document, or an id that is not a number.
    const std::string stale = touch(".t.cfb." + std::to_string(dead) + ".12345.tmp");
    const std::string live = touch(".t.cfb." + std::to_string(alive) + ".12345.tmp");
    const std::string other = touch(".u.cfb." + std::to_string(dead) + ".12345.tmp");
    const std::string odd = touch(".t.cfb.x" + std::to_string(dead) + ".1.tmp");
    // Opening for reading is enough to set off the cleanup.
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &stg), S_OK);
    stg->Release();
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(odd));

    const std::string staleAgain = touch(".t.cfb." + std::to_string(dead) + ".9.tmp");
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
    // Checked while the new storage is still open and uncommitted, so the cleanup belongs to the
    // create itself and not to a commit or release.
    EXPECT_FALSE(std::filesystem::exists(staleAgain));
    stg->Release();
}

} // namespace
