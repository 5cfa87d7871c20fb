#pragma once

// The legend under a chart without its grid: one row per plot of the chart data, the cells'
// values and texts, storing an edited cell back into its plot, the link between plots that
// show the same channel, and the rows of the printed table.
#include "widgets/ChartSites.h"
#include "widgets/TavoChartData.h"
#include "tesk/ChartTypes.h"

#include <string>
#include <vector>

class CTavoPlot;

// Columns a window's legend shows after the common ones; the window answers their cells.
// Column indexes here count from the first extra column.
class ILegendExtraColumns
{
public:
    virtual int ExtraColumnCount() const = 0;
    virtual std::string ExtraHeader(int column) const = 0;
    virtual std::string ExtraCellText(int column, int row) const = 0;
    // False when the text was not taken.
    virtual bool SaveExtraCell(int column, int row, const std::string& text) = 0;
    // A column the user never edits.
    virtual bool IsExtraReadOnly(int column) const = 0;

protected:
    ~ILegendExtraColumns() = default;
};

class CTavoLegendModel
{
public:
    enum Column { Show = 0, Name = 1, Colour = 2, Line = 3, Smooth = 4, Scale = 5 };
    static constexpr int kShowWidth = 40;
    static constexpr int kNameWidth = 150;

    // The advanced legend (viewer, real-time panel) has the smoothing and gain columns too.
    CTavoLegendModel(CTavoChartData& data, ILegendSite& site, bool advanced);

    int GetColumnCount() const { return BaseColumnCount() + ExtraColumnCount(); }
    int BaseColumnCount() const { return m_bAdvanced ? 6 : 4; }
    // The window's own columns follow the common ones; null for none.
    void SetExtraColumns(ILegendExtraColumns* extra) { m_pExtra = extra; }
    // The header of any column, the common ones' from HeaderText.
    std::string ColumnHeader(int column) const;
    bool IsColumnReadOnly(int column) const;
    int GetRowCount() const { return m_data.GetPlotCount(); }

    struct Cell
    {
        std::string text;
        long value = 0;
    };
    Cell GetCellData(int column, int row) const;
    // An edited cell back into its plot: the text for the name, smoothing and gain columns,
    // the value for the others.
    bool SaveCellData(int column, int row, const Cell& edited);

    // Hint 256: the plots of this chart that show the changed plot's channel of the same item
    // in the same view take its name, colour, line style and visibility.
    void ApplyPlotChange(const CPlot& changed);

    // The plots the printed table lists, from the bottom row up: the visible ones, last first.
    std::vector<int> PrintedRows() const;

    // The headers' texts, in column order.
    static const char* HeaderText(int column);

private:
    int ExtraColumnCount() const { return m_pExtra ? m_pExtra->ExtraColumnCount() : 0; }

    CTavoChartData& m_data;
    ILegendSite& m_site;
    bool m_bAdvanced;
    ILegendExtraColumns* m_pExtra = nullptr;
};

// Where the printed legend goes on the page, in printer pixels: a table of the visible plots
// at the bottom of the drawing rectangle, the header row above them, the chart above that.
struct LegendPrintLayout
{
    std::vector<LONG> columnLeft; // per column, and the right edge of the last
    CRect header;                 // the header row
    struct Row
    {
        int plot;
        CRect rect; // the row, before its cells are inset
    };
    std::vector<Row> rows; // from the bottom up
    CRect table;           // the frame around header and rows
    int inset = 0;         // cells are inset by this much in both directions
    CRect chart;           // what is left for the chart
};

// rowHeight is the printer font's text height plus its leading; headerWidths the width of each
// column's header text in that font. The name column takes what the others leave.
LegendPrintLayout LayoutPrintedLegend(const CRect& draw, int dpiX, int dpiY, int rowHeight,
                                      const std::vector<int>& headerWidths,
                                      const std::vector<int>& printedRows);
