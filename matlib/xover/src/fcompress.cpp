// [y, NNS, scale, svscale, MAXSNR, nclipscale, SMapping, resamplingvscale, NNh2, NNh160] =
//     fcompress(x, hresamp, MaxBanks, MaxFilters, Version, fsize, OPTIONS)
// The filters of a device configuration packed for the own device model's filter flash: scaled,
// duplicates mapped to one copy, each with its own flash scale, trimmed at the best
// signal-to-noise level that fits fsize bytes.
//
// NNS holds count L then offset D per filter: the image stores the count in the low half of a
// filter's entry word. Layouts up to 2 keep no per-filter scales, so their scales are all 1 and
// the values must fit the flash coefficient as they are.

#include "PackingSteps.h"

#include <numrt/Ops.h>

namespace {

using namespace numrt;
namespace packing = rindle::packing;

// Packs a filter set into one column of coefficients plus the tables needed to find and rescale
// each filter. The steps depend on each other's results: the filters become the columns of x, x is
// normalised, and only then are duplicates and scales worked out from it. Trimming is repeated at
// falling signal-to-noise levels against the byte budget. Version selects the layout, and only
// layouts above 4 map duplicates and carry the resampling filters in the same image.
constexpr int MAX_VERSION = 5;

struct Constants
{
    rindle::Constant verbose{"verbose"};
    rindle::Constant noscale{"noscale"};
    rindle::Constant empty{""};
};
rindle::ModuleConstants<Constants> constants;

void fcompress(rindle::Call& call)
{
    call.line(1);
    error(nargchk(6, 7, call.nargin()));
    const Array OPTIONS = call.given(7) ? call.input(7, "OPTIONS") : *constants->empty;
    Array noscaleGiven;
    // The flag for "verbose" is the return value and the one for "noscale" comes back through
    // noscaleGiven, so the order of the two names matters.
    const bool verbose = isTrue(
        mlfNGetargs(1, {&noscaleGiven}, &OPTIONS, &*constants->verbose, &*constants->noscale, nullptr));
    const bool noscale = isTrue(noscaleGiven);

    call.line(2);
    const int Version = call.input(5, "Version").toInt();
    const int NumSRates = Version > 4 ? 1 : 2;
    call.line(3);
    if (Version > MAX_VERSION)
        error("Version is not currently supported");
    call.line(4);
    const Array& fsize = call.input(6, "fsize");
    if (!fsize.isNumeric())
        error("fsize should be a number");
    const int MaxBanks = call.input(3, "MaxBanks").toInt();
    const int MaxFilters = call.input(4, "MaxFilters").toInt();
    const int slots = MaxBanks * MaxFilters;

    call.line(5);
    int Banks = 1, Filters = 1;
    Array x = packing::gatherFilters(call.input(1, "x"), Version > 4, Banks, Filters);
    call.line(6);
    const int SLEN = x.rows(), M = x.cols();
    if (SLEN < 32)
        error("minimum length filters is 32 samples");

    call.line(7);
    Array scale(1.0);
    if (!noscale) {
        const Array peak = max(abs(x(all)));
        // Only a peak above 1 is scaled down; quieter sets keep their level and a scale of 1. A
        // peak of 2.5 gives scale 2.5 and a new peak of 1, and multiplying by scale restores the
        // input level.
        if (isTrue(peak > 1)) {
            scale = peak;
            x = rdivide(x, scale);
        }
    }
    call.line(8);
    const Array nclipscale = packing::bankGains(x, Banks, Filters);

    call.line(9);
    // The identity mapping, in which each slot uses its own filter. It is what layouts up to 4
    // return.
    Array SMapping = colon(1, 1, slots).transpose();
    if (Version > 4) {
        SMapping = packing::mapDuplicates(x, slots);
        if (verbose)
            packing::printMapping(SMapping, MaxFilters, MaxBanks);
    }

    call.line(10);
    Array svscale;
    if (Version > 2) {
        svscale = packing::optimisescale(rindle::LocalId::fcompress_optimisescale, x, 2 * slots);
    } else {
        svscale = ones(2 * slots, 1);
        // With all scales at 1 nothing later can bring a large value into range, so it has to be
        // refused here. The test for empty comes first because the peak of no values has no
        // scalar.
        if (!x.isEmpty() && max(abs(x(all))).scalar() > packing::kMaxFlashCoefficient)
            error("Problem in scaling routine");
    }
    call.line(11);
    if (Version > 4)
        svscale = packing::bySlot(svscale, SMapping, slots);
    call.line(12);
    // The tables hold two scales for each slot, whichever branch produced them.
    if (svscale.numel() != 2 * slots)
        error("svscale is the wrong size");

    Array hresamp = call.input(2, "hresamp");
    // Layouts up to 4 return these zeros, and the empty h2 and h160 add nothing to the image.
    Array resamplingvscale(0.0), NNh2 = zeros(1, 2), NNh160 = zeros(1, 2);
    Array h2 = zeros(0, 1), h160 = zeros(0, 1);
    if (Version > 4) {
        call.line(13);
        if (hresamp.isEmpty())
            error("resampling filters are empty");
        call.line(14);
        resamplingvscale =
            packing::optimisescale(rindle::LocalId::fcompress_optimisescale, hresamp, 2);
        if (resamplingvscale.numel() != 2)
            error("resamplingvscale is the wrong size");
        call.line(15);
        Array length;
        const Array delay = mlfCalcdelay(&length, &hresamp, nullptr, nullptr);
        const int d2 = static_cast<int>(delay.value(1));
        // Rounds the length up to a multiple of 8: 57 to 64 all become 64, and 65 becomes 72.
        const int l2 = (static_cast<int>(length.value(1)) + 7) / 8 * 8;
        const int d160 = static_cast<int>(delay.value(2));
        const int l160 = (hresamp.rows() + 7) / 8 * 8;
        call.line(16);
        // Rounding up can ask for 7 samples more than were measured. The added zeros let the spans
        // below read past the original last row.
        hresamp = vertcat(hresamp, zeros(8, 2));
        h2 = hresamp(span(d2 + 1, d2 + l2), 1);
        h160 = hresamp(span(d160 + 1, d160 + l160), 2);
        // Offset first and length second, the other way round from the pairs in NNS.
        NNh2 = row({static_cast<double>(d2), static_cast<double>(l2)});
        NNh160 = row({static_cast<double>(d160), static_cast<double>(l160)});
    }

    call.line(17);
    packing::Trimmed trimmed;
    double MAXSNR = 40;
    // Starts at the strictest level, so the first one that fits is also the highest that fits.
    // Each pass trims the untouched x again, not the result of the pass before, and MAXSNR records
    // the level of the trim that is kept.
    for (double snr = 140; snr >= 40; snr -= 10) {
        MAXSNR = snr;
        trimmed = packing::zeronoise(rindle::LocalId::fcompress_zeronoise, x, SLEN, snr,
                                     slots * NumSRates);
        // Each slot costs 64 bits and each coefficient 16. Ten slots with 1000 coefficients take
        // 16640 bits, or 2080 bytes, which fits an fsize of 2081 but not one of 2080, because the
        // comparison is strict.
        double bits = 64.0 * slots + 16 * packing::totalLength(trimmed);
        if (Version > 4)
            bits += 16.0 * (h2.numel() + h160.numel());
        if (bits / 8 < fsize.scalar())
            break;
    }
    call.line(18);
    if (Version > 4)
        svscale = packing::bySlot(svscale, SMapping, slots);

    call.line(19);
    // The resampling filters follow the trimmed filters, by 2 before by 160. The size estimate in
    // the loop counts the same three parts.
    const Array y = vertcat(vertcat(packing::stackSegments(trimmed, M), h2), h160);
    call.line(20);
    const Array NNS = packing::filterEntries(trimmed, M, 4 * slots);

    call.output(1) = y;
    call.output(2) = NNS;
    call.output(3) = scale;
    call.output(4) = svscale;
    call.output(5) = Array(MAXSNR);
    call.output(6) = nclipscale;
    call.output(7) = SMapping;
    call.output(8) = resamplingvscale;
    call.output(9) = NNh2;
    call.output(10) = NNh160;
}

} // namespace

RINDLE_BODY(fcompress, fcompress, &constants);
RINDLE_LOCAL_BODY(fcompress, zeronoise, rindle::packing::zeronoiseBody);
RINDLE_LOCAL_BODY(fcompress, optimisescale, rindle::packing::optimisescaleBody);
