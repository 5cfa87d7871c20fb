#pragma once

// The whole numeric run time: arrays, operations, strings, errors and linear algebra.

#include "numrt/Array.h"
#include "numrt/Call.h"
#include "numrt/Error.h"
#include "numrt/Feval.h"
#include "numrt/Linalg.h"
#include "numrt/MatFile.h"
#include "numrt/Ops.h"
#include "numrt/Signal.h"
#include "numrt/Strings.h"
