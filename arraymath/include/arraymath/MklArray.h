/*
 * Declares the concrete array that owns its storage, on top of the base class's data block,
 * dimension map and lock. Elements are read by value through GetAt, and written either through a
 * raw pointer between AccessData and UnaccessData or through a CMklSubArray view. The underscore
 * overrides give the base class's shared operations the sizes, increments and growth they need.
 */
#pragma once

#include "arraymath/MklArrayBase.h"
#include "arraymath/MklSubArray.h"

// The numeric array of the library: value semantics, copies share one block until one of them
// is written, transposition is lazy, indices are 1-based, storage column-major.
class CMklArray : public CMklArrayBase
{
    MKL_DECLARE_RUNTIME_CLASS(CMklArray)
    friend class CMklSubArray;
    friend class CMklArrayBase;

public:
    CMklArray();
    // This and the constructors from a complex number, a view and a range are not explicit, so
    // such values convert silently where an array is expected.
    CMklArray(double x);
    CMklArray(complexd z);
    CMklArray(int rows, int cols, const double* re, const double* im);
    CMklArray(const CMklArray& other);
    CMklArray(const CMklSubArray& view);
    CMklArray(const CMklRange& range);
    ~CMklArray() override;

    CMklArray& operator=(double x);
    CMklArray& operator=(complexd z);
    CMklArray& operator=(const CMklArray& other);
    CMklArray& operator=(const CMklSubArray& view);
    CMklArray& operator=(const CMklRange& range);
    // Lets an array be passed without & to functions that take a base pointer.
    operator CMklArrayBase*() { return this; }
    operator const CMklArrayBase*() const { return this; }

    CMklArray& Assign(const CMklArray* src);
    CMklArray& Assign(const CMklArrayBase* src, int allowGrow);
    CMklArray& Assign(const CMklSubArray* src);
    CMklArray& Assign(double x);
    CMklArray& Assign(complexd z);
    CMklArray& Assign(const CMklRange& range);
    CMklArray& operator+=(double x);
    // Subtraction goes through addition: a -= 3 runs a += -3.
    CMklArray& operator-=(double x) { return *this += -x; }
    CMklArray& operator*=(double x);
    CMklArray& operator/=(double x);

    MklElement GetAt(int i) const;
    MklElement GetAt(int row, int col) const;
    // Chosen on a const array only. On a non-const one, a(2, 3) picks the overload below that
    // returns a view, which locks the array while it lives; GetAt reads without making a view.
    MklElement operator()(int i) const { return GetAt(i); }
    MklElement operator()(int row, int col) const { return GetAt(row, col); }

    // Write access: the caller holds the array until the matching UnaccessData.
    int AccessData(double** data);
    int AccessData(int** data);
    int AccessData(complexd** data);
    int UnaccessData();

    void ReDim(int rows, int cols, MklDataType type);
    void ChangeType(MklDataType type);
    // Leaves this array as it is and returns another, unlike TransposeInPlace in the base.
    CMklArray Transpose() const;

    // Views keep this array locked while they live.
    CMklSubArray operator()(const CMklRange& r1, const CMklRange& r2);
    CMklSubArray operator()(const CMklRange& r, int col);
    CMklSubArray operator()(int row, const CMklRange& r);
    CMklSubArray operator()(int row, int col);
    CMklSubArray operator()(const CMklRange& r);
    CMklSubArray operator()(int i);
    CMklSubArray operator()(const CMklArrayBase& index);

    CMklSubArray CreateSubArray(const CMklRange& r1, const CMklRange& r2, int allowGrow);
    CMklSubArray CreateSubArray(const CMklRange& r, int allowGrow);
    CMklSubArray CreateSubArray(const CMklArrayBase& index, int allowGrow);

    int Size(int dim) const override;
    int GetInc(int dim) const override;
    int GetOffset(int dim) const override;
    int _GrowArray(int rows, int cols, MklDataType type) override;
    int _RawDimSize(int dim) const override;
    int _LowerBound(int dim) const override;
    int _UpperBound(int dim) const override;
    CMklArray* _GetArray() override { return this; }
    void _NewData() override;
    // The array starts at the beginning of its own block. With increments 1 and 3, the 0-based
    // element (1, 2) lies at 0 + 1 * 1 + 2 * 3 = 7.
    long long _FirstPosition() const override { return 0; }

private:
    template <class T> int AccessTyped(T** data);
    void _InitAccessData();
    void AssignScalar(double re, double im, MklDataType type);
    void Scale(double factor);

    int m_nAccessCount = 0;
    // A plain pointer, not a counted reference like m_data, so it does not by itself keep the
    // block alive.
    CMklData* m_pAccessBlock = nullptr;
};
