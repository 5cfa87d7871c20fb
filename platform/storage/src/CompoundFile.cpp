/*
 * Loads a compound file into a Layout of sector chains, directory entries and root names, serves
 * stream reads from it, and writes a changed state back as a new layout. Edits go to a working
 * copy: directory entries, a name map and whole stream contents in memory; the committed layout
 * stays as loaded until a commit succeeds. Commit places streams first, then the mini FAT, the
 * directory, and last the FAT and DIFAT, since each step changes what the next must record. New
 * content goes only to space the committed layout leaves free, and the header, written after a
 * sync, switches the file to the new state. FAT sectors and long chains are read only when needed,
 * so a failed read or a damaged chain can surface well after opening.
 */
#include "CompoundFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>
#include <utility>

namespace storage {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Signature of the pre-release format that Windows reports as an old format.
constexpr std::array<std::uint8_t, 8> kOldSignature = {0x0E, 0x11, 0xFC, 0x0D,
                                                       0xD0, 0xCF, 0x11, 0xE0};
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kMiniStreamCutoff = 4096;
// These entries fill the header from byte 76 to its end: 76 + 109 * 4 = 512. FAT sectors beyond
// them are listed in DIFAT sectors.
constexpr std::size_t kHeaderDifatEntries = 109;
// A 512-byte sector holds 4 entries and a 4096-byte sector holds 32.
constexpr std::size_t kEntrySize = 128;

std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t Get32(const std::uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
    // 24 would run into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t Get64(const std::uint8_t* p)
{
    return Get32(p) | static_cast<std::uint64_t>(Get32(p + 4)) << 32;
}
void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put64(std::uint8_t* p, std::uint64_t v)
{
    Put32(p, static_cast<std::uint32_t>(v));
    Put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// Without overflow: sizes come from the file and may be anything up to 2^64 - 1.
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b)
{
    // The usual (a + b - 1) / b would wrap for sizes near the top of the range. CeilDiv(513, 512)
    // is 2 and CeilDiv(0, 512) is 0; b must not be zero.
    return a / b + (a % b != 0 ? 1 : 0);
}

// Folds ASCII and the Latin-1 letters only; other units compare as they are. 0xF7 is the division
// sign and has no upper case, and 0xFF maps outside Latin-1. The name map and the directory tree
// both rely on this one folding, so a change here alters both.
char16_t UpperCaseUnit(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 32);
    if (c == 0xFF)
        return 0x178;
    return c;
}

// These two overloads let the chain walkers run over the mini FAT, held in memory, and over the
// FAT, whose sectors are read on demand. Only the second can fail; the first relies on the caller
// having checked the index.
bool TableGet(const std::vector<std::uint32_t>& table, std::uint64_t i, std::uint32_t& value)
{
    value = table[i];
    return true;
}
bool TableGet(const FatTable& table, std::uint64_t i, std::uint32_t& value)
{
    return table.Get(i, value);
}

// Follows a chain of known length; the link after the last element must end the chain.
template <class Table>
bool FollowChain(const Table& table, std::uint32_t start, std::uint64_t count, std::uint64_t limit,
                 std::vector<std::uint32_t>& chain)
{
    chain.clear();
    // The count comes from a size in the file, so it is checked before the reserve: a false size
    // must not ask for a huge allocation.
    if (count > table.size() || count > limit)
        return false;
    chain.reserve(count);
    std::uint32_t s = start;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (s > kMaxRegularSector || s >= table.size() || s >= limit)
            return false;
        chain.push_back(s);
        if (!TableGet(table, s, s))
            return false;
    }
    // A loop cannot pass: after count steps the link would still name a sector. With count 0 the
    // walk is skipped and start itself must be the end mark.
    return s == kEndOfChain;
}

// Follows a chain up to its end; a chain longer than the table has a loop.
template <class Table>
bool FollowOpenChain(const Table& table, std::uint32_t start, std::uint64_t limit,
                     std::vector<std::uint32_t>& chain)
{
    chain.clear();
    std::uint32_t s = start;
    while (s != kEndOfChain) {
        // The length test comes before the push, so a looping chain stops once it holds as many
        // links as the table has entries.
        if (s > kMaxRegularSector || s >= table.size() || s >= limit ||
            chain.size() >= table.size())
            return false;
        chain.push_back(s);
        if (!TableGet(table, s, s))
            return false;
    }
    return true;
}

// Reads whole sectors of a chain, one system call per run of adjacent sectors.
HRESULT ReadChain(const PosixFile& file, const Layout& layout,
                  const std::vector<std::uint32_t>& chain, std::vector<std::uint8_t>& out)
{
    const std::size_t ss = layout.SectorSize();
    try {
        out.assign(chain.size() * ss, 0);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    std::size_t i = 0;
    while (i < chain.size()) {
        // For the chain 5, 6, 7, 12 this makes two reads: three sectors starting at 5, then one at
        // 12.
        std::size_t run = 1;
        while (i + run < chain.size() && chain[i + run] == chain[i] + run)
            ++run;
        if (HRESULT hr = file.ReadAt(layout.SectorOffset(chain[i]), out.data() + i * ss, run * ss);
            FAILED(hr))
            return hr;
        i += run;
    }
    return S_OK;
}

// Keeps the raw bytes beside the decoded fields, so that Encode can preserve what is not decoded
// and a commit can tell which entries changed.
DirectoryEntry ParseEntry(const std::uint8_t* p, std::uint16_t majorVersion)
{
    DirectoryEntry e;
    std::copy(p, p + kEntrySize, e.raw.begin());
    const std::uint16_t nameBytes = Get16(p + 64);
    // The stored length is in bytes and includes the terminator: a two-letter name stores 6, and 6
    // / 2 - 1 gives 2 units. A length out of range gives an empty name.
    const std::size_t units = nameBytes >= 2 && nameBytes <= 64 ? nameBytes / 2 - 1 : 0;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t c = Get16(p + 2 * i);
        // An early terminator leaves the name shorter than the length field says, which
        // NameFieldValid then refuses.
        if (c == 0)
            break;
        e.name.push_back(c);
    }
    e.type = p[66];
    e.color = p[67];
    e.left = Get32(p + 68);
    e.right = Get32(p + 72);
    e.child = Get32(p + 76);
    e.start = Get32(p + 116);
    // In version 3 only the low half of the size field counts; the high half is ignored.
    e.size = majorVersion == 3 ? Get32(p + 120) : Get64(p + 120);
    return e;
}

bool NameFieldValid(const DirectoryEntry& e)
{
    const std::uint16_t nameBytes = Get16(e.raw.data() + 64);
    // The smallest accepted length is 4: one character and the terminator. The last test finds a
    // terminator inside the name.
    return nameBytes >= 4 && nameBytes <= 64 && nameBytes % 2 == 0 &&
           e.name.size() == nameBytes / 2u - 1;
}

// Small writes gathered and issued in offset order, adjacent ones merged.
class PendingWrites
{
public:
    explicit PendingWrites(const PosixFile& file) : m_file(file) {}

    // Copies the bytes, so callers can reuse one sector buffer for many writes.
    void Add(std::uint64_t offset, const std::uint8_t* data, std::size_t size)
    {
        m_items.push_back({offset, std::vector<std::uint8_t>(data, data + size)});
    }
    // Bypasses the queue, so it reaches the file before anything queued. Used for stream data,
    // which would otherwise be copied once more in memory.
    HRESULT WriteNow(std::uint64_t offset, const std::uint8_t* data, std::size_t size)
    {
        return m_file.WriteAt(offset, data, size);
    }
    HRESULT Flush()
    {
        // The sort does not keep the order of equal offsets, so queued writes must not overlap;
        // the later one would not reliably win.
        std::sort(m_items.begin(), m_items.end(),
                  [](const Item& a, const Item& b) { return a.offset < b.offset; });
        std::vector<std::uint8_t> run;
        std::uint64_t runStart = 0;
        for (const Item& item : m_items) {
            // A run ends at a gap or once it has reached 1 MiB. Writes of 512 bytes at 512, 1024
            // and 4096 become one write of 1024 bytes at 512 and one of 512 bytes at 4096.
            if (!run.empty() &&
                (item.offset != runStart + run.size() || run.size() >= (1u << 20))) {
                if (HRESULT hr = WriteNow(runStart, run.data(), run.size()); FAILED(hr))
                    return hr;
                run.clear();
            }
            if (run.empty())
                runStart = item.offset;
            run.insert(run.end(), item.data.begin(), item.data.end());
        }
        if (!run.empty())
            return WriteNow(runStart, run.data(), run.size());
        return S_OK;
    }

private:
    struct Item
    {
        std::uint64_t offset;
        std::vector<std::uint8_t> data;
    };
    const PosixFile& m_file;
    std::vector<Item> m_items;
};

} // namespace

// The result is the key of the name maps, which is what makes lookups ignore case. The entry
// itself keeps the name as it was given.
std::u16string UpperCaseName(const std::u16string& name)
{
    std::u16string upper = name;
    for (char16_t& c : upper)
        c = UpperCaseUnit(c);
    return upper;
}

// Shorter names come first whatever their letters, so "b" sorts before "aa"; case is ignored among
// names of equal length. The directory tree is ordered this way, so insertion must use this
// function and not a plain string comparison.
int CompareNames(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t x = UpperCaseUnit(a[i]);
        const char16_t y = UpperCaseUnit(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

DirectoryEntry DirectoryEntry::Unused()
{
    DirectoryEntry e;
    e.color = 0;
    e.start = 0;
    e.Encode(3);
    return e;
}

// Writes only the decoded fields into raw. Bytes 80 to 115 are not touched, so whatever an
// existing entry carried there survives a rewrite.
void DirectoryEntry::Encode(std::uint16_t majorVersion)
{
    std::uint8_t* p = raw.data();
    std::fill(p, p + 64, std::uint8_t{0});
    const std::size_t units = std::min(name.size(), kMaxNameLength);
    for (std::size_t i = 0; i < units; ++i)
        Put16(p + 2 * i, name[i]);
    // The length counts the terminator: the 10 units of "Root Entry" store 22. An unused entry
    // stores 0.
    Put16(p + 64, type == kTypeUnused ? 0 : static_cast<std::uint16_t>((units + 1) * 2));
    p[66] = type;
    p[67] = color;
    Put32(p + 68, left);
    Put32(p + 72, right);
    Put32(p + 76, child);
    Put32(p + 116, start);
    if (majorVersion == 3)
        Put64(p + 120, size & 0xFFFFFFFFu);
    else
        Put64(p + 120, size);
}

// Reads nothing yet: each block stays null until Load fetches it. The table keeps the bare
// descriptor, so it may be used only while that file stays open. A block holds 128 entries with
// 512-byte sectors and 1024 with 4096-byte ones.
void FatTable::Attach(int fd, std::uint32_t sectorShift, std::vector<std::uint32_t> sectors)
{
    m_fd = fd;
    m_shift = sectorShift;
    m_perSector = (1u << sectorShift) / 4;
    m_sectors = std::move(sectors);
    m_blocks.assign(m_sectors.size(), nullptr);
    m_changed.clear();
}

bool FatTable::Load(std::size_t block) const
{
    if (m_blocks[block])
        return true;
    std::vector<std::uint8_t> bytes(std::size_t{1} << m_shift);
    // The header takes the place of one sector, so numbering starts after it: sector 3 with a
    // shift of 9 lies at (3 + 1) * 512 = 2048.
    const std::uint64_t offset = (std::uint64_t{m_sectors[block]} + 1) << m_shift;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(m_fd, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break; // past the end reads as zeros
        done += static_cast<std::size_t>(n);
    }
    // The block is stored only after it was read in full; a failed read leaves it null, so a later
    // call tries again.
    auto values = std::make_shared<Block>(m_perSector);
    for (std::uint32_t i = 0; i < m_perSector; ++i)
        (*values)[i] = Get32(bytes.data() + 4 * i);
    m_blocks[block] = std::move(values);
    return true;
}

// False means only that a read failed. An index beyond the table is no error and reads as a free
// sector, which is how the allocator sees file space the FAT does not cover.
bool FatTable::Get(std::uint64_t index, std::uint32_t& value) const
{
    value = kFreeSector;
    const std::uint64_t block = index / m_perSector;
    if (block >= m_blocks.size())
        return true;
    if (!Load(block))
        return false;
    value = (*m_blocks[block])[index % m_perSector];
    return true;
}

// Copy on write: a layout started from another shares its blocks, so the block is duplicated
// before the change and the committed table keeps its old values.
bool FatTable::Set(std::uint32_t index, std::uint32_t value)
{
    const std::size_t block = index / m_perSector;
    while (m_blocks.size() <= block) {
        // A new sector of the table; where it goes is decided by the commit.
        m_sectors.push_back(kFreeSector);
        // Filled at once, because the matching sector number is only a placeholder that Load must
        // never try to read.
        m_blocks.push_back(std::make_shared<const Block>(m_perSector, kFreeSector));
        m_changed.insert(m_blocks.size() - 1);
    }
    if (!Load(block))
        return false;
    auto copy = std::make_shared<Block>(*m_blocks[block]);
    (*copy)[index % m_perSector] = value;
    m_blocks[block] = std::move(copy);
    m_changed.insert(block);
    return true;
}

// A null block is written as all free. That suits a table sector added without any entry set, but
// an existing block must have been loaded before it is encoded here.
void FatTable::EncodeBlock(std::size_t block, std::uint8_t* out) const
{
    for (std::uint32_t i = 0; i < m_perSector; ++i)
        Put32(out + 4 * i, m_blocks[block] ? (*m_blocks[block])[i] : kFreeSector);
}

// Changes where the blocks belong, not their values. A block not loaded yet is later read from the
// number listed here, so its old place must be kept; only blocks already in memory may move.
void FatTable::MoveTo(std::vector<std::uint32_t> sectors)
{
    m_sectors = std::move(sectors);
    m_blocks.resize(m_sectors.size());
}

namespace {
// Sectors of big streams checked at opening: a base and a share per entry, so that small
// files are checked whole and a large one costs no more than a small one with as many entries.
constexpr std::uint64_t kEagerSectors = 16384;
constexpr std::uint64_t kEagerSectorsPerEntry = 16;
} // namespace

// Follows a big stream's chain on first use, remembers it and claims its sectors in sectorUsed.
// Index calls it within its budget, ReadCommitted and ReleaseOldChain when they need a chain that
// was left out.
HRESULT Layout::EnsureChain(std::uint32_t id) const
{
    if (chainKnown[id])
        return S_OK;
    const DirectoryEntry& e = entries[id];
    std::vector<std::uint32_t> chain;
    if (!FollowChain(fat, e.start, CeilDiv(e.size, SectorSize()), sectorCount, chain))
        return STG_E_DOCFILECORRUPT;
    // A sector that a table or another chain holds already: the file is damaged.
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (sectorUsed[chain[i]]) {
            // Takes back only the marks made by this call. The sector that collided keeps its
            // mark, as it belongs to another owner.
            for (std::size_t j = 0; j < i; ++j)
                sectorUsed[chain[j]] = false;
            return STG_E_DOCFILECORRUPT;
        } else {
            sectorUsed[chain[i]] = true;
        }
    chains[id] = std::move(chain);
    chainKnown[id] = true;
    return S_OK;
}

// Rebuilds all derived state: used sectors, chains, and the names in the root. It checks that no
// sector has two owners. Load runs it on what it read and a commit on what it is about to write,
// so a new rule here also binds the commit steps.
HRESULT Layout::Index()
{
    const HRESULT corrupt = STG_E_DOCFILECORRUPT;
    sectorUsed.assign(sectorCount, false);
    auto mark = [&](std::uint32_t s) {
        if (s >= sectorCount || sectorUsed[s])
            return false;
        sectorUsed[s] = true;
        return true;
    };
    // The tables claim their sectors first, so a stream chain that runs into one of them is
    // refused, and so is a table that lists a sector twice.
    for (const auto* list : {&fatSectors, &difatSectors, &directoryChain, &miniFatChain})
        for (std::uint32_t s : *list)
            if (!mark(s))
                return corrupt;
    if (entries.empty() || entries[0].type != kTypeRoot)
        return corrupt;

    const DirectoryEntry& root = entries[0];
    // With an empty mini stream the root's start sector is not looked at.
    if (root.size > 0) {
        if (!FollowChain(fat, root.start, CeilDiv(root.size, SectorSize()), sectorCount,
                         miniStreamChain))
            return corrupt;
    } else {
        miniStreamChain.clear();
    }
    for (std::uint32_t s : miniStreamChain)
        if (!mark(s))
            return corrupt;
    const std::uint64_t miniCount = CeilDiv(root.size, kMiniSectorSize);
    miniSectorUsed.assign(miniCount, false);

    chains.assign(entries.size(), {});
    chainKnown.assign(entries.size(), false);
    // A directory of 8 entries gets 16384 + 16 * 8 = 16512 sectors, a little over 8 MiB with
    // 512-byte sectors.
    std::uint64_t budget = kEagerSectors + kEagerSectorsPerEntry * entries.size();
    std::vector<std::uint32_t> bigStreams;
    rootNames.clear();
    std::vector<bool> visited(entries.size(), false);
    // (entry, whether its parent is the root storage)
    std::vector<std::pair<std::uint32_t, bool>> pending = {{root.child, true}};
    // An explicit stack instead of recursion: the depth of the tree comes from the file and must
    // not use up the call stack.
    while (!pending.empty()) {
        const auto [id, inRoot] = pending.back();
        pending.pop_back();
        if (id == kNoStream)
            continue;
        // An entry reached twice means a loop or two parents; without this test the walk might not
        // end. Entry 0 is the root and can be nobody's child.
        if (id >= entries.size() || id == 0 || visited[id])
            return corrupt;
        visited[id] = true;
        const DirectoryEntry& e = entries[id];
        if ((e.type != kTypeStream && e.type != kTypeStorage) || !NameFieldValid(e))
            return corrupt;
        // Names that differ only in case count as duplicates. Siblings inherit inRoot while the
        // children of a storage get false, so names inside sub-storages are checked for form but
        // not collected.
        if (inRoot && !rootNames.emplace(UpperCaseName(e.name), id).second)
            return corrupt;
        pending.push_back({e.left, inRoot});
        pending.push_back({e.right, inRoot});
        if (e.type == kTypeStorage) {
            pending.push_back({e.child, false});
            continue;
        }
        // An empty stream has an empty chain, whatever its start field says.
        if (e.size == 0) {
            chainKnown[id] = true;
            continue;
        }
        if (!IsMini(e)) {
            bigStreams.push_back(id);
        } else {
            chainKnown[id] = true;
            // Mini chains are followed here in every case, outside the budget: the mini FAT is
            // already in memory. The limit is the number of mini sectors the root's size covers.
            if (!FollowChain(miniFat, e.start, CeilDiv(e.size, kMiniSectorSize), miniCount,
                             chains[id]))
                return corrupt;
            for (std::uint32_t m : chains[id]) {
                if (miniSectorUsed[m])
                    return corrupt;
                miniSectorUsed[m] = true;
            }
        }
    }
    // In entry order, as far as the budget goes; longer chains wait until they are needed.
    std::sort(bigStreams.begin(), bigStreams.end());
    for (std::uint32_t id : bigStreams) {
        const std::uint64_t count = CeilDiv(entries[id].size, SectorSize());
        // A size the file cannot hold needs no chain to be refused.
        if (count > sectorCount || count > fat.size())
            return corrupt;
        // Goes on rather than stopping, so a smaller stream further on can still use what is left.
        // The skipped one stays unknown and EnsureChain checks it on first use.
        if (count > budget)
            continue;
        budget -= count;
        if (HRESULT hr = EnsureChain(id); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Everything is built in a local layout and handed to out only after every check, so a failed load
// leaves out as it was. The header leads to the FAT, and only through the FAT can the directory
// and mini FAT chains be followed.
HRESULT CompoundFile::Load(PosixFile file, CompoundFile& out)
{
    const HRESULT corrupt = STG_E_DOCFILECORRUPT;
    Layout layout;
    std::uint64_t fileSize = 0;
    if (HRESULT hr = file.Size(fileSize); FAILED(hr))
        return hr;
    if (fileSize < layout.header.size())
        return STG_E_FILEALREADYEXISTS;
    if (HRESULT hr = file.ReadAt(0, layout.header.data(), layout.header.size()); FAILED(hr))
        return hr;
    const std::uint8_t* h = layout.header.data();
    if (!std::equal(kSignature.begin(), kSignature.end(), h))
        return std::equal(kOldSignature.begin(), kOldSignature.end(), h) ? STG_E_OLDFORMAT
                                                                         : STG_E_FILEALREADYEXISTS;
    layout.majorVersion = Get16(h + 26);
    if (layout.majorVersion != 3 && layout.majorVersion != 4)
        return STG_E_OLDFORMAT;
    layout.sectorShift = Get16(h + 30);
    // Version 3 must use 512-byte sectors and version 4 sectors of 4096 bytes; the layout has no
    // other combinations.
    if (Get16(h + 28) != 0xFFFE || layout.sectorShift != (layout.majorVersion == 3 ? 9u : 12u) ||
        Get16(h + 32) != 6 || Get32(h + 56) != kMiniStreamCutoff)
        return corrupt;
    const std::uint32_t ss = layout.SectorSize();
    const std::uint32_t eps = layout.EntriesPerSector();
    if (fileSize < ss)
        return corrupt;
    // A cut-off last sector counts as a whole one: 1300 bytes after a 512-byte header give 3
    // sectors. All sector numbers from the file are held against this count.
    layout.sectorCount = std::min<std::uint64_t>(CeilDiv(fileSize - ss, ss), kMaxRegularSector);

    // FAT sector locations: the header's DIFAT, then the DIFAT chain.
    const std::uint32_t fatCount = Get32(h + 44);
    if (fatCount > layout.sectorCount)
        return corrupt;
    for (std::size_t i = 0; i < std::min<std::size_t>(fatCount, kHeaderDifatEntries); ++i)
        layout.fatSectors.push_back(Get32(h + 76 + 4 * i));
    if (fatCount > kHeaderDifatEntries) {
        // The last slot of a DIFAT sector links to the next, leaving 127 numbers in a 512-byte
        // one. With 300 FAT sectors, 191 are beyond the header and need 2 DIFAT sectors.
        const std::uint64_t needed = CeilDiv(fatCount - kHeaderDifatEntries, eps - 1);
        if (Get32(h + 72) < needed)
            return corrupt;
        std::uint32_t s = Get32(h + 68);
        std::vector<std::uint8_t> sector(ss);
        // Runs for a computed number of steps rather than until an end mark, so a looping chain
        // cannot hold it up; Index later refuses the repeated sector.
        for (std::uint64_t i = 0; i < needed; ++i) {
            if (s >= layout.sectorCount)
                return corrupt;
            layout.difatSectors.push_back(s);
            if (HRESULT hr = file.ReadAt(layout.SectorOffset(s), sector.data(), ss); FAILED(hr))
                return hr;
            for (std::uint32_t k = 0; k + 1 < eps && layout.fatSectors.size() < fatCount; ++k)
                layout.fatSectors.push_back(Get32(sector.data() + 4 * k));
            s = Get32(sector.data() + ss - 4);
        }
    }
    // Must come before Attach: the table reads these sectors later without checking their numbers
    // again.
    for (std::uint32_t s : layout.fatSectors)
        if (s >= layout.sectorCount)
            return corrupt;

    layout.fat.Attach(file.Descriptor(), layout.sectorShift, layout.fatSectors);
    std::vector<std::uint8_t> bytes;

    // The directory's length is taken from its chain, which must hold at least one sector because
    // entry 0 is needed.
    if (!FollowOpenChain(layout.fat, Get32(h + 48), layout.sectorCount, layout.directoryChain) ||
        layout.directoryChain.empty())
        return corrupt;
    if (HRESULT hr = ReadChain(file, layout, layout.directoryChain, bytes); FAILED(hr))
        return hr;
    for (std::size_t i = 0; i + kEntrySize <= bytes.size(); i += kEntrySize)
        layout.entries.push_back(ParseEntry(bytes.data() + i, layout.majorVersion));

    if (!FollowOpenChain(layout.fat, Get32(h + 60), layout.sectorCount, layout.miniFatChain) ||
        layout.miniFatChain.size() != Get32(h + 64))
        return corrupt;
    if (HRESULT hr = ReadChain(file, layout, layout.miniFatChain, bytes); FAILED(hr))
        return hr;
    layout.miniFat.resize(bytes.size() / 4);
    for (std::size_t i = 0; i < layout.miniFat.size(); ++i)
        layout.miniFat[i] = Get32(bytes.data() + 4 * i);

    if (HRESULT hr = layout.Index(); FAILED(hr))
        return hr;
    out.m_file = std::move(file);
    out.m_committed = std::move(layout);
    out.ResetWorkingCopy();
    return S_OK;
}

// Builds the starting state in memory and lets Commit write it like any other change. With
// 512-byte sectors the result is the header, one directory sector and one FAT sector, 1536 bytes.
HRESULT CompoundFile::CreateEmpty(PosixFile file, CompoundFile& out)
{
    Layout layout;
    std::uint8_t* h = layout.header.data();
    std::copy(kSignature.begin(), kSignature.end(), h);
    Put16(h + 24, 0x003E);
    Put16(h + 26, 3);
    Put16(h + 28, 0xFFFE);
    Put16(h + 30, 9);
    Put16(h + 32, 6);
    Put32(h + 56, kMiniStreamCutoff);
    // The file is moved first because Attach takes the descriptor from its new owner.
    out.m_file = std::move(file);
    layout.fat.Attach(out.m_file.Descriptor(), layout.sectorShift, {});
    out.m_committed = std::move(layout);
    out.ResetWorkingCopy();

    DirectoryEntry root = DirectoryEntry::Unused();
    root.name = u"Root Entry";
    root.type = kTypeRoot;
    root.color = 1;
    root.start = kEndOfChain;
    out.m_entries.push_back(root);
    out.m_content.resize(1);
    // Set by hand since the root entry was added directly; Commit returns without writing when
    // nothing is marked changed.
    out.m_changed = true;
    return out.Commit();
}

// Content records start out not replaced, which sends reads to the committed file. The search hint
// starts at 1 because entry 0 is the root. Ids of streams added since the last commit mean nothing
// after a revert.
void CompoundFile::ResetWorkingCopy()
{
    m_entries = m_committed.entries;
    m_content.assign(m_entries.size(), Content{});
    m_names = m_committed.rootNames;
    m_changed = false;
    m_unusedHint = 1;
}

void CompoundFile::Revert()
{
    ResetWorkingCopy();
}

// Finds any child of the root, sub-storages included, so a caller that wants a stream has to look
// at the entry's type as well.
std::uint32_t CompoundFile::Find(const std::u16string& name) const
{
    const auto it = m_names.find(UpperCaseName(name));
    return it == m_names.end() ? kNoStream : it->second;
}

std::vector<std::u16string> CompoundFile::StreamNames() const
{
    std::vector<std::u16string> names;
    for (const auto& [key, id] : m_names)
        if (m_entries[id].type == kTypeStream)
            names.push_back(m_entries[id].name);
    return names;
}

std::uint64_t CompoundFile::MaxStreamSize() const
{
    // Version 3 keeps sizes in 32 bits and readers treat them as signed.
    return m_committed.majorVersion == 3 ? 0x7FFFFFFFu : (std::uint64_t{1} << 40);
}

// The name must not be present yet: there is no check here, and a duplicate would repoint the map
// while the tree kept both entries. Callers look first with Find. The first unused entry is taken,
// or a new one is appended.
HRESULT CompoundFile::AddStream(const std::u16string& name, std::uint32_t& id)
{
    id = kNoStream;
    // Entries only become unused by a revert or a commit, which reset the hint.
    for (; m_unusedHint < m_entries.size(); ++m_unusedHint)
        if (m_entries[m_unusedHint].type == kTypeUnused) {
            id = m_unusedHint++;
            break;
        }
    try {
        if (id == kNoStream) {
            id = static_cast<std::uint32_t>(m_entries.size());
            m_entries.push_back(DirectoryEntry::Unused());
        }
        m_content.resize(m_entries.size());
        DirectoryEntry& e = m_entries[id];
        e = DirectoryEntry::Unused();
        e.name = name;
        e.type = kTypeStream;
        e.start = kEndOfChain;
        // Marked as replaced although it is empty: a new id has no committed content that a read
        // could fall back on.
        m_content[id] = Content{true, {}};
        m_names[UpperCaseName(name)] = id;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    // Needs the name in place, as the name decides the position in the tree.
    InsertIntoTree(id);
    m_changed = true;
    return S_OK;
}

// Red-black insertion among the root storage's children; the path from the tree's top stands in
// for parent links, which the format does not store.
void CompoundFile::InsertIntoTree(std::uint32_t z)
{
    constexpr std::uint8_t red = 0;
    constexpr std::uint8_t black = 1;
    auto& e = m_entries;
    std::vector<std::uint32_t> path;
    std::uint32_t cur = e[0].child;
    // The length test ends the descent if the links of a damaged tree run in a circle.
    while (cur != kNoStream && cur < e.size() && path.size() <= e.size()) {
        path.push_back(cur);
        cur = CompareNames(e[z].name, e[cur].name) < 0 ? e[cur].left : e[cur].right;
    }
    // A new node starts red, which keeps the number of black nodes equal on all paths; what may
    // need repair is a red parent above it.
    e[z].left = e[z].right = kNoStream;
    e[z].color = red;
    if (path.empty()) {
        e[0].child = z;
        e[z].color = black;
        return;
    }
    {
        const std::uint32_t p = path.back();
        (CompareNames(e[z].name, e[p].name) < 0 ? e[p].left : e[p].right) = z;
    }
    // Points whatever held path[depth] at replacement instead.
    auto replaceChild = [&](std::size_t depth, std::uint32_t old, std::uint32_t replacement) {
        // Depth 0 is the top of the tree, which hangs from the root entry's child field and not
        // from a left or right link.
        if (depth == 0) {
            e[0].child = replacement;
            return;
        }
        const std::uint32_t parent = path[depth - 1];
        (e[parent].left == old ? e[parent].left : e[parent].right) = replacement;
    };
    // The right child y takes the place of x, and the left subtree of y, which sorts between the
    // two, becomes the right subtree of x. The path is not updated, so after a rotation only
    // entries above the rotated depth may be relied on.
    auto rotateLeft = [&](std::uint32_t x, std::size_t depth) {
        const std::uint32_t y = e[x].right;
        e[x].right = e[y].left;
        e[y].left = x;
        replaceChild(depth, x, y);
    };
    auto rotateRight = [&](std::uint32_t x, std::size_t depth) {
        const std::uint32_t y = e[x].left;
        e[x].left = e[y].right;
        e[y].right = x;
        replaceChild(depth, x, y);
    };
    std::size_t i = path.size() - 1; // depth of z's parent
    for (;;) {
        std::uint32_t parent = path[i];
        if (e[parent].color != red)
            break;
        // A red node at the top has no grandparent to repair with; making it black adds one black
        // node to every path alike.
        if (i == 0) {
            e[parent].color = black;
            break;
        }
        const std::uint32_t grand = path[i - 1];
        const bool parentIsLeft = e[grand].left == parent;
        const std::uint32_t uncle = parentIsLeft ? e[grand].right : e[grand].left;
        // With a red uncle, recolouring is enough here, but the grandparent turns red and may now
        // clash with its own parent, two steps up the path.
        if (uncle != kNoStream && e[uncle].color == red) {
            e[parent].color = black;
            e[uncle].color = black;
            e[grand].color = red;
            z = grand;
            // The grandparent was the top of the tree, so nothing lies above it; the last line of
            // the method turns it black again.
            if (i < 2)
                break;
            i -= 2;
            continue;
        }
        // Names added in rising order show the mirrored case: with A on top, B its red right child
        // and C below B, there is no uncle, so B turns black, A red, and rotating left around A
        // puts B on top.
        if (parentIsLeft) {
            if (e[parent].right == z) {
                // Straightens a bent path first. The new node moves above its old parent, hence
                // the swap: parent must again name the upper of the two, which is the one to turn
                // black.
                rotateLeft(parent, i);
                std::swap(z, parent);
            }
            e[parent].color = black;
            e[grand].color = red;
            rotateRight(grand, i - 1);
        } else {
            if (e[parent].left == z) {
                rotateRight(parent, i);
                std::swap(z, parent);
            }
            e[parent].color = black;
            e[grand].color = red;
            rotateLeft(grand, i - 1);
        }
        break;
    }
    e[e[0].child].color = black;
}

std::uint64_t CompoundFile::StreamSize(std::uint32_t id) const
{
    return m_content[id].replaced ? m_content[id].bytes.size() : m_entries[id].size;
}

// Reads the stream as it was last committed, whatever the working copy holds. The range must lie
// within the committed size, as the chain is indexed without a check; ReadStream clips it first
// and MakeReplaced asks for exactly the whole stream.
HRESULT CompoundFile::ReadCommitted(std::uint32_t id, std::uint64_t offset, void* buffer,
                                    std::size_t size) const
{
    const Layout& layout = m_committed;
    const DirectoryEntry& e = layout.entries[id];
    if (HRESULT hr = layout.EnsureChain(id); FAILED(hr))
        return hr;
    const std::vector<std::uint32_t>& chain = layout.chains[id];
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::uint64_t ss = layout.SectorSize();
    if (layout.IsMini(e)) {
        while (size > 0) {
            const std::uint64_t within = offset % kMiniSectorSize;
            // Mini sectors are addressed inside the mini stream, which has a chain of its own. For
            // offset 100 and the chain 7, 3: 100 / 64 picks mini sector 3, 36 bytes in, so the
            // position is 3 * 64 + 36 = 228.
            const std::uint64_t position =
                std::uint64_t{chain[offset / kMiniSectorSize]} * kMiniSectorSize + within;
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, kMiniSectorSize - within));
            const std::uint32_t sector = layout.miniStreamChain[position / ss];
            if (HRESULT hr = m_file.ReadAt(layout.SectorOffset(sector) + position % ss, out, n);
                FAILED(hr))
                return hr;
            out += n;
            size -= n;
            offset += n;
        }
        return S_OK;
    }
    while (size > 0) {
        std::uint64_t index = offset / ss;
        const std::uint64_t within = offset % ss;
        // Offset 700 with 512-byte sectors starts 188 bytes into the second sector, leaving 324
        // bytes; each adjacent sector that follows adds 512 to the same read.
        std::uint64_t runBytes = ss - within;
        while (runBytes < size && index + 1 < chain.size() &&
               chain[index + 1] == chain[index] + 1) {
            ++index;
            runBytes += ss;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, runBytes));
        // The index has moved to the end of the run by now, so the first sector is worked out
        // again from the offset.
        if (HRESULT hr = m_file.ReadAt(layout.SectorOffset(chain[offset / ss]) + within, out, n);
            FAILED(hr))
            return hr;
        out += n;
        size -= n;
        offset += n;
    }
    return S_OK;
}

HRESULT CompoundFile::ReadStream(std::uint32_t id, std::uint64_t offset, void* buffer,
                                 std::size_t size, std::size_t& done) const
{
    done = 0;
    const std::uint64_t total = StreamSize(id);
    // Reading at or past the end is not an error: the call succeeds with done at 0. A range that
    // crosses the end is cut short.
    if (offset >= total)
        return S_OK;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, total - offset));
    if (m_content[id].replaced) {
        std::memcpy(buffer, m_content[id].bytes.data() + offset, n);
    } else if (HRESULT hr = ReadCommitted(id, offset, buffer, n); FAILED(hr)) {
        return hr;
    }
    done = n;
    return S_OK;
}

// Brings a whole stream into memory before its first change, since a commit writes replaced
// streams anew from start to end. The bytes are gathered in a local vector, so a failed read
// leaves the stream unreplaced.
HRESULT CompoundFile::MakeReplaced(std::uint32_t id)
{
    Content& content = m_content[id];
    if (content.replaced)
        return S_OK;
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(m_entries[id].size);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    if (!bytes.empty())
        if (HRESULT hr = ReadCommitted(id, 0, bytes.data(), bytes.size()); FAILED(hr))
            return hr;
    content.bytes = std::move(bytes);
    content.replaced = true;
    return S_OK;
}

HRESULT CompoundFile::WriteStream(std::uint32_t id, std::uint64_t offset, const void* buffer,
                                  std::size_t size)
{
    if (offset + size > MaxStreamSize())
        return STG_E_MEDIUMFULL;
    if (HRESULT hr = MakeReplaced(id); FAILED(hr))
        return hr;
    std::vector<std::uint8_t>& bytes = m_content[id].bytes;
    try {
        // Growth fills with zeros, so writing 4 bytes at offset 20 of a 10-byte stream gives 24
        // bytes with zeros from 10 to 19.
        if (offset + size > bytes.size())
            bytes.resize(offset + size);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    if (size > 0)
        std::memcpy(bytes.data() + offset, buffer, size);
    // The entry's size must follow the content.
    m_entries[id].size = bytes.size();
    m_changed = true;
    return S_OK;
}

HRESULT CompoundFile::ResizeStream(std::uint32_t id, std::uint64_t size)
{
    if (size > MaxStreamSize())
        return STG_E_MEDIUMFULL;
    // Emptying a stream does not read the old content, so it needs no memory for it and works even
    // when the old chain cannot be followed.
    if (size == 0) {
        m_content[id] = Content{true, {}};
    } else {
        if (HRESULT hr = MakeReplaced(id); FAILED(hr))
            return hr;
        try {
            m_content[id].bytes.resize(size);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
    }
    m_entries[id].size = size;
    m_changed = true;
    return S_OK;
}

namespace {

// Hands out sectors for a commit: first those free in the committed layout (never one it uses),
// then new ones past the end. With appendOnly (another opener may still read the committed
// layout's free space as its own snapshot) only new ones.
class SectorAllocator
{
public:
    SectorAllocator(const Layout& old, Layout& next, bool appendOnly)
        : m_old(old), m_next(next), m_appendOnly(appendOnly)
    {
    }

    // Free space is looked for in the table's sectors read already and in a few more per
    // commit: the search costs what the commit changes, not what the file holds. A free entry
    // is on no chain (following it would fail), so only the tables need the bitmap's check.
    std::uint32_t Take()
    {
        std::uint32_t s = kNoStream;
        const std::uint64_t eps = m_old.EntriesPerSector();
        if (!m_appendOnly)
            while (m_cursor < m_old.sectorCount && s == kNoStream) {
                const std::uint64_t c = m_cursor;
                const std::uint64_t block = c / eps;
                // Decided once per FAT sector, at its first entry. One not read yet costs one of
                // the 16 reads allowed per commit; when those are used up it is passed over whole,
                // and its free space is simply not found this time.
                if (c < m_old.fat.size() && c % eps == 0 && !m_old.fat.IsLoaded(block)) {
                    if (m_readBudget == 0) {
                        m_cursor += eps;
                        continue;
                    }
                    --m_readBudget;
                }
                ++m_cursor;
                std::uint32_t value = kFreeSector;
                // The commit is not stopped here: a usable number is still returned, and the flag
                // is looked at in PlaceFatAndDifat before anything can point the file at the
                // result.
                if (!m_old.fat.Get(c, value)) {
                    m_failed = true;
                    continue;
                }
                // Asks the old table, not the new one. Sectors this commit releases are free only
                // in the new table and still hold the committed state, so reusing them now would
                // destroy what a crash has to fall back on. The cursor only moves forward, so no
                // sector is handed out twice.
                if (!m_old.sectorUsed[c] && value == kFreeSector)
                    s = static_cast<std::uint32_t>(c);
            }
        if (s == kNoStream)
            s = static_cast<std::uint32_t>(m_next.sectorCount++);
        // Claimed at once as a chain of one, which also extends the FAT when the sector is new;
        // callers then overwrite the entry with a link or a table mark.
        SetFat(s, kEndOfChain);
        return s;
    }

    void SetFat(std::uint32_t index, std::uint32_t value)
    {
        if (!m_next.fat.Set(index, value))
            m_failed = true;
    }
    bool Failed() const { return m_failed; }

    // A free mini sector may lie in a container sector that the committed file uses. Writing there
    // is allowed because only the slot itself is touched, and no committed stream owns it.
    std::uint32_t TakeMini()
    {
        std::uint32_t m = kNoStream;
        const std::uint64_t oldCount = m_old.miniSectorUsed.size();
        if (!m_appendOnly)
            while (m_miniCursor < oldCount && m == kNoStream) {
                const std::uint64_t c = m_miniCursor++;
                if (!m_old.miniSectorUsed[c] &&
                    (c >= m_old.miniFat.size() || m_old.miniFat[c] == kFreeSector))
                    m = static_cast<std::uint32_t>(c);
            }
        if (m == kNoStream) {
            m = static_cast<std::uint32_t>(m_miniCount++);
            auto& container = m_next.miniStreamChain;
            // The container grows by a sector when the count no longer fits: with 512-byte sectors
            // the ninth mini sector needs 9 * 64 = 576 bytes and so a second one.
            while (m_miniCount * kMiniSectorSize >
                   std::uint64_t{container.size()} * m_next.SectorSize()) {
                const std::uint32_t s = Take();
                if (!container.empty())
                    SetFat(container.back(), s);
                container.push_back(s);
            }
        }
        Claim(m_next.miniFat, m, m_next.EntriesPerSector());
        return m;
    }

    // Has to be called before the first TakeMini with the committed count; otherwise appended mini
    // sectors would start at number 0, over existing ones.
    void StartMini(std::uint64_t count) { m_miniCount = count; }
    std::uint64_t MiniCount() const { return m_miniCount; }

private:
    static void Claim(std::vector<std::uint32_t>& table, std::uint32_t index, std::uint32_t eps)
    {
        // Grows in whole sectors, so the table can be written sector by sector: index 130 with 128
        // entries per sector gives 256 entries.
        if (table.size() <= index)
            table.resize(CeilDiv(std::uint64_t{index} + 1, eps) * eps, kFreeSector);
        table[index] = kEndOfChain;
    }

    const Layout& m_old;
    Layout& m_next;
    bool m_appendOnly;
    bool m_failed = false;
    std::uint32_t m_readBudget = 16;
    std::uint64_t m_cursor = 0;
    std::uint64_t m_miniCursor = 0;
    std::uint64_t m_miniCount = 0;
};

void EncodeTable(const std::vector<std::uint32_t>& table, std::size_t first, std::size_t count,
                 std::uint8_t* out)
{
    for (std::size_t i = 0; i < count; ++i)
        Put32(out + 4 * i, first + i < table.size() ? table[first + i] : kFreeSector);
}

// Entries past the end of either table count as free, just as EncodeTable writes them, so growth
// that adds only free entries is not a change.
bool TableSectorChanged(const std::vector<std::uint32_t>& now,
                        const std::vector<std::uint32_t>& before, std::size_t sector,
                        std::size_t eps)
{
    for (std::size_t i = sector * eps; i < (sector + 1) * eps; ++i) {
        const std::uint32_t a = i < now.size() ? now[i] : kFreeSector;
        const std::uint32_t b = i < before.size() ? before[i] : kFreeSector;
        if (a != b)
            return true;
    }
    return false;
}

// Another writer (only possible with modes that do not deny writing) may have committed since
// this one read the file: writing now would overwrite its sectors.
HRESULT CheckStillCurrent(const PosixFile& file, const Layout& old)
{
    // A file that is just being created has no header on disk to compare with.
    if (old.fatSectors.empty())
        return S_OK;
    std::array<std::uint8_t, 512> onDisk{};
    if (HRESULT hr = file.ReadAt(0, onDisk.data(), onDisk.size()); FAILED(hr))
        return hr;
    return onDisk != old.header ? STG_E_NOTCURRENT : S_OK;
}

// The new layout starts as the committed one with the working copy's directory.
HRESULT StartLayout(const Layout& old, const std::vector<DirectoryEntry>& entries, Layout& next)
{
    // Only the tables and the directory are carried over. The sector lists are filled in by the
    // later commit steps, and the used-sector maps, chains and names by Index.
    try {
        next.header = old.header;
        next.majorVersion = old.majorVersion;
        next.sectorShift = old.sectorShift;
        next.sectorCount = old.sectorCount;
        next.fat = old.fat;
        next.miniFat = old.miniFat;
        next.miniStreamChain = old.miniStreamChain;
        next.entries = entries;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

// The steps of one commit that build the new layout from the committed one; every write is
// queued (or, for stream data, written to sectors no committed table points at).
class CommitBuilder
{
public:
    CommitBuilder(const Layout& old, Layout& next, SectorAllocator& alloc, PendingWrites& writes)
        : m_old(old), m_next(next), m_alloc(alloc), m_writes(writes), m_ss(next.SectorSize()),
          m_eps(next.EntriesPerSector()), m_zeros(m_ss, 0)
    {
    }

    // A stream whose content was replaced: release its old chain, write it anew.
    HRESULT WriteReplacedStream(std::uint32_t id, const std::vector<std::uint8_t>& data)
    {
        // Releasing first does not let the new content reuse these sectors, because the allocator
        // looks for free ones in the committed layout.
        ReleaseOldChain(id);
        DirectoryEntry& e = m_next.entries[id];
        e.size = data.size();
        e.start = kEndOfChain;
        // 4096 bytes go to whole sectors, 4095 to mini sectors. A stream that crosses the limit
        // moves from one kind to the other here.
        if (data.size() >= kMiniStreamCutoff)
            return WriteInSectors(e, data);
        if (!data.empty())
            WriteInMiniSectors(e, data);
        return S_OK;
    }

    // The root entry holds the mini stream's container.
    void PointRootAtMiniStream()
    {
        // Valid only after all replaced streams are written, since each may add mini sectors. The
        // size covers free mini sectors too: 9 of them give 576, however many are in use.
        DirectoryEntry& root = m_next.entries[0];
        root.start = m_next.miniStreamChain.empty() ? kEndOfChain : m_next.miniStreamChain[0];
        root.size = m_next.miniStreamChain.empty() ? 0 : m_alloc.MiniCount() * kMiniSectorSize;
    }

    void RewriteMiniFat()
    {
        m_next.miniFatChain = RewriteChain(
            m_old.miniFatChain, m_next.miniFat.size() / m_eps,
            [&](std::size_t j) {
                return TableSectorChanged(m_next.miniFat, m_old.miniFat, j, m_eps);
            },
            [&](std::size_t j, std::uint8_t* out) {
                EncodeTable(m_next.miniFat, j * m_eps, m_eps, out);
            });
    }

    void RewriteDirectory()
    {
        const std::size_t entriesPerSector = m_ss / kEntrySize;
        // The directory is written in whole sectors, so the rest of the last one is filled with
        // unused entries.
        while (m_next.entries.size() % entriesPerSector != 0)
            m_next.entries.push_back(DirectoryEntry::Unused());
        // Brings the raw bytes up to date before the comparison below, which works on raw bytes
        // and would otherwise miss changed fields.
        for (DirectoryEntry& e : m_next.entries)
            e.Encode(m_next.majorVersion);
        m_next.directoryChain = RewriteChain(
            m_old.directoryChain, m_next.entries.size() / entriesPerSector,
            [&](std::size_t j) {
                for (std::size_t k = j * entriesPerSector; k < (j + 1) * entriesPerSector; ++k)
                    if (k >= m_old.entries.size() || m_old.entries[k].raw != m_next.entries[k].raw)
                        return true;
                return false;
            },
            [&](std::size_t j, std::uint8_t* out) {
                for (std::size_t k = 0; k < entriesPerSector; ++k)
                    std::memcpy(out + k * kEntrySize,
                                m_next.entries[j * entriesPerSector + k].raw.data(), kEntrySize);
            });
    }

    // The FAT describes its own sectors and the DIFAT's: moving a changed FAT sector changes
    // entries, possibly in another FAT sector; repeat until nothing moves.
    HRESULT PlaceFatAndDifat()
    {
        m_fatList = m_old.fatSectors;
        m_moved.assign(m_fatList.size(), false);
        m_difatList = m_old.difatSectors;
        m_difatRewritten = false;
        // This comes to an end because a FAT sector moves at most once and the DIFAT is released
        // at most once; after that the lists can only grow to what is needed.
        for (bool changed = true; changed;) {
            changed = false;
            // With 128 entries per FAT sector, 129 sectors need two of them. Placing one can
            // itself raise the count, so the pass starts over after each.
            const std::uint64_t fatNeeded =
                std::max<std::uint64_t>(CeilDiv(m_next.sectorCount, m_eps), m_next.fat.Blocks());
            if (m_fatList.size() < fatNeeded) {
                const std::uint32_t s = m_alloc.Take();
                m_alloc.SetFat(s, kFatSector);
                m_fatList.push_back(s);
                m_moved.push_back(true);
                changed = true;
                continue;
            }
            // The DIFAT lists where the FAT sectors are, so one moved FAT sector makes it
            // outdated. It is rebuilt in new sectors and the old ones are released in the new
            // table only.
            if (!m_difatRewritten &&
                (m_fatList != m_old.fatSectors || DifatNeeded() != m_difatList.size())) {
                for (std::uint32_t s : m_difatList)
                    m_alloc.SetFat(s, kFreeSector);
                m_difatList.clear();
                m_difatRewritten = true;
                changed = true;
            }
            if (m_difatRewritten && m_difatList.size() < DifatNeeded()) {
                const std::uint32_t s = m_alloc.Take();
                m_alloc.SetFat(s, kDifatSector);
                m_difatList.push_back(s);
                changed = true;
                continue;
            }
            // Only the table's sectors that this commit touched can differ from the old ones.
            const std::vector<std::size_t> touched(m_next.fat.Changed().begin(),
                                                   m_next.fat.Changed().end());
            // Works on a copy because the SetFat calls below add to the set of changed sectors
            // while this loop runs.
            for (std::size_t k : touched) {
                // A table sector without a place yet gets one at the start of a later pass; one
                // that has moved already can take further changes where it is.
                if (k >= m_fatList.size() || m_moved[k])
                    continue;
                const std::uint32_t s = m_alloc.Take();
                m_alloc.SetFat(s, kFatSector);
                m_alloc.SetFat(m_fatList[k], kFreeSector);
                m_fatList[k] = s;
                m_moved[k] = true;
                changed = true;
            }
            // Read failures noted by the allocator in any earlier step come out here, before the
            // header is written.
            if (m_alloc.Failed())
                return STG_E_READFAULT;
        }
        m_next.fat.MoveTo(m_fatList);
        m_next.fatSectors = m_fatList;
        m_next.difatSectors = m_difatList;
        return S_OK;
    }

    void WriteFatAndDifat()
    {
        std::vector<std::uint8_t> sector(m_ss);
        // A sector that did not move is unchanged and keeps its place, so there is nothing to
        // write for it.
        for (std::size_t k = 0; k < m_fatList.size(); ++k)
            if (m_moved[k]) {
                m_next.fat.EncodeBlock(k, sector.data());
                m_writes.Add(m_next.SectorOffset(m_fatList[k]), sector.data(), m_ss);
            }
        if (!m_difatRewritten)
            return;
        for (std::size_t d = 0; d < m_difatList.size(); ++d) {
            for (std::size_t k = 0; k + 1 < m_eps; ++k) {
                // With 512-byte sectors, the first slot of the second DIFAT sector holds FAT
                // sector 109 + 1 * 127 + 0 = 236.
                const std::size_t f = kHeaderDifatEntries + d * (m_eps - 1) + k;
                Put32(sector.data() + 4 * k, f < m_fatList.size() ? m_fatList[f] : kFreeSector);
            }
            Put32(sector.data() + m_ss - 4,
                  d + 1 < m_difatList.size() ? m_difatList[d + 1] : kEndOfChain);
            m_writes.Add(m_next.SectorOffset(m_difatList[d]), sector.data(), m_ss);
        }
    }

    void FillHeader()
    {
        std::uint8_t* h = m_next.header.data();
        // Version 3 keeps this directory count at zero; only version 4 records it.
        Put32(h + 40, m_next.majorVersion == 4
                          ? static_cast<std::uint32_t>(m_next.directoryChain.size())
                          : 0);
        Put32(h + 44, static_cast<std::uint32_t>(m_fatList.size()));
        Put32(h + 48, m_next.directoryChain[0]);
        Put32(h + 60, m_next.miniFatChain.empty() ? kEndOfChain : m_next.miniFatChain[0]);
        Put32(h + 64, static_cast<std::uint32_t>(m_next.miniFatChain.size()));
        Put32(h + 68, m_difatList.empty() ? kEndOfChain : m_difatList[0]);
        Put32(h + 72, static_cast<std::uint32_t>(m_difatList.size()));
        for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
            Put32(h + 76 + 4 * i, i < m_fatList.size() ? m_fatList[i] : kFreeSector);
    }

private:
    void ReleaseOldChain(std::uint32_t id)
    {
        // An id that held no stream in the committed file, such as one added since, has nothing to
        // release.
        if (id >= m_old.entries.size() || m_old.entries[id].type != kTypeStream)
            return;
        if (m_old.IsMini(m_old.entries[id])) {
            for (std::uint32_t m : m_old.chains[id])
                m_next.miniFat[m] = kFreeSector;
        } else if (SUCCEEDED(m_old.EnsureChain(id))) {
            // (A damaged chain is left as it is: its sectors are not known to be its own.)
            for (std::uint32_t s : m_old.chains[id])
                m_alloc.SetFat(s, kFreeSector);
        }
    }

    HRESULT WriteInSectors(DirectoryEntry& e, const std::vector<std::uint8_t>& data)
    {
        const std::uint64_t count = CeilDiv(data.size(), m_ss);
        std::vector<std::uint32_t> chain;
        for (std::uint64_t i = 0; i < count; ++i) {
            chain.push_back(m_alloc.Take());
            if (i > 0)
                m_alloc.SetFat(chain[i - 1], chain[i]);
        }
        e.start = chain[0];
        std::size_t i = 0;
        while (i < chain.size()) {
            std::size_t run = 1;
            while (i + run < chain.size() && chain[i + run] == chain[i] + run)
                ++run;
            const std::size_t from = i * m_ss;
            const std::size_t n = std::min<std::size_t>(run * m_ss, data.size() - from);
            if (HRESULT hr =
                    m_writes.WriteNow(m_next.SectorOffset(chain[i]), data.data() + from, n);
                FAILED(hr))
                return hr;
            // Clears the rest of the last sector, so a reused one does not carry bytes of an
            // earlier stream. 5000 bytes take 10 sectors of 512, which leaves 120 zeros.
            if (n < run * m_ss)
                m_writes.Add(m_next.SectorOffset(chain[i]) + n, m_zeros.data(), run * m_ss - n);
            i += run;
        }
        return S_OK;
    }

    void WriteInMiniSectors(DirectoryEntry& e, const std::vector<std::uint8_t>& data)
    {
        const std::uint64_t count = CeilDiv(data.size(), kMiniSectorSize);
        std::uint32_t previous = kNoStream;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint32_t m = m_alloc.TakeMini();
            if (previous == kNoStream)
                e.start = m;
            else
                m_next.miniFat[previous] = m;
            previous = m;
            // Mini sector 9 starts at 9 * 64 = 576: with 512-byte sectors that is 64 bytes into
            // the second container sector. TakeMini has already made sure that sector exists.
            const std::uint64_t position = std::uint64_t{m} * kMiniSectorSize;
            const std::uint64_t offset =
                m_next.SectorOffset(m_next.miniStreamChain[position / m_ss]) + position % m_ss;
            // Starts as zeros, so a short last piece is padded to a full mini sector.
            std::uint8_t chunk[kMiniSectorSize] = {};
            const std::size_t n =
                std::min<std::size_t>(kMiniSectorSize, data.size() - i * kMiniSectorSize);
            std::memcpy(chunk, data.data() + i * kMiniSectorSize, n);
            m_writes.Add(offset, chunk, kMiniSectorSize);
        }
    }

    // Chain-held tables (mini FAT, directory): a sector that changed moves to a new place.
    template <typename Changed, typename Encode>
    std::vector<std::uint32_t> RewriteChain(const std::vector<std::uint32_t>& oldChain,
                                            std::size_t count, Changed changed, Encode encode)
    {
        std::vector<std::uint32_t> chain(count);
        std::vector<std::uint8_t> sector(m_ss);
        for (std::size_t j = 0; j < count; ++j) {
            // An unchanged sector stays where it is and costs no write, so a small edit to a large
            // directory rewrites only the sectors it touched.
            if (j < oldChain.size() && !changed(j)) {
                chain[j] = oldChain[j];
                continue;
            }
            if (j < oldChain.size())
                m_alloc.SetFat(oldChain[j], kFreeSector);
            chain[j] = m_alloc.Take();
            encode(j, sector.data());
            m_writes.Add(m_next.SectorOffset(chain[j]), sector.data(), m_ss);
        }
        for (std::size_t j = count; j < oldChain.size(); ++j)
            m_alloc.SetFat(oldChain[j], kFreeSector);
        // Every link is set again, because a sector that stayed may now be followed by one that
        // moved. Links live in the FAT, so such a sector need not be rewritten itself.
        for (std::size_t j = 0; j < count; ++j)
            m_alloc.SetFat(chain[j], j + 1 < count ? chain[j + 1] : kEndOfChain);
        return chain;
    }

    std::uint64_t DifatNeeded() const
    {
        // 109 FAT sectors fit in the header and need no DIFAT sector; the 110th calls for one.
        return m_fatList.size() > kHeaderDifatEntries
                   ? CeilDiv(m_fatList.size() - kHeaderDifatEntries, m_eps - 1)
                   : std::uint64_t{0};
    }

    const Layout& m_old;
    Layout& m_next;
    SectorAllocator& m_alloc;
    PendingWrites& m_writes;
    const std::uint32_t m_ss;
    const std::uint32_t m_eps;
    const std::vector<std::uint8_t> m_zeros;
    std::vector<std::uint32_t> m_fatList;
    // Runs parallel to m_fatList: true for a FAT sector that got a new place in this commit, which
    // is then the only place it is written to.
    std::vector<bool> m_moved;
    std::vector<std::uint32_t> m_difatList;
    bool m_difatRewritten = false;
};

// The data first, then the header that makes it the file's, each made durable in turn.
HRESULT WriteOut(PosixFile& file, PendingWrites& writes, const Layout& next)
{
    if (HRESULT hr = writes.Flush(); FAILED(hr))
        return hr;
    // A newly added container sector may have only some of its mini sectors written, so the writes
    // alone need not reach the end of the last sector.
    if (HRESULT hr = file.ExtendTo(next.SectorOffset(0) + next.sectorCount * next.SectorSize());
        FAILED(hr))
        return hr;
    // Without this sync the header could reach the disk before the sectors it names, and a crash
    // would leave a file that points at missing data.
    if (HRESULT hr = file.Sync(); FAILED(hr))
        return hr;
    if (HRESULT hr = file.WriteAt(0, next.header.data(), next.header.size()); FAILED(hr))
        return hr;
    return file.Sync();
}

} // namespace

HRESULT CompoundFile::CheckNewLayout(Layout& next) const
{
    const Layout& old = m_committed;
    // Version 3 readers keep file offsets below the range that Windows reserves for its locks.
    if (next.majorVersion == 3 &&
        next.SectorOffset(0) + next.sectorCount * next.SectorSize() > 0x7FFFFF00u)
        return STG_E_MEDIUMFULL;
    // The new layout must pass the reader's own checks before it becomes the file's.
    next.fat.Settle();
    // Runs before anything queued is written and before the header, so a layout the reader would
    // refuse never becomes the file's.
    if (HRESULT hr = next.Index(); FAILED(hr))
        return E_UNEXPECTED;
    // Chains followed in the old layout that this commit left alone are known in the new one.
    for (std::uint32_t id = 0; id < old.entries.size() && id < next.entries.size(); ++id)
        if (!m_content[id].replaced && old.chainKnown[id] && !next.chainKnown[id] &&
            FAILED(next.EnsureChain(id)))
            return E_UNEXPECTED;
    return S_OK;
}

HRESULT CompoundFile::Commit()
{
    if (!m_changed)
        return S_OK;
    // Held until the method returns, so the check against the disk and the writes after it form
    // one step for anyone who takes the same lock.
    CommitLock lock(m_file.Descriptor(), true);
    if (FAILED(lock.Result()))
        return lock.Result();
    const Layout& old = m_committed;
    if (HRESULT hr = CheckStillCurrent(m_file, old); FAILED(hr))
        return hr;
    Layout next;
    if (HRESULT hr = StartLayout(old, m_entries, next); FAILED(hr))
        return hr;
    // Asked after the lock is taken. If others have the file open, free space is left alone and
    // the file only grows.
    SectorAllocator alloc(old, next, OthersHaveFileOpen(m_file.Descriptor()));
    alloc.StartMini(old.miniSectorUsed.size());
    PendingWrites writes(m_file);
    CommitBuilder build(old, next, alloc, writes);

    // Has to run before RewriteDirectory, which pads the entries beyond the end of m_content.
    for (std::uint32_t id = 0; id < next.entries.size(); ++id)
        if (m_content[id].replaced)
            if (HRESULT hr = build.WriteReplacedStream(id, m_content[id].bytes); FAILED(hr))
                return hr;
    // The order matters: the root's start and size must be final before the directory is encoded,
    // and the FAT comes last because every step before it takes or releases sectors.
    build.PointRootAtMiniStream();
    build.RewriteMiniFat();
    build.RewriteDirectory();
    if (HRESULT hr = build.PlaceFatAndDifat(); FAILED(hr))
        return hr;
    build.WriteFatAndDifat();
    build.FillHeader();
    if (HRESULT hr = CheckNewLayout(next); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteOut(m_file, writes, next); FAILED(hr))
        return hr;
    // Reached only when all writes and syncs succeeded. The returns above leave the working copy
    // as it was, so the changes are still there for another Commit or a Revert.
    m_committed = std::move(next);
    // Drops the stream contents held in memory; later reads take them from the file through the
    // new layout.
    ResetWorkingCopy();
    return S_OK;
}

} // namespace storage
