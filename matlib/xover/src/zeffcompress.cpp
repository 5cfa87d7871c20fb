// [y, NNS, scale, svscale, MAXSNR, nclipscale, SMapping] =
//     zeffcompress(x, MaxBanks, MaxFilters, Version, fsize, OPTIONS)
// The packing for the partner device model: as fcompress without resampling filters or pages
// of sample rates, the filters never divided by their peak, duplicates mapped and per-filter
// scales computed in every layout.

#include "PackingSteps.h"

#include <numrt/Ops.h>

namespace {

using namespace numrt;
namespace packing = rindle::packing;

constexpr int MAX_VERSION = 2;

struct Constants
{
    rindle::Constant verbose{"verbose"};
    rindle::Constant empty{""};
};
rindle::ModuleConstants<Constants> constants;

void zeffcompress(rindle::Call& call)
{
    call.line(1);
    error(nargchk(5, 6, call.nargin()));
    const Array OPTIONS = call.given(6) ? call.input(6, "OPTIONS") : *constants->empty;
    const bool verbose =
        isTrue(mlfNGetargs(1, {}, &OPTIONS, &*constants->verbose, nullptr));

    call.line(2);
    // Version serves this check alone; the packing below does not depend on it.
    if (call.input(4, "Version").scalar() > MAX_VERSION)
        error("Version is not currently supported");
    const Array& fsize = call.input(5, "fsize");
    if (!fsize.isNumeric())
        error("fsize should be a number");
    const int MaxBanks = call.input(2, "MaxBanks").toInt();
    const int MaxFilters = call.input(3, "MaxFilters").toInt();
    const int slots = MaxBanks * MaxFilters;

    call.line(3);
    int Banks = 4, Filters = 6;
    const Array& xIn = call.input(1, "x");
    Array x = packing::gatherFilters(xIn, false, Banks, Filters);
    // A plain matrix without 24 columns is one bank as wide as x: 10 columns give Banks 1 and
    // Filters 10, while 24 keep the split into 4 and 6. bankGains takes this split.
    if (!iscell(xIn) && x.cols() != 24) {
        Banks = 1;
        Filters = x.cols();
    }
    const int SLEN = x.rows(), M = x.cols();
    if (SLEN < 32)
        error("minimum length filters is 32 samples");

    call.line(4);
    // x can be empty here when it has rows but no columns; the scale is then 0.
    const Array scale = x.isEmpty() ? Array(0.0) : max(abs(x(all)));
    call.line(5);
    const Array nclipscale = packing::bankGains(x, Banks, Filters);

    call.line(6);
    // bySlot takes this mapping, so it has to exist before the scales are laid out.
    Array SMapping = packing::mapDuplicates(x, slots);
    if (verbose)
        packing::printMapping(SMapping, MaxFilters, MaxBanks);

    call.line(7);
    Array svscale =
        packing::optimisescale(rindle::LocalId::zeffcompress_optimisescale, x, 2 * slots);
    svscale = packing::bySlot(svscale, SMapping, slots);
    // Two scale entries belong to a slot: 4 banks of 6 filters need 48.
    if (svscale.numel() != 2 * slots)
        error("svscale is the wrong side");

    call.line(8);
    packing::Trimmed trimmed;
    double MAXSNR = 40;
    // Tries the largest ratio first and stops at the first packing below fsize bytes. With 24
    // slots and a total length of 1000, 64 * 24 + 16 * 1000 = 17536 bits make 2192 bytes, which
    // passes for an fsize of 2193 but not of 2192. If none passes, the result for 40 is returned;
    // MAXSNR tells the caller which ratio was used.
    for (double snr : {800.0, 140.0, 130.0, 120.0, 110.0, 100.0, 90.0, 80.0, 70.0, 60.0, 50.0,
                       40.0}) {
        MAXSNR = snr;
        trimmed = packing::zeronoise(rindle::LocalId::zeffcompress_zeronoise, x, SLEN, snr, slots);
        const double bits = 64.0 * slots + 16 * packing::totalLength(trimmed);
        if (bits / 8 < fsize.scalar())
            break;
    }

    call.line(9);
    call.output(1) = packing::stackSegments(trimmed, M);
    call.output(2) = packing::filterEntries(trimmed, M, 4 * slots);
    call.output(3) = scale;
    call.output(4) = svscale;
    call.output(5) = Array(MAXSNR);
    call.output(6) = nclipscale;
    call.output(7) = SMapping;
}

} // namespace

RINDLE_BODY(zeffcompress, zeffcompress, &constants);
// The two LocalIds handed to packing above are bound here to the shared bodies.
RINDLE_LOCAL_BODY(zeffcompress, zeronoise, rindle::packing::zeronoiseBody);
RINDLE_LOCAL_BODY(zeffcompress, optimisescale, rindle::packing::optimisescaleBody);
