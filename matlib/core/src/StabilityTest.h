#pragma once

#include <complex>
#include <functional>
#include <vector>

namespace rindle::detail {

// The stability verdict of a polynomial in descending powers (A[0] the leading coefficient).
// Length 3 uses the one-sided second-order rule; longer polynomials the step-down recursion,
// calling poll after each step (poll raises to abandon the test). A constant is stable; a
// first-order polynomial is stable when its root lies inside the unit circle.
bool isStablePolynomial(std::vector<std::complex<double>> A, const std::function<void()>& poll);
// The same verdict for real coefficients, stepped down in place in real arithmetic (the complex
// form gives the same values on real input, at many times the cost of its divisions).
bool isStableRealPolynomial(std::vector<double> A, const std::function<void()>& poll);

} // namespace rindle::detail
