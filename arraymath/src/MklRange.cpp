/*
 * Describes a selection as start, step, end and element count, held either as 1-based integers or
 * as doubles. The integer constructors and Extent fill the i members and the value constructor the
 * d members, so code reading a range must use the member that matches how it was built. A count of
 * -1, set by the default constructor, stands for everything along a dimension and is not a usable
 * length.
 */
#include "arraymath/MklRange.h"

#include "arraymath/MklException.h"

#include <cmath>
#include <cstdlib>

CMklRange::CMklRange() : m_type(MklAllRange), m_nCount(-1)
{
    m_start.i = 1;
    m_inc.i = 1;
    m_end.i = -1;
}

CMklRange::CMklRange(int i) : m_type(MklIndexRange), m_nCount(1)
{
    m_start.i = i;
    m_inc.i = 1;
    m_end.i = i;
}

CMklRange::CMklRange(int start, int inc, int end, MklRangeType type) : m_type(type)
{
    m_start.i = start;
    m_inc.i = inc;
    // A zero step has no count of its own: it selects nothing, rather than dividing by zero.
    if (inc == 0) {
        m_nCount = 0;
        m_end.i = start;
        return;
    }
    const long long distance = std::llabs(static_cast<long long>(end) - start);
    const long long count = (distance + 1) / std::llabs(static_cast<long long>(inc));
    if (count > 2147483647LL)
        throw CMklException(MklIndexError, 3u);
    m_nCount = static_cast<int>(count);
    m_end.i = static_cast<int>(start + static_cast<long long>(inc) * (m_nCount - 1));
}

CMklRange::CMklRange(double start, double inc, double end) : m_type(MklValueRange)
{
    m_start.d = start;
    m_inc.d = inc;
    if (inc == 0.0 || !std::isfinite(start) || !std::isfinite(inc) || !std::isfinite(end)) {
        m_nCount = 0;
        m_end.d = start;
        return;
    }
    // The count is one more than the whole steps that fit: 0 to 1.1 by 0.25 gives trunc(4.4) = 4
    // steps, 5 values and a stored end of 1.0. The limit below keeps that extra one within int.
    const double steps = std::trunc(std::fabs(end - start) / std::fabs(inc));
    if (steps >= 2147483647.0)
        throw CMklException(MklIndexError, 3u);
    m_nCount = static_cast<int>(steps) + 1;
    const long double last =
        static_cast<long double>(start) + static_cast<long double>(inc) * (m_nCount - 1);
    m_end.d = static_cast<double>(last);
}

CMklRange CMklRange::Extent(int count, MklRangeType type)
{
    CMklRange r(1);
    r.m_type = type;
    // A negative count becomes an empty range, which is stored as start 1, end 0.
    r.m_nCount = count < 0 ? 0 : count;
    r.m_end.i = r.m_nCount;
    return r;
}

CMklRange CMklRange::Retyped(MklRangeType type) const
{
    CMklRange r(*this);
    r.m_type = type;
    return r;
}
