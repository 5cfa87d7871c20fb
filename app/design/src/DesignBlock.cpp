/*
 * Moves a design's display state, such as pens, colour position, view settings and splitter
 * layout, between the live design and an archive. A plain DesignBlock stands in between:
 * DesignBlockOf fills it from the host, SerializeDesignBlock stores or loads it, and
 * ApplyDesignBlock puts it back. SerializeDesign chooses the direction and keeps the host from
 * marking itself modified meanwhile. The sequence of the serialize calls is the file format, so it
 * must stay the same for storing and loading.
 */
#include "design/DesignBlock.h"

#include "shell/ArchiveHelpers.h"
#include "shell/ComError.h"

#include <algorithm>

namespace {

// Handles both directions, so that one sequence of calls describes storing and loading alike.
void Serialize(CArchive& ar, LONG& value)
{
    if (ar.IsStoring())
        ar << value;
    else
        ar >> value;
}

void SerializePen(CArchive& ar, PlotPen& pen)
{
    Serialize(ar, pen.colour);
    Serialize(ar, pen.style);
}

// A count and that many pens; the reader takes them one by one as the data yields them.
void SerializePens(CArchive& ar, std::vector<PlotPen>& pens, LONG limit)
{
    LONG count = static_cast<LONG>(pens.size());
    if (ar.IsStoring())
        ar << count;
    else
        count = ReadArchiveCount(ar);
    // Checked before any pen is moved, so a count over the limit neither fills the vector nor gets
    // written.
    if (count > limit)
        throw CArchiveException(CArchiveException::genericException, ar.m_strFileName);
    if (ar.IsStoring()) {
        for (PlotPen& pen : pens)
            SerializePen(ar, pen);
        return;
    }
    pens.clear();
    for (LONG k = 0; k < count; ++k) {
        PlotPen pen;
        SerializePen(ar, pen);
        pens.push_back(pen);
    }
}

// The whole pens array is stored whatever used says, which gives the record a fixed length. The
// loaded used is not checked here; ApplyDesignBlock brings it into range.
void SerializeItem(CArchive& ar, DesignItemPens& item)
{
    SerializeGuid(ar, item.item);
    for (PlotPen& pen : item.pens)
        SerializePen(ar, pen);
    Serialize(ar, item.used);
}

// Ends the suspension in its destructor, so it is lifted when serializing throws as well. Copying
// is ruled out because a copy would lift it twice.
class ModifySuspension
{
public:
    explicit ModifySuspension(IDesignBlockHost& host) : m_host(host) { m_host.SuspendModify(true); }
    ModifySuspension(const ModifySuspension&) = delete;
    ModifySuspension& operator=(const ModifySuspension&) = delete;
    ~ModifySuspension() { m_host.SuspendModify(false); }

private:
    IDesignBlockHost& m_host;
};

} // namespace

// Loading fills a local block that is assigned at the very end, so an exception on the way leaves
// the caller's block as it was. The returned version tells ApplyDesignBlock whether a layout was
// read.
int SerializeDesignBlock(CArchive& ar, DesignBlock& block)
{
    const int version = SerializeSchemaVersion(ar, kDesignBlockSchema);
    DesignBlock read = ar.IsStoring() ? block : DesignBlock{};
    Serialize(ar, read.mode);
    Serialize(ar, read.nextColour);
    Serialize(ar, read.chartCount);
    // The fixed pens are laid out as all colours followed by all styles, unlike the other pens,
    // which SerializePen stores in pairs.
    for (PlotPen& pen : read.fixedPens)
        Serialize(ar, pen.colour);
    for (PlotPen& pen : read.fixedPens)
        Serialize(ar, pen.style);

    if (ar.IsStoring()) {
        ar << static_cast<LONG>(read.items.size());
        for (DesignItemPens& item : read.items)
            SerializeItem(ar, item);
    } else {
        const LONG count = ReadArchiveCount(ar);
        for (LONG n = 0; n < count; ++n) {
            DesignItemPens item;
            SerializeItem(ar, item);
            read.items.push_back(item);
        }
    }

    LONG crossovers = read.hasCrossovers ? 1 : 0;
    Serialize(ar, crossovers);
    // Only the value 1 means that crossover pens follow; for anything else none are read.
    read.hasCrossovers = crossovers == 1;
    if (read.hasCrossovers)
        SerializePens(ar, read.crossoverPens, DesignBlock::kMaxCrossovers);
    else
        read.crossoverPens.clear();
    SerializePens(ar, read.extraPens, 0x7FFFFFFF);
    for (LONG& value : read.viewSettings)
        Serialize(ar, value);
    // A layout is part of the data from version 11 on. For older data nothing may be read here, as
    // the following bytes belong to something else.
    if (ar.IsStoring() || version > 10)
        SerializeSplitterLayout(ar, read.layout);
    if (ar.IsLoading())
        block = read;
    return version;
}

DesignBlock DesignBlockOf(const IDesignBlockHost& host)
{
    DesignBlock block;
    block.mode = host.GetMode();
    block.nextColour = host.GetNextColour();
    block.chartCount = host.GetChartCount();
    // Slots 0 to 6 are the fixed charts; the eighth pen stays 0.
    const int fixed = std::min(host.GetChartCount(), DesignBlock::kFixedSlots - 1);
    for (int slot = 0; slot < fixed; ++slot)
        block.fixedPens[static_cast<std::size_t>(slot)] =
            host.GetFirstPlotPen(slot).value_or(PlotPen{});
    for (DesignItemPens item : host.GetItemPens()) {
        // used is limited to the array, and the pens behind it are cleared so that leftovers do
        // not reach the file.
        item.used = std::clamp<LONG>(item.used, 0, DesignItemPens::kMaxPens);
        for (LONG k = item.used; k < DesignItemPens::kMaxPens; ++k)
            item.pens[static_cast<std::size_t>(k)] = {};
        block.items.push_back(item);
    }
    block.hasCrossovers = host.HasCrossoverChart();
    if (block.hasCrossovers) {
        block.crossoverPens = host.GetCrossoverPens();
        if (block.crossoverPens.size() > DesignBlock::kMaxCrossovers)
            block.crossoverPens.resize(DesignBlock::kMaxCrossovers);
    }
    block.extraPens = host.GetExtraPens();
    block.viewSettings = host.GetViewSettings();
    block.layout = host.GetSavedLayout();
    return block;
}

// The order matters: plots must exist before their pens can be set, and Refresh brings in the
// model's items before the item pens are applied.
void ApplyDesignBlock(const DesignBlock& block, int version, IDesignBlockHost& host)
{
    host.CreatePlots(block.mode);
    const int fixed = std::min(host.GetChartCount(), DesignBlock::kFixedSlots);
    for (int slot = 0; slot < fixed; ++slot)
        host.SetFirstPlotPen(slot, block.fixedPens[static_cast<std::size_t>(slot)]);

    host.Refresh();
    if (host.HasItems()) {
        for (const DesignItemPens& item : block.items) {
            const auto used =
                static_cast<std::size_t>(std::clamp<LONG>(item.used, 0, DesignItemPens::kMaxPens));
            // An item no longer in the design is passed over; the rest still apply.
            host.ApplyItemPens(item.item, std::span(item.pens).first(used));
        }
    }

    if (block.hasCrossovers) {
        // A different number of crossover curves is treated as a broken archive. What was applied
        // before this point stays applied.
        if (!host.HasCrossoverChart() ||
            host.GetCrossoverPens().size() != block.crossoverPens.size())
            throw CArchiveException(CArchiveException::genericException);
        for (std::size_t k = 0; k < block.crossoverPens.size(); ++k)
            host.SetCrossoverPen(static_cast<int>(k), block.crossoverPens[k]);
    }
    // Extra curves may differ in number: with 5 pens saved and 3 curves present, the first 3 are
    // used.
    const std::size_t extras = std::min(block.extraPens.size(), host.GetExtraPens().size());
    for (std::size_t k = 0; k < extras; ++k)
        host.SetExtraPen(static_cast<int>(k), block.extraPens[k]);
    host.SetViewSettings(block.viewSettings);
    // Set after the plots are made, since picking colours for new plots moves the position on.
    host.SetNextColour(block.nextColour);
    host.SetSavedLayout(version > 10 ? block.layout : SplitterLayout{});
}

// Model errors leave here as archive errors, so the caller has one kind of exception to deal with.
void SerializeDesign(CArchive& ar, IDesignBlockHost& host)
{
    ModifySuspension suspension(host);
    try {
        if (ar.IsStoring()) {
            DesignBlock block = DesignBlockOf(host);
            SerializeDesignBlock(ar, block);
        } else {
            DesignBlock block;
            const int version = SerializeDesignBlock(ar, block);
            ApplyDesignBlock(block, version, host);
        }
    } catch (const _com_error&) {
        throw CArchiveException(CArchiveException::genericException, ar.m_strFileName);
    }
}
