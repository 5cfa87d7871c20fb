/*
 * Turns a chart's plots into legend cells, one row per plot, and writes edited cells back to them.
 * GetCellData and SaveCellData share one column numbering: the base columns come first, then those
 * of m_pExtra. A saved edit is announced through the site, and a legend that receives that notice
 * passes the plot to ApplyPlotChange to bring matching plots into line. For printing, PrintedRows
 * picks the visible plots and LayoutPrintedLegend places them from the bottom of the page upwards.
 */
#include "widgets/ui/TavoLegendModel.h"

#include "widgets/ChartReadout.h"
#include "tesk/EqPlot.h"
#include "tesk/LimitPlot.h"
#include "tesk/XoverPlot.h"

#include <algorithm>
#include <cstdlib>

CTavoLegendModel::CTavoLegendModel(CTavoChartData& data, ILegendSite& site, bool advanced)
    : m_data(data), m_site(site), m_bAdvanced(advanced)
{
}

CTavoLegendModel::Cell CTavoLegendModel::GetCellData(int column, int row) const
{
    Cell cell;
    // A row without a plot gives an empty cell, so a table that has not yet followed a change in
    // the plot count can still ask.
    if (row < 0 || row >= m_data.GetPlotCount())
        return cell;
    if (column >= BaseColumnCount()) {
        if (column < GetColumnCount())
            cell.text = m_pExtra->ExtraCellText(column - BaseColumnCount(), row);
        return cell;
    }
    const CPlot& plot = *m_data.GetPlot(row);
    const auto* tavo = dynamic_cast<const CTavoPlot*>(&plot);
    switch (column) {
    case Show:
        cell.value = plot.IsVisible() ? 1 : 0;
        break;
    case Name:
        cell.text = plot.GetTitle().GetString();
        break;
    case Colour:
        cell.value = static_cast<long>(plot.GetColor());
        break;
    case Line:
        cell.value = plot.GetLineStyle();
        break;
    case Smooth:
        // These two columns stay empty for plots that are not CTavoPlot and in a legend that is
        // not advanced.
        if (m_bAdvanced && tavo != nullptr) {
            cell.text = SmoothingText(tavo->m_fSmoothing);
            cell.value = SmoothingPercent(tavo->m_fSmoothing);
        }
        break;
    case Scale:
        if (m_bAdvanced && tavo != nullptr)
            cell.text = ScaleText(tavo->GetScale());
        break;
    default:
        break;
    }
    return cell;
}

bool CTavoLegendModel::SaveCellData(int column, int row, const Cell& edited)
{
    // A row whose plot is gone counts as saved. False comes only from the extra columns, when one
    // is read-only or refuses the text.
    if (row < 0 || row >= m_data.GetPlotCount())
        return true;
    if (column >= BaseColumnCount())
        return !IsColumnReadOnly(column) &&
               m_pExtra->SaveExtraCell(column - BaseColumnCount(), row, edited.text);
    CPlot& plot = *m_data.GetPlot(row);
    auto* tavo = dynamic_cast<CTavoPlot*>(&plot);
    int width = 1, selectedWidth = 2;
    // SetPenStyle takes the colour, style and both widths together, so the present widths are read
    // first and handed back unchanged.
    plot.GetLineWidths(width, selectedWidth);

    if (m_bAdvanced && tavo != nullptr && (column == Smooth || column == Scale)) {
        // atof reads the number at the start and ignores a unit after it; text without a number
        // counts as 0. For smoothing, 35 becomes 0.35, and only 0 to 100 is passed on to the site.
        const double typed = std::atof(edited.text.c_str());
        if (column == Smooth) {
            if (static_cast<float>(typed / 100) != tavo->m_fSmoothing) {
                m_site.SetWorkspaceModified();
                if (typed >= 0 && typed <= 100)
                    m_site.SetSmoothing(static_cast<float>(typed / 100), tavo, true);
            }
        } else {
            const float scale = ScaleFromGain(typed);
            if (scale != tavo->GetScale()) {
                m_site.SetWorkspaceModified();
                tavo->SetScale(scale);
                m_site.UpdateAllViews(0x111, &m_data);
            }
        }
    }

    switch (column) {
    case Name:
        // A name is the user's label, not workspace content.
        if (edited.text != plot.GetTitle().GetString())
            plot.SetTitle(edited.text.c_str());
        break;
    case Colour:
        if (static_cast<COLORREF>(edited.value) != plot.GetColor()) {
            m_site.SetWorkspaceModified();
            plot.SetPenStyle(static_cast<COLORREF>(edited.value), plot.GetLineStyle(), width,
                             selectedWidth);
        }
        break;
    case Line:
        if (edited.value != plot.GetLineStyle()) {
            m_site.SetWorkspaceModified();
            plot.SetPenStyle(plot.GetColor(), static_cast<int>(edited.value), width, selectedWidth);
        }
        break;
    case Show:
        // Compared as true or false, so a checked box on a visible plot changes nothing and leaves
        // the workspace unmarked.
        if ((edited.value != 0) != plot.IsVisible()) {
            m_site.SetWorkspaceModified();
            plot.Show(edited.value != 0);
            if (tavo != nullptr)
                m_site.RefreshViewerBar();
        }
        break;
    default:
        break;
    }
    // Sent for the other kinds of plot even if the value stayed the same. Hint 256 carries the
    // plot itself, which CTavoLegendView::OnUpdate casts back to CPlot.
    if (dynamic_cast<CLimitPlot*>(&plot) == nullptr && dynamic_cast<CEqPlot*>(&plot) == nullptr &&
        dynamic_cast<CXoverPlot*>(&plot) == nullptr)
        m_site.UpdateAllViews(256, &plot);
    return true;
}

void CTavoLegendModel::ApplyPlotChange(const CPlot& changed)
{
    const auto* source = dynamic_cast<const CTavoPlot*>(&changed);
    const CPelmCube* cube = source != nullptr ? source->GetLiveCube() : nullptr;
    // Without this return a null cube would match all the plots that have no live cube, and they
    // would take on each other's look.
    if (cube == nullptr)
        return;
    for (int i = 0; i < m_data.GetPlotCount(); ++i) {
        auto* plot = dynamic_cast<CTavoPlot*>(m_data.GetPlot(i));
        // Plots match when they show the same face of the same live cube. They take the title,
        // colour, line style and visibility but keep their own widths.
        if (plot == nullptr || plot == &changed || plot->GetLiveCube() != cube ||
            plot->GetCubeFace() != changed.GetCubeFace())
            continue;
        int width = 1, selectedWidth = 2;
        plot->GetLineWidths(width, selectedWidth);
        plot->SetTitle(changed.GetTitle());
        plot->SetPenStyle(changed.GetColor(), changed.GetLineStyle(), width, selectedWidth);
        plot->Show(changed.IsVisible());
    }
}

std::vector<int> CTavoLegendModel::PrintedRows() const
{
    std::vector<int> rows;
    // Last plot first, because the layout fills the page from the bottom. With plots 0, 1 and 2
    // and plot 1 hidden the result is 2, 0, which reads 0 above 2 on paper.
    for (int i = m_data.GetPlotCount() - 1; i >= 0; --i)
        if (m_data.GetPlot(i)->IsVisible())
            rows.push_back(i);
    return rows;
}

std::string CTavoLegendModel::ColumnHeader(int column) const
{
    if (column >= BaseColumnCount())
        return column < GetColumnCount() ? m_pExtra->ExtraHeader(column - BaseColumnCount())
                                         : std::string();
    return HeaderText(column);
}

bool CTavoLegendModel::IsColumnReadOnly(int column) const
{
    if (column >= BaseColumnCount())
        return column >= GetColumnCount() || m_pExtra->IsExtraReadOnly(column - BaseColumnCount());
    // This stops typing into the cell only; SaveCellData still stores a colour that comes as a
    // value.
    return column == Colour;
}

const char* CTavoLegendModel::HeaderText(int column)
{
    // Indexed by column number, so the order must follow the column enumerators and the bound 6
    // the length of the list.
    static const char* const headers[] = {"Show", "Plot Name", "Col", "Line", "Smooth", "Scale"};
    return column >= 0 && column < 6 ? headers[column] : "";
}

LegendPrintLayout LayoutPrintedLegend(const CRect& draw, int dpiX, int dpiY, int rowHeight,
                                      const std::vector<int>& headerWidths,
                                      const std::vector<int>& printedRows)
{
    LegendPrintLayout layout;
    // One millimetre in device pixels, rounded down: 600 dpi gives 6000 / 254 = 23.
    const LONG mmX = dpiX * 10 / 254, mmY = dpiY * 10 / 254;
    CRect area = draw;
    area.left += mmX;
    area.right -= mmX;
    area.bottom -= mmY;

    // Each column is as wide as its header and 5 mm; the name column takes the rest.
    const int columns = static_cast<int>(headerWidths.size());
    std::vector<LONG> widths(headerWidths.begin(), headerWidths.end());
    LONG others = 0;
    for (int c = 0; c < columns; ++c)
        if (c != CTavoLegendModel::Name) {
            widths[static_cast<std::size_t>(c)] += dpiX * 50 / 254;
            others += widths[static_cast<std::size_t>(c)];
        }
    // If the other columns already fill the width, the name column shrinks to 0 rather than going
    // negative.
    if (columns > CTavoLegendModel::Name)
        widths[CTavoLegendModel::Name] = std::max<LONG>(0, area.Width() - others);
    LONG x = area.left;
    for (LONG width : widths) {
        layout.columnLeft.push_back(x);
        x += width;
    }
    // One entry more than there are columns: the right edge of the last, so that a cell can always
    // read its column's right side from the next entry.
    layout.columnLeft.push_back(x);

    // A row holds its text inside the 1 mm inset of its cells, one pixel from the next row.
    layout.inset = static_cast<int>(std::min(mmX, mmY));
    // With a row height of 100 and an inset of 23 the pitch is 147. From a bottom of 5000 the
    // first row spans 4854 to 5000, and the next one ends at 4853.
    const LONG pitch = rowHeight + 2 * layout.inset + 1;
    LONG bottom = area.bottom;
    for (int plot : printedRows) {
        layout.rows.push_back({plot, CRect(area.left, bottom - pitch + 1, x, bottom)});
        bottom -= pitch;
    }
    // The header takes the place above the last row; with no rows it stands at the bottom alone.
    layout.header = CRect(area.left, bottom - pitch + 1, x, bottom);
    layout.table = CRect(area.left, layout.header.top, x, area.bottom);
    layout.chart = draw;
    // 1 mm between the chart and the table, as below the table.
    layout.chart.bottom = layout.table.top - mmY;
    return layout;
}
