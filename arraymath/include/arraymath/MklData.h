#pragma once

#include "arraymath/MklObject.h"
#include "arraymath/MklTypes.h"

#include "common/Instance.h"

#include <atomic>
#include <mutex>

// The storage block behind every array: one rows-by-columns matrix of a single element type,
// column by column, with its own recursive lock and an intrusive reference count. The owner
// count (arrays that use the block as their data) decides copy on write.
class CMklData : public CMklObject, public CInstance
{
    MKL_DECLARE_RUNTIME_CLASS(CMklData)
    friend class CMklArrayBase;
    friend class CMklArray;
    friend class CMklSubArray;

public:
    CMklData();
    CMklData(const CMklData&) = delete;
    CMklData& operator=(const CMklData&) = delete;
    ~CMklData() override;

    int GetDataType() const { return m_type.load(); }
    int IsEmpty() const;
    int GetStorageType() const { return m_storage; }
    void FreeMem();

    void Lock() const { m_lock.lock(); }
    bool TryLock() const { return m_lock.try_lock(); }
    void Unlock() const { m_lock.unlock(); }

    int AddOwner() { return ++m_nOwners; }
    int ReleaseOwner() { return --m_nOwners; }
    int GetOwners() const { return m_nOwners.load(); }

    int GetMemSize() const;
    int GetDimSize(int dim) const;
    int GetElementSize() const;

    std::int32_t AddRef() override;
    std::int32_t Release() override;

    // Each successful typed access is ended by exactly one UnaccessData on the same thread;
    // in between the caller holds the block's lock and one reference.
    void AccessData(int** data);
    void AccessData(double** data);
    void AccessData(complexd** data);
    void UnaccessData();

    void Copy(const CMklData* src, int type, int transpose);
    void SetDataType(int type);
    void SetDim(int rows, int cols);
    // SetDim of an empty block for a result whose every element is written next: no zero fill.
    void SetDimUninitialised(int rows, int cols);
    void ReDim(int rows, int cols);

    // Read-only element pointer for callers that hold the lock (no conversion).
    const void* RawPointer() const { return m_pData; }

protected:
    unsigned char* Alloc(int bytes);
    unsigned char* Realloc(int bytes);
    void Free();
    void AccessData();
    void ConvertDouble2Integer();
    void ConvertInteger2Complex();
    void ConvertInteger2Double();
    void ConvertDouble2Complex();
    void ValidateTypeChange(int type) const;

private:
    int ContentBytes() const;
    // AccessData for the typed accesses: an empty block is refused, with the access ended.
    void AccessContent();
    void Widen(int type);

    std::atomic<int> m_nOwners{0};
    unsigned char* m_pData = nullptr;
    int m_nRows = 0;
    int m_nCols = 0;
    std::atomic<int> m_type{MklDouble};
    int m_storage = MklStorageDense;
    mutable std::recursive_mutex m_lock;
    void* m_pRaw = nullptr;
    int m_nCapacity = 0;
};
