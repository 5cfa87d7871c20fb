#pragma once

// How a parent names a new child collection when the UseTypeLibNames switch is on: after the
// parent's property that hands the child's interface out.
#include "com/Dispatch.h"

#include <string>

// The name of the first property of `parent` whose result points to `childIid`; without one,
// the class map's name of the child class without its first character ("CExperiments" gives
// "Experiments").
std::u16string GetTypeLibName(IDispatch* parent, REFIID childIid);
