#pragma once

#include "arraymath/MklCriticalSection.h"
#include "arraymath/MklData.h"
#include "arraymath/MklObject.h"
#include "arraymath/MklRange.h"
#include "arraymath/MklTypes.h"

#include "common/Instance.h"
#include "common/InstancePtr.h"

class CMklArray;
class CMklSubArray;

// The abstract two-dimensional array: a counted reference to a data block, a dimension map
// that makes transposition lazy, and a lock of its own.
//
// Locking: an operation takes the array locks of all its operands together, then the block
// locks of all of them together (see CMklOperandLocks); array locks always come before block
// locks, and the walk lock is the innermost of all.
class CMklArrayBase : public CMklObject, public CInstance
{
    MKL_DECLARE_RUNTIME_CLASS(CMklArrayBase)
    friend class CMklArrayLock;
    friend class CMklOperandLocks;
    friend class CMklRawView;

public:
    // Stands for an argument that was not given.
    static const CMklArray DIN;

    using Kernel = void (*)(CMklArrayBase* dst, const CMklArrayBase** inputs, int count,
                            void* user);

    // Addressing contract: element (i, j), 0-based, lies at storage position
    // base + i * GetInc(1) + j * GetInc(2); with an index block that position addresses the
    // index array and the element is data[index - 1].
    virtual int Size(int dim) const = 0;
    virtual CMklData* GetIndexData() const;
    virtual CMklData* GetRawData() const;
    virtual int GetInc(int dim) const = 0;
    virtual int GetOffset(int dim) const = 0;
    virtual void _ClearTranspose();
    virtual int _GrowArray(int rows, int cols, MklDataType type) = 0;
    virtual int _RawDimSize(int dim) const = 0;
    virtual int _LowerBound(int dim) const = 0;
    virtual int _UpperBound(int dim) const = 0;
    virtual CMklArray* _GetArray() = 0;
    virtual void _NewData() = 0;
    virtual void _AssignData();
    // Storage (or index) position of element (0, 0).
    virtual long long _FirstPosition() const = 0;

    void LockData() const;
    void UnlockData() const;

    int IsRowVector() const { return Size(1) == 1; }
    int IsColVector() const { return Size(2) == 1; }
    int IsVector() const { return Size(2) == 1 || Size(1) == 1; }
    int IsMatrix() const;
    int IsScalar() const { return Size(1) == 1 && Size(2) == 1; }
    int Length() const { return Size(1) * Size(2); }
    int IsReal() const;
    int IsEmpty() const;
    int GetDataType() const;
    int GetStorageType() const;
    int IsTransposed() const;
    void TransposeInPlace();
    int GetRawIndex(int row, int col) const;
    int IsDIN() const;

    void RemoveLazyOperations(MklDataType type);
    void _LazyCopy(MklDataType type);
    void RawAssign(const CMklArrayBase* src, int allowGrow);
    void _DoCallback(Kernel kernel, int rows, int cols, MklDataType type,
                     const CMklArrayBase** inputs, int count, int allowGrow, void* user);

protected:
    CMklArrayBase();
    CMklArrayBase(const CMklArrayBase& other);
    CMklArrayBase& operator=(const CMklArrayBase&) = delete;
    ~CMklArrayBase() override;

    int ValidateRange(const CMklRange& range, int dim, int allowGrow) const;
    // A private copy of the block showing the elements as this array shows them.
    void TakePrivateCopy(MklDataType type);
    int MapEntry(int dim) const { return m_map[dim]; }

    TInstancePtr<CMklData> m_data;
    int m_map[3] = {0, 1, 2};
    TInstancePtr<CMklCriticalSection> m_lock;
};
