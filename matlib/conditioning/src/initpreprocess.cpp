// [x_ppinit, ppinfo, err] = initpreprocess(x, SPEAKERS, FLAGS): driver responses prepared for
// preprocess: put into the library's driver order, extended to a power of two, split into ten
// octave bands whose complex cepstra (and, with MINPH, excess phases) are kept in the record
// "InitPreProcessV2.2". FLAGS = [MINPH DOARRANGE], by default [0 1].
//
// The record, read by position:
//   1 tag   2 band signals   3 band cepstra   4 cepstrum delays   5 leading zeros   6 band indices
//   7 band lengths   8 zeros(MLength, D)   9 SPEAKERS   10 WAY   11 filter cell   12 MLength
//   13 [MINPH DOARRANGE]   14 excess phases   15 minimum-phase bands
// Elements 2, 3, 4, 7, 14 and 15 are 1xD cells of 1x10 cells, one element per driver and band.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>

namespace {

using namespace numrt;

// Checks and pads a matrix of driver responses, then breaks each column into bands and stores
// their cepstra with everything needed to interpret them later. Data runs from the padded matrix,
// through a copy with leading zeros, into the band split, and from there band by band into nested
// cells gathered in one record. The flags steer two choices: whether columns are reordered first,
// and whether phases are split into minimum and excess parts instead of adding leading zeros.
// estimatexover calls it without flags, so it gets the reordered form with leading zeros.
struct Constants
{
    rindle::Constant tag{"InitPreProcessV2.2"};
    rindle::Constant notInteger{"SPEAKER should be an integer"};
    rindle::Constant invalidData{"Input data is invalid"};
    rindle::Constant invalidSpeakers{"Invalid number of speakers"};
    // The 59 taps mirror about the 30th, which makes the filter linear in phase with a delay of 29
    // samples. Changing one tap without its mirror image breaks that.
    rindle::Constant lp{
        column({-0.00044603676501, 0.00065161104085,  0.00104977487762,  -0.00037717891152,
                -0.00171141877043, 0.0001304604749,   0.0027704295283,   0.00071754020963,
                -0.00389551780308, -0.0022867657861,  0.00487882632354,  0.00477435678478,
                -0.00533011933066, -0.00826655496474, 0.00474624338973,  0.01273006448925,
                -0.00250148938245, -0.01798367078293, -0.00217592095264, 0.02369707939475,
                0.0103353588668,   -0.02941899763173, -0.02378429060262, 0.0346282483031,
                0.04685776832331,  -0.03880674508039, -0.09545703808513, 0.04151220803953,
                0.31466343038271,  0.45755098995834,  0.31466343038271,  0.04151220803953,
                -0.09545703808513, -0.03880674508039, 0.04685776832331,  0.0346282483031,
                -0.02378429060262, -0.02941899763173, 0.0103353588668,   0.02369707939475,
                -0.00217592095264, -0.01798367078293, -0.00250148938245, 0.01273006448925,
                0.00474624338973,  -0.00826655496474, -0.00533011933066, 0.00477435678478,
                0.00487882632354,  -0.0022867657861,  -0.00389551780308, 0.00071754020963,
                0.0027704295283,   0.0001304604749,   -0.00171141877043, -0.00037717891152,
                0.00104977487762,  0.00065161104085,  -0.00044603676501})};
    rindle::Constant LOGBAND{10.0};
};
rindle::ModuleConstants<Constants> constants;

// A 1xD cell whose every element is a 1xB cell.
Array perBand(int D, int B)
{
    // The outer elements must be cells before the main loop runs, because it assigns straight into
    // content(i).content(j).
    Array c = cell(1, D);
    for (int i = 1; i <= D; ++i)
        c.content(i) = cell(1, B);
    return c;
}

void initpreprocess(rindle::Call& call)
{
    call.line(1);
    double MINPH = 0, DOARRANGE = 1;
    error(nargchk(2, 3, call.nargin()));
    Array x = call.input(1, "x");
    const Array& SPEAKERS = call.input(2, "SPEAKERS");

    call.line(2);
    // Only a positive fraction such as 1.5 stops here; 0 and negative counts fall through to the
    // next test and its own message.
    if (!isTrue(mlfIsint(&SPEAKERS)) && isTrue(SPEAKERS > 0.0))
        error(*constants->notInteger);
    // A count of no speakers (or a negative one) would divide the drivers by nothing.
    if (SPEAKERS.numel() != 1 || !(SPEAKERS.scalar() > 0))
        error(*constants->invalidSpeakers);

    call.line(3);
    if (isTrue(any(any(isnan(x)))))
        error(*constants->invalidData);

    call.line(4);
    if (call.given(3)) {
        const Array& FLAGS = call.input(3, "FLAGS");
        // A single flag sets MINPH alone and leaves DOARRANGE at 1. The record later stores the
        // completed pair, not the argument as given.
        if (FLAGS.numel() > 1)
            DOARRANGE = FLAGS.value(2);
        MINPH = Array(FLAGS(1)).scalar();
    }
    const Array FLAGS = row({MINPH, DOARRANGE});

    call.line(5);
    const Array WAY = Array(static_cast<double>(x.cols())) / SPEAKERS;

    call.line(6);
    if (DOARRANGE != 0)
        x = mlfArrangesorder(&x, &SPEAKERS, &WAY);

    call.line(7);
    const double length = std::max(x.rows(), x.cols());
    // The factor 1.1 guarantees room beyond the response: 900 rows give 990 and so 1024, while
    // 1000 rows give 1100 and so 2048 although they would fit in 1024.
    const Array MLength = power(2.0, nextpow2(Array(1.1 * length)));
    x = mlfZpad(&x, &MLength);

    call.line(8);
    // Five columns for two speakers give 2.5 drivers each and are refused here, before the split
    // starts.
    if (!isTrue(mlfIsint(&WAY)))
        error(*constants->invalidSpeakers);

    call.line(9);
    // Taken before the leading zeros go in, so the returned matrix starts with the response
    // itself. Only the bands carry the shift, and element 5 of the record tells its size.
    const Array x_ppinit = x;
    const Array& lp = *constants->lp;
    const Array& LOGBAND = *constants->LOGBAND;
    const int B = LOGBAND.toInt();
    const int D = x.cols();
    // For MLength = 2048 this puts 512 zeros in front and the split sees 2560 rows. With MINPH set
    // there are none.
    const Array nz = MINPH == 0 ? ceil(MLength / 4.0) : Array(0.0);

    call.line(10);
    x = vertcat(zeros(nz, Array(static_cast<double>(D))), x);
    const Array presum = zeros(MLength, Array(static_cast<double>(D)));

    call.line(11);
    Array ppinfo2 = cell(1, D);
    Array filterbag;
    for (int i = 1; i <= D; ++i) {
        const Array column = x(all, i);
        // The first driver turns the taps into the filter cell, which the later drivers reuse in
        // place of lp. Driver 1 must therefore be split first, and the bands of all drivers come
        // from the same filters.
        if (i == 1)
            ppinfo2.content(1) = mlfOctavesplit(&filterbag, &column, &lp, &LOGBAND);
        else
            ppinfo2.content(i) = mlfOctavesplit(nullptr, &column, &filterbag, &LOGBAND);
    }

    call.line(12);
    Array ppinfo3 = perBand(D, B), ND = perBand(D, B), len = perBand(D, B);
    Array ppinfo14 = perBand(D, B), ppinfo15 = perBand(D, B);
    Array indx = cell(1, D);
    for (int i = 1; i <= D; ++i) {
        for (int j = 1; j <= B; ++j) {
            const Array& s = ppinfo2.content(i).content(j);
            len.content(i).content(j) = Array(static_cast<double>(s.numel()));
            Array lx;
            if (MINPH == 1) {
                // Twice the padded length of the other branch: a band of 300 samples gets 1024
                // points here and 512 there.
                lx = power(2.0, nextpow2(Array(static_cast<double>(s.numel()))) + 1.0);
                const Array padded = mlfZpad(&s, &lx);
                Array yh;
                mlfRceps(&yh, &padded);
                // The excess phase is what remains of the band's phase once that of its
                // minimum-phase counterpart yh is taken away. Both transforms use lx points so
                // that the rows correspond.
                const Array argDXY = unwrap(angle(fft(s, lx))) - unwrap(angle(fft(yh, lx)));
                const int n = lx.toInt();
                // An unwrapped phase keeps accumulating past the middle, so the upper half is
                // rebuilt as the negated mirror of the lower. For n = 8, rows 1 to 5 are followed
                // by rows 4, 3 and 2 negated, eight in all.
                ppinfo14.content(i).content(j) =
                    vertcat(argDXY(span(1, n / 2 + 1)), -Array(argDXY(span(n / 2, -1, 2))));
                ppinfo15.content(i).content(j) = yh;
            } else {
                lx = power(2.0, nextpow2(Array(static_cast<double>(s.numel()))));
                // Empty entries keep the nesting of elements 14 and 15 the same in both modes.
                ppinfo14.content(i).content(j) = Array();
                ppinfo15.content(i).content(j) = Array();
            }
            Array nd;
            // The cepstrum is as long as the branch above made lx, and its delay nd is stored
            // under the same driver and band.
            ppinfo3.content(i).content(j) = mlfCceps(&nd, nullptr, &s, &lx);
            ND.content(i).content(j) = nd;
        }
        indx.content(i) = colon(1.0, LOGBAND);
    }

    call.line(13);
    Array ppinfo = cell(1, 15);
    ppinfo.content(1) = *constants->tag;
    ppinfo.content(2) = ppinfo2;
    ppinfo.content(3) = ppinfo3;
    ppinfo.content(4) = ND;
    ppinfo.content(5) = nz;
    ppinfo.content(6) = indx;
    ppinfo.content(7) = len;
    ppinfo.content(8) = presum;
    ppinfo.content(9) = SPEAKERS;
    ppinfo.content(10) = WAY;
    ppinfo.content(11) = filterbag;
    ppinfo.content(12) = MLength;
    ppinfo.content(13) = FLAGS;
    ppinfo.content(14) = ppinfo14;
    ppinfo.content(15) = ppinfo15;

    call.line(14);
    call.output(1) = x_ppinit;
    call.output(2) = ppinfo;
    // Bad input leaves through error, so a normal return has err = 0.
    call.output(3) = Array(0.0);
}

} // namespace

RINDLE_BODY(initpreprocess, initpreprocess, &constants);
