/*
 * Gives the library its own run-time type information. Each class has one static record that
 * points to the record of its base, so the records form a chain ending at CMklObject. The virtual
 * GetRuntimeClass returns the record of the object's real class, which lets IsKindOf test a base
 * pointer before a static_cast, as CMklArray::Assign does for views.
 */
#pragma once

// Run-time class information: the library tells views from owning arrays by it.
struct CMklRuntimeClass
{
    const char* m_lpszClassName;
    unsigned int m_wSchema;
    // Records are identified by address, so there must be a single record for a class in the
    // program.
    const CMklRuntimeClass* m_pBaseClass;

    bool IsDerivedFrom(const CMklRuntimeClass* base) const;
};

// Root of the library's classes that carry a run-time class.
class CMklObject
{
public:
    static const CMklRuntimeClass classCMklObject;

    CMklObject() = default;
    CMklObject(const CMklObject&) = default;
    CMklObject& operator=(const CMklObject&) = default;
    virtual ~CMklObject();

    virtual const CMklRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const CMklRuntimeClass* cls) const;
};

// Goes inside the class body and leaves the access level public. For CMklArray the pasted name of
// the record is classCMklArray.
#define MKL_DECLARE_RUNTIME_CLASS(name)                                                            \
public:                                                                                            \
    static const CMklRuntimeClass class##name;                                                     \
    static const CMklRuntimeClass* _GetBaseClass();                                                \
    const CMklRuntimeClass* GetRuntimeClass() const override;

// Goes in exactly one source file per class. The record holds just constants and the address of
// the base record, so it needs no run-time initialisation and the order of source files does not
// matter.
#define MKL_IMPLEMENT_RUNTIME_CLASS(name, base)                                                    \
    const CMklRuntimeClass name::class##name = {#name, 0xFFFF, &base::class##base};                \
    const CMklRuntimeClass* name::_GetBaseClass()                                                  \
    {                                                                                              \
        return &base::class##base;                                                                 \
    }                                                                                              \
    const CMklRuntimeClass* name::GetRuntimeClass() const                                          \
    {                                                                                              \
        return &name::class##name;                                                                 \
    }
