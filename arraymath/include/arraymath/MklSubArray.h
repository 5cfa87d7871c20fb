#pragma once

#include "arraymath/MklArrayBase.h"

// A view into a parent array, selected by two ranges, one linear range or an integer index
// array. While a view exists its parent's array lock stays taken.
class CMklSubArray : public CMklArrayBase
{
    MKL_DECLARE_RUNTIME_CLASS(CMklSubArray)
    friend class CMklArray;
    friend class CMklArrayBase;
    friend class CMklVarargin;

public:
    ~CMklSubArray() override;

    CMklSubArray& operator=(double x);
    CMklSubArray& operator=(complexd z);
    CMklSubArray& operator=(const CMklSubArray& src);
    CMklSubArray& operator=(const CMklArray& src);
    operator CMklArrayBase*() { return this; }
    operator const CMklArrayBase*() const { return this; }

    CMklSubArray Transpose() const;

    void Assign(const CMklArrayBase* src, int allowGrow);
    void Assign(const CMklSubArray& src, int allowGrow);
    void Assign(const CMklArray& src, int allowGrow);
    void Assign(double x);
    void Assign(complexd z);

    int Size(int dim) const override;
    CMklData* GetIndexData() const override;
    int GetInc(int dim) const override;
    int GetOffset(int dim) const override;
    void _ClearTranspose() override;
    int _GrowArray(int rows, int cols, MklDataType type) override;
    int _RawDimSize(int dim) const override;
    int _LowerBound(int dim) const override;
    int _UpperBound(int dim) const override;
    CMklArray* _GetArray() override { return m_pParent; }
    void _NewData() override;
    void _AssignData() override;
    long long _FirstPosition() const override;

protected:
    CMklSubArray();
    CMklSubArray(const CMklSubArray& other);
    void InitRHS();

private:
    bool IsIndexView() const { return m_ranges[0].GetType() == MklIndexArray; }
    void BroadcastFrom(const CMklArrayBase& src);

    CMklRange m_ranges[3];
    CMklArray* m_pParent = nullptr;
    int m_nGrow = 0;
    TInstancePtr<CMklData> m_indexData;
    // Set when a private copy carried this view's transposition out: the parent that adopts
    // the copy flips its own orientation to keep showing the same elements.
    bool m_bFlipParent = false;
};
