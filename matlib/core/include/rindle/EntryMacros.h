/*
 * Builds the parameter lists, argument lists and call statements of the mlf, mlfN, mlfV and mlx
 * entry points by token pasting. A row's shape tokens, such as I5 and O2, are pasted onto the
 * RINDLE_IN_ and RINDLE_OUT_ prefixes, and the signature macros at the end chain the resulting
 * pieces, output pointers before inputs. The ARGS, COLLECT, PTRARGS, MLF and MLFN pieces serve the
 * function bodies: they name the same parameters again and pass them to the call routines declared
 * in Frame.h. Nothing is included here, so Frame.h must have been read before a macro is expanded,
 * though not before it is defined.
 */
#pragma once

// Parameter lists of the generated entry points, one set per shape token of FunctionRows.def.
// Every list starts with a comma so that lists can be chained; RINDLE_DROP_FIRST removes the
// comma in front of the first one.

#define RINDLE_DROP_FIRST_(first, ...) __VA_ARGS__
// The second level is needed because a chained list such as _ RINDLE_IN_PARAMS_I2 is still one
// argument when it is collected. Passing it on through __VA_ARGS__ expands it first, so its commas
// separate arguments by the time RINDLE_DROP_FIRST_ is called. The _ is a placeholder that takes
// the place of first: _ , i1, i2 becomes i1, i2, and a lone _ leaves nothing.
#define RINDLE_DROP_FIRST(...) RINDLE_DROP_FIRST_(__VA_ARGS__)

// Inputs: Ik (k fixed), IkV (k fixed, then a list whose first entry is v1 and which ends with a
// null pointer), IV (the list alone).

#define RINDLE_IN_DECLARED_I0 0
#define RINDLE_IN_PARAMS_I0
#define RINDLE_IN_ARGS_I0
// The COLLECT pieces of the fixed shapes expand to nothing, because ARGS already names every
// input. They must still exist so that one definition can paste COLLECT onto any shape.
#define RINDLE_IN_COLLECT_I0(list)
// For a fixed shape the declared count is simply k. The shapes with a variable list use negative
// numbers, see IV below.
#define RINDLE_IN_DECLARED_I1 1
// Inputs are pointers so that an omitted one can be passed as null and still keep its position.
#define RINDLE_IN_PARAMS_I1 , const numrt::Array* i1
// The names must match those in PARAMS exactly, since both are expanded in the same function. The
// leading comma means the list needs an element or a placeholder in front of it.
#define RINDLE_IN_ARGS_I1 , i1
#define RINDLE_IN_COLLECT_I1(list)
// A shape is complete only with all four pieces: DECLARED, PARAMS, ARGS and COLLECT. A missing one
// leaves the pasted name unexpanded in the code and the entry does not compile.
#define RINDLE_IN_DECLARED_I2 2
#define RINDLE_IN_PARAMS_I2 , const numrt::Array *i1, const numrt::Array *i2
#define RINDLE_IN_ARGS_I2 , i1, i2
#define RINDLE_IN_COLLECT_I2(list)
#define RINDLE_IN_DECLARED_I3 3
#define RINDLE_IN_PARAMS_I3 , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *i3
#define RINDLE_IN_ARGS_I3 , i1, i2, i3
#define RINDLE_IN_COLLECT_I3(list)
#define RINDLE_IN_DECLARED_I4 4
// Here and in the longer lists the backslash must be the last character of its line, and a line
// comment must not be put inside the definition: lines are joined before comments are removed, so
// it would swallow the rest of the list.
#define RINDLE_IN_PARAMS_I4                                                                        \
    , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *i3, const numrt::Array *i4
#define RINDLE_IN_ARGS_I4 , i1, i2, i3, i4
#define RINDLE_IN_COLLECT_I4(list)
#define RINDLE_IN_DECLARED_I5 5
#define RINDLE_IN_PARAMS_I5                                                                        \
    , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *i3,                      \
        const numrt::Array *i4, const numrt::Array *i5
#define RINDLE_IN_ARGS_I5 , i1, i2, i3, i4, i5
#define RINDLE_IN_COLLECT_I5(list)
#define RINDLE_IN_DECLARED_I6 6
#define RINDLE_IN_PARAMS_I6                                                                        \
    , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *i3,                      \
        const numrt::Array *i4, const numrt::Array *i5, const numrt::Array *i6
#define RINDLE_IN_ARGS_I6 , i1, i2, i3, i4, i5, i6
#define RINDLE_IN_COLLECT_I6(list)
#define RINDLE_IN_DECLARED_I7 7
#define RINDLE_IN_PARAMS_I7                                                                        \
    , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *i3,                      \
        const numrt::Array *i4, const numrt::Array *i5, const numrt::Array *i6,                    \
        const numrt::Array *i7
#define RINDLE_IN_ARGS_I7 , i1, i2, i3, i4, i5, i6, i7
#define RINDLE_IN_COLLECT_I7(list)
#define RINDLE_IN_DECLARED_I8 8
#define RINDLE_IN_PARAMS_I8                                                                        \
    , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *i3,                      \
        const numrt::Array *i4, const numrt::Array *i5, const numrt::Array *i6,                    \
        const numrt::Array *i7, const numrt::Array *i8
#define RINDLE_IN_ARGS_I8 , i1, i2, i3, i4, i5, i6, i7, i8
#define RINDLE_IN_COLLECT_I8(list)
#define RINDLE_IN_DECLARED_I9 9
#define RINDLE_IN_PARAMS_I9                                                                        \
    , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *i3,                      \
        const numrt::Array *i4, const numrt::Array *i5, const numrt::Array *i6,                    \
        const numrt::Array *i7, const numrt::Array *i8, const numrt::Array *i9
#define RINDLE_IN_ARGS_I9 , i1, i2, i3, i4, i5, i6, i7, i8, i9
#define RINDLE_IN_COLLECT_I9(list)
// The digits are part of the pasted token, so I10 is a name of its own and has no connection with
// I1.
#define RINDLE_IN_DECLARED_I10 10
#define RINDLE_IN_PARAMS_I10                                                                       \
    , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *i3,                      \
        const numrt::Array *i4, const numrt::Array *i5, const numrt::Array *i6,                    \
        const numrt::Array *i7, const numrt::Array *i8, const numrt::Array *i9,                    \
        const numrt::Array *i10
#define RINDLE_IN_ARGS_I10 , i1, i2, i3, i4, i5, i6, i7, i8, i9, i10
#define RINDLE_IN_COLLECT_I10(list)
#define RINDLE_IN_DECLARED_I11 11
#define RINDLE_IN_PARAMS_I11                                                                       \
    , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *i3,                      \
        const numrt::Array *i4, const numrt::Array *i5, const numrt::Array *i6,                    \
        const numrt::Array *i7, const numrt::Array *i8, const numrt::Array *i9,                    \
        const numrt::Array *i10, const numrt::Array *i11
#define RINDLE_IN_ARGS_I11 , i1, i2, i3, i4, i5, i6, i7, i8, i9, i10, i11
#define RINDLE_IN_COLLECT_I11(list)
#define RINDLE_IN_DECLARED_I12 12
#define RINDLE_IN_PARAMS_I12                                                                       \
    , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *i3,                      \
        const numrt::Array *i4, const numrt::Array *i5, const numrt::Array *i6,                    \
        const numrt::Array *i7, const numrt::Array *i8, const numrt::Array *i9,                    \
        const numrt::Array *i10, const numrt::Array *i11, const numrt::Array *i12
#define RINDLE_IN_ARGS_I12 , i1, i2, i3, i4, i5, i6, i7, i8, i9, i10, i11, i12
#define RINDLE_IN_COLLECT_I12(list)
// The longest fixed input shape. A function with more inputs needs a new set of four pieces, with
// the same order of names in PARAMS and ARGS, because the position in the list is what
// Call::input(k) counts by.
#define RINDLE_IN_DECLARED_I13 13
#define RINDLE_IN_PARAMS_I13                                                                       \
    , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *i3,                      \
        const numrt::Array *i4, const numrt::Array *i5, const numrt::Array *i6,                    \
        const numrt::Array *i7, const numrt::Array *i8, const numrt::Array *i9,                    \
        const numrt::Array *i10, const numrt::Array *i11, const numrt::Array *i12,                 \
        const numrt::Array *i13
#define RINDLE_IN_ARGS_I13 , i1, i2, i3, i4, i5, i6, i7, i8, i9, i10, i11, i12, i13
#define RINDLE_IN_COLLECT_I13(list)
// A variable list after k fixed inputs is declared as -(k + 1): IV is -1, I1V is -2 and I5V is -6.
// The extra 1 keeps IV apart from I0, whose count is 0. The parentheses keep the minus sign from
// joining an operator in front of the macro.
#define RINDLE_IN_DECLARED_IV (-1)
// v1 is a named parameter because va_start in RINDLE_COLLECT_VARARGS needs one directly before the
// dots. It also makes an empty list expressible, as a null v1. Arguments after v1 are not
// converted to the parameter type, so the end must be written as a null pointer; a plain 0 would
// be passed as an int.
#define RINDLE_IN_PARAMS_IV , const numrt::Array *v1, ...
#define RINDLE_IN_ARGS_IV
#define RINDLE_IN_COLLECT_IV(list) RINDLE_COLLECT_VARARGS(list)
#define RINDLE_IN_DECLARED_I1V (-2)
#define RINDLE_IN_PARAMS_I1V , const numrt::Array *i1, const numrt::Array *v1, ...
// v1 is left out of ARGS on purpose. It reaches the input list through COLLECT, which hands it to
// appendVarargs as the first entry; naming it here too would pass it twice.
#define RINDLE_IN_ARGS_I1V , i1
// The list given here must already hold the fixed inputs, so that the variable ones follow them.
// For I1V, i1 is input 1 and v1 is input 2.
#define RINDLE_IN_COLLECT_I1V(list) RINDLE_COLLECT_VARARGS(list)
#define RINDLE_IN_DECLARED_I2V (-3)
#define RINDLE_IN_PARAMS_I2V                                                                       \
    , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *v1, ...
#define RINDLE_IN_ARGS_I2V , i1, i2
#define RINDLE_IN_COLLECT_I2V(list) RINDLE_COLLECT_VARARGS(list)
#define RINDLE_IN_DECLARED_I3V (-4)
#define RINDLE_IN_PARAMS_I3V                                                                       \
    , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *i3,                      \
        const numrt::Array *v1, ...
#define RINDLE_IN_ARGS_I3V , i1, i2, i3
#define RINDLE_IN_COLLECT_I3V(list) RINDLE_COLLECT_VARARGS(list)
#define RINDLE_IN_DECLARED_I4V (-5)
#define RINDLE_IN_PARAMS_I4V                                                                       \
    , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *i3,                      \
        const numrt::Array *i4, const numrt::Array *v1, ...
#define RINDLE_IN_ARGS_I4V , i1, i2, i3, i4
#define RINDLE_IN_COLLECT_I4V(list) RINDLE_COLLECT_VARARGS(list)
// The longest variable shape: five fixed inputs, with v1 as input 6.
#define RINDLE_IN_DECLARED_I5V (-6)
#define RINDLE_IN_PARAMS_I5V                                                                       \
    , const numrt::Array *i1, const numrt::Array *i2, const numrt::Array *i3,                      \
        const numrt::Array *i4, const numrt::Array *i5, const numrt::Array *v1, ...
#define RINDLE_IN_ARGS_I5V , i1, i2, i3, i4, i5
#define RINDLE_IN_COLLECT_I5V(list) RINDLE_COLLECT_VARARGS(list)

// This has to be a macro, because va_start works only inside the function that has the dots, and
// va_end must be in that same function. appendVarargs reads from rest, after which its value may
// only be given to va_end. The braces keep rest local to the block, and v1 must be the last named
// parameter of the enclosing entry.
#define RINDLE_COLLECT_VARARGS(list)                                                               \
    {                                                                                              \
        va_list rest;                                                                              \
        va_start(rest, v1);                                                                        \
        ::rindle::detail::appendVarargs(list, v1, rest);                                           \
        va_end(rest);                                                                              \
    }

// Outputs: Ok (out-pointers for outputs 2 to k, output 1 returned; O0 returns nothing), OV (one
// list of caller slots).

#define RINDLE_OUT_DECLARED_O0 0
// Only the mlf form returns void for this shape; RINDLE_MLFN_SIGNATURE returns an array whatever
// the shape.
#define RINDLE_OUT_RESULT_O0 void
#define RINDLE_OUT_PTRS_O0
#define RINDLE_OUT_PTRARGS_O0
// The one fixed shape without a return: callMlf still gives back an array, which is dropped here
// because the entry is void. The pointer list expands to empty braces, an empty initializer list.
#define RINDLE_OUT_MLF_O0(id, ins)                                                                 \
    ::rindle::detail::callMlf(id, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O0)}, ins)
// Returns a value even with no declared outputs, to match the array result of the mlfN signature.
#define RINDLE_OUT_MLFN_O0(id, nargout, ins)                                                       \
    return ::rindle::detail::callMlfN(id, nargout, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O0)},   \
                                      ins)
#define RINDLE_OUT_DECLARED_O1 1
// Output 1 is handed back by value, so this shape has no out-pointers and its list is as empty as
// that of O0.
#define RINDLE_OUT_RESULT_O1 numrt::Array
#define RINDLE_OUT_PTRS_O1
#define RINDLE_OUT_PTRARGS_O1
#define RINDLE_OUT_MLF_O1(id, ins)                                                                 \
    return ::rindle::detail::callMlf(id, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O1)}, ins)
#define RINDLE_OUT_MLFN_O1(id, nargout, ins)                                                       \
    return ::rindle::detail::callMlfN(id, nargout, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O1)},   \
                                      ins)
#define RINDLE_OUT_DECLARED_O2 2
#define RINDLE_OUT_RESULT_O2 numrt::Array
// Numbering starts at o2 since output 1 is the return value. A shape Ok therefore has k - 1
// pointers.
#define RINDLE_OUT_PTRS_O2 , numrt::Array* o2
#define RINDLE_OUT_PTRARGS_O2 , o2
// The braces hold the out-pointers in order, so entry 0 is output 2 and output k is at index k -
// 2.
#define RINDLE_OUT_MLF_O2(id, ins)                                                                 \
    return ::rindle::detail::callMlf(id, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O2)}, ins)
// Differs from the mlf form in passing on the caller's nargout; callMlf has no such parameter.
#define RINDLE_OUT_MLFN_O2(id, nargout, ins)                                                       \
    return ::rindle::detail::callMlfN(id, nargout, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O2)},   \
                                      ins)
// With k = 3 the pointers are o2 and o3, and callMlf receives {o2, o3}.
#define RINDLE_OUT_DECLARED_O3 3
#define RINDLE_OUT_RESULT_O3 numrt::Array
#define RINDLE_OUT_PTRS_O3 , numrt::Array *o2, numrt::Array *o3
#define RINDLE_OUT_PTRARGS_O3 , o2, o3
#define RINDLE_OUT_MLF_O3(id, ins)                                                                 \
    return ::rindle::detail::callMlf(id, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O3)}, ins)
#define RINDLE_OUT_MLFN_O3(id, nargout, ins)                                                       \
    return ::rindle::detail::callMlfN(id, nargout, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O3)},   \
                                      ins)
#define RINDLE_OUT_DECLARED_O4 4
#define RINDLE_OUT_RESULT_O4 numrt::Array
#define RINDLE_OUT_PTRS_O4 , numrt::Array *o2, numrt::Array *o3, numrt::Array *o4
#define RINDLE_OUT_PTRARGS_O4 , o2, o3, o4
#define RINDLE_OUT_MLF_O4(id, ins)                                                                 \
    return ::rindle::detail::callMlf(id, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O4)}, ins)
#define RINDLE_OUT_MLFN_O4(id, nargout, ins)                                                       \
    return ::rindle::detail::callMlfN(id, nargout, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O4)},   \
                                      ins)
#define RINDLE_OUT_DECLARED_O5 5
#define RINDLE_OUT_RESULT_O5 numrt::Array
#define RINDLE_OUT_PTRS_O5 , numrt::Array *o2, numrt::Array *o3, numrt::Array *o4, numrt::Array *o5
#define RINDLE_OUT_PTRARGS_O5 , o2, o3, o4, o5
#define RINDLE_OUT_MLF_O5(id, ins)                                                                 \
    return ::rindle::detail::callMlf(id, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O5)}, ins)
#define RINDLE_OUT_MLFN_O5(id, nargout, ins)                                                       \
    return ::rindle::detail::callMlfN(id, nargout, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O5)},   \
                                      ins)
// As with the inputs, PTRS and PTRARGS must list the same names in the same order; a swap would
// still compile, as all have the same type, and would deliver outputs to the wrong variables.
#define RINDLE_OUT_DECLARED_O6 6
#define RINDLE_OUT_RESULT_O6 numrt::Array
#define RINDLE_OUT_PTRS_O6                                                                         \
    , numrt::Array *o2, numrt::Array *o3, numrt::Array *o4, numrt::Array *o5, numrt::Array *o6
#define RINDLE_OUT_PTRARGS_O6 , o2, o3, o4, o5, o6
#define RINDLE_OUT_MLF_O6(id, ins)                                                                 \
    return ::rindle::detail::callMlf(id, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O6)}, ins)
#define RINDLE_OUT_MLFN_O6(id, nargout, ins)                                                       \
    return ::rindle::detail::callMlfN(id, nargout, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O6)},   \
                                      ins)
#define RINDLE_OUT_DECLARED_O7 7
#define RINDLE_OUT_RESULT_O7 numrt::Array
#define RINDLE_OUT_PTRS_O7                                                                         \
    , numrt::Array *o2, numrt::Array *o3, numrt::Array *o4, numrt::Array *o5, numrt::Array *o6,    \
        numrt::Array *o7
#define RINDLE_OUT_PTRARGS_O7 , o2, o3, o4, o5, o6, o7
#define RINDLE_OUT_MLF_O7(id, ins)                                                                 \
    return ::rindle::detail::callMlf(id, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O7)}, ins)
#define RINDLE_OUT_MLFN_O7(id, nargout, ins)                                                       \
    return ::rindle::detail::callMlfN(id, nargout, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O7)},   \
                                      ins)
#define RINDLE_OUT_DECLARED_O8 8
#define RINDLE_OUT_RESULT_O8 numrt::Array
#define RINDLE_OUT_PTRS_O8                                                                         \
    , numrt::Array *o2, numrt::Array *o3, numrt::Array *o4, numrt::Array *o5, numrt::Array *o6,    \
        numrt::Array *o7, numrt::Array *o8
#define RINDLE_OUT_PTRARGS_O8 , o2, o3, o4, o5, o6, o7, o8
#define RINDLE_OUT_MLF_O8(id, ins)                                                                 \
    return ::rindle::detail::callMlf(id, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O8)}, ins)
#define RINDLE_OUT_MLFN_O8(id, nargout, ins)                                                       \
    return ::rindle::detail::callMlfN(id, nargout, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O8)},   \
                                      ins)
#define RINDLE_OUT_DECLARED_O9 9
#define RINDLE_OUT_RESULT_O9 numrt::Array
#define RINDLE_OUT_PTRS_O9                                                                         \
    , numrt::Array *o2, numrt::Array *o3, numrt::Array *o4, numrt::Array *o5, numrt::Array *o6,    \
        numrt::Array *o7, numrt::Array *o8, numrt::Array *o9
#define RINDLE_OUT_PTRARGS_O9 , o2, o3, o4, o5, o6, o7, o8, o9
#define RINDLE_OUT_MLF_O9(id, ins)                                                                 \
    return ::rindle::detail::callMlf(id, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O9)}, ins)
#define RINDLE_OUT_MLFN_O9(id, nargout, ins)                                                       \
    return ::rindle::detail::callMlfN(id, nargout, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O9)},   \
                                      ins)
// The largest fixed output shape, with nine pointers beside the returned array.
#define RINDLE_OUT_DECLARED_O10 10
#define RINDLE_OUT_RESULT_O10 numrt::Array
#define RINDLE_OUT_PTRS_O10                                                                        \
    , numrt::Array *o2, numrt::Array *o3, numrt::Array *o4, numrt::Array *o5, numrt::Array *o6,    \
        numrt::Array *o7, numrt::Array *o8, numrt::Array *o9, numrt::Array *o10
#define RINDLE_OUT_PTRARGS_O10 , o2, o3, o4, o5, o6, o7, o8, o9, o10
#define RINDLE_OUT_MLF_O10(id, ins)                                                                \
    return ::rindle::detail::callMlf(id, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O10)}, ins)
#define RINDLE_OUT_MLFN_O10(id, nargout, ins)                                                      \
    return ::rindle::detail::callMlfN(id, nargout, {RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRARGS_O10)},  \
                                      ins)
// Negative like the variable input lists: no fixed outputs come before the list, which gives -(0 +
// 1).
#define RINDLE_OUT_DECLARED_OV (-1)
#define RINDLE_OUT_RESULT_OV numrt::Array
// One object replaces the separate pointers, so there is no PTRARGS piece for this shape; the two
// call macros below use the parameter by its name, varargout. Its slots count from output 1,
// unlike the fixed shapes, whose pointers begin at output 2.
#define RINDLE_OUT_PTRS_OV , const ::rindle::VarargoutList& varargout
// Both forms share callMlfList. The mlf form has no nargout parameter, so it passes 0, while mlfN
// passes the caller's number.
#define RINDLE_OUT_MLF_OV(id, ins) return ::rindle::detail::callMlfList(id, 0, varargout, ins)
#define RINDLE_OUT_MLFN_OV(id, nargout, ins)                                                       \
    return ::rindle::detail::callMlfList(id, nargout, varargout, ins)

// Declarations and definitions of the four entry forms.
#define RINDLE_MLF_SIGNATURE(Entry, IN, OUT)                                                       \
    RINDLE_OUT_RESULT_##OUT mlf##Entry(                                                            \
        RINDLE_DROP_FIRST(_ RINDLE_OUT_PTRS_##OUT RINDLE_IN_PARAMS_##IN))
// nargout stands in front, so the leading comma of the chained lists is wanted here and
// RINDLE_DROP_FIRST is not used. O2 with I1 gives (int nargout, numrt::Array* o2, const
// numrt::Array* i1). Inputs come last because the dots of a variable list must end the parameter
// list.
#define RINDLE_MLFN_SIGNATURE(Entry, IN, OUT)                                                      \
    numrt::Array mlfN##Entry(int nargout RINDLE_OUT_PTRS_##OUT RINDLE_IN_PARAMS_##IN)
// OUT is taken only so that the form is called like the others; no out-pointers appear in the
// result. With I0 the parameter list becomes empty.
#define RINDLE_MLFV_SIGNATURE(Entry, IN, OUT)                                                      \
    void mlfV##Entry(RINDLE_DROP_FIRST(_ RINDLE_IN_PARAMS_##IN))
// Takes no shapes: every function gets the same parameter types here, so mlx entries can be held
// in one table through a common pointer type. The counts travel at run time in nlhs and nrhs
// instead. Like the other signatures it ends without a semicolon, which lets it head a declaration
// or a definition.
#define RINDLE_MLX_SIGNATURE(Entry)                                                                \
    void mlx##Entry(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
