#pragma once

// A chart framed for the editable plots' tests: a known plotting rectangle and axes, so that
// pixels and data values convert as the chart would convert them while the user drags.
#include "chart_test_support.h"
#include "mfc/Archive.h"
#include "mfc/File.h"

#include <vector>

class FramedChart : public TestChart
{
public:
    using CChartCtrl::m_bAxesValid;
    using CChartCtrl::m_sel;

    // X from xMin to xMax (logarithmic or linear), Y from yMin to yMax, on the plot rectangle;
    // the drawing rectangle is the plot rectangle unless given.
    FramedChart(bool logX, float xMin, float xMax, float yMin, float yMax,
                CRect plot = CRect(50, 20, 450, 320), CRect draw = CRect())
    {
        SetPrintInfo(draw.IsRectEmpty() ? plot : draw);
        m_bLinear[LXYZ_X] = logX ? FALSE : TRUE;
        m_view = CZoomData{xMin, xMax, yMin, yMax, 0, 0};
        m_axes = m_view;
        m_bAxesValid = TRUE;
        SetPlotRect(plot);
        RecalcViewport();
        CalcXBoundsVector();
        CalcYBoundsVector();
    }
    // The pixel of a data point.
    CPoint At(float x, float y) const { return CPoint(XDPtoLP(x), YDPtoLP(y)); }
};

// The bytes an object's Serialize stores.
template <class T> std::vector<BYTE> StoredBytes(T& object)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        object.Serialize(ar);
        ar.Close();
    }
    const auto length = static_cast<std::size_t>(file.GetLength());
    std::vector<BYTE> bytes(length);
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(length));
    return bytes;
}

template <class T> void LoadBytes(T& object, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    object.Serialize(ar);
}

// Little-endian values of an expected record.
inline void PutFloat(std::vector<BYTE>& out, float v)
{
    const auto* b = reinterpret_cast<const BYTE*>(&v);
    out.insert(out.end(), b, b + 4);
}
inline void PutLong(std::vector<BYTE>& out, LONG v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>((static_cast<DWORD>(v) >> (8 * i)) & 0xFF));
}
