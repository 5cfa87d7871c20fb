#pragma once

// The program's array type as a chart data cube: rows are samples, columns series; a dimension
// map says which array dimension stands behind each cube dimension.
#include "arraymath/MklArray.h"
#include "tesk/DataCube.h"

class CMklCube : public CDataCube
{
public:
    CMklCube() = default;
    ~CMklCube() override;

    int GetDimSize(DimType dim) const override;
    DataFormat GetDataFormat() const override { return FORMAT_DOUBLE; }
    bool GetData(void** data) override;
    float GetAt(int row, int column, int face) const override;
    bool IsEmpty() const override;

    // Only a permutation of 0, 1, 2 is taken.
    BOOL SetDimOrder(int a, int b, int c);
    std::int32_t AddRef() override;
    // Every change of the count happens under the array's data lock; the cube is deleted after
    // the lock is left.
    std::int32_t Release() override;

    CMklArray& GetMklArray() { return m_array; }
    void SetMklArray(const CMklArray& array);

protected:
    void OnAccessData() override;
    void OnUnaccessData() override;

    CMklArray m_array{CMklArray(0, 0, nullptr, nullptr)};
    double* m_pData = nullptr;
    int m_nStride1 = 0;
    int m_nStride2 = 0;
    int m_dimMap[3] = {0, 1, 2};
};
