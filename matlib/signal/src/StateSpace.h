#pragma once

// State-space helpers of the analogue prototype transforms and the bilinear transform:
// the matrix checks, the controller canonical form of a transfer function, the conversion
// back, and the substitution of a rational function for s in a transfer function.

#include "TransformArgs.h"

#include <numrt/Numrt.h>

#include <utility>

namespace rindle::xform {

struct StateSpace
{
    numrt::Array a, b, c, d;
};

// The matrices must fit together (one input and one output are not required).
inline void checkStateSpace(const StateSpace& s)
{
    requireNumeric(s.a, "A");
    requireNumeric(s.b, "B");
    requireNumeric(s.c, "C");
    requireNumeric(s.d, "D");
    if (s.a.ndims() > 2 || s.b.ndims() > 2 || s.c.ndims() > 2 || s.d.ndims() > 2)
        numrt::error("The state-space matrices must be two-dimensional.");
    if (s.a.rows() != s.a.cols())
        numrt::error("The A matrix must be square.");
    if (s.a.isEmpty())
        numrt::error("The A matrix must not be empty.");
    if (s.b.rows() != s.a.rows())
        numrt::error("The A and B matrices must have the same number of rows.");
    if (s.c.cols() != s.a.cols())
        numrt::error("The A and C matrices must have the same number of columns.");
    if (s.d.cols() != s.b.cols())
        numrt::error("The B and D matrices must have the same number of columns.");
    if (s.d.rows() != s.c.rows())
        numrt::error("The C and D matrices must have the same number of rows.");
}

// A positive finite real scalar (a frequency, a bandwidth, a sample rate).
inline double positiveScalar(const numrt::Array& v, const char* what)
{
    requireNumeric(v, what);
    if (v.numel() != 1 || v.isComplex() || !std::isfinite(v.value(1)) || !(v.value(1) > 0.0))
        numrt::error("%s must be a positive real scalar.", numrt::Array(what));
    return v.value(1);
}

// The coefficients of a polynomial given as a vector, leading zeros removed.
inline ComplexVector polynomial(const numrt::Array& p, const char* what)
{
    requireNumeric(p, what);
    if (!p.isEmpty() && (!p.isVector() || p.ndims() > 2))
        numrt::error("%s must be a vector of coefficients.", numrt::Array(what));
    ComplexVector v = complexValues(p);
    std::size_t first = 0;
    while (first < v.size() && v[first] == 0.0)
        ++first;
    return ComplexVector(v.begin() + static_cast<std::ptrdiff_t>(first), v.end());
}

inline ComplexVector multiply(const ComplexVector& p, const ComplexVector& q)
{
    if (p.empty() || q.empty())
        return {};
    ComplexVector r(p.size() + q.size() - 1, 0.0);
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = 0; j < q.size(); ++j)
            r[i + j] += p[i] * q[j];
    return r;
}

// A row of coefficients: real when every imaginary part is zero.
inline numrt::Array polynomialRow(const ComplexVector& v)
{
    return fromComplex(v, 1, static_cast<int>(v.size()));
}

// The transfer function num / den checked as a proper rational function: the denominator
// non-zero and of at least the numerator's degree.
inline std::pair<ComplexVector, ComplexVector> properTransferFunction(const numrt::Array& num,
                                                                      const numrt::Array& den)
{
    ComplexVector b = polynomial(num, "The numerator");
    ComplexVector a = polynomial(den, "The denominator");
    if (a.empty())
        numrt::error("The denominator must not be zero.");
    if (b.size() > a.size())
        numrt::error("Denominator must be higher or equal order than numerator.");
    return {b, a};
}

// B(P/Q) / A(P/Q), both multiplied by Q^n (n the degree of A) and divided by the leading
// denominator coefficient; leading zeros of the numerator removed.
inline std::pair<ComplexVector, ComplexVector> substitute(const ComplexVector& b,
                                                          const ComplexVector& a,
                                                          const ComplexVector& P,
                                                          const ComplexVector& Q)
{
    const std::size_t n = a.size() - 1;
    std::vector<ComplexVector> pPowers{{1.0}}, qPowers{{1.0}};
    for (std::size_t k = 1; k <= n; ++k) {
        pPowers.push_back(multiply(pPowers.back(), P));
        qPowers.push_back(multiply(qPowers.back(), Q));
    }
    auto combine = [&](const ComplexVector& c) {
        // sum over i of c_i P^(m - i) Q^(n - m + i), m the degree of c
        const std::size_t m = c.size() - 1;
        ComplexVector sum;
        for (std::size_t i = 0; i <= m; ++i) {
            ComplexVector term = multiply(pPowers[m - i], qPowers[n - m + i]);
            for (Complex& t : term)
                t *= c[i];
            if (sum.size() < term.size())
                sum.insert(sum.begin(), term.size() - sum.size(), 0.0);
            const std::size_t offset = sum.size() - term.size();
            for (std::size_t k = 0; k < term.size(); ++k)
                sum[offset + k] += term[k];
        }
        return sum;
    };
    ComplexVector num = b.empty() ? ComplexVector{0.0} : combine(b);
    ComplexVector den = combine(a);
    std::size_t first = 0;
    while (first < den.size() && den[first] == 0.0)
        ++first;
    if (first == den.size())
        numrt::error("The transformed denominator is zero.");
    den.erase(den.begin(), den.begin() + static_cast<std::ptrdiff_t>(first));
    const Complex lead = den.front();
    for (Complex& v : den)
        v /= lead;
    for (Complex& v : num)
        v /= lead;
    std::size_t firstNum = 0;
    while (firstNum + 1 < num.size() && num[firstNum] == 0.0)
        ++firstNum;
    num.erase(num.begin(), num.begin() + static_cast<std::ptrdiff_t>(firstNum));
    return {num, den};
}

// Controller canonical form of num / den (one input, one output); den has degree 1 or more.
inline StateSpace canonicalForm(const ComplexVector& b, const ComplexVector& a)
{
    const int n = static_cast<int>(a.size());
    ComplexVector num(a.size(), 0.0);
    for (std::size_t k = 0; k < b.size(); ++k)
        num[a.size() - b.size() + k] = b[k] / a[0];
    ComplexVector den(a.begin() + 1, a.end());
    for (Complex& v : den)
        v /= a[0];
    ComplexVector A(static_cast<std::size_t>((n - 1) * (n - 1)), 0.0);
    for (int j = 0; j < n - 1; ++j)
        A[static_cast<std::size_t>(j) * (n - 1)] = -den[static_cast<std::size_t>(j)];
    for (int i = 1; i < n - 1; ++i)
        A[static_cast<std::size_t>(i - 1) * (n - 1) + i] = 1.0;
    ComplexVector B(static_cast<std::size_t>(n - 1), 0.0);
    B[0] = 1.0;
    ComplexVector C(static_cast<std::size_t>(n - 1));
    for (int j = 0; j < n - 1; ++j)
        C[static_cast<std::size_t>(j)] =
            num[static_cast<std::size_t>(j) + 1] - num[0] * den[static_cast<std::size_t>(j)];
    return {fromComplex(A, n - 1, n - 1), fromComplex(B, n - 1, 1), fromComplex(C, 1, n - 1),
            fromComplex({num[0]}, 1, 1)};
}

} // namespace rindle::xform
