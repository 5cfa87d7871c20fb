/*
 * Serves a SAFEARRAY as a data cube, with rows, columns and faces as its first, second and third
 * dimensions. The data pointer exists only while the cube is accessed, which is when GetData
 * succeeds. GetAt works without an access because it fetches single elements through the array.
 */
#include "tesk/DataCube.h"

COleSafeArrayCube::~COleSafeArrayCube()
{
    // The array's lock must go before the variant is cleared (a locked array cannot be freed).
    EndAllAccess();
    m_array.Clear();
}

int COleSafeArrayCube::GetDimSize(DimType dim) const
{
    const int dims = static_cast<int>(m_array.GetDim());
    // Missing dimensions count as size 1, so a one-dimensional array is a vector of one column and
    // one face.
    if (dim >= dims)
        return 1;
    long lower = 0;
    long upper = 0;
    m_array.GetLBound(static_cast<DWORD>(dim) + 1, &lower);
    m_array.GetUBound(static_cast<DWORD>(dim) + 1, &upper);
    // Both bounds are inclusive: 0 to 9 gives 10.
    return static_cast<int>(upper - lower + 1);
}

CDataCube::DataFormat COleSafeArrayCube::GetDataFormat() const
{
    switch (m_array.vt) {
    case VT_ARRAY | VT_R4:
        return FORMAT_FLOAT;
    case VT_ARRAY | VT_R8:
        return FORMAT_DOUBLE;
    default:
        return FORMAT_OTHER;
    }
}

bool COleSafeArrayCube::GetData(void** data)
{
    *data = m_pData;
    return m_pData != nullptr;
}

float COleSafeArrayCube::GetAt(int row, int column, int face) const
{
    // GetElement reads as many of these as the array has dimensions, so the surplus ones are
    // ignored.
    long indices[3] = {row, column, face};
    switch (GetDataFormat()) {
    case FORMAT_FLOAT: {
        float value = 0.0f;
        m_array.GetElement(indices, &value);
        return value;
    }
    case FORMAT_DOUBLE: {
        double value = 0.0;
        m_array.GetElement(indices, &value);
        return static_cast<float>(value);
    }
    default:
        // Samples that are neither floats nor doubles are not read as numbers.
        return 0.0f;
    }
}

bool COleSafeArrayCube::IsEmpty() const
{
    // GetDimSize reports 1 for an array without dimensions, so the base test for zero sizes would
    // not find it empty.
    return m_array.GetDim() == 0;
}

void COleSafeArrayCube::OnAccessData()
{
    if (m_array.GetArray() != nullptr)
        m_array.AccessData(&m_pData);
}

void COleSafeArrayCube::OnUnaccessData()
{
    if (m_pData != nullptr)
        m_array.UnaccessData();
    m_pData = nullptr;
}
