// The chart's pair of measuring cursors: made, shown, hidden, moved and read.
#include "tesk/ChartCtrl.h"

CCursor* CChartCtrl::GetCursor(int i) const
{
    if (i < 0 || i >= static_cast<int>(m_cursors.size()))
        return nullptr;
    return m_cursors[static_cast<std::size_t>(i)];
}

void CChartCtrl::SetCursor(int i, CCursor* cursor)
{
    if ((i != 0 && i != 1) || cursor == nullptr)
        return;
    RemoveCursor(i);
    cursor->AddRef();
    // The list has no gaps: an index past its end appends.
    const std::size_t at = std::min(static_cast<std::size_t>(i), m_cursors.size());
    m_cursors.insert(m_cursors.begin() + static_cast<std::ptrdiff_t>(at), cursor);
    InvalidatePlots();
}

void CChartCtrl::RemoveCursor(int i)
{
    if (i < 0 || i >= static_cast<int>(m_cursors.size()))
        return;
    CCursor* cursor = m_cursors[static_cast<std::size_t>(i)];
    m_cursors.erase(m_cursors.begin() + i);
    cursor->Release();
}

void CChartCtrl::ShowHorzCursors()
{
    if (!m_rcPlot.IsRectEmpty()) {
        // Half and three fifths of the way down the plot area, wherever it lies in the window.
        const LONG h = m_rcPlot.Height();
        SetCursor(0, new CHCursor(LPtoYDP(m_rcPlot.top + h / 2), m_strYAxisUnits[0]));
        SetCursor(1, new CHCursor(LPtoYDP(m_rcPlot.top + 12 * h / 20), m_strYAxisUnits[0]));
        m_nCursorType = CURSOR_HORZ;
    }
    m_nHiddenCursorType = CURSOR_NONE;
    InvalidateInfoText();
}

void CChartCtrl::ShowVertCursors()
{
    if (!m_rcPlot.IsRectEmpty()) {
        const LONG w = m_rcPlot.Width();
        SetCursor(0, new CVCursor(LPtoXDP(m_rcPlot.left + w / 2), m_strXAxisUnits));
        SetCursor(1, new CVCursor(LPtoXDP(m_rcPlot.left + 12 * w / 20), m_strXAxisUnits));
        m_nCursorType = CURSOR_VERT;
    }
    m_nHiddenCursorType = CURSOR_NONE;
    InvalidateInfoText();
}

void CChartCtrl::ShowVertLockCursors()
{
    if (!m_rcPlot.IsRectEmpty()) {
        const LONG w = m_rcPlot.Width();
        SetCursor(0, new CLockCursor(LPtoXDP(m_rcPlot.left + w / 2), m_strXAxisUnits,
                                     m_strYAxisUnits[0]));
        SetCursor(1, new CLockCursor(LPtoXDP(m_rcPlot.left + 12 * w / 20), m_strXAxisUnits,
                                     m_strYAxisUnits[0]));
        m_nCursorType = CURSOR_VERTLOCK;
    }
    m_nHiddenCursorType = CURSOR_NONE;
    InvalidateInfoText();
}

void CChartCtrl::HideCursors()
{
    RemoveCursor(1);
    RemoveCursor(0);
    if (m_nCursorType != CURSOR_NONE) {
        InvalidatePlots();
        m_nHiddenCursorType = m_nCursorType;
        m_nCursorType = CURSOR_NONE;
    }
    InvalidateInfoText();
}

void CChartCtrl::RemoveCursors()
{
    HideCursors();
    m_nHiddenCursorType = CURSOR_NONE;
}

void CChartCtrl::ShowCursors()
{
    if (m_nHiddenCursorType != CURSOR_NONE && m_nHiddenCursorType != m_nCursorType) {
        switch (m_nHiddenCursorType) {
        case CURSOR_HORZ:
            ShowHorzCursors();
            break;
        case CURSOR_VERT:
            ShowVertCursors();
            break;
        case CURSOR_VERTLOCK:
            ShowVertLockCursors();
            break;
        default:
            break;
        }
    }
    m_nHiddenCursorType = CURSOR_NONE;
    InvalidateInfoText();
}

void CChartCtrl::SetCursorsAt(float a, float b)
{
    CCursor* first = GetCursor(0);
    CCursor* second = GetCursor(1);
    if (m_nCursorType == CURSOR_HORZ) {
        if (first != nullptr)
            first->SetXY(first->GetX(), a, this);
        if (second != nullptr)
            second->SetXY(second->GetX(), b, this);
    } else if (m_nCursorType == CURSOR_VERT || m_nCursorType == CURSOR_VERTLOCK) {
        if (first != nullptr)
            first->SetXY(a, first->GetY(), this);
        if (second != nullptr)
            second->SetXY(b, second->GetY(), this);
    }
}

float CChartCtrl::GetCursorXPos(int i) const
{
    const CCursor* cursor = GetCursor(i);
    return cursor != nullptr ? cursor->GetX() : 0.0f;
}

float CChartCtrl::GetCursorYPos(int i) const
{
    const CCursor* cursor = GetCursor(i);
    return cursor != nullptr ? cursor->GetY() : 0.0f;
}

void CChartCtrl::DrawCursors(CChartPaintTarget* dc)
{
    for (CCursor* cursor : m_cursors) {
        try {
            cursor->OnDraw(dc, this);
        } catch (...) {
            // One cursor that cannot be placed does not stop the paint.
        }
    }
}
