// [Ymp, Yap] = minphase(Y, N, OPT): minimum-phase responses by the real cepstrum (the phase is
// minus the Hilbert transform of the log magnitude). "mag" (the default): Y is a magnitude over
// the whole FFT circle and N samples of the result are kept. "time": Y holds impulse responses,
// N is the FFT length, and Yap is the all-pass remainder, Y being Ymp convolved with Yap.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant mag{"mag"};
    rindle::Constant time{"time"};
    rindle::Constant exclusive{"MAG and TIME options are mutually exclusive"};
    rindle::Constant invalidOutput{"Output invalid for this option"};
};
rindle::ModuleConstants<Constants> constants;

void minphase(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 3, call.nargin()));
    Array Y = call.input(1, "Y");
    Array N, OPT;
    if (call.nargin() == 1) {
        OPT = *constants->mag;
        N = Array(length(Y));
    } else if (call.nargin() == 2) {
        N = call.input(2, "N");
        if (ischar(N)) {
            OPT = N;
            N = Array(length(Y));
        } else {
            OPT = *constants->mag;
        }
    } else {
        N = call.input(2, "N");
        OPT = call.input(3, "OPT");
        if (ischar(N))
            std::swap(N, OPT);
    }

    call.line(2);
    const bool wasRow = Y.rows() == 1;
    if (wasRow)
        Y = Y.transpose();

    call.line(3);
    Array isMag, isTime;
    mlfGetargs({&isMag, &isTime}, &OPT, &*constants->mag, &*constants->time, nullptr);
    if (isTrue(isMag) && isTrue(isTime))
        error(*constants->exclusive);

    Array Ymp, Yap;
    if (isTrue(isMag)) {
        call.line(4);
        Y(Y == 0.0) = eps;
        const Array logY = log(Y);
        Ymp = real(ifft(exp(conj(mlfHilbert(&logY, nullptr)))));
        if (call.nargout() > 1)
            warning(constants->invalidOutput->toString());
        Ymp = Ymp(span(1, N.toInt()), all);
    } else {
        call.line(5);
        Array Yfft = fft(Y, N);
        Yfft(Yfft == 0.0) = eps;
        const Array logMagnitude = log(abs(Yfft));
        const Array HYfft = mlfHilbert(&logMagnitude, nullptr);
        Ymp = real(ifft(exp(conj(HYfft)), N));
        const int L = length(Y);
        if (call.nargout() > 1) {
            const Array excess = angle(Yfft) + imag(HYfft);
            Yap = real(ifft(exp(complex(zeros(size(excess)), excess)), N));
            Yap = Yap(span(1, L), all);
        }
        Ymp = Ymp(span(1, L), all);
    }

    call.line(6);
    call.output(1) = wasRow ? Ymp.transpose() : Ymp;
    // In the magnitude form Yap stays unassigned: the frame reports it.
    if (call.nargout() > 1 && !isTrue(isMag))
        call.output(2) = wasRow ? Yap.transpose() : Yap;
}

} // namespace

RINDLE_BODY(minphase, minphase, &constants);
