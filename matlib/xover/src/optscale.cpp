// s = optscale(x, opt): for each column of x the factor to divide it by before it is stored as
// 16-bit flash coefficients, so that it fits (magnitudes below 511.875) with the least relative
// quantisation error among seven candidates.

#include "rindle/Rindle.h"

#include <numrt/Ops.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant comp{"comp"};
    rindle::Constant nocomp{"nocomp"};
    rindle::Constant exclusive{"options are mutually exclusive"};
    rindle::Constant scaling{"Problem in scaling routine"};
};
rindle::ModuleConstants<Constants> constants;

constexpr double max_16bitfloat = 511.875;
// Floor under base when the candidates are quantised; an all-zero column would otherwise give base
// 0.
constexpr double smallest_16bitfloat = 1e-5;

// funpack(fpack(v)): v as the flash coefficient holds it.
Array quantise(const Array& v)
{
    const Array packed = mlfNFpack(1, {}, &v, nullptr);
    return mlfNFunpack(1, {}, &packed, nullptr);
}

double peak(const Array& v) { return v.isEmpty() ? 0.0 : max(abs(v)).scalar(); }

void optscale(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 2, call.nargin()));
    Array x = call.input(1, "x");
    // A row vector counts as one column, so s then has a single entry.
    if (x.rows() == 1)
        x = x.transpose();

    call.line(2);
    const Array opt = call.given(2) ? call.input(2, "opt") : *constants->comp;
    Array nocompGiven;
    const Array compGiven =
        mlfNGetargs(1, {&nocompGiven}, &opt, &*constants->comp, &*constants->nocomp, nullptr);
    const bool comp = isTrue(compGiven), nocomp = isTrue(nocompGiven);
    if (comp && nocomp)
        error(*constants->exclusive);

    call.line(3);
    Array s = ones(x.cols(), 1);
    // Six factors from 1 to 16 in equal ratios of about 1.74: 1, 1.74, 3.03, 5.28, 9.19 and 16.
    const Array points = logspace(0, std::log10(16.0), 6);
    for (int k = 1; k <= x.cols(); ++k) {
        call.line(4);
        const Array column = x(all, k);
        // Dividing by base brings the peak right to the limit: a peak of 1023.75 gives base 2.
        double base = peak(column) / max_16bitfloat;
        Array candidates;
        // An opt with neither keyword takes the quantised branch, as nocomp alone is tested here.
        if (nocomp) {
            candidates = horzcat(Array(1.0), Array(base) * points);
        } else {
            base = std::max(base, smallest_16bitfloat);
            candidates = quantise(horzcat(Array(1.0), Array(base) * points));
        }
        // A zero candidate, from an all-zero column or from quantising, would divide by zero
        // below, so 1 takes its place.
        candidates(candidates == 0) = Array(1.0);

        call.line(5);
        const int n = candidates.numel();
        std::vector<double> cost(static_cast<std::size_t>(n));
        const Array nonzero = column != 0;
        for (int c = 1; c <= n; ++c) {
            const Array factor = candidates(c);
            // The error of a round trip through the stored form, taken relative to the sample;
            // zero samples count as no error, which keeps the division defined.
            Array err = column - quantise(rdivide(column, factor)) * factor;
            err(nonzero) = rdivide(err(nonzero), column(nonzero));
            err(!nonzero) = Array(0.0);
            cost[static_cast<std::size_t>(c - 1)] = err.isEmpty() ? 0.0 : sum(power(err, Array(2.0))).scalar();
        }
        // Equal costs keep the candidates' order.
        std::vector<int> order(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 1);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return cost[static_cast<std::size_t>(a - 1)] < cost[static_cast<std::size_t>(b - 1)];
        });

        call.line(6);
        // This stands only if no candidate passes the strict test below. A peak of 1023.75 over a
        // factor of 2 gives 511.875, which is not below the limit, so that factor is passed over.
        s(k) = candidates(order.back());
        for (int c : order) {
            const double factor = candidates.value(c);
            if (factor != 0 && peak(column) / factor < max_16bitfloat) {
                s(k) = Array(factor);
                break;
            }
        }
        call.line(7);
        s(k) = Array(static_cast<double>(static_cast<float>(s.value(k))));
        call.line(8);
        // Rounding to single precision can shift the quotient, so the peak is checked again with
        // the final factor; exactly 511.875 is accepted here.
        if (peak(rdivide(column, s(k))) > max_16bitfloat)
            error(*constants->scaling);
    }
    call.output(1) = s;
}

} // namespace

RINDLE_BODY(optscale, optscale, &constants);
