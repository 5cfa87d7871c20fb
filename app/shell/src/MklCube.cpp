/*
 * Presents a two-dimensional array as a cube of rows, columns and faces. m_dimMap names the array
 * dimension behind each cube dimension, and OnAccessData turns the sizes into the strides GetAt
 * uses, so GetAt returns 0 outside an access. The reference count changes under the array's data
 * lock.
 */
#include "shell/MklCube.h"

#include "common/SorvanException.h"

CMklCube::~CMklCube()
{
    EndAllAccess();
}

int CMklCube::GetDimSize(DimType dim) const
{
    if (m_array.IsEmpty() || dim < 0 || dim > 2)
        return 0;
    const int arrayDim = m_dimMap[dim];
    // Map value 2 stands for the dimension the array lacks. With order 0, 2, 1 a 4096 x 12 array
    // has cube sizes 4096, 1 and 12.
    if (arrayDim == 2)
        return 1;
    const int size = m_array.Size(arrayDim + 1);
    return size == 0 ? 1 : size;
}

bool CMklCube::GetData(void** data)
{
    if (data)
        *data = m_pData;
    return true;
}

float CMklCube::GetAt(int row, int column, int face) const
{
    if (!m_pData)
        return 0;
    // For those sizes both strides are 4096, so row 10 of face 3 is element 10 + 3 * 4096 = 12298.
    const long long k = row + static_cast<long long>(column) * m_nStride1 +
                        static_cast<long long>(face) * m_nStride2;
    if (k < 0 || k >= static_cast<long long>(m_array.Size(1)) * m_array.Size(2))
        return 0;
    return static_cast<float>(m_pData[k]);
}

bool CMklCube::IsEmpty() const
{
    return m_array.IsEmpty() != 0;
}

BOOL CMklCube::SetDimOrder(int a, int b, int c)
{
    const int order[3] = {a, b, c};
    bool seen[3] = {false, false, false};
    // Accepts only a permutation of 0, 1 and 2; otherwise the old order stays.
    for (const int d : order) {
        if (d < 0 || d > 2 || seen[d])
            return FALSE;
        seen[d] = true;
    }
    for (int i = 0; i < 3; ++i)
        m_dimMap[i] = order[i];
    return TRUE;
}

std::int32_t CMklCube::AddRef()
{
    m_array.LockData();
    if (m_nRefCount.load() < 0) {
        m_array.UnlockData();
        throw CSorvanException(CSorvanException::kReferenceCount);
    }
    const std::int32_t count = ++m_nRefCount;
    m_array.UnlockData();
    return count;
}

std::int32_t CMklCube::Release()
{
    m_array.LockData();
    if (m_nRefCount.load() <= 0) {
        m_array.UnlockData();
        throw CSorvanException(CSorvanException::kReferenceCount);
    }
    const std::int32_t count = --m_nRefCount;
    m_array.UnlockData();
    // Runs after the unlock because Delete may destroy the object and its array. The result comes
    // from the local count for the same reason.
    if (count == 0)
        Delete();
    return count;
}

void CMklCube::SetMklArray(const CMklArray& array)
{
    m_array.LockData();
    m_array = array;
    m_array.UnlockData();
}

void CMklCube::OnAccessData()
{
    // The strides are fixed here, so a changed dimension order reaches GetAt only with the next
    // access.
    m_nStride1 = GetDimSize(DIM_ROWS);
    m_nStride2 = m_nStride1 * GetDimSize(DIM_COLUMNS);
    m_pData = nullptr;
    if (!m_array.IsEmpty())
        m_array.AccessData(&m_pData);
}

void CMklCube::OnUnaccessData()
{
    // A non-null pointer marks an access that was really begun; an empty array never begins one.
    if (m_pData)
        m_array.UnaccessData();
    m_pData = nullptr;
}
