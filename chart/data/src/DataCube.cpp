/*
 * Keeps what a data cube needs whatever its storage: a nesting count of data accesses, and a table
 * of linear ranges with one entry per face. The first AccessData runs OnAccessData and the
 * matching last UnaccessData runs OnUnaccessData, so nested users share one mapping. Ranges can be
 * read back only while m_bRange is set and the cube is a matrix.
 */
#include "tesk/DataCube.h"

CDataCube::~CDataCube()
{
    // A derived override of OnUnaccessData is out of reach by now, so a class that has one calls
    // EndAllAccess in its own destructor, as COleSafeArrayCube does.
    EndAllAccess();
}

void CDataCube::EndAllAccess()
{
    while (m_nAccess > 0)
        UnaccessData();
}

bool CDataCube::IsEmpty() const
{
    return GetDimSize(DIM_ROWS) == 0 && GetDimSize(DIM_COLUMNS) == 0 && GetDimSize(DIM_FACES) == 0;
}

bool CDataCube::IsVector() const
{
    return GetDimSize(DIM_COLUMNS) == 1 && GetDimSize(DIM_FACES) == 1;
}

bool CDataCube::IsMatrix() const
{
    // One of the two sizes must be 1: 10x3x1 and 10x1x3 pass, 10x3x2 does not.
    return GetDimSize(DIM_COLUMNS) == 1 || GetDimSize(DIM_FACES) == 1;
}

bool CDataCube::IsRangeSet() const
{
    return m_bRange && IsMatrix();
}

int CDataCube::AccessData()
{
    if (++m_nAccess == 1)
        OnAccessData();
    const int rows = GetDimSize(DIM_ROWS);
    // Every access recomputes the steps, so a cube whose row count changed stays consistent.
    if (m_bRange && IsMatrix() && rows != 0) {
        for (CCubeRange& range : m_range)
            range.m_fStep = (range.m_fLast - range.m_fFirst) / static_cast<float>(rows);
    }
    return m_nAccess;
}

int CDataCube::UnaccessData()
{
    if (m_nAccess <= 0)
        return m_nAccess;
    if (--m_nAccess == 0)
        OnUnaccessData();
    return m_nAccess;
}

void CDataCube::ResetRangeTable()
{
    const int faces = GetDimSize(DIM_FACES);
    const float rows = static_cast<float>(GetDimSize(DIM_ROWS));
    m_range.assign(static_cast<std::size_t>(faces > 0 ? faces : 0), CCubeRange{1.0f, rows, 1.0f});
}

void CDataCube::SetRange(int face, float first, float last)
{
    m_bRange = true;
    // A changed face count rebuilds the whole table, which drops ranges set earlier for other
    // faces.
    if (static_cast<int>(m_range.size()) != GetDimSize(DIM_FACES))
        ResetRangeTable();
    if (face < 0 || face >= static_cast<int>(m_range.size()))
        return;
    const int rows = GetDimSize(DIM_ROWS);
    CCubeRange& range = m_range[static_cast<std::size_t>(face)];
    range.m_fFirst = first;
    range.m_fLast = last;
    // The divisor is the row count: 0 to 10 over 5 rows steps by 2, so row 4 reads 8.
    range.m_fStep = rows != 0 ? (last - first) / static_cast<float>(rows) : 0.0f;
}

void CDataCube::SetRangeDefault()
{
    m_bRange = true;
    ResetRangeTable();
}

void CDataCube::ClearRange()
{
    m_bRange = false;
    m_range.clear();
}

bool CDataCube::GetRange(int face, float& first, float& last, float& step) const
{
    // On failure first and last come back as 0 but step is left alone, so callers initialise it.
    first = last = 0.0f;
    if (!IsRangeSet() || face < 0 || face >= static_cast<int>(m_range.size()))
        return false;
    const CCubeRange& range = m_range[static_cast<std::size_t>(face)];
    first = range.m_fFirst;
    last = range.m_fLast;
    step = range.m_fStep;
    return true;
}
