#pragma once

// The steps that the two filter packers (fcompress for the own device model, zeffcompress for
// the partner's) share: gathering the filters, the duplicate mapping, the bank gains, and the
// local functions zeronoise and optimisescale that both declare.

#include "rindle/Rindle.h"

#include <numrt/Array.h>

#include <string_view>

namespace rindle::packing {

inline constexpr double kMaxFlashCoefficient = 511.875;

// The filters as columns of one matrix, in filter order: a matrix as it is; a cell {bank,
// output, page} with the page outermost, then the bank, then the output (only the first page
// when firstPageOnly). Shorter filters are padded with zeros at the end (addz). Sets banks and
// filters from a cell's rows and columns. Any NaN raises "Input data is invalid".
numrt::Array gatherFilters(const numrt::Array& x, bool firstPageOnly, int& banks, int& filters);

// For each bank, the largest sum of absolute values over its columns.
numrt::Array bankGains(const numrt::Array& x, int banks, int filters);

// Slot k is served by the first earlier filter identical to filter k (sum of absolute
// differences below 1e-8); such a filter k is zeroed in x. `slots` entries, identity elsewhere.
numrt::Array mapDuplicates(numrt::Array& x, int slots);

// Prints the mapping as the packers' "verbose" option asks.
void printMapping(const numrt::Array& SMapping, int MaxFilters, int MaxBanks);

// svscale ordered by slot and extended with as many zeros.
numrt::Array bySlot(const numrt::Array& svscale, const numrt::Array& SMapping, int slots);

// The packers' locals, called with the owner's count checks.
struct Trimmed
{
    numrt::Array segments; // cell, one column per filter
    numrt::Array offsets;  // D per filter
    numrt::Array lengths;  // L per filter
};
Trimmed zeronoise(LocalId id, const numrt::Array& x, int SLEN, double MAXSNR, int MAXSIZE);
numrt::Array optimisescale(LocalId id, numrt::Array& x, int sizevscale);

// The total length of the segments.
double totalLength(const Trimmed& trimmed);
// The segments of filters 1 to M stacked into one column.
numrt::Array stackSegments(const Trimmed& trimmed, int M);
// The filter-entry column: count L then offset D for filters 1 to M, zeros up to `entries`
// (more when M needs them). Counts come first because the image's entry word holds the count
// in its low half.
numrt::Array filterEntries(const Trimmed& trimmed, int M, int entries);

void zeronoiseBody(Call& call);
void optimisescaleBody(Call& call);

} // namespace rindle::packing
