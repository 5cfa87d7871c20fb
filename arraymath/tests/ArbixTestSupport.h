#pragma once

#include "arraymath/MklArray.h"
#include "arraymath/MklException.h"
#include "arraymath/MklRange.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

// Client-side range types, as the library expects its users to write them.
struct Colon : CMklRange
{
    Colon() : CMklRange() {}
};

struct Span : CMklRange
{
    Span(int start, int end) : CMklRange(start, 1, end, MklIndexRange) {}
    Span(int start, int inc, int end, MklRangeType type) : CMklRange(start, inc, end, type) {}
};

struct Index : CMklRange
{
    explicit Index(int i) : CMklRange(i) {}
};

struct Values : CMklRange
{
    Values(double start, double inc, double end) : CMklRange(start, inc, end) {}
};

// A rows-by-cols double array from values listed row by row (as one writes a matrix).
inline CMklArray Matrix(int rows, int cols, std::initializer_list<double> rowWise)
{
    std::vector<double> columnMajor(static_cast<std::size_t>(rows) * cols);
    auto it = rowWise.begin();
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            columnMajor[static_cast<std::size_t>(j) * rows + i] = *it++;
    return CMklArray(rows, cols, columnMajor.data(), nullptr);
}

// An integer array from values listed row by row.
inline CMklArray IntMatrix(int rows, int cols, std::initializer_list<double> rowWise)
{
    CMklArray a = Matrix(rows, cols, rowWise);
    a.ChangeType(MklInteger);
    return a;
}

// The elements as the array shows them, row by row (real parts).
inline std::vector<double> RowWise(const CMklArray& a)
{
    std::vector<double> out;
    for (int i = 1; i <= a.Size(1); ++i)
        for (int j = 1; j <= a.Size(2); ++j)
            out.push_back(a.GetAt(i, j).re);
    return out;
}

inline std::vector<double> ImagRowWise(const CMklArray& a)
{
    std::vector<double> out;
    for (int i = 1; i <= a.Size(1); ++i)
        for (int j = 1; j <= a.Size(2); ++j)
            out.push_back(a.GetAt(i, j).im);
    return out;
}

// Runs f and checks that it throws CMklException of this kind and text.
inline void ExpectMklError(const std::function<void()>& f, MklExceptionType kind, unsigned int id)
{
    try {
        f();
        ADD_FAILURE() << "no CMklException thrown";
    } catch (const CMklException& e) {
        EXPECT_EQ(e.GetKind(), kind);
        EXPECT_STREQ(e.Description(), CMklException::StringTableText(id));
    }
}

// The same for a formatted or a free text.
inline void ExpectMklText(const std::function<void()>& f, MklExceptionType kind, const char* text)
{
    try {
        f();
        ADD_FAILURE() << "no CMklException thrown";
    } catch (const CMklException& e) {
        EXPECT_EQ(e.GetKind(), kind);
        EXPECT_STREQ(e.Description(), text);
    }
}
