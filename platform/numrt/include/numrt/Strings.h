#pragma once

// Character arrays, cells of strings and formatted text of the numeric run time.

#include "numrt/Array.h"

#include <concepts>
#include <vector>

namespace numrt {

Array upper(const Array& s); // character arrays and cells of them
Array lower(const Array& s);
// True when both are character arrays of the same size and text; with a cell, one result per
// element.
Array strcmp(const Array& a, const Array& b);
// Every occurrence of from replaced by to, left to right, without overlap.
Array strrep(const Array& s, const Array& from, const Array& to);
// Start positions (1-based row) of the shorter text in the longer; [] when none.
Array findstr(const Array& a, const Array& b);
// Indices (column) of the rows of a character matrix, or elements of a cell, that begin with
// str; with "exact" that equal it (trailing blanks and nulls ignored).
Array strmatch(const Array& str, const Array& strs);
Array strmatch(const Array& str, const Array& strs, const Array& exact);

// Text of a number: integers as %d, others with about five significant digits; num2str(x, n)
// with n significant digits; num2str(x, format) as sprintf.
Array num2str(const Array& x);
Array num2str(const Array& x, const Array& precisionOrFormat);

// C formats (%d %i %u %f %e %g %x %o %c %s %%, flags, width, precision, *) applied to the
// elements of the arguments in order, the format repeating while values remain. A %d of a
// non-integer prints as %e; Inf and NaN print as "Inf", "-Inf" and "NaN".
Array sprintfv(const Array& format, const std::vector<Array>& args);
// A template so that a literal format matches it exactly and not the C library's sprintf.
template <class Format, class... A>
requires std::constructible_from<Array, const Format&> Array sprintf(const Format& format,
                                                                     const A&... args)
{
    return sprintfv(Array(format), std::vector<Array>{Array(args)...});
}

// sprintf's text written to the output sink.
void fprintfv(const Array& format, const std::vector<Array>& args);
template <class... A> void fprintf(const Array& format, const A&... args)
{
    fprintfv(format, std::vector<Array>{Array(args)...});
}

// A character array's text, or a number's, on a line of its own to the output sink.
void disp(const Array& x);

} // namespace numrt
