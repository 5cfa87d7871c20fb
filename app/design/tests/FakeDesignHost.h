/*
 * Implements IDesignBlockHost in memory, with its state mostly in public members that a test can
 * read or set. CreatePlots lays out seven chart slots and empties order; the next Refresh replots
 * the items remembered in m_model with their default pens, so earlier item pens are gone until
 * ApplyItemPens puts them back. The pen getters and setters work on charts, where an item is found
 * by its GUID as a run of neighbouring plots. A slot without a chart is an empty optional, which
 * differs from a chart with no plots.
 */
#pragma once

// A design reduced to what its archive block touches: chart slots of plots with pens, the items
// they show, crossover and extra plots, view settings and a saved layout.
#include "design/DesignBlock.h"

#include <algorithm>
#include <optional>
#include <vector>

class FakeDesignHost : public IDesignBlockHost
{
public:
    struct Plot
    {
        PlotPen pen;
        int width = 1;
        GUID item{};            // zero for a plot of the design's own data
        bool modelCube = false; // data from the data model (an item's plot)
    };
    using Chart = std::optional<std::vector<Plot>>;

    // `crossovers` is what the design's configuration gives: 0 (no crossover chart), 2 or 3.
    explicit FakeDesignHost(int crossovers = 3, bool hasItems = true)
        : m_crossovers(crossovers), m_hasItems(hasItems)
    {
        // The first layout is made here, so createCount is already 1 when a test starts.
        CreatePlots(0);
    }

    // Item plots: `count` consecutive plots of the item in chart `slot`, plotted again by every
    // Refresh after CreatePlots, as the data model's items are.
    void AddItem(const GUID& item, int slot, int count)
    {
        // The item is remembered as well as plotted, because CreatePlots discards the plots and
        // Refresh needs the slot and count to make them again.
        m_model.push_back({item, slot, count});
        PlotItem(item, slot, count);
    }

    void PlotItem(const GUID& item, int slot, int count)
    {
        // A slot past the end grows the list; the slots skipped over stay without a chart.
        if (static_cast<std::size_t>(slot) >= charts.size())
            charts.resize(static_cast<std::size_t>(slot) + 1);
        Chart& chart = charts[static_cast<std::size_t>(slot)];
        if (!chart)
            chart.emplace();
        // Default pens differ by slot and position: three plots in slot 2 get 0x200, 0x201 and
        // 0x202, so a test can tell a restored pen from a default one.
        for (int k = 0; k < count; ++k)
            chart->push_back({{0x100 * slot + k, 0}, 2, item, true});
        // An item plotted in several slots is listed once, at the place of its first plotting.
        if (std::find(order.begin(), order.end(), item) == order.end())
            order.push_back(item);
    }

    LONG GetMode() const override { return mode; }
    bool CreatePlots(LONG newMode) override
    {
        mode = newMode;
        // Slots 1 and 5 stay without a chart, and slot 3 too when there are no crossovers, while
        // slot 2 gets a chart with no plots.
        charts.assign(7, Chart{});
        charts[0] = std::vector<Plot>{{{0xFF0000, 0}, 1, {}, false}};
        charts[2] = std::vector<Plot>{};
        if (m_crossovers > 0) {
            charts[3] = std::vector<Plot>{};
            for (int k = 0; k < m_crossovers; ++k)
                charts[3]->push_back({{0x00FF00 + k, 0}, 1, {}, false});
        }
        charts[4] = std::vector<Plot>{{{0x0000FF, 2}, 1, {}, false}};
        charts[6] = std::vector<Plot>{{{0x123456, 0}, 1, {}, true}};
        // An empty order is what makes the next Refresh plot the items again.
        order.clear();
        ++createCount;
        return true;
    }
    LONG GetNextColour() const override { return nextColour; }
    void SetNextColour(LONG cursor) override { nextColour = cursor; }
    int GetChartCount() const override { return static_cast<int>(charts.size()); }
    std::optional<PlotPen> GetFirstPlotPen(int slot) const override
    {
        const Chart& chart = charts.at(static_cast<std::size_t>(slot));
        if (!chart || chart->empty())
            return std::nullopt;
        return chart->front().pen;
    }
    void SetFirstPlotPen(int slot, const PlotPen& pen) override
    {
        // A pen is ignored for a missing or empty chart and for a front plot from the data model,
        // such as the one in slot 6, though GetFirstPlotPen still reports that one.
        Chart& chart = charts.at(static_cast<std::size_t>(slot));
        if (chart && !chart->empty() && !chart->front().modelCube)
            chart->front().pen = pen;
    }
    void Refresh() override
    {
        ++refreshCount;
        // Items still plotted are left alone; plotting them again would double their plots and
        // bring back default pens.
        if (!order.empty())
            return;
        for (const ModelItem& m : m_model)
            PlotItem(m.item, m.slot, m.count);
    }
    bool HasItems() const override { return m_hasItems; }
    std::vector<DesignItemPens> GetItemPens() const override
    {
        std::vector<DesignItemPens> records;
        for (const GUID& item : order) {
            DesignItemPens record;
            record.item = item;
            for (const Chart& chart : charts) {
                if (!chart)
                    continue;
                auto first = std::find_if(chart->begin(), chart->end(),
                                          [&](const Plot& p) { return p.item == item; });
                // Reading stops at the first plot of another item or at kMaxPens, so further plots
                // of a long run are not recorded.
                for (auto p = first;
                     p != chart->end() && p->item == item && record.used < DesignItemPens::kMaxPens;
                     ++p)
                    record.pens[static_cast<std::size_t>(record.used++)] = p->pen;
                // Only the first chart that shows the item supplies its pens.
                if (first != chart->end())
                    break;
            }
            records.push_back(record);
        }
        return records;
    }
    bool ApplyItemPens(const GUID& item, std::span<const PlotPen> pens) override
    {
        // An item that is not plotted at the moment is refused, so after CreatePlots a Refresh has
        // to come first.
        if (std::find(order.begin(), order.end(), item) == order.end())
            return false;
        for (Chart& chart : charts) {
            if (!chart)
                continue;
            // Unlike GetItemPens, this covers every chart with the item, starting again at pens[0]
            // in each. Spare pens are dropped, and plots beyond the last pen keep theirs.
            auto p = std::find_if(chart->begin(), chart->end(),
                                  [&](const Plot& plot) { return plot.item == item; });
            for (std::size_t k = 0; k < pens.size() && p != chart->end() && p->item == item;
                 ++k, ++p)
                p->pen = pens[k];
        }
        return true;
    }
    bool HasCrossoverChart() const override { return charts.size() > 3 && charts[3]; }
    std::vector<PlotPen> GetCrossoverPens() const override
    {
        std::vector<PlotPen> pens;
        if (HasCrossoverChart())
            for (const Plot& plot : *charts[3])
                pens.push_back(plot.pen);
        return pens;
    }
    void SetCrossoverPen(int index, const PlotPen& pen) override
    {
        // Needs a crossover chart to exist; an index beyond its plots throws from at().
        charts[3]->at(static_cast<std::size_t>(index)).pen = pen;
    }
    std::vector<PlotPen> GetExtraPens() const override { return extras; }
    void SetExtraPen(int index, const PlotPen& pen) override
    {
        extras.at(static_cast<std::size_t>(index)) = pen;
    }
    std::array<LONG, DesignBlock::kViewSettings> GetViewSettings() const override { return view; }
    void SetViewSettings(const std::array<LONG, DesignBlock::kViewSettings>& values) override
    {
        view = values;
    }
    SplitterLayout GetSavedLayout() const override { return layout; }
    void SetSavedLayout(const SplitterLayout& saved) override { layout = saved; }
    // Keeps a running balance, so suspension is back at 0 once each suspend has been matched by a
    // resume.
    void SuspendModify(bool suspend) override { suspension += suspend ? 1 : -1; }

    LONG mode = 0;
    LONG nextColour = 0;
    std::vector<Chart> charts;
    std::vector<GUID> order;
    std::vector<PlotPen> extras;
    std::array<LONG, DesignBlock::kViewSettings> view{};
    SplitterLayout layout;
    int suspension = 0;
    int refreshCount = 0;
    int createCount = 0;

private:
    struct ModelItem
    {
        GUID item;
        int slot;
        int count;
    };
    // Survives CreatePlots, unlike charts and order.
    std::vector<ModelItem> m_model;
    int m_crossovers;
    bool m_hasItems;
};
