#pragma once

// The new-or-existing page of the speaker measurement wizard without its window: which objects
// of the project its tree of earlier measurements shows.
#include "win/WinTypes.h"

struct IUnknown;

class CSpkrMeasureWizOldNewModel
{
public:
    // The tree flags: 1 show the item, 2 keep it without children, 4 list its children, 8 give
    // it a usable check box; 0 leaves it out with everything below it. The speaker
    // configurations that hold measurements are shown, with the measurements as checkable
    // leaves.
    static BYTE FilterItem(IUnknown* object);
};
