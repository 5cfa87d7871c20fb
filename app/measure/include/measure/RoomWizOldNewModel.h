#pragma once

// The new-or-existing page of the room measurement wizard without its window: which objects of
// the project its tree of earlier room measurements shows.
#include "win/WinTypes.h"

struct IUnknown;

inline constexpr char kRoomOldNewQuestion[] =
    "Do you wish to create a new room measurement, or load one you created earlier?";
inline constexpr char kRoomNewChoice[] = "Create a new room measurement";
inline constexpr char kRoomExistingChoice[] = "Load an existing room measurement";
inline constexpr char kRoomTreeLabel[] = "Select from the existing room measurements";

class CRoomWizOldNewModel
{
public:
    // The tree flags (1 show, 2 keep without children, 4 list the children, 8 a usable check
    // box; 0 leaves the object out with everything below it): the rooms, their positions and
    // their measurements, each of them checkable.
    static BYTE FilterItem(IUnknown* object);
};
