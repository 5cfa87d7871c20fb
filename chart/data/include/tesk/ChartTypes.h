/*
 * Supplies plain value types for chart layout: points, sizes, rectangles and a font record, none
 * of which owns a resource. The rectangle methods that combine two inputs overwrite the object
 * they are called on and return whether a non-empty area is left. Emptiness is decided by
 * IsRectEmpty throughout, so inverted edges count as empty too.
 */
#pragma once

// The small geometry and font records the chart works in: device pixels, Windows rectangle
// rules (right and bottom exclusive), and the font description the chart stores per text kind.
#include "tesk/Colors.h"
#include "win/WinTypes.h"

#include <algorithm>
#include <cstring>

struct CPoint
{
    LONG x = 0;
    LONG y = 0;
    CPoint() = default;
    CPoint(LONG px, LONG py) : x(px), y(py) {}
    friend bool operator==(const CPoint&, const CPoint&) = default;
};

struct CSize
{
    LONG cx = 0;
    LONG cy = 0;
    CSize() = default;
    CSize(LONG w, LONG h) : cx(w), cy(h) {}
    friend bool operator==(const CSize&, const CSize&) = default;
};

struct CRect
{
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;

    CRect() = default;
    CRect(LONG l, LONG t, LONG r, LONG b) : left(l), top(t), right(r), bottom(b) {}
    friend bool operator==(const CRect&, const CRect&) = default;

    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    void SetRectEmpty() { left = top = right = bottom = 0; }
    // A rectangle from 0 to 10 holds x = 9 but not x = 10, so rectangles that share an edge never
    // both claim a point.
    bool PtInRect(CPoint p) const
    {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    // Moves both edges of each axis, so the width changes by twice dx. A negative amount can cross
    // the edges: a width of 10 deflated by 6 becomes -2, which IsRectEmpty reports as empty.
    void InflateRect(LONG dx, LONG dy)
    {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    void DeflateRect(LONG dx, LONG dy) { InflateRect(-dx, -dy); }
    void OffsetRect(LONG dx, LONG dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    // Empty when the two do not overlap.
    bool IntersectRect(const CRect& a, const CRect& b)
    {
        *this = CRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom));
        // Inputs that do not overlap leave crossed edges: 0..10 and 20..30 give left 20 and right
        // 10. They are reset to zeros so that no stray coordinates remain.
        if (IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        return true;
    }
    // An empty input is skipped so that its coordinates cannot stretch the result. When both are
    // empty the object takes b's edges as they are, not zeros.
    bool UnionRect(const CRect& a, const CRect& b)
    {
        if (a.IsRectEmpty())
            *this = b;
        else if (b.IsRectEmpty())
            *this = a;
        else
            *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top),
                          std::max(a.right, b.right), std::max(a.bottom, b.bottom));
        return !IsRectEmpty();
    }
    // a less b where b covers a whole side of a; a unchanged otherwise (the Win32 rule).
    bool SubtractRect(const CRect& a, const CRect& b)
    {
        *this = a;
        if (a.IsRectEmpty())
            return false;
        CRect overlap;
        if (!overlap.IntersectRect(a, b))
            return true;
        if (overlap == a) {
            SetRectEmpty();
            return false;
        }
        // With a = (0,0,10,10), b = (0,0,10,4) moves top to 4. A strip such as (0,3,10,6) touches
        // neither end and would leave two pieces, so a is kept whole.
        if (overlap.left == a.left && overlap.right == a.right) {
            if (overlap.top == a.top)
                top = overlap.bottom;
            else if (overlap.bottom == a.bottom)
                bottom = overlap.top;
        } else if (overlap.top == a.top && overlap.bottom == a.bottom) {
            if (overlap.left == a.left)
                left = overlap.right;
            else if (overlap.right == a.right)
                right = overlap.left;
        }
        if (IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        return true;
    }
};

// The size includes the terminating null, so a face name has at most 31 characters.
constexpr int LF_FACESIZE = 32;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
constexpr BYTE DEFAULT_QUALITY = 0;

struct LOGFONT
{
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

inline bool operator==(const LOGFONT& a, const LOGFONT& b)
{
    // Every byte counts, including those after the null in lfFaceName. Zero the record before
    // filling it, or equal fonts may compare as different.
    return std::memcmp(&a, &b, sizeof(LOGFONT)) == 0;
}
