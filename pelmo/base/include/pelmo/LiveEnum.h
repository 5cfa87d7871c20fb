#pragma once

// The IUnknown of the data model's enumerators: a reference count of their own and the
// module lock, held from construction to destruction.
#include "com/EnumVariant.h"
#include "com/Unknown.h"

class CLiveEnum : public IEnumVARIANT
{
public:
    CLiveEnum(const CLiveEnum&) = delete;
    CLiveEnum& operator=(const CLiveEnum&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

protected:
    CLiveEnum() noexcept;
    virtual ~CLiveEnum();

private:
    com::ReferenceCount m_count;
};
