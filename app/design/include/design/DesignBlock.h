#pragma once

// A design's block in the project's view state: the mode its charts are built for, the
// plot-colour cursor, the pens of the fixed charts' first plots, of every plotted item (by
// identifier), of the crossover and extra plots, the first three axis limits and autoscale
// flags with the view field, and (from version 11) the saved splitter layout.
//
// The block is read whole before anything is applied, so a block that ends early or holds a
// count beyond its data changes nothing in the design.
#include "com/ComTypes.h"
#include "mfc/Archive.h"
#include "win/WinTypes.h"
#include "workspace/WindowState.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

inline constexpr WORD kDesignBlockSchema = 0x0A0B;

// A plot's colour (COLORREF) and line style (pen style).
struct PlotPen
{
    LONG colour = 0;
    LONG style = 0;
    friend bool operator==(const PlotPen&, const PlotPen&) = default;
};

// The pens of up to four consecutive plots of one item; pens beyond `used` are 0.
struct DesignItemPens
{
    static constexpr LONG kMaxPens = 4;
    GUID item{};
    std::array<PlotPen, kMaxPens> pens{};
    LONG used = 0;
    friend bool operator==(const DesignItemPens&, const DesignItemPens&) = default;
};

struct DesignBlock
{
    static constexpr int kFixedSlots = 8;
    static constexpr int kMaxCrossovers = 3;
    static constexpr int kViewSettings = 10;

    LONG mode = 0;
    LONG nextColour = 0;
    LONG chartCount = 0;
    std::array<PlotPen, kFixedSlots> fixedPens{}; // stored as 8 colours, then 8 styles
    std::vector<DesignItemPens> items;
    bool hasCrossovers = false;
    std::vector<PlotPen> crossoverPens; // at most three
    std::vector<PlotPen> extraPens;
    std::array<LONG, kViewSettings> viewSettings{};
    SplitterLayout layout; // all zero in a block of version 10 or less
    friend bool operator==(const DesignBlock&, const DesignBlock&) = default;
};

// The bytes alone. Loading returns the version; it throws CArchiveException: badSchema for a
// refused word, badIndex for a negative count, genericException for more than three crossover
// pens, endOfFile for a block that ends early.
int SerializeDesignBlock(CArchive& ar, DesignBlock& block);

// What a design offers the block: its charts' pens, its items' plots, its saved layout.
class IDesignBlockHost
{
public:
    virtual ~IDesignBlockHost() = default;

    virtual LONG GetMode() const = 0;
    // Builds the fixed charts for the mode.
    virtual bool CreatePlots(LONG mode) = 0;
    virtual LONG GetNextColour() const = 0;
    virtual void SetNextColour(LONG cursor) = 0;
    virtual int GetChartCount() const = 0;
    // The pen of a chart slot's first plot; none when the slot is empty or has no plots.
    virtual std::optional<PlotPen> GetFirstPlotPen(int slot) const = 0;
    // Sets the first plot's colour and style, keeping its widths, when its data is the design's
    // own (not a data-model cube).
    virtual void SetFirstPlotPen(int slot, const PlotPen& pen) = 0;
    // Reloads the design from the data model.
    virtual void Refresh() = 0;
    // Whether the design has a data-model object or an item source to look items up in.
    virtual bool HasItems() const = 0;
    // The records of the plotted items, in the writer's order.
    virtual std::vector<DesignItemPens> GetItemPens() const = 0;
    // Applies pen k to the k-th consecutive plot of the item in every chart that shows it;
    // false when the design does not hold the item.
    virtual bool ApplyItemPens(const GUID& item, std::span<const PlotPen> pens) = 0;
    virtual bool HasCrossoverChart() const = 0;
    // The pens of the crossover plots, one per crossover plot index before the first -1.
    virtual std::vector<PlotPen> GetCrossoverPens() const = 0;
    virtual void SetCrossoverPen(int index, const PlotPen& pen) = 0;
    virtual std::vector<PlotPen> GetExtraPens() const = 0;
    virtual void SetExtraPen(int index, const PlotPen& pen) = 0;
    virtual std::array<LONG, DesignBlock::kViewSettings> GetViewSettings() const = 0;
    virtual void SetViewSettings(const std::array<LONG, DesignBlock::kViewSettings>& values) = 0;
    virtual SplitterLayout GetSavedLayout() const = 0;
    virtual void SetSavedLayout(const SplitterLayout& layout) = 0;
    // Raises (true) or lowers (false) the suspension that keeps the project unmodified.
    virtual void SuspendModify(bool suspend) = 0;
};

DesignBlock DesignBlockOf(const IDesignBlockHost& host);
// Applies a block read with `version`. Throws CArchiveException(genericException) when the
// block's crossover pens do not match the design's crossover plots.
void ApplyDesignBlock(const DesignBlock& block, int version, IDesignBlockHost& host);

// The design's Serialize: the modify suspension is held throughout; a data-model error becomes
// CArchiveException(genericException); other exceptions pass unchanged.
void SerializeDesign(CArchive& ar, IDesignBlockHost& host);
