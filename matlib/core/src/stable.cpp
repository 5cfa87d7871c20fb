// bool = stable(A): whether the polynomial A (descending powers) has its roots inside the unit
// circle, by the step-down recursion; polls the cancel flag at its first step and every 0.2 ms
// of steps after.

#include "StabilityTest.h"

#include "rindle/Rindle.h"

#include <chrono>

namespace {

struct Constants
{
    rindle::Constant multipleInputs{"Currently does not accept multiple inputs"};
    rindle::Constant cancelled{"Cancelled"};
    rindle::Constant cancelKey{1.0};
};
rindle::ModuleConstants<Constants> constants;

void stable(rindle::Call& call)
{
    call.line(1);
    numrt::error(numrt::nargchk(1, 1, call.nargin()));
    numrt::Array A = call.input(1, "A");

    call.line(2);
    if (A.rows() == 1)
        A = A.ctranspose();
    call.line(3);
    if (A.cols() != 1 || A.isEmpty())
        numrt::error(*constants->multipleInputs);

    call.line(6);
    // Asking the cancel channel costs more than a step of a long test: it is asked at the first
    // step and then once 0.2 ms of steps have passed since it was last asked.
    using Clock = std::chrono::steady_clock;
    bool asked = false;
    Clock::time_point lastAsked;
    const auto poll = [&] {
        const Clock::time_point now = Clock::now();
        if (asked && now - lastAsked < std::chrono::microseconds(200))
            return;
        asked = true;
        lastAsked = now;
        if (mlfMatlibIsCancelled(&*constants->cancelKey))
            numrt::error(*constants->cancelled);
    };
    bool verdict = false;
    if (A.isReal()) {
        const double* a = A.realData();
        verdict =
            rindle::detail::isStableRealPolynomial(std::vector<double>(a, a + A.rows()), poll);
    } else {
        std::vector<std::complex<double>> coefficients;
        for (int k = 1; k <= A.rows(); ++k)
            coefficients.push_back(A.complexValue(k));
        verdict = rindle::detail::isStablePolynomial(std::move(coefficients), poll);
    }
    call.output(1) = numrt::Array(verdict);
}

} // namespace

RINDLE_BODY(stable, stable, &constants);
