/*
 * Presents one column of a cube, or the linear range of one face, as a sequence of floats. Column
 * -1 selects the range; for other columns Attach points directly into the cube's data when the
 * format is float or double, and otherwise leaves the pointers null while GetAt still asks the
 * cube. From Attach or CopyFrom until Detach, a vector holds one reference and one access on its
 * cube, which keeps the mapped pointers usable.
 */
#include "tesk/DataVector.h"

#include <cfloat>

void CDataVector::Reset()
{
    m_nColumn = 0;
    m_nFace = 0;
    m_begin.pFloat = nullptr;
    m_current.pFloat = nullptr;
    m_fStep = 0.0f;
    m_nFormat = CDataCube::FORMAT_OTHER;
}

TInstancePtr<CDataCube> CDataVector::Detach()
{
    TInstancePtr<CDataCube> cube = std::move(m_pCube);
    if (cube)
        cube->UnaccessData();
    Reset();
    // The reference passes to the caller, so the cube outlives the detach for as long as the
    // result is kept.
    return cube;
}

void CDataVector::Attach(CDataCube* cube, int column, int face)
{
    Detach();
    if (cube == nullptr)
        return;
    const int rows = cube->GetDimSize(CDataCube::DIM_ROWS);
    const int columns = cube->GetDimSize(CDataCube::DIM_COLUMNS);
    const int faces = cube->GetDimSize(CDataCube::DIM_FACES);
    // A column or face out of range leaves the vector detached, because the old cube was already
    // let go above.
    if (face < 0 || face >= faces || column < -1 || column >= columns)
        return;

    m_nColumn = column;
    m_nFace = face;
    m_pCube = cube;
    // The access must come before GetData: COleSafeArrayCube has a data pointer only between its
    // access hooks.
    cube->AccessData();

    if (column >= 0) {
        const CDataCube::DataFormat format = cube->GetDataFormat();
        void* data = nullptr;
        if (format != CDataCube::FORMAT_OTHER && cube->GetData(&data) && data != nullptr) {
            // Columns lie one after another, face by face. With 10 rows and 3 columns, column 2 of
            // face 1 starts at (3 * 1 + 2) * 10 = 50.
            const std::size_t offset = (static_cast<std::size_t>(columns) * face + column) *
                                       static_cast<std::size_t>(rows);
            if (format == CDataCube::FORMAT_FLOAT)
                m_begin.pFloat = static_cast<const float*>(data) + offset;
            else
                m_begin.pDouble = static_cast<const double*>(data) + offset;
            m_nFormat = format;
        }
    } else {
        float first = 0.0f;
        float last = 0.0f;
        float step = 0.0f;
        // For a range, m_begin carries the starting value instead of a pointer, and m_fStep the
        // increment per row.
        m_begin.fValue = cube->GetRange(face, first, last, step) ? first : 0.0f;
        m_fStep = cube->IsRangeSet() ? step : 0.0f;
    }
    m_current = m_begin;
}

void CDataVector::CopyFrom(const CDataVector& other)
{
    if (this == &other)
        return;
    // The source's cube is referenced and accessed before this vector lets its own go, so
    // assigning a vector that shares the cube never lets the cube unmap in between.
    TInstancePtr<CDataCube> cube = other.m_pCube;
    if (cube)
        cube->AccessData();
    Detach();
    // The access taken above now belongs to this vector and is given back by its next Detach.
    m_pCube = std::move(cube);
    m_nColumn = other.m_nColumn;
    m_nFace = other.m_nFace;
    m_begin = other.m_begin;
    m_current = other.m_current;
    m_fStep = other.m_fStep;
    m_nFormat = other.m_nFormat;
}

int CDataVector::GetSize() const
{
    return m_pCube ? m_pCube->GetDimSize(CDataCube::DIM_ROWS) : 0;
}

bool CDataVector::IsRangeSet() const
{
    return m_pCube && m_nColumn == -1 && m_pCube->IsRangeSet();
}

float CDataVector::GetAt(int i) const
{
    const CDataCube& cube = *m_pCube; // a detached vector throws here
    if (m_nColumn < 0) {
        // A range vector over a cube without a range reads zeros, as its iterator does.
        float first = 0.0f;
        float last = 0.0f;
        float step = 0.0f;
        if (!cube.GetRange(m_nFace, first, last, step))
            return 0.0f;
        return first + static_cast<float>(i) * step;
    }
    return cube.GetAt(i, m_nColumn, m_nFace);
}

float CDataVector::GetUpperBound() const
{
    // A linear range has its extremes at its ends, so no scan is needed. A falling range from 5 to
    // 1 has the upper bound 5.
    if (IsRangeSet()) {
        float first = 0.0f;
        float last = 0.0f;
        float step = 0.0f;
        m_pCube->GetRange(m_nFace, first, last, step);
        return first > last ? first : last;
    }
    // This start value is also the result for an empty vector. A NaN sample fails the comparison
    // and is passed over.
    float bound = -FLT_MAX;
    const int size = GetSize();
    for (int i = 0; i < size; ++i) {
        const float value = GetAt(i);
        if (value > bound)
            bound = value;
    }
    return bound;
}

float CDataVector::GetLowerBound() const
{
    if (IsRangeSet()) {
        float first = 0.0f;
        float last = 0.0f;
        float step = 0.0f;
        m_pCube->GetRange(m_nFace, first, last, step);
        return first < last ? first : last;
    }
    // An empty vector yields FLT_MAX, which lies above the -FLT_MAX that GetUpperBound gives for
    // it.
    float bound = FLT_MAX;
    const int size = GetSize();
    for (int i = 0; i < size; ++i) {
        const float value = GetAt(i);
        if (value < bound)
            bound = value;
    }
    return bound;
}
