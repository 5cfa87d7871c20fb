// [y, delays] = bankalign(x_un, z, OPT): banks of filters (the rows of a cell array) shifted
// against each other so that the peaks of their alignment filters (position z(i) of bank i, or
// chosen automatically) coincide; every filter of a bank moves with it. Banks with z(i) = 0
// stay where they are.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <vector>

namespace {

using namespace numrt;

// Texts used by both functions below: option strings handed to other routines, and the messages
// for errors and the one warning.
struct Constants
{
    rindle::Constant noOptions{Array("")};
    rindle::Constant noext{"noext"};
    rindle::Constant cleanOptions{"align;rel"};
    rindle::Constant invalidArguments{"input arguments are invalid"};
    rindle::Constant notCell{"Input should be a cell"};
    rindle::Constant badZ{"Invalid values for forcing filter number"};
    rindle::Constant mostlyFail{"this will most likely fail - there are some problems"};
    rindle::Constant perGroup{"Must select an alignment filter per-group"};
    rindle::Constant zeroData{"z values should point to non-zero data"};
    rindle::Constant badTiming{"Problem with time alignment"};
    rindle::Constant zeroSel{"SEL value for that bank should be non-zero"};
};
rindle::ModuleConstants<Constants> constants;

// Flattening first makes the reductions below yield one scalar for the whole filter, whether it is
// stored as a row or as a column.
Array asColumn(const Array& a)
{
    return reshape(a, Array(a.numel()), Array(1.0));
}

bool allZero(const Array& a)
{
    return !isTrue(any(asColumn(a) != 0.0));
}

// 1-based position of the largest magnitude, so a negative peak counts too: (0, -3, 2) gives 2.
int peakRow(const Array& a)
{
    return maxWithIndex(abs(asColumn(a))).index.toInt();
}

// Picks an alignment filter for each bank, pads the filters, regroups them so that the alignment
// filters share one cell, has "clean" align them, puts the results back in place and checks the
// timing. The regrouping and its reversal must use the same order of filters, which is why both go
// through others.
void bankalign(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 3, call.nargin()));
    const Array& x_un = call.input(1, "x_un");
    const int BANKS = x_un.rows(), FILTERS = x_un.cols();
    Array delays = zeros(BANKS, 1);

    call.line(2);
    // The automatic choice: the filter with the largest (signed) sample of each bank.
    Array z2 = zeros(BANKS, 1);
    for (int i = 1; i <= BANKS; ++i) {
        double best = 0;
        int at = 0;
        for (int j = 1; j <= FILTERS; ++j) {
            const Array filter = x_un.content(i, j);
            if (filter.isEmpty())
                continue;
            const double top = max(asColumn(filter)).scalar();
            // The test at == 0 lets the first non-empty filter win even when its largest sample is
            // negative; starting from best = 0 alone would pass over it. Maxima of -1, 0.5 and 0.2
            // select filter 2.
            if (at == 0 || top > best) {
                best = top;
                at = j;
            }
        }
        // A bank whose best value is 0, for instance one with only empty filters, gets 0 and so is
        // not moved.
        z2(i) = best == 0 ? 0.0 : static_cast<double>(at);
    }

    call.line(3);
    Array z = z2, OPT = *constants->noOptions;
    // With two arguments the second may be either one: text is taken as the options, anything else
    // as z. With three the order is fixed, and text in the place of z is an error.
    if (call.nargin() == 2) {
        const Array& second = call.input(2, "z");
        (ischar(second) ? OPT : z) = second;
    } else if (call.nargin() == 3) {
        z = call.input(2, "z");
        OPT = call.input(3, "OPT");
        if (ischar(z) || !ischar(OPT))
            error(*constants->invalidArguments);
    }

    call.line(4);
    // No bank selects a filter, so there is nothing to align: the input goes back as it came,
    // without padding, and the delays stay zero.
    if (isnumeric(z) && !isTrue(any(asColumn(z) != 0.0))) {
        call.output(1) = x_un;
        call.output(2) = delays;
        return;
    }

    call.line(5);
    if (!x_un.isCell())
        error(*constants->notCell);

    call.line(6);
    if (!isnumeric(z) || isTrue(any(asColumn(z) > static_cast<double>(FILTERS))))
        error(*constants->badZ);

    call.line(7);
    // NB holds the longest filter of each column over the banks, and N the longest of all. With no
    // columns there is no largest element to read, so N is 0.
    std::vector<int> NB(static_cast<std::size_t>(FILTERS), 0);
    for (int i = 1; i <= BANKS; ++i)
        for (int j = 1; j <= FILTERS; ++j)
            NB[j - 1] = std::max(NB[j - 1], length(x_un.content(i, j)));
    const int N = FILTERS ? *std::max_element(NB.begin(), NB.end()) : 0;

    call.line(8);
    const bool noext = isTrue(mlfNGetargs(1, {}, &OPT, &*constants->noext, nullptr));
    if (noext)
        warning(constants->mostlyFail->toString());
    Array x = cell(BANKS, FILTERS);
    for (int i = 1; i <= BANKS; ++i)
        for (int j = 1; j <= FILTERS; ++j) {
            const Array filter = asColumn(x_un.content(i, j));
            // With columns whose longest filters have 10 and 20 samples, noext pads them to 10 and
            // 20, otherwise both go to 20. The target is a maximum that includes this filter, so
            // the number of zeros is never negative.
            const int to = noext ? NB[j - 1] : N;
            x.content(i, j) = vertcat(filter, zeros(to - filter.rows(), 1));
        }

    call.line(9);
    if (z.numel() != BANKS)
        error(*constants->perGroup);

    call.line(10);
    // m is the last bank with a selection. Banks after it are left out of the alignment and keep a
    // zero delay.
    int m = 0;
    for (int i = 1; i <= BANKS; ++i)
        if (z.value(i) != 0)
            m = i;
    // Filters of bank i other than its alignment filter, in ascending order: with four filters and
    // z(i) = 3 this gives 1, 2, 4.
    auto others = [&](int i) {
        std::vector<int> order;
        for (int j = 1; j <= FILTERS; ++j)
            if (j != static_cast<int>(z.value(i)))
                order.push_back(j);
        return order;
    };
    // One list per future cell. The first collects the alignment filters and the rest the other
    // filters in the order of others, so with z(i) = 3 of four, filters 3, 1, 2, 4 go to cells 1
    // to 4.
    std::vector<std::vector<Array>> columns(static_cast<std::size_t>(FILTERS));
    for (int i = 1; i <= m; ++i) {
        const int zi = static_cast<int>(z.value(i));
        if (zi == 0) {
            // A bank that stays put still adds a zero column to each cell, so that column i keeps
            // meaning bank i when the results are read back.
            for (auto& c : columns)
                c.push_back(zeros(N, 1));
            continue;
        }
        const Array chosen = x.content(i, zi);
        // An all-zero filter has no peak to align on.
        if (allZero(chosen))
            error(*constants->zeroData);
        columns[0].push_back(chosen);
        const std::vector<int> order = others(i);
        for (std::size_t k = 0; k < order.size(); ++k)
            columns[k + 1].push_back(x.content(i, order[k]));
    }
    Array xa = cell(1, FILTERS);
    for (int k = 1; k <= FILTERS; ++k)
        xa.content(k) = horzcat(columns[static_cast<std::size_t>(k - 1)]);

    call.line(11);
    const std::vector<Array> cleaned = feval(
        "clean", 2, {xa, Array(static_cast<double>(N)), Array(0.0), *constants->cleanOptions});
    const Array& xal = cleaned.at(0);
    // The delays come back one per column, that is for banks 1 to m, so only those rows are
    // filled.
    delays(span(1, m)) = asColumn(cleaned.at(1));

    call.line(12);
    Array y = cell(BANKS, FILTERS);
    for (int i = 1; i <= BANKS; ++i) {
        const int zi = static_cast<int>(z.value(i));
        if (zi == 0) {
            // Unmoved banks are copied from the padded x, not from the aligned cells, which hold
            // only zeros for them or no column at all.
            for (int j = 1; j <= FILTERS; ++j)
                y.content(i, j) = x.content(i, j);
            continue;
        }
        y.content(i, zi) = xal.content(1)(all, i);
        const std::vector<int> order = others(i);
        // Reverses the packing: k counts from 0 and cell 1 holds the alignment filters, so entry k
        // of others(i) sits in cell k + 2.
        for (std::size_t k = 0; k < order.size(); ++k)
            y.content(i, order[k]) = xal.content(static_cast<int>(k) + 2)(all, i);
    }

    call.line(13);
    const Array ok =
        rindle::callLocal(rindle::LocalId::bankalign_checkbankalignresults, 1, {&z, &x, &y}).at(0);
    if (!isTrue(ok))
        error(*constants->badTiming);

    call.output(1) = y;
    call.output(2) = delays;
}

// Whether every bank kept the timing between its filters and the alignment peaks coincide.
void checkbankalignresults(rindle::Call& call)
{
    call.line(174);
    // The caller passes z, the padded filters and the aligned ones. Padding adds zeros at the end
    // only, so it does not shift a peak position.
    const Array& SEL = call.input(1, "SEL");
    const Array& before = call.input(2, "before");
    const Array& after = call.input(3, "after");
    const int B = before.rows(), F = before.cols();
    bool ok = true;

    call.line(175);
    std::vector<double> maxi(static_cast<std::size_t>(B), 0.0);
    std::vector<int> peak(static_cast<std::size_t>(B), 0);
    for (int k = 1; k <= B; ++k) {
        const int sel = static_cast<int>(SEL.value(k));
        if (sel == 0)
            continue;
        const auto [value, index] = maxWithIndex(abs(asColumn(after.content(k, sel))));
        maxi[k - 1] = value.scalar();
        peak[k - 1] = index.toInt();
    }

    call.line(176);
    // The first bank with a selection supplies the position that the other alignment peaks must
    // match. Whenever peak[t - 1] is read below, the current bank has a selection itself, so t is
    // at least 1.
    int t = 0;
    for (int k = 1; k <= B && t == 0; ++k)
        if (SEL.value(k) != 0)
            t = k;
    for (int j = 1; j <= B && ok; ++j) {
        const int sel = static_cast<int>(SEL.value(j));
        if (sel == 0)
            continue;
        const Array& b1 = before.content(j, sel);
        const Array& a1 = after.content(j, sel);
        if (allZero(b1) || allZero(a1))
            error(*constants->zeroSel);
        const int if_b1 = peakRow(b1), if_a1 = peakRow(a1);
        for (int k = 2; k <= F; ++k) {
            const Array& bk = before.content(j, k);
            // A filter without a non-zero sample has no peak whose offset could be compared.
            if (allZero(bk))
                continue;
            // The distance to the alignment peak must survive the shift. Peaks at 12 and 10 that
            // move to 15 and 13 keep their distance of 2; 15 and 14 would mean that the filters
            // moved by different amounts.
            if (peakRow(bk) - if_b1 != peakRow(after.content(j, k)) - if_a1) {
                ok = false;
                break;
            }
        }
        // The alignment peaks of the moved banks have to land on the same row as that of bank t.
        if (maxi[j - 1] != 0 && peak[j - 1] != peak[t - 1])
            ok = false;
    }
    call.output(1) = Array(ok);
}

} // namespace

// Registers the main function together with its constants. The local function is registered under
// the module and function names that make up the LocalId used in callLocal above.
RINDLE_BODY(bankalign, bankalign, &constants);
RINDLE_LOCAL_BODY(bankalign, checkbankalignresults, checkbankalignresults);
