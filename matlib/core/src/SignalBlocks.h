#pragma once

// Row blocks and columns of long signals for fftfilt and xcorr: the same selections as
// x(first:last, :), x(:, j) and y(first:last, :) += Y(1:n, :), copied a column at a time
// rather than element by element through the run time's general indexing.

#include <numrt/Numrt.h>

#include <algorithm>
#include <cstring>

namespace rindle::detail {

// x(first:last, :), 1-based and inclusive; the range lies within x.
inline numrt::Array rowBlock(const numrt::Array& x, int first, int last)
{
    const int rows = last - first + 1, cols = x.cols(), xrows = x.rows();
    numrt::Array block = numrt::zeros(rows, cols);
    if (rows <= 0 || cols <= 0)
        return block;
    for (int j = 0; j < cols; ++j)
        std::memcpy(block.mutableRealData() + static_cast<long>(j) * rows,
                    x.realData() + static_cast<long>(j) * xrows + (first - 1),
                    sizeof(double) * static_cast<std::size_t>(rows));
    if (x.isComplex())
        for (int j = 0; j < cols; ++j)
            std::memcpy(block.mutableImagData() + static_cast<long>(j) * rows,
                        x.imagData() + static_cast<long>(j) * xrows + (first - 1),
                        sizeof(double) * static_cast<std::size_t>(rows));
    return block;
}

// x(:, j).
inline numrt::Array columnOf(const numrt::Array& x, int j)
{
    const int rows = x.rows();
    numrt::Array column = numrt::zeros(rows, 1);
    if (rows == 0)
        return column;
    std::memcpy(column.mutableRealData(), x.realData() + static_cast<long>(j - 1) * rows,
                sizeof(double) * static_cast<std::size_t>(rows));
    if (x.isComplex())
        std::memcpy(column.mutableImagData(), x.imagData() + static_cast<long>(j - 1) * rows,
                    sizeof(double) * static_cast<std::size_t>(rows));
    return column;
}

// y(first:first+count-1, :) += Y(1:count, :); Y has as many columns as y and at least count
// rows, the range lies within y. y becomes complex when Y is.
inline void addRowBlock(numrt::Array& y, int first, const numrt::Array& Y, int count)
{
    const int cols = y.cols(), yrows = y.rows(), Yrows = Y.rows();
    if (count <= 0 || cols <= 0)
        return;
    double* re = y.mutableRealData();
    for (int j = 0; j < cols; ++j) {
        double* to = re + static_cast<long>(j) * yrows + (first - 1);
        const double* from = Y.realData() + static_cast<long>(j) * Yrows;
        for (int i = 0; i < count; ++i)
            to[i] += from[i];
    }
    if (Y.isComplex()) {
        double* im = y.mutableImagData();
        for (int j = 0; j < cols; ++j) {
            double* to = im + static_cast<long>(j) * yrows + (first - 1);
            const double* from = Y.imagData() + static_cast<long>(j) * Yrows;
            for (int i = 0; i < count; ++i)
                to[i] += from[i];
        }
    }
}

} // namespace rindle::detail
