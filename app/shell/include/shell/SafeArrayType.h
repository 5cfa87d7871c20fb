#pragma once

// The element type that a data-model root gives its arrays is a mode of the whole root: a reader
// that wants doubles flips it for the length of one read of `Data` and puts it back on every way
// out. Only the user-interface thread reads the data model; workers get arrays.
#include "pelmo/BaseInterfaces.h"

// The calling thread becomes the one the data model is read on.
void MarkGuiThread();
// True on the marked thread, and on any thread while none is marked.
bool IsGuiThread();

class CSafeArrayTypeScope
{
public:
    // Sets the root's array type (a PQArray value); a null root changes nothing. Throws
    // _com_error when the type cannot be read or set; nothing is changed then.
    CSafeArrayTypeScope(_Root* root, LONG type);
    // The root of the item (its RootBase).
    CSafeArrayTypeScope(_Collectable* item, LONG type);
    ~CSafeArrayTypeScope();
    CSafeArrayTypeScope(const CSafeArrayTypeScope&) = delete;
    CSafeArrayTypeScope& operator=(const CSafeArrayTypeScope&) = delete;

private:
    void Enter(LONG type);

    com::ComPtr<_Root> m_root;
    LONG m_nSaved = -1;
};
