/*
 * Holds message texts as constants that other sources pass to error(); Linalg.cpp and Reduce.cpp,
 * for example, share the one for sizes that do not fit. As inline constexpr variables they can be
 * defined in a header included by many sources without duplicate definitions.
 */
#pragma once

// The run time's own error texts, in one place so that tests and callers see the same words.
namespace numrt::msg {

inline constexpr const char* kIndexExceeds = "Index exceeds matrix dimensions.";
inline constexpr const char* kBadSubscript =
    "Subscript indices must either be real positive integers or logicals.";
inline constexpr const char* kTooLarge =
    "Maximum variable size allowed by the program is exceeded.";
inline constexpr const char* kCannotResize =
    "In an assignment A(I) = B, a matrix A cannot be resized.";
inline constexpr const char* kAmbiguousGrow = "Attempt to grow array along ambiguous dimension.";
inline constexpr const char* kLinearCountMismatch =
    "In an assignment A(I) = B, the number of elements in B and I must be the same.";
inline constexpr const char* kDimensionMismatch = "Subscripted assignment dimension mismatch.";
// Raised by mldivide when the row counts differ, and by the two-array max and min when the shapes
// differ and neither operand has one element.
inline constexpr const char* kDimensionsAgree = "Matrix dimensions must agree.";
inline constexpr const char* kInnerDimensions = "Inner matrix dimensions must agree.";
inline constexpr const char* kNanToLogical = "NaN's cannot be converted to logicals.";
inline constexpr const char* kConcatRows =
    "All matrices on a row in the bracketed expression must have the same number of rows.";
inline constexpr const char* kConcatCols =
    "All rows in the bracketed expression must have the same number of columns.";
inline constexpr const char* kDivideByZero = "Divide by zero.";

} // namespace numrt::msg
