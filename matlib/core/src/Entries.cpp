// The entry points of every row of the function table, generated from the rows.

#include "rindle/Entries.h"

// Expands to nothing, so a BASIC row gets just its mlf and mlx entries.
#define RINDLE_DEFINE_FORMS_BASIC(name, Entry, IN, OUT)
// Adds the mlfN and mlfV entries of an ALL row. The leading _ is a placeholder that
// RINDLE_DROP_FIRST removes again, which lets the same initialiser serve rows with no fixed
// inputs. The named inputs enter the vector first and the collect macro runs on it afterwards, so
// positions follow the signature. mlfV takes the same inputs but returns nothing.
#define RINDLE_DEFINE_FORMS_ALL(name, Entry, IN, OUT)                                              \
    RINDLE_MLFN_SIGNATURE(Entry, IN, OUT)                                                          \
    {                                                                                              \
        std::vector<const numrt::Array*> inputs{RINDLE_DROP_FIRST(_ RINDLE_IN_ARGS_##IN)};         \
        RINDLE_IN_COLLECT_##IN(inputs);                                                            \
        RINDLE_OUT_MLFN_##OUT(::rindle::FunctionId::name, nargout, inputs);                        \
    }                                                                                              \
    RINDLE_MLFV_SIGNATURE(Entry, IN, OUT)                                                          \
    {                                                                                              \
        std::vector<const numrt::Array*> inputs{RINDLE_DROP_FIRST(_ RINDLE_IN_ARGS_##IN)};         \
        RINDLE_IN_COLLECT_##IN(inputs);                                                            \
        ::rindle::detail::callMlfV(::rindle::FunctionId::name, inputs);                            \
    }

// One expansion per row. The IN, OUT and forms words are pasted into macro names, so a row may
// only use words for which such macros exist; forms must be ALL or BASIC. The name picks the
// FunctionId, while Entry names the C symbol. The mlx entry collects nothing itself and passes its
// counts and arrays straight to callMlx, which checks them.
#define RINDLE_FUNCTION(name, Entry, IN, OUT, forms)                                               \
    RINDLE_MLF_SIGNATURE(Entry, IN, OUT)                                                           \
    {                                                                                              \
        std::vector<const numrt::Array*> inputs{RINDLE_DROP_FIRST(_ RINDLE_IN_ARGS_##IN)};         \
        RINDLE_IN_COLLECT_##IN(inputs);                                                            \
        RINDLE_OUT_MLF_##OUT(::rindle::FunctionId::name, inputs);                                  \
    }                                                                                              \
    RINDLE_DEFINE_FORMS_##forms(name, Entry, IN, OUT) RINDLE_MLX_SIGNATURE(Entry)                  \
    {                                                                                              \
        ::rindle::detail::callMlx(::rindle::FunctionId::name, nlhs, plhs, nrhs, prhs);             \
    }
#include "rindle/FunctionRows.def"
#undef RINDLE_FUNCTION
