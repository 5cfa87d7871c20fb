#pragma once

// Data cubes: up to three dimensions of samples (rows, columns, faces) that plots read, with an
// optional evenly spaced X range per face. Reference counted; storage is read only between
// AccessData and the matching UnaccessData.
#include "common/Instance.h"
#include "tesk/FloatArray.h"
#include "tesk/OleSafeArray.h"

#include <vector>

struct CCubeRange
{
    float m_fFirst;
    float m_fLast;
    float m_fStep;
};

class CDataCube : public CInstance
{
public:
    enum DimType { DIM_ROWS = 0, DIM_COLUMNS = 1, DIM_FACES = 2 };
    enum DataFormat { FORMAT_FLOAT = 0, FORMAT_DOUBLE = 1, FORMAT_OTHER = 2 };

    CDataCube() = default;
    ~CDataCube() override;

    virtual int GetDimSize(DimType dim) const = 0;
    virtual DataFormat GetDataFormat() const = 0;
    virtual bool GetData(void** data) = 0;
    virtual float GetAt(int row, int column, int face) const = 0;
    virtual bool IsEmpty() const;

    bool IsVector() const;
    bool IsMatrix() const;
    bool IsRangeSet() const;
    int AccessData();
    int UnaccessData();
    int GetAccessCount() const { return m_nAccess; }
    void SetRange(int face, float first, float last);
    void SetRangeDefault();
    void ClearRange();
    bool GetRange(int face, float& first, float& last, float& step) const;

protected:
    virtual void OnAccessData() {}
    virtual void OnUnaccessData() {}
    // Ends outstanding accesses; a derived cube that maps storage calls it from its own
    // destructor, while its OnUnaccessData can still run.
    void EndAllAccess();

private:
    void ResetRangeTable();

    bool m_bRange = false;
    std::vector<CCubeRange> m_range;
    int m_nAccess = 0;
};

// A cube over its own array; the owner sets the three sizes and sizes the array.
template <class Array, CDataCube::DataFormat Format> class TChartDataCube : public CDataCube
{
public:
    int GetDimSize(DimType dim) const override { return dim >= 0 && dim <= 2 ? m_nSize[dim] : 0; }
    DataFormat GetDataFormat() const override { return Format; }
    bool GetData(void** data) override
    {
        *data = m_array.GetData();
        return *data != nullptr;
    }
    float GetAt(int row, int column, int face) const override
    {
        return static_cast<float>(
            m_array.GetAt((m_nSize[DIM_COLUMNS] * face + column) * m_nSize[DIM_ROWS] + row));
    }
    bool IsEmpty() const override { return m_array.GetSize() == 0; }

    int m_nSize[3] = {0, 0, 0};
    Array m_array;
};

class CFloatDataCube : public TChartDataCube<CFloatArray, CDataCube::FORMAT_FLOAT>
{
};

class CDoubleDataCube : public TChartDataCube<CDoubleArray, CDataCube::FORMAT_DOUBLE>
{
};

class COleSafeArrayCube : public CDataCube
{
public:
    COleSafeArrayCube() = default;
    ~COleSafeArrayCube() override;

    int GetDimSize(DimType dim) const override;
    DataFormat GetDataFormat() const override;
    bool GetData(void** data) override;
    float GetAt(int row, int column, int face) const override;
    bool IsEmpty() const override;

    COleSafeArray& GetData() { return m_array; }
    const COleSafeArray& GetData() const { return m_array; }

protected:
    void OnAccessData() override;
    void OnUnaccessData() override;

private:
    COleSafeArray m_array;
    void* m_pData = nullptr;
};
