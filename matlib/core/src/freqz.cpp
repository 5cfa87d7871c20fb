// [hh, w, s] = freqz(b, a, varargin): the complex response B/A of a digital filter on an FFT grid
// of nfft points (one- or two-sided, in radians per sample or in Hz) or at listed frequencies.
// freqz_options turns the trailing inputs into the option record.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant twosided{"twosided"};
    rindle::Constant onesided{"onesided"};
    rindle::Constant both{"both"};
    rindle::Constant db{"db"};
    rindle::Constant radPerSample{"rad/sample"};
    rindle::Constant hertz{"Hz"};
    rindle::Constant defaultPoints{512.0};
};
rindle::ModuleConstants<Constants> constants;

void freqz(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 5, call.nargin()));
    Array b = call.input(1, "b");
    Array a = call.given(2) ? call.input(2, "a") : Array(1.0);
    std::vector<Array> varargin;
    // An omitted input becomes an empty array rather than being dropped, so the inputs after it
    // keep their places.
    for (const Array* v : call.inputsFrom(3))
        varargin.push_back(v ? *v : Array());

    call.line(2);
    const std::vector<Array> parsed = feval("freqz_options", 2, varargin);
    const Array& options = parsed[0];
    // The parser hands its message back instead of raising it, so a bad option is reported as an
    // error of freqz itself.
    error(parsed[1]);

    call.line(3);
    b = b(all).transpose();
    a = a(all).transpose();
    // Equal lengths make the ratio of the two polynomials in z the response in powers of 1/z, as
    // the common highest power cancels. With b = [1 2] and a = 1, a becomes [1 0] and (z + 2) / z
    // is 1 + 2/z.
    const int n = std::max(b.numel(), a.numel());
    if (b.numel() < n)
        b = horzcat(b, zeros(1, n - b.numel()));
    if (a.numel() < n)
        a = horzcat(a, zeros(1, n - a.numel()));

    const Array& Fs = options.field("Fs");
    const Array& nfft = options.field("nfft");
    Array h, w;
    if (isTrue(options.field("fvflag"))) {
        call.line(4);
        w = options.field("w");
        // Only the evaluation uses radians per sample; w itself is returned in the units the
        // caller gave.
        const Array digw = Fs.isEmpty() ? w : 2 * pi * w / Fs;
        const Array z = exp(complex(zeros(size(digw)), digw));
        h = rdivide(polyval(b, z), polyval(a, z));
    } else {
        call.line(5);
        const Array range = lower(options.field("range"));
        // A one-sided grid doubles the transform and keeps its first half: nfft = 512 takes 1024
        // points, and w runs from 0 to 511 * 2 * pi / 1024, just short of pi.
        const double r = isTrue(strcmp(range, *constants->twosided)) ? 1.0 : 2.0;
        const Array points = r * nfft;
        // fft would cut off coefficients beyond points. Wrapping adds them back onto the start,
        // which keeps the response exact on this grid, since the exponentials repeat every points
        // samples: with 4 points, coefficient 5 adds to coefficient 1.
        if (points < n) {
            b = mlfDatawrap(&b, &points);
            a = mlfDatawrap(&a, &points);
        }
        const Array B = fft(b, points), A = fft(a, points);
        // A zero of A on the grid gives Inf or NaN here without a warning.
        const Array H = mlfDividenowarn(&B, &A).transpose();
        h = H(span(1, nfft.scalar()));
        w = (colon(0, nfft - 1) * (2 * pi / points)).transpose();
        if (!Fs.isEmpty())
            w = w * Fs / (2 * pi);
    }

    call.line(6);
    const Array s =
        makeStruct({{"plot", *constants->both},
                    {"fvflag", options.field("fvflag")},
                    {"yunits", *constants->db},
                    {"xunits", Fs.isEmpty() ? *constants->radPerSample : *constants->hertz},
                    {"Fs", Fs}});

    call.line(7);
    if (call.nargout() >= 1) {
        call.output(1) = h;
        call.output(2) = w;
        call.output(3) = s;
    }
}

// [options, msg] = freqz_options(varargin): the default record, filled by the toolbox's parser;
// a count with more than one element along any dimension is a frequency vector.
void freqz_options(rindle::Call& call)
{
    call.line(131);
    Array options = makeStruct({{"nfft", *constants->defaultPoints},
                                {"Fs", Array()},
                                {"w", Array()},
                                {"range", *constants->onesided},
                                {"fvflag", Array(0.0)}});
    const Array isreal_x;

    call.line(133);
    // The parser gets the empty first argument, then the defaults, then the caller's inputs in
    // their order.
    std::vector<Array> args{isreal_x, options};
    for (const Array* v : call.inputsFrom(1))
        args.push_back(v ? *v : Array());
    std::vector<Array> parsed = feval("psdoptions", 2, args);
    options = parsed[0];

    call.line(135);
    const Array nfft = options.field("nfft");
    // A single value is taken as a number of points, so one lone frequency cannot be asked for
    // this way. Two or more go to w, and fvflag sends freqz to the polyval branch.
    if (nfft.rows() > 1 || nfft.cols() > 1 || nfft.pages() > 1) {
        options.field("w") = nfft;
        options.field("fvflag") = Array(1.0);
    }
    call.output(1) = options;
    call.output(2) = parsed[1];
}

} // namespace

RINDLE_BODY(freqz, freqz, &constants);
RINDLE_LOCAL_BODY(freqz, freqz_options, freqz_options);
