#pragma once

// The compound-file format: the committed layout read from (or last written to) the file, the
// working copy that streams change, and the commit that switches one for the other.
//
// A commit never writes over a sector (or mini sector) that the committed layout uses: changed
// streams, directory sectors, mini FAT sectors, FAT sectors and DIFAT sectors go to sectors free
// in the committed layout or past its end; then the file is synced, the header is written as
// the switch, and the file is synced again. A kill at any moment leaves the old or the new state.
//
// Opening reads the allocation table only as far as chains need it: the tables, the directory
// tree, the mini streams and the smaller streams (within a budget that grows with the number of
// entries, not with the file's size) are checked at once, every other stream's chain when it is
// first followed. A commit checks the new layout the same way before it switches to it.
#include "FileAccess.h"

#include "win/WinError.h"
#include "win/WinTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace storage {

inline constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
inline constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
inline constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

inline constexpr std::uint8_t kTypeUnused = 0;
inline constexpr std::uint8_t kTypeStorage = 1;
inline constexpr std::uint8_t kTypeStream = 2;
inline constexpr std::uint8_t kTypeRoot = 5;

inline constexpr std::size_t kMaxNameLength = 31;

// Names order by length first, then by their upper-case code units.
int CompareNames(const std::u16string& a, const std::u16string& b);
std::u16string UpperCaseName(const std::u16string& name);

struct DirectoryEntry
{
    // The entry as stored: fields this layer does not manage (class id, state bits, times)
    // are kept as they were.
    std::array<std::uint8_t, 128> raw{};
    std::u16string name;
    std::uint8_t type = kTypeUnused;
    std::uint8_t color = 1;
    std::uint32_t left = kNoStream;
    std::uint32_t right = kNoStream;
    std::uint32_t child = kNoStream;
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;

    static DirectoryEntry Unused();
    void Encode(std::uint16_t majorVersion);
};

// The allocation table, read one sector at a time when first needed and cached. Copies share
// the sectors they read; a change copies the sector it touches and marks it changed.
class FatTable
{
public:
    void Attach(int fd, std::uint32_t sectorShift, std::vector<std::uint32_t> sectors);
    std::uint64_t size() const { return std::uint64_t{m_sectors.size()} * m_perSector; }
    // False when the sector holding the entry cannot be read.
    bool Get(std::uint64_t index, std::uint32_t& value) const;
    bool IsLoaded(std::uint64_t block) const { return block < m_blocks.size() && m_blocks[block]; }
    // The table grows by free sectors as far as index needs; the entry takes the value.
    bool Set(std::uint32_t index, std::uint32_t value);
    const std::set<std::size_t>& Changed() const { return m_changed; }
    void EncodeBlock(std::size_t block, std::uint8_t* out) const;
    std::size_t Blocks() const { return m_sectors.size(); }
    // Where the table's sectors are now; blocks not read yet are read from there.
    void MoveTo(std::vector<std::uint32_t> sectors);
    void Settle() { m_changed.clear(); }

private:
    using Block = std::vector<std::uint32_t>;
    bool Load(std::size_t block) const;

    int m_fd = -1;
    std::uint32_t m_shift = 9;
    std::uint32_t m_perSector = 128;
    std::vector<std::uint32_t> m_sectors;
    mutable std::vector<std::shared_ptr<const Block>> m_blocks;
    std::set<std::size_t> m_changed;
};

struct Layout
{
    std::array<std::uint8_t, 512> header{};
    std::uint16_t majorVersion = 3;
    std::uint32_t sectorShift = 9;
    std::uint64_t sectorCount = 0; // sectors the file holds after its header

    FatTable fat;
    std::vector<std::uint32_t> fatSectors;
    std::vector<std::uint32_t> difatSectors;
    std::vector<std::uint32_t> miniFat;
    std::vector<std::uint32_t> miniFatChain;
    std::vector<std::uint32_t> directoryChain;
    std::vector<std::uint32_t> miniStreamChain;
    std::vector<DirectoryEntry> entries;

    // Derived by Index() and EnsureChain(): the chain of every stream whose chain has been
    // followed (sectors, or mini sectors when small), which sectors are known to be in use
    // (every table, every followed chain) and which mini sectors are, and the root's names.
    mutable std::vector<std::vector<std::uint32_t>> chains;
    mutable std::vector<bool> chainKnown;
    mutable std::vector<bool> sectorUsed;
    std::vector<bool> miniSectorUsed;
    std::map<std::u16string, std::uint32_t> rootNames; // upper-case name -> entry

    std::uint32_t SectorSize() const { return 1u << sectorShift; }
    std::uint32_t EntriesPerSector() const { return SectorSize() / 4; }
    std::uint64_t SectorOffset(std::uint32_t sector) const
    {
        return (static_cast<std::uint64_t>(sector) + 1) << sectorShift;
    }
    bool IsMini(const DirectoryEntry& entry) const { return entry.size < 4096; }

    // Checks the tables, the directory tree, the mini streams and the streams within the budget,
    // and fills the derived members.
    HRESULT Index();
    // Follows and checks a stream's chain the first time it is needed.
    HRESULT EnsureChain(std::uint32_t id) const;
};

class CompoundFile
{
public:
    // Reads and checks the layout of an open file. STG_E_FILEALREADYEXISTS when the file is not
    // a compound file, STG_E_DOCFILECORRUPT when it is a damaged one.
    static HRESULT Load(PosixFile file, CompoundFile& out);
    // Writes an empty compound file into a new, empty file.
    static HRESULT CreateEmpty(PosixFile file, CompoundFile& out);

    CompoundFile() = default;
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;
    CompoundFile(CompoundFile&&) = default;
    CompoundFile& operator=(CompoundFile&&) = default;

    const PosixFile& File() const { return m_file; }
    PosixFile& File() { return m_file; }

    // Working copy. Entry ids are stable until Revert.
    std::uint32_t Find(const std::u16string& name) const; // kNoStream when missing
    const DirectoryEntry& Entry(std::uint32_t id) const { return m_entries[id]; }
    std::vector<std::u16string> StreamNames() const;
    HRESULT AddStream(const std::u16string& name, std::uint32_t& id);

    std::uint64_t StreamSize(std::uint32_t id) const;
    HRESULT ReadStream(std::uint32_t id, std::uint64_t offset, void* buffer, std::size_t size,
                       std::size_t& done) const;
    HRESULT WriteStream(std::uint32_t id, std::uint64_t offset, const void* buffer,
                        std::size_t size);
    HRESULT ResizeStream(std::uint32_t id, std::uint64_t size);
    HRESULT TruncateStream(std::uint32_t id) { return ResizeStream(id, 0); }

    bool HasChanges() const { return m_changed; }
    HRESULT Commit();
    void Revert();

private:
    struct Content
    {
        bool replaced = false;
        std::vector<std::uint8_t> bytes;
    };

    HRESULT ReadCommitted(std::uint32_t id, std::uint64_t offset, void* buffer,
                          std::size_t size) const;
    HRESULT MakeReplaced(std::uint32_t id);
    std::uint64_t MaxStreamSize() const;
    void InsertIntoTree(std::uint32_t id);
    void ResetWorkingCopy();
    // Whether a layout built by Commit is one the reader accepts; fills its derived members.
    HRESULT CheckNewLayout(Layout& next) const;

    PosixFile m_file;
    Layout m_committed;
    std::vector<DirectoryEntry> m_entries;
    std::vector<Content> m_content;
    std::map<std::u16string, std::uint32_t> m_names;
    bool m_changed = false;
    std::uint32_t m_unusedHint = 1; // no unused entry before this one
};

} // namespace storage
