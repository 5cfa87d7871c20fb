#pragma once

// The exported entry points of every function of the table: mlfX (out-pointers for outputs 2
// on, then the inputs; returns output 1), mlfNX (nargout first), mlfVX (no outputs) and mlxX
// (nlhs, plhs, nrhs, prhs). Inputs are lent and may be null (omitted); results belong to the
// caller. A variable input list ends with a null pointer.

#include "rindle/EntryMacros.h"
#include "rindle/Frame.h"

#define RINDLE_DECLARE_FORMS_BASIC(Entry, IN, OUT)
#define RINDLE_DECLARE_FORMS_ALL(Entry, IN, OUT)                                                   \
    RINDLE_MLFN_SIGNATURE(Entry, IN, OUT);                                                         \
    RINDLE_MLFV_SIGNATURE(Entry, IN, OUT);
#define RINDLE_FUNCTION(name, Entry, IN, OUT, forms)                                               \
    RINDLE_MLF_SIGNATURE(Entry, IN, OUT);                                                          \
    RINDLE_DECLARE_FORMS_##forms(Entry, IN, OUT) RINDLE_MLX_SIGNATURE(Entry);
#include "rindle/FunctionRows.def"
#undef RINDLE_FUNCTION
#undef RINDLE_DECLARE_FORMS_BASIC
#undef RINDLE_DECLARE_FORMS_ALL
