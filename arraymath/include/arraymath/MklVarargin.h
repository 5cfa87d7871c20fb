/*
 * Wraps one function argument so that library code can treat scalars, arrays, views and ranges
 * alike. The size, type and lock queries are forwarded through m_pArgument to the array object it
 * points at. The array and view members give the wrapper storage of its own for arguments that
 * need it.
 */
#pragma once

#include "arraymath/MklArray.h"
#include "arraymath/MklSubArray.h"

// One argument type for the library's functions: a scalar, a complex scalar, an array, a view
// or a range.
class CMklVarargin : public CMklObject
{
    MKL_DECLARE_RUNTIME_CLASS(CMklVarargin)
public:
    // Stands for an argument that was not given; it refers to CMklArrayBase::DIN.
    static const CMklVarargin DIN;

    CMklVarargin();
    CMklVarargin(double x);
    CMklVarargin(complexd z);
    CMklVarargin(const CMklArray& a);
    CMklVarargin(const CMklSubArray& v);
    CMklVarargin(const CMklRange& r);
    // Copying is barred because a memberwise copy would take over the source's m_pArgument without
    // anything tying the two lifetimes together.
    CMklVarargin(const CMklVarargin&) = delete;
    CMklVarargin& operator=(const CMklVarargin&) = delete;
    ~CMklVarargin() override;

    CMklVarargin& operator=(const CMklArray& a);
    CMklVarargin& operator=(const CMklSubArray& v);
    operator const CMklArrayBase*() const { return m_pArgument; }

    void CopyTo(CMklArray& dest) const;
    // Tests identity and not content: another wrapper around an empty array is not DIN.
    int IsDIN() const { return this == &DIN; }

    virtual int Size(int dim) const { return m_pArgument->Size(dim); }
    void LockData() const { m_pArgument->LockData(); }
    void UnlockData() const { m_pArgument->UnlockData(); }
    int IsReal() const { return m_pArgument->IsReal(); }
    int IsEmpty() const { return m_pArgument->IsEmpty(); }
    int IsTransposed() const { return m_pArgument->IsTransposed(); }
    int IsRowVector() const { return m_pArgument->IsRowVector(); }
    int IsColVector() const { return m_pArgument->IsColVector(); }
    int IsVector() const { return m_pArgument->IsVector(); }
    int IsMatrix() const { return m_pArgument->IsMatrix(); }
    int IsScalar() const { return m_pArgument->IsScalar(); }
    int Length() const { return m_pArgument->Length(); }
    int GetDataType() const { return m_pArgument->GetDataType(); }
    CMklData* GetRawData() const { return m_pArgument->GetRawData(); }
    int GetInc(int dim) const { return m_pArgument->GetInc(dim); }
    int GetOffset(int dim) const { return m_pArgument->GetOffset(dim); }

private:
    struct DinTag
    {
    };
    // The private tag keeps this constructor apart from the public default one, so client code
    // cannot make a second DIN through it.
    explicit CMklVarargin(DinTag);

    // A plain pointer without a reference count, so what it points at must outlive the wrapper.
    const CMklArrayBase* m_pArgument;
    CMklArray m_array;
    CMklSubArray m_view;
};
