/*
 * Checks how SerializeDesign writes a speaker design's pens, view and splitter layout to an
 * archive and reads them back. A test fills a FakeDesignHost, turns it into bytes with Store,
 * sometimes cuts or patches them, and hands them to a second host through Load. The outcome is
 * read from the fake's fields, while CauseOf turns an archive exception into a number to compare.
 * The byte offsets used for patching depend on exactly what Decorate sets up, so a change there
 * moves them. A suspension of 0 is expected after failed calls as well as successful ones.
 */
#include "design/DesignBlock.h"

#include "FakeDesignHost.h"

#include "mfc/File.h"
#include "shell/ComError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

std::vector<BYTE> Store(IDesignBlockHost& host)
{
    CMemFile memory(1024);
    CArchive ar(&memory, CArchive::store, 4096);
    SerializeDesign(ar, host);
    // The archive keeps up to 4096 bytes in its own buffer, more than these designs take, so
    // without Close before Detach the returned bytes would be missing.
    ar.Close();
    return memory.Detach();
}

// Exceptions from SerializeDesign pass through to the caller, which is why tests with damaged
// bytes wrap this in CauseOf.
void Load(const std::vector<BYTE>& bytes, IDesignBlockHost& host)
{
    CMemFile memory(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&memory, CArchive::load, 4096);
    SerializeDesign(ar, host);
}

// A normal return gives none. Only CArchiveException is caught, so an untranslated error, such as
// a _com_error, escapes and fails the test.
int CauseOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

const GUID kWoofer{0x11, 1, 1, {1}};
const GUID kTweeter{0x22, 2, 2, {2}};
const GUID kGone{0x33, 3, 3, {3}};

// A design with two measured items and pens that differ from every default.
void Decorate(FakeDesignHost& host, bool withGone = false)
{
    host.AddItem(kWoofer, 2, 2);
    if (withGone)
        host.AddItem(kGone, 2, 1);
    host.AddItem(kTweeter, 4, 1);
    host.AddItem(kWoofer, 7, 2);
    // An item's k-th plot has the same pen in every chart that shows it.
    LONG colour = 0x010101;
    for (auto& chart : host.charts) {
        if (!chart)
            continue;
        for (std::size_t k = 0; k < chart->size(); ++k) {
            auto& plot = (*chart)[k];
            // Plots without an item get a running colour. Braces evaluate left to right, so the
            // style uses the colour just raised: the first is 0x040608 (263688), shifted to 32961,
            // which gives style 1. An item's colour comes from its id, 0x11 becoming 0x111111.
            plot.pen = plot.item == GUID{} ? PlotPen{colour += 0x030507, (colour >> 3) % 5}
                                           : PlotPen{static_cast<LONG>(plot.item.Data1 * 0x10101),
                                                     static_cast<LONG>(k)};
            // Styles count from 0 at an item's first plot in a chart and rise by one for each
            // adjacent plot of the same item. The woofer's two plots therefore have styles 0 and 1
            // in both slot 2 and slot 7, wherever they stand in the chart.
            if (plot.item != GUID{} && k > 0 && (*chart)[k - 1].item == plot.item)
                plot.pen.style = (*chart)[k - 1].pen.style + 1;
            else if (plot.item != GUID{})
                plot.pen.style = 0;
        }
    }
    host.extras = {{0xAAAAAA, 1}, {0xBBBBBB, 2}};
    host.nextColour = 9;
    host.view = {-10, 200, 20, 20000, -180, 180, 1, 0, 1, 4};
    host.layout = {1, {310, 140}, {30, 30}};
    host.mode = 2;
}

// Flattens the pens in slot order and passes over empty slots, so a pen's index is the number of
// plots in earlier charts plus its place in its own.
std::vector<PlotPen> PensOf(const FakeDesignHost& host)
{
    std::vector<PlotPen> pens;
    for (const auto& chart : host.charts)
        if (chart)
            for (const auto& plot : *chart)
                pens.push_back(plot.pen);
    return pens;
}

TEST(DesignBlock, RoundTripGivesIdenticalPens)
{
    FakeDesignHost saved(3);
    Decorate(saved);
    const std::vector<BYTE> bytes = Store(saved);
    EXPECT_EQ(saved.suspension, 0);
    // The low byte is stored first, so the leading word is 0x0A0B. Its low byte is the version the
    // reader goes by.
    EXPECT_EQ(bytes[0], 0x0B);
    EXPECT_EQ(bytes[1], 0x0A);

    FakeDesignHost loaded(3);
    loaded.AddItem(kWoofer, 2, 2);
    loaded.AddItem(kTweeter, 4, 1);
    loaded.AddItem(kWoofer, 7, 2);
    loaded.extras.resize(1); // the second extra pen is read and skipped
    Load(bytes, loaded);
    EXPECT_EQ(loaded.suspension, 0);
    EXPECT_EQ(loaded.mode, 2) << "the charts are built for the stored mode";
    EXPECT_EQ(loaded.refreshCount, 1);
    EXPECT_EQ(loaded.nextColour, 9);
    EXPECT_EQ(loaded.view, saved.view);
    EXPECT_EQ(loaded.layout, saved.layout);
    EXPECT_EQ(loaded.extras, std::vector<PlotPen>{saved.extras[0]});

    // Every pen but the first plot of slot 6, whose data is the data model's.
    std::vector<PlotPen> expected = PensOf(saved);
    std::vector<PlotPen> got = PensOf(loaded);
    ASSERT_EQ(got.size(), expected.size());
    // Eight plots stand in the charts before slot 6, so index 8 is its first plot.
    const std::size_t slot6 = 1 + 2 + 3 + 2;
    // The difference is checked before the stored pen is copied over it; otherwise the comparison
    // of the whole list would hide a host that had taken this pen.
    EXPECT_NE(got[slot6], expected[slot6]);
    got[slot6] = expected[slot6];
    EXPECT_EQ(got, expected);
}

TEST(DesignBlock, BytesOfADesignWithoutItems)
{
    FakeDesignHost empty(0, false);
    empty.nextColour = 3;
    std::vector<BYTE> bytes = Store(empty);
    // Word, mode, cursor, chart count, 8 + 8 pen words, no items, no crossovers, no extra pens,
    // ten view values, the layout.
    ASSERT_EQ(bytes.size(), 2u + 4 * (3 + 16 + 1 + 1 + 1 + 10 + 5));
    // The values begin at offset 2, behind the version word, hence the copy into an aligned array.
    // 37 values and the word make 150 bytes.
    LONG words[37];
    std::memcpy(words, bytes.data() + 2, sizeof words);
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 3);
    // Seven charts are stored in tables of eight: colours in words 3 to 10, styles in words 11 to
    // 18. The place without a chart holds 0.
    EXPECT_EQ(words[2], 7);
    EXPECT_EQ(words[3], 0xFF0000) << "slot 0's first plot";
    EXPECT_EQ(words[4], 0) << "slot 1 is empty";
    EXPECT_EQ(words[7], 0x0000FF) << "slot 4";
    EXPECT_EQ(words[10], 0) << "the eighth colour";
    EXPECT_EQ(words[11 + 4], 2) << "slot 4's style";
    EXPECT_EQ(words[19], 0) << "item count";
    EXPECT_EQ(words[20], 0) << "crossover flag";
    EXPECT_EQ(words[21], 0) << "extra pens";
    Load(bytes, empty);
    // Storing what was just loaded must give the same bytes, so no value is changed by reading it.
    EXPECT_EQ(Store(empty), bytes);
}

TEST(DesignBlock, WriterVersionTenOrLessHasNoLayout)
{
    FakeDesignHost saved(2);
    Decorate(saved);
    std::vector<BYTE> bytes = Store(saved);
    // Cuts off the layout, five LONGs of 4 bytes at the end. A reader that still asked for it
    // would run out of data.
    bytes.resize(bytes.size() - 20);
    // All three words have a low byte of 10 or less, while the high byte varies: 0x000A loads just
    // as 0x0A0A does.
    for (WORD word : {WORD{0x0A0A}, WORD{0x000A}, WORD{0x0909}}) {
        SCOPED_TRACE(word);
        bytes[0] = static_cast<BYTE>(word & 0xFF);
        bytes[1] = static_cast<BYTE>(word >> 8);
        FakeDesignHost loaded(2);
        loaded.layout = {1, {5, 5}, {5, 5}};
        Load(bytes, loaded);
        EXPECT_EQ(loaded.layout, SplitterLayout{}) << "cleared and not read";
        EXPECT_EQ(loaded.view, saved.view);
    }
    // A low byte of 12 is newer than the 11 that Store writes and is refused, whatever the high
    // byte says.
    for (WORD word : {WORD{0x0C0C}, WORD{0x000C}}) {
        SCOPED_TRACE(word);
        bytes[0] = static_cast<BYTE>(word & 0xFF);
        bytes[1] = static_cast<BYTE>(word >> 8);
        FakeDesignHost loaded(2);
        EXPECT_EQ(CauseOf([&] { Load(bytes, loaded); }), CArchiveException::badSchema);
        EXPECT_EQ(loaded.suspension, 0);
    }
}

TEST(DesignBlock, CrossoverPensMustMatchTheRebuiltDesign)
{
    FakeDesignHost triAmp(3);
    Decorate(triAmp);
    const std::vector<BYTE> bytes = Store(triAmp);
    for (int crossovers : {2, 0}) {
        SCOPED_TRACE(crossovers);
        FakeDesignHost other(crossovers);
        EXPECT_EQ(CauseOf([&] { Load(bytes, other); }), CArchiveException::genericException);
        EXPECT_EQ(other.suspension, 0) << "lowered again";
    }
    // This host lacks the saved woofer and tweeter and still loads, so the refusals above come
    // from the crossover count, not from missing items.
    FakeDesignHost same(3);
    EXPECT_EQ(CauseOf([&] { Load(bytes, same); }), CArchiveException::none);
}

TEST(DesignBlock, UnknownItemsAreSkippedAndTheRestApply)
{
    FakeDesignHost saved(3);
    // The gone item is added between the other two. Its record has to be read past even though it
    // is not applied, or the tweeter's pens would be taken from the wrong bytes.
    Decorate(saved, true);
    const std::vector<BYTE> bytes = Store(saved);

    FakeDesignHost loaded(3);
    loaded.AddItem(kWoofer, 2, 2);
    loaded.AddItem(kTweeter, 4, 1);
    loaded.AddItem(kWoofer, 7, 2);
    Load(bytes, loaded);
    const auto woofer = [](const FakeDesignHost& host) {
        std::vector<PlotPen> pens;
        for (int slot : {2, 7})
            for (const auto& plot : *host.charts[static_cast<std::size_t>(slot)])
                if (plot.item == kWoofer)
                    pens.push_back(plot.pen);
        return pens;
    };
    const auto firstOf = [](const FakeDesignHost& host, int slot, const GUID& item) {
        for (const auto& plot : *host.charts[static_cast<std::size_t>(slot)])
            if (plot.item == item)
                return plot.pen;
        return PlotPen{};
    };
    EXPECT_EQ(woofer(loaded), woofer(saved)) << "the item's pens in every chart that shows it";
    EXPECT_EQ(firstOf(loaded, 4, kTweeter), firstOf(saved, 4, kTweeter)) << "after the gone one";

    FakeDesignHost withoutItems(3, false);
    withoutItems.AddItem(kWoofer, 2, 2);
    const PlotPen before = firstOf(withoutItems, 2, kWoofer);
    Load(bytes, withoutItems);
    EXPECT_EQ(firstOf(withoutItems, 2, kWoofer), before) << "no item look-ups without an object";
}

TEST(DesignBlock, DamagedCountsAreArchiveErrorsAndChangeNothing)
{
    FakeDesignHost saved(3);
    Decorate(saved);
    const std::vector<BYTE> good = Store(saved);
    // The item count follows the version word and 19 values (mode, cursor, chart count, 16 pen
    // words), at offset 78. Two item records of 52 bytes put the crossover flag at 186, its count
    // at 190 and the extra count, after three pens of 8 bytes, at 218.
    const std::size_t items = 2 + 4 * 19;
    // Patches a fresh copy, so each case carries exactly one damaged value.
    const auto with = [&](std::size_t offset, LONG value) {
        std::vector<BYTE> bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    const std::size_t crossovers = items + 4 + 2 * 52;
    // The causes differ by kind: a negative count is a bad index, a count larger than the data is
    // an end of file, and a plausible count that disagrees with the host's three crossovers is a
    // generic error. 0x40000000 pens of 8 bytes would come to 0 bytes in 32-bit arithmetic, so
    // that count also guards against overflow.
    const struct
    {
        const char* what;
        std::vector<BYTE> bytes;
        int cause;
    } cases[] = {
        {"negative item count", with(items, -1), CArchiveException::badIndex},
        {"item count beyond the data", with(items, 0x7FFFFFFF), CArchiveException::endOfFile},
        {"four crossover pens", with(crossovers + 4, 4), CArchiveException::genericException},
        {"negative crossover count", with(crossovers + 4, -3), CArchiveException::badIndex},
        {"negative extra count", with(crossovers + 8 + 3 * 8, -1), CArchiveException::badIndex},
        {"extra count beyond the data", with(crossovers + 8 + 3 * 8, 0x40000000),
         CArchiveException::endOfFile},
    };
    const auto wordAt = [&](std::size_t offset) {
        LONG value = 0;
        std::memcpy(&value, good.data() + offset, 4);
        return value;
    };
    ASSERT_EQ(wordAt(items), 2) << "the offsets name the item count";
    ASSERT_EQ(wordAt(crossovers), 1) << "the crossover flag";
    ASSERT_EQ(wordAt(crossovers + 4), 3);
    ASSERT_EQ(wordAt(crossovers + 8 + 3 * 8), 2) << "the extra count";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDesignHost loaded(3);
        EXPECT_EQ(CauseOf([&] { Load(c.bytes, loaded); }), c.cause);
        EXPECT_EQ(loaded.createCount, 1) << "nothing applied";
        EXPECT_EQ(loaded.suspension, 0);
    }
    // Tries each possible cut, from no bytes to one short of complete. Even losing the last byte
    // must leave the host alone, so reading has to finish before anything is applied.
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        FakeDesignHost loaded(3);
        EXPECT_EQ(CauseOf([&] {
                      Load(std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(n)),
                           loaded);
                  }),
                  CArchiveException::endOfFile);
        EXPECT_EQ(loaded.createCount, 1);
    }
}

TEST(DesignBlock, DataModelErrorsBecomeTheGenericArchiveError)
{
    class FailingHost : public FakeDesignHost
    {
    public:
        std::vector<DesignItemPens> GetItemPens() const override { throw _com_error(E_FAIL); }
        bool ApplyItemPens(const GUID&, std::span<const PlotPen>) override
        {
            throw _com_error(E_FAIL);
        }
    };
    FailingHost host;
    EXPECT_EQ(CauseOf([&] { Store(host); }), CArchiveException::genericException);
    EXPECT_EQ(host.suspension, 0);
    // The bytes have to come from a plain host, since storing from the failing one throws.
    FakeDesignHost saved(3);
    Decorate(saved);
    const std::vector<BYTE> bytes = Store(saved);
    EXPECT_EQ(CauseOf([&] { Load(bytes, host); }), CArchiveException::genericException);
    EXPECT_EQ(host.suspension, 0);
}

} // namespace
