/*
 * Delivers samples as floats, by index or in sequence. Next picks its step by m_nFormat and
 * advances m_current, while m_begin stays put so that ResetIterator can rewind. Next does not test
 * for the end, so the caller must count its calls against GetSize.
 */
#pragma once

// The reader over one column of one face of a cube, or over the X range of a face (column -1).
// While attached it holds one reference and one data access on the cube.
#include "common/InstancePtr.h"
#include "tesk/DataCube.h"

class CDataVector
{
public:
    CDataVector() = default;
    CDataVector(CDataCube* cube, int column, int face) { Attach(cube, column, face); }
    CDataVector(const CDataVector& other) { CopyFrom(other); }
    CDataVector& operator=(const CDataVector& other)
    {
        CopyFrom(other);
        return *this;
    }
    ~CDataVector() { Detach(); }

    void Attach(CDataCube* cube, int column, int face);
    TInstancePtr<CDataCube> Detach();

    const CDataCube* GetData() const { return m_pCube.get(); }
    int GetColumn() const { return m_nColumn; }
    int GetFace() const { return m_nFace; }
    int GetSize() const;
    bool IsRangeSet() const;
    float GetAt(int i) const;
    float operator[](int i) const { return GetAt(i); }

    void ResetIterator() { m_current = m_begin; }
    float Next()
    {
        switch (m_nFormat) {
        case CDataCube::FORMAT_FLOAT:
            return NextFloatValue();
        case CDataCube::FORMAT_DOUBLE:
            return NextDoubleValue();
        default:
            return NextRangeValue();
        }
    }

    float GetUpperBound() const;
    float GetLowerBound() const;

protected:
    float NextFloatValue() { return *m_current.pFloat++; }
    float NextDoubleValue() { return static_cast<float>(*m_current.pDouble++); }
    // Computes the X values instead of reading storage: a start of 1 and a step of 0.5 give 1,
    // 1.5, 2. Rounding can build up over a long range because each value comes from the last.
    float NextRangeValue()
    {
        const float value = m_current.fValue;
        m_current.fValue += m_fStep;
        return value;
    }

private:
    // The format decides which member is in use: a pointer into the samples, or the running X
    // value itself. Reading a different member gives no meaningful value.
    union Position {
        const float* pFloat;
        const double* pDouble;
        float fValue;
    };

    void CopyFrom(const CDataVector& other);
    void Reset();

    TInstancePtr<CDataCube> m_pCube;
    int m_nColumn = 0;
    int m_nFace = 0;
    Position m_begin{nullptr};
    Position m_current{nullptr};
    float m_fStep = 0.0f;
    CDataCube::DataFormat m_nFormat = CDataCube::FORMAT_OTHER;
};
