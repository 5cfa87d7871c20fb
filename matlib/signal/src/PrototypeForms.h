#pragma once

// The two calling forms of the analogue prototype transforms lp2lp, lp2hp, lp2bp and lp2bs:
// state space (A, B, C, D, frequencies...) -> At, Bt, Ct, Dt, or a transfer function
// (num, den, frequencies...) -> numt, dent. The transfer-function form substitutes the
// frequency mapping for s in num / den directly; its results are rows with a monic denominator
// and the numerator at the denominator's length (leading zeros where its degree is lower), as
// the toolbox gives them by its route through state space.

#include "StateSpace.h"

#include "rindle/Rindle.h"

namespace rindle::xform {

// Runs the transform on whichever form the inputs take; `frequencies` inputs follow the system.
template <class StateSpaceTransform, class Mapping>
void prototypeTransform(rindle::Call& call, int frequencies, StateSpaceTransform transform,
                        Mapping mapping)
{
    call.line(1);
    if (call.nargin() != 2 + frequencies && call.nargin() != 4 + frequencies)
        numrt::error("Wrong number of input arguments.");
    const bool transferFunction = call.nargin() == 2 + frequencies;
    const int first = transferFunction ? 3 : 5;
    std::vector<double> w;
    w.push_back(positiveScalar(call.input(first, "wo"), "The frequency WO"));
    if (frequencies == 2)
        w.push_back(positiveScalar(call.input(first + 1, "bw"), "The bandwidth BW"));

    call.line(2);
    if (transferFunction) {
        const auto [b, a] = properTransferFunction(call.input(1, "b"), call.input(2, "a"));
        const auto [P, Q] = mapping(w);
        auto [num, den] = substitute(b, a, P, Q);
        if (num.size() < den.size())
            num.insert(num.begin(), den.size() - num.size(), 0.0);
        call.output(1) = polynomialRow(num);
        call.output(2) = polynomialRow(den);
        return;
    }
    StateSpace s{call.input(1, "a"), call.input(2, "b"), call.input(3, "c"), call.input(4, "d")};
    checkStateSpace(s);
    call.line(3);
    const StateSpace t = transform(s, w);
    call.output(1) = t.a;
    call.output(2) = t.b;
    call.output(3) = t.c;
    call.output(4) = t.d;
}

} // namespace rindle::xform
