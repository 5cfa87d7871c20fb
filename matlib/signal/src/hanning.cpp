// w = hanning(n, sflag): the Hann window of n points as a column, without the zero end points
// ("symmetric", the default) or with the leading zero of a periodic window ("periodic").

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>


namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant symmetric{"symmetric"};
    rindle::Constant periodic{"periodic"};
    rindle::Constant badFlag{"Sampling flag must be either 'symmetric' or 'periodic'."};
    rindle::Constant negativeOrder{"Order cannot be less than zero."};
    rindle::Constant roundedOrder{"Rounding order to nearest integer."};
};
rindle::ModuleConstants<Constants> constants;

// The symmetric window of n points: its first half computed and mirrored.
Array symHanning(const Array& n)
{
    const bool even = isTrue(rem(n, 2.0) == 0.0);
    const Array half = even ? n / 2.0 : (n + 1.0) / 2.0;
    const Array w = 0.5 * (1.0 - cos(2.0 * M_PI * colon(1.0, half).transpose() / (n + 1.0)));
    if (isTrue(half == 1.0))
        return even ? vertcat(w, w) : w;
    const Array mirrored = even ? w(span(end, -1, 1)) : w(span(end - 1, -1, 1));
    return vertcat(w, mirrored);
}

void hanning(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 2, call.nargin()));

    // The window order: never negative, rounded to an integer, and 0 or 1 points are trivial.
    call.line(2);
    Array n = call.input(1, "n");
    if (n < 0.0)
        error(*constants->negativeOrder);
    if (!n.isEmpty() && !isTrue(n == floor(n))) {
        n = round(n);
        warning(constants->roundedOrder->toString());
    }
    if (n.isEmpty() || isTrue(n == 0.0)) {
        call.output(1) = zeros(0.0, 1.0);
        return;
    }
    if (isTrue(n == 1.0)) {
        call.output(1) = Array(1.0);
        return;
    }

    call.line(3);
    bool isPeriodic = false;
    if (call.nargin() == 2) {
        const Array& flag = call.input(2, "sflag");
        const bool text = flag.isChar() && !flag.isEmpty();
        const std::string sflag = text ? lower(flag).toString() : std::string();
        const auto prefixOf = [&](const Array& name) {
            return text && name.toString().rfind(sflag, 0) == 0;
        };
        if (prefixOf(*constants->symmetric))
            isPeriodic = false;
        else if (prefixOf(*constants->periodic))
            isPeriodic = true;
        else
            error(*constants->badFlag);
    }

    call.line(4);
    call.output(1) = isPeriodic ? vertcat(Array(0.0), symHanning(n - 1.0)) : symHanning(n);
}

} // namespace

RINDLE_BODY(hanning, hanning, &constants);
