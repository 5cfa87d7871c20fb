// CMS = addz(x1, x2, ...): vectors and matrices of different lengths side by side, each padded
// with zeros at the end to the longest; rows are taken as columns.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>

namespace {

using namespace numrt;

void addz(rindle::Call& call)
{
    call.line(1);
    std::vector<Array> inputs;
    std::vector<int> r;
    for (int k = 1; k <= call.nargin(); ++k) {
        Array x = call.input(k, "varargin");
        if (x.rows() == 1)
            x = x.transpose();
        r.push_back(x.rows());
        inputs.push_back(x);
    }
    if (r.empty())
        undefinedVariable("r");

    call.line(2);
    const int longest = *std::max_element(r.begin(), r.end());

    call.line(3);
    std::vector<Array> columns;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const int zs = longest - r[k];
        columns.push_back(zs != 0 ? vertcat(inputs[k], zeros(zs, inputs[k].cols())) : inputs[k]);
    }
    call.output(1) = horzcat(columns);
}

} // namespace

RINDLE_BODY(addz, addz);
