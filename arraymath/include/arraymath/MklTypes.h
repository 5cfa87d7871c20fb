#pragma once

// Element and type names shared by every part of the array library.

// A complex element: real part first, then imaginary part; complex blocks are interleaved.
struct complexd
{
    double re;
    double im;
};

// One element returned by value: integers and doubles are widened, imaginary part 0.
struct MklElement
{
    double re;
    double im;
};

// The numeric order is the widening order; the element size is 4 times the value.
enum MklDataType : int {
    MklNoType = 0,
    MklInteger = 1,
    MklDouble = 2,
    MklComplex = 4,
};

enum MklStorageType : int {
    MklStorageDense = 0,
};
