/*
 * Pins down the byte layout in which the view state of open windows is stored, and how older or
 * damaged blocks are read. ViewStateBytes turns design entries, then configuration entries, into
 * one block. LoadViewState reads it back, asks an IViewStateRestorer for an item's kind, and hands
 * it the archive for the state and afterwards the window. A configuration's state carries a
 * version word of its own. In both words the low byte is the writer's version and the high byte
 * the oldest reader allowed. Expected bytes are built by hand, so a change made alike in writer
 * and reader still shows.
 */
#include "workspace/ConfigViewState.h"
#include "workspace/ViewStateBlock.h"
#include "workspace/WindowState.h"

#include "ByteWriter.h"

#include "mfc/File.h"
#include "shell/ArchiveHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace {

// Runs the action and turns the archive error it throws into its cause; a run without an error
// gives none. Exceptions of other types pass through and fail the test.
int CauseOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

ConfigViewState SampleConfig()
{
    ConfigViewState state;
    state.eqColourCycleIndex = 5;
    state.eqColour = 0x00C0FFEE;
    state.eqLineStyle = 2;
    state.currentProfile = 3;
    for (int r = 0; r < 2; ++r)
        for (int p = 0; p < 7; ++p) {
            // The colour encodes its own place: row 1, column 3 gives 0x10003. Swapped rows or
            // columns therefore show up in a comparison.
            state.plotColours[r][p] = 0x10000 * r + p;
            state.plotLineStyles[r][p] = (r + p) % 5;
        }
    state.layout = {1, {300, 120}, {20, 10}};
    return state;
}

// Builds the expected bytes independently of the serializer: the word, three colour and style
// fields, two zero fields if reserved is set, the profile, then 14 colours and 14 line styles row
// by row. That is 138 bytes with the reserved fields and 130 without. The layout is left for the
// caller to append, as versions 1 and 2 end here.
ByteWriter ConfigBytesBody(WORD word, const ConfigViewState& s, bool reserved)
{
    ByteWriter b;
    b.Word(word).Long(s.eqColourCycleIndex).Long(s.eqColour).Long(s.eqLineStyle);
    if (reserved)
        b.Long(0).Long(0);
    b.Long(s.currentProfile);
    for (const auto& row : s.plotColours)
        for (LONG v : row)
            b.Long(v);
    for (const auto& row : s.plotLineStyles)
        for (LONG v : row)
            b.Long(v);
    return b;
}

// Reads one state from the start of the bytes and reports the version found. The memory file works
// on the caller's buffer, which has to outlive the archive. Archive errors are passed on for
// CauseOf to catch.
ConfigViewState LoadConfig(const std::vector<BYTE>& bytes, int* version)
{
    CMemFile memory(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&memory, CArchive::load, 4096);
    ConfigViewState state;
    *version = SerializeConfigViewState(ar, state);
    return state;
}

TEST(ConfigViewState, StoresVersionThreeAndReadsVersionsOneTwoAndThree)
{
    const ConfigViewState sample = SampleConfig();
    // 0x0203 is version 3, readable from version 2 on. A version 2 reader can stop before the
    // layout, because version 3 adds it at the end.
    ByteWriter golden = ConfigBytesBody(0x0203, sample, true);
    golden.Long(1).Long(300).Long(120).Long(20).Long(10);
    {
        CMemFile memory(1024);
        CArchive ar(&memory, CArchive::store, 4096);
        ConfigViewState copy = sample;
        EXPECT_EQ(SerializeConfigViewState(ar, copy), 3);
        // The archive buffers what it stores; closing it flushes the rest into the memory file
        // before the bytes are taken out.
        ar.Close();
        EXPECT_EQ(memory.Detach(), golden.Bytes());
    }
    ConfigViewState withoutLayout = sample;
    withoutLayout.layout = {};
    // The low byte alone selects the fields: 0x0202 and 0x0002 both read as version 2, and 0x0203
    // and 0x0003 both as version 3. Version 1 lacks the two reserved fields, and versions 1 and 2
    // leave the layout at its default.
    const struct
    {
        WORD word;
        bool reserved;
        bool layout;
        int version;
    } cases[] = {{0x0203, true, true, 3},
                 {0x0002, true, false, 2},
                 {0x0202, true, false, 2},
                 {0x0001, false, false, 1},
                 {0x0003, true, true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        ByteWriter bytes = ConfigBytesBody(c.word, sample, c.reserved);
        if (c.layout)
            bytes.Long(1).Long(300).Long(120).Long(20).Long(10);
        bytes.Long(0x5A5A); // what follows in the sub-block stays unread
        int version = 0;
        EXPECT_EQ(LoadConfig(bytes.Bytes(), &version), c.layout ? sample : withoutLayout);
        EXPECT_EQ(version, c.version);
    }
}

TEST(ConfigViewState, RefusedWordsAndProfilesOutOfRange)
{
    const ConfigViewState sample = SampleConfig();
    int version = 0;
    // Version 4 is newer than this reader. It is refused both when the high byte asks for a
    // version 4 reader and, below, when the high byte is 0.
    EXPECT_EQ(CauseOf([&] { LoadConfig(ConfigBytesBody(0x0404, sample, true).Bytes(), &version); }),
              CArchiveException::badSchema);
    EXPECT_EQ(CauseOf([&] { LoadConfig(ConfigBytesBody(0x0004, sample, true).Bytes(), &version); }),
              CArchiveException::badSchema);
    // The sample's profile 3 loads, so 4 is the first value refused at the upper end and -1 the
    // first at the lower.
    for (LONG profile : {-1, 4, 0x7FFFFFFF}) {
        ConfigViewState bad = sample;
        bad.currentProfile = profile;
        SCOPED_TRACE(profile);
        EXPECT_EQ(
            CauseOf([&] { LoadConfig(ConfigBytesBody(0x0002, bad, true).Bytes(), &version); }),
            CArchiveException::badIndex);
    }
    // One byte less cuts the last line style in half, which has to end as an archive error and not
    // as a partly read state.
    const std::vector<BYTE> full = ConfigBytesBody(0x0002, sample, true).Bytes();
    EXPECT_EQ(
        CauseOf([&] { LoadConfig(std::vector<BYTE>(full.begin(), full.end() - 1), &version); }),
        CArchiveException::endOfFile);
}

// A design's block as a stand-in: a mode and a colour.
void SerializeDesignStandIn(CArchive& ar, LONG& mode, LONG& colour)
{
    if (ar.IsStoring())
        ar << mode << colour;
    else
        ar >> mode >> colour;
}

// Makes a recognisable identifier from a small number. The number goes into the last byte, where
// RecordingRestorer looks it up, and into Data1: IdNumber(1) is stored as 01 00 00 A0, eleven zero
// bytes and 01.
GUID IdNumber(BYTE n)
{
    GUID id{};
    id.Data1 = 0xA0000000u + n;
    id.Data4[7] = n;
    return id;
}

// Records what a project would restore.
class RecordingRestorer : public IViewStateRestorer
{
public:
    // One restored item. Designs fill mode and colour, configurations fill config, and the window
    // stays empty unless the sub-block holds one.
    struct Restored
    {
        ViewStateItemKind kind;
        GUID item;
        LONG mode = 0, colour = 0;
        ConfigViewState config;
        std::optional<ViewStateWindow> window;
    };

    std::map<BYTE, ViewStateItemKind> kinds; // by the last byte of the identifier

    ViewStateItemKind KindOf(const GUID& item) override
    {
        // An identifier that was not registered counts as another kind of item, which makes the
        // loader skip its entry.
        const auto found = kinds.find(item.Data4[7]);
        return found == kinds.end() ? ViewStateItemKind::other : found->second;
    }
    void RestoreDesign(const GUID& item, CArchive& ar) override
    {
        // The record is added before the archive is read, so the values can be read straight into
        // it and RestoreWindow finds it at the back of the list.
        restored.push_back({ViewStateItemKind::speakerDesign, item, 0, 0, {}, std::nullopt});
        SerializeDesignStandIn(ar, restored.back().mode, restored.back().colour);
    }
    void RestoreConfiguration(const GUID& item, CArchive& ar) override
    {
        restored.push_back({ViewStateItemKind::configuration, item, 0, 0, {}, std::nullopt});
        SerializeConfigViewState(ar, restored.back().config);
    }
    void RestoreWindow(ViewStateItemKind kind, const ViewStateWindow& window) override
    {
        // Relies on the loader calling this right after restoring the same item: the window
        // belongs to the last record, and there has to be one.
        EXPECT_EQ(kind, restored.back().kind);
        restored.back().window = window;
    }

    std::vector<Restored> restored;
};

TEST(ViewState, ProjectWithoutOpenWindowsWritesTheHeadAndEmptyEntries)
{
    const std::vector<ViewStateEntry> designs(2), configurations(1);
    const std::vector<BYTE> bytes = ViewStateBytes(1, designs, configurations);
    // The head is the word and four fields: 2 designs, 1, 1 configuration and 0. The three zeros
    // after it are the entries, a closed window taking just four bytes.
    EXPECT_EQ(
        bytes,
        ByteWriter().Word(0x0304).Long(2).Long(1).Long(1).Long(0).Long(0).Long(0).Long(0).Bytes());
    RecordingRestorer restorer;
    const ViewStateHead head = LoadViewState(bytes, restorer);
    EXPECT_EQ(head.version, 4);
    EXPECT_EQ(head.designCount, 2);
    EXPECT_EQ(head.configurationCount, 1);
    EXPECT_TRUE(restorer.restored.empty());
}

TEST(ViewState, OpenWindowsComeBackBitExact)
{
    // Values Qt geometry has no place for: flags, minimised and maximised positions.
    WindowPlacement placement;
    placement.flags = 2;
    placement.showCmd = WindowPlacement::kShowMaximized;
    placement.minPosition = {-32000, -32000};
    placement.maxPosition = {-4, -23};
    placement.normalPosition = {10, 20, 810, 620};
    const ViewStateWindow designWindow{placement, {1, {250, 90}, {12, 12}}};
    WindowPlacement odd;
    odd.length = 40; // as a damaged file may hold it: kept, not mended
    odd.showCmd = 7;
    const ViewStateWindow configWindow{odd, {}};

    LONG mode = 2, colour = 0x00FF8040;
    ConfigViewState config = SampleConfig();
    std::vector<ViewStateEntry> designs(2), configurations(1);
    // Design 0 stays closed, so design 1 is the first item restored. The lambda holds references
    // to mode and colour, which therefore have to live until the last ViewStateBytes call.
    designs[1] = {true, IdNumber(1),
                  [&](CArchive& ar) { SerializeDesignStandIn(ar, mode, colour); }, designWindow};
    configurations[0] = {true, IdNumber(2),
                         [&](CArchive& ar) { SerializeConfigViewState(ar, config); }, configWindow};
    const std::vector<BYTE> bytes = ViewStateBytes(1, designs, configurations);

    RecordingRestorer restorer;
    restorer.kinds = {{1, ViewStateItemKind::speakerDesign}, {2, ViewStateItemKind::configuration}};
    LoadViewState(bytes, restorer);
    ASSERT_EQ(restorer.restored.size(), 2u);
    const auto& design = restorer.restored[0];
    EXPECT_EQ(design.item, IdNumber(1));
    EXPECT_EQ(design.mode, 2);
    EXPECT_EQ(design.colour, 0x00FF8040);
    EXPECT_EQ(design.window, designWindow);
    const auto& configuration = restorer.restored[1];
    EXPECT_EQ(configuration.config, config);
    EXPECT_EQ(configuration.window, configWindow);

    // Saved again from what was restored, the block is the same to the byte.
    designs[1].window = *design.window;
    configurations[0].window = *configuration.window;
    EXPECT_EQ(ViewStateBytes(1, designs, configurations), bytes);

    // The sub-block: identifier, length, the state, has-window, 44 + 20 bytes.
    const std::size_t first = 2 + 16 + 4; // head, then the empty entry of design 0
    // The flag of an open entry is a four-byte 1 with the low byte first, at offset 22.
    EXPECT_EQ(bytes[first], 1);
    EXPECT_EQ(std::memcmp(bytes.data() + first + 4, &design.item, 16), 0);
    LONG length = 0;
    // Copied out because offset 42 is not aligned for a four-byte read.
    std::memcpy(&length, bytes.data() + first + 20, 4);
    EXPECT_EQ(length, 8 + 4 + 44 + 20);
}

TEST(ViewState, MisplacedEntriesAreBadIndexes)
{
    LONG mode = 0, colour = 0;
    ConfigViewState config;
    const ViewStateEntry design{
        true, IdNumber(1), [&](CArchive& ar) { SerializeDesignStandIn(ar, mode, colour); }, {}};
    const ViewStateEntry configuration{
        true, IdNumber(2), [&](CArchive& ar) { SerializeConfigViewState(ar, config); }, {}};
    RecordingRestorer restorer;
    restorer.kinds = {{1, ViewStateItemKind::speakerDesign}, {2, ViewStateItemKind::configuration}};
    const std::vector<ViewStateEntry> none;
    // An entry does not carry its kind, so the writer cannot tell that it is misplaced. The reader
    // finds out when the restorer's KindOf disagrees with the part of the block the entry stands
    // in.
    const std::vector<ViewStateEntry> designAtTheEnd{design};
    const std::vector<ViewStateEntry> configurationFirst{configuration};
    EXPECT_EQ(CauseOf([&] { LoadViewState(ViewStateBytes(0, none, designAtTheEnd), restorer); }),
              CArchiveException::badIndex)
        << "a speaker design after position D";
    EXPECT_EQ(
        CauseOf([&] { LoadViewState(ViewStateBytes(0, configurationFirst, none), restorer); }),
        CArchiveException::badIndex)
        << "a configuration before position D";
}

// A block is read with the layout its writer used: a writer of version 3 that lets readers from
// version 2 on read its block still wrote the four-field head, so the head is read whatever the
// high byte allows. Reading it with the oldest allowed reader's layout (2) would take the
// configuration count for an entry and misread all that follows.
TEST(ViewState, AnOlderWritersBlockIsReadWithItsOwnLayout)
{
    const struct
    {
        WORD word;
        int version;
        bool fourFieldHead;
    } cases[] = {
        {0x0304, 4, true}, {0x0303, 3, true}, {0x0203, 3, true},
        {0x0204, 4, true}, {0x0202, 2, false}, {0x0002, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        ByteWriter bytes;
        // One design and a second field of 0, which is where the version 2 head ends.
        bytes.Word(c.word).Long(1).Long(0);
        if (c.fourFieldHead)
            bytes.Long(1).Long(0).Long(0); // then the design's and the configuration's empty entry
        // The last empty entry: the configuration's after a four-field head, the design's after a
        // two-field head. A head read with the wrong length would shift the counts checked below.
        bytes.Long(0);
        RecordingRestorer restorer;
        const ViewStateHead head = LoadViewState(bytes.Bytes(), restorer);
        EXPECT_EQ(head.version, c.version);
        EXPECT_EQ(head.designCount, 1);
        EXPECT_EQ(head.configurationCount, c.fourFieldHead ? 1 : 0);
        EXPECT_TRUE(restorer.restored.empty());
    }
}

TEST(ViewState, VersionTwoHasTheTwoFieldHeadAndNoConfigurations)
{
    // Mode 3, colour 0x77 and has-window 0, 12 bytes together.
    std::vector<BYTE> sub = ByteWriter().Long(3).Long(0x77).Long(0).Bytes();
    const std::vector<BYTE> bytes =
        ByteWriter()
            .Word(0x0002)
            .Long(1)
            .Long(0)
            .Long(1)
            .Append({0x01, 0, 0, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})
            .Long(static_cast<long long>(sub.size()))
            .Append(sub)
            .Bytes();
    RecordingRestorer restorer;
    restorer.kinds = {{1, ViewStateItemKind::speakerDesign}};
    const ViewStateHead head = LoadViewState(bytes, restorer);
    EXPECT_EQ(head.version, 2);
    EXPECT_EQ(head.configurationCount, 0);
    ASSERT_EQ(restorer.restored.size(), 1u);
    EXPECT_EQ(restorer.restored[0].item, IdNumber(1));
    EXPECT_EQ(restorer.restored[0].mode, 3);
    EXPECT_EQ(restorer.restored[0].colour, 0x77);
    EXPECT_FALSE(restorer.restored[0].window) << "has-window 0 ends the sub-block";
    EXPECT_EQ(CauseOf([&] {
                  auto later = bytes;
                  // The low byte comes first in the file, so this turns the word into 0x0005, a
                  // version newer than the reader knows.
                  later[0] = 0x05;
                  LoadViewState(later, restorer);
              }),
              CArchiveException::badSchema);
}

TEST(ViewState, EntriesOfOtherItemsAreSkippedAndTheRestStillLoad)
{
    LONG mode = 1, colour = 2;
    const auto design = [&](BYTE n) {
        return ViewStateEntry{
            true, IdNumber(n), [&](CArchive& ar) { SerializeDesignStandIn(ar, mode, colour); }, {}};
    };
    // The known design stands between two that are skipped. It loads correctly only if the reader
    // moves on by the whole length of the sub-block of 9, whose contents it does not read.
    const std::vector<ViewStateEntry> designs{design(9), design(1), design(8)};
    RecordingRestorer restorer;
    restorer.kinds = {{1, ViewStateItemKind::speakerDesign}}; // 9 a room, 8 deleted
    LoadViewState(ViewStateBytes(0, designs, {}), restorer);
    ASSERT_EQ(restorer.restored.size(), 1u);
    EXPECT_EQ(restorer.restored[0].item, IdNumber(1));
}

TEST(ViewState, DamagedCountsAndLengthsAreArchiveErrors)
{
    // Builds a block with one open design, whose identifier ends in 1 so that the restorer takes
    // it for a speaker design. The length is passed apart from the bytes, so the two can be made
    // to disagree.
    const auto entry = [](long long length, std::vector<BYTE> sub) {
        return ByteWriter()
            .Word(0x0304)
            .Long(1)
            .Long(0)
            .Long(0)
            .Long(0)
            .Long(1)
            .Append(std::vector<BYTE>(15, 0))
            .Raw({1})
            .Long(length)
            .Append(sub)
            .Bytes();
    };
    // Negative numbers are bad indexes; numbers too large for the data run into the end of the
    // file. The two counts of 0x7FFFFFFF add up to more than a LONG holds. A length of 4 is too
    // short for the 8-byte state, and a length of 16 leaves 4 bytes for the 64 of the window, even
    // though the length itself matches the data.
    const struct
    {
        const char* what;
        std::vector<BYTE> bytes;
        int cause;
    } cases[] = {
        {"negative design count",
         ByteWriter().Word(0x0304).Long(-1).Long(0).Long(0).Long(0).Bytes(),
         CArchiveException::badIndex},
        {"negative configuration count",
         ByteWriter().Word(0x0304).Long(0).Long(0).Long(-2).Long(0).Bytes(),
         CArchiveException::badIndex},
        {"counts beyond the data",
         ByteWriter().Word(0x0304).Long(0x7FFFFFFF).Long(0).Long(0x7FFFFFFF).Long(0).Bytes(),
         CArchiveException::endOfFile},
        {"negative sub-block length", entry(-1, {}), CArchiveException::badIndex},
        {"sub-block beyond the data", entry(0x7FFFFFFF, {1, 2, 3}), CArchiveException::endOfFile},
        {"state beyond its sub-block", entry(4, {1, 0, 0, 0}), CArchiveException::endOfFile},
        {"window beyond its sub-block",
         entry(16, ByteWriter().Long(0).Long(0).Long(1).Long(44).Bytes()),
         CArchiveException::endOfFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRestorer restorer;
        restorer.kinds = {{1, ViewStateItemKind::speakerDesign}};
        EXPECT_EQ(CauseOf([&] { LoadViewState(c.bytes, restorer); }), c.cause);
    }
}

TEST(WindowState, QtGeometryIsMappedInOnePlaceAndUnknownFieldsSurvive)
{
    WindowPlacement placement;
    placement.flags = 2;
    placement.showCmd = WindowPlacement::kShowMaximized;
    placement.minPosition = {-32000, -32000};
    placement.maxPosition = {-4, -23};
    placement.normalPosition = {10, 20, 810, 620};
    const FrameGeometry geometry = FrameGeometryOf(placement);
    // The rectangle holds edges and the geometry holds sizes: 810 - 10 = 800 wide and 620 - 20 =
    // 600 high.
    EXPECT_EQ(geometry, (FrameGeometry{10, 20, 800, 600, FrameGeometry::Show::maximized}));
    EXPECT_EQ(PlacementWithGeometry(placement, geometry), placement);

    FrameGeometry moved = geometry;
    moved.x = 30;
    moved.show = FrameGeometry::Show::normal;
    const WindowPlacement saved = PlacementWithGeometry(placement, moved);
    // Moving x to 30 keeps the width, so the right edge becomes 30 + 800 = 830. Flags and the
    // minimised and maximised positions come from the old placement, as the geometry has no room
    // for them.
    EXPECT_EQ(saved.normalPosition, (WindowRect{30, 20, 830, 620}));
    EXPECT_EQ(saved.showCmd, WindowPlacement::kShowNormal);
    EXPECT_EQ(saved.flags, 2u);
    EXPECT_EQ(saved.minPosition, placement.minPosition);
    EXPECT_EQ(saved.maxPosition, placement.maxPosition);

    WindowPlacement other;
    other.showCmd = 7; // shown another way, not minimised or maximised
    EXPECT_EQ(FrameGeometryOf(other).show, FrameGeometry::Show::normal);
    // The geometry still says normal, as it did when it was derived from 7, so the original
    // command is kept and not replaced by the plain normal one.
    EXPECT_EQ(PlacementWithGeometry(other, FrameGeometryOf(other)).showCmd, 7u);
    WindowPlacement inverted;
    // Right minus left is -4294967294 here, which does not fit in 32 bits; the width still has to
    // come out as 0, and the height is worked out on its own.
    inverted.normalPosition = {0x7FFFFFFF, 0, -0x7FFFFFFF, 5};
    EXPECT_EQ(FrameGeometryOf(inverted).width, 0) << "a damaged rectangle gives an empty frame";
    EXPECT_EQ(FrameGeometryOf(inverted).height, 5);

    // The leading 1 says that a layout was saved; with 0 the result is empty, whatever sizes
    // follow. The second pair does not enter the result, and a negative pane size becomes 0.
    EXPECT_EQ(SplitterSizesOf({1, {250, 90}, {12, 12}}), (std::vector<int>{250, 90}));
    EXPECT_TRUE(SplitterSizesOf({0, {250, 90}, {12, 12}}).empty());
    EXPECT_EQ(SplitterSizesOf({1, {-3, 90}, {0, 0}}), (std::vector<int>{0, 90}));
}

} // namespace
