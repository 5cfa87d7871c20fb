// [options, msg] = psdoptions(isreal_x, options, varargin): fills a spectral option record
// from trailing inputs. Numbers fill nfft (a count or a frequency vector) and then Fs (a
// scalar); range words choose the one- or two-sided range. An invalid list leaves the record
// as far as it got and says why in msg; the caller decides whether to raise it.
//
// isreal_x empty skips the realness rule; a complex signal (false) has no one-sided spectrum,
// so its default range is "twosided" and asking for "onesided" is refused.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant tooManyNumbers{"Too many numeric options given."};
    rindle::Constant sampleRateNotScalar{"The sampling frequency must be a scalar."};
    rindle::Constant unknownString{"Unrecognized string specified."};
    rindle::Constant notNumberOrString{"Optional inputs must be numbers or strings."};
    rindle::Constant onesidedComplex{"A one-sided spectrum needs real data."};
    rindle::Constant twosided{"twosided"};
    rindle::Constant onesided{"onesided"};
    rindle::Constant whole{"whole"};
    rindle::Constant half{"half"};
};
rindle::ModuleConstants<Constants> constants;

void psdoptions(rindle::Call& call)
{
    call.line(1);
    const Array& isreal_x = call.input(1, "isreal_x");
    Array options = call.input(2, "options");
    const std::vector<const Array*> varargin = call.inputsFrom(3);
    Array msg("");

    call.line(2);
    const bool complexData = !isreal_x.isEmpty() && !isTrue(isreal_x);
    if (complexData && options.hasField("range"))
        options.field("range") = *constants->twosided;

    call.line(3);
    int numbers = 0;
    for (const Array* given : varargin) {
        const Array option = given ? *given : Array();
        if (option.isChar()) {
            const Array word = lower(option);
            if (isTrue(strcmp(word, *constants->whole)) ||
                isTrue(strcmp(word, *constants->twosided))) {
                options.field("range") = *constants->twosided;
            } else if (isTrue(strcmp(word, *constants->half)) ||
                       isTrue(strcmp(word, *constants->onesided))) {
                if (complexData) {
                    msg = *constants->onesidedComplex;
                    break;
                }
                options.field("range") = *constants->onesided;
            } else {
                msg = *constants->unknownString;
                break;
            }
        } else if (option.isNumeric() || option.isLogical()) {
            // An empty number keeps its place and the default value.
            ++numbers;
            if (numbers == 1) {
                if (!option.isEmpty())
                    options.field("nfft") = option;
            } else if (numbers == 2) {
                if (option.numel() > 1) {
                    msg = *constants->sampleRateNotScalar;
                    break;
                }
                options.field("Fs") = option;
            } else {
                msg = *constants->tooManyNumbers;
                break;
            }
        } else {
            msg = *constants->notNumberOrString;
            break;
        }
    }

    call.line(4);
    call.output(1) = options;
    call.output(2) = msg;
}

} // namespace

RINDLE_BODY(psdoptions, psdoptions, &constants);
