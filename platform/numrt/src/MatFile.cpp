/*
 * Saves named arrays to a MAT file and loads them back through matio. Saving checks the names,
 * turns each array into a tree of matio variables whose leaves point into buffers held by
 * KeepAlive, writes them to a temporary file and commits that over the target. Loading goes the
 * other way: each variable read is converted recursively into an Array that owns its values, and
 * the matio variable is then freed. The save path depends on order: buffers outlive the variables,
 * and the file is closed before it is committed.
 */
#include "numrt/MatFile.h"

#include "ArrayData.h"
#include "common/ReplaceFile.h"
#include "numrt/Error.h"

#include <matio.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <unistd.h>

namespace numrt {

namespace {

// A name has 1 to 63 characters, starts with an ASCII letter and goes on with letters, digits or
// underscores: x_1 passes, while 1x and _x do not. The ranges are spelled out so that the locale
// has no influence.
bool validName(const std::string& name)
{
    if (name.empty() || name.size() > 63)
        return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(name[0]))
        return false;
    for (char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_')
            return false;
    }
    return true;
}

// Buffers that the variables point into until they are written.
struct KeepAlive
{
    // Deques, because adding at the end does not move the elements already there. Variables hold
    // pointers such as &parts.back(), and a vector that grew would leave them dangling.
    std::deque<Array> arrays;
    std::deque<std::vector<std::uint16_t>> text;
    std::deque<std::vector<std::uint8_t>> flags;
    std::deque<mat_complex_split_t> parts;
};

struct VarDeleter
{
    // Freeing a cell or struct variable also frees its children. Buffers given with
    // MAT_F_DONT_COPY_DATA are left to KeepAlive.
    void operator()(matvar_t* v) const { Mat_VarFree(v); }
};
using Var = std::unique_ptr<matvar_t, VarDeleter>;

// Builds the matio variable for one array, calling itself for the elements of cells and structs,
// which have no name of their own and pass null. The result points into keep, so keep must live
// until the variable has been written and freed.
Var toVar(const char* name, const Array& a, KeepAlive& keep)
{
    const Dims d = a.dims();
    size_t dims[3] = {static_cast<size_t>(d.rows), static_cast<size_t>(d.cols),
                      static_cast<size_t>(d.pages)};
    // Plain matrices are given as rank 2, and the third extent is passed along just when there is
    // more than one page.
    const int rank = d.pages == 1 ? 2 : 3;
    const ArrayData& data = a.data();
    const std::size_t n = static_cast<std::size_t>(a.numel());
    matvar_t* v = nullptr;
    switch (a.classId()) {
    case ClassId::Double: {
        // The pointers are taken from the array stored in keep and not from a, so they do not
        // depend on how long the caller's array lives.
        keep.arrays.push_back(a);
        const ArrayData& held = keep.arrays.back().data();
        if (held.complex()) {
            // matio takes complex data as a pointer to a pair of pointers. As nothing is copied,
            // the pair itself must stay alive too, hence its place in keep.
            keep.parts.push_back(
                {const_cast<double*>(held.re.data()), const_cast<double*>(held.im.data())});
            v = Mat_VarCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, rank, dims, &keep.parts.back(),
                              MAT_F_COMPLEX | MAT_F_DONT_COPY_DATA);
        } else {
            v = Mat_VarCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, rank, dims,
                              n ? const_cast<double*>(held.re.data()) : nullptr,
                              MAT_F_DONT_COPY_DATA);
        }
        break;
    }
    case ClassId::Char: {
        // Character codes sit in re as doubles and are narrowed here to the 16-bit units of the
        // file: 65.0 becomes 65.
        keep.text.emplace_back(data.re.begin(), data.re.end());
        v = Mat_VarCreate(name, MAT_C_CHAR, MAT_T_UINT16, rank, dims,
                          n ? keep.text.back().data() : nullptr, MAT_F_DONT_COPY_DATA);
        break;
    }
    case ClassId::Logical: {
        // Logicals are written as 8-bit integers carrying the logical flag, which fromVar tests to
        // restore the class.
        keep.flags.emplace_back(data.re.begin(), data.re.end());
        v = Mat_VarCreate(name, MAT_C_UINT8, MAT_T_UINT8, rank, dims,
                          n ? keep.flags.back().data() : nullptr,
                          MAT_F_LOGICAL | MAT_F_DONT_COPY_DATA);
        break;
    }
    case ClassId::Cell: {
        v = Mat_VarCreate(name, MAT_C_CELL, MAT_T_CELL, rank, dims, nullptr, 0);
        if (!v)
            break;
        for (std::size_t k = 0; k < n; ++k) {
            // release() hands the child to v, which from then on frees it.
            Var item = toVar(nullptr, data.items[k], keep);
            Mat_VarSetCell(v, static_cast<int>(k), item.release());
        }
        break;
    }
    case ClassId::Struct: {
        std::vector<const char*> fields;
        for (const std::string& f : data.fields)
            fields.push_back(f.c_str());
        v = Mat_VarCreateStruct(name, rank, dims, fields.empty() ? nullptr : fields.data(),
                                static_cast<unsigned>(fields.size()));
        if (!v)
            break;
        const std::size_t nf = fields.size();
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t f = 0; f < nf; ++f) {
                // The fields of one struct element lie next to each other in items: with two
                // fields, the first field of the second element is at 1 * 2 + 0 = 2. fromVar fills
                // items by the same formula.
                Var item = toVar(nullptr, data.items[k * nf + f], keep);
                Mat_VarSetStructFieldByName(v, fields[f], k, item.release());
            }
        }
        break;
    }
    }
    // v is null when matio could not create the variable, and also for a class that has no case
    // above.
    if (!v)
        error("The array could not be prepared for the MAT file.");
    return Var(v);
}

// Integers of 64 bits are rounded once their magnitude passes 2^53, since a double holds no more
// digits.
template <class T> void copyNumbers(const void* from, std::size_t n, double* to)
{
    const T* p = static_cast<const T*>(from);
    for (std::size_t k = 0; k < n; ++k)
        to[k] = static_cast<double>(p[k]);
}

// Chooses by the storage type of the values and not by the class of the array, because the two may
// differ in a MAT file.
void readNumbers(enum matio_types type, const void* from, std::size_t n, double* to)
{
    switch (type) {
    case MAT_T_DOUBLE:
        copyNumbers<double>(from, n, to);
        break;
    case MAT_T_SINGLE:
        copyNumbers<float>(from, n, to);
        break;
    case MAT_T_INT8:
        copyNumbers<std::int8_t>(from, n, to);
        break;
    case MAT_T_UINT8:
    case MAT_T_UTF8:
        copyNumbers<std::uint8_t>(from, n, to);
        break;
    case MAT_T_INT16:
        copyNumbers<std::int16_t>(from, n, to);
        break;
    case MAT_T_UINT16:
    case MAT_T_UTF16:
        copyNumbers<std::uint16_t>(from, n, to);
        break;
    case MAT_T_INT32:
        copyNumbers<std::int32_t>(from, n, to);
        break;
    case MAT_T_UINT32:
        copyNumbers<std::uint32_t>(from, n, to);
        break;
    case MAT_T_INT64:
        copyNumbers<std::int64_t>(from, n, to);
        break;
    case MAT_T_UINT64:
        copyNumbers<std::uint64_t>(from, n, to);
        break;
    default:
        error("The MAT file holds values of a type that cannot be read.");
    }
}

// Converts a matio variable to an Array, copying the values, so the variable can be freed
// afterwards. Cells and structs recurse into their elements.
Array fromVar(matvar_t* v)
{
    if (v->rank < 1 || v->rank > 3)
        error("The MAT file holds an array of more than three dimensions.");
    // Extents the variable does not have count as 1, so dims {2, 5} give 2 by 5 by 1. They are
    // held as long long so that checkedDims sees the sizes before they are narrowed.
    long long ext[3] = {1, 1, 1};
    for (int k = 0; k < v->rank; ++k)
        ext[k] = static_cast<long long>(v->dims[k]);
    const Dims dims = checkedDims(ext[0], ext[1], ext[2]);
    const std::size_t n = static_cast<std::size_t>(dims.numel());
    switch (v->class_type) {
    case MAT_C_CELL: {
        Array out(ClassId::Cell, dims);
        ArrayData& d = out.mutableData();
        for (std::size_t k = 0; k < n; ++k) {
            matvar_t* item = Mat_VarGetCell(v, static_cast<int>(k));
            // An element without a variable is loaded as an empty array.
            d.items[k] = item ? fromVar(item) : Array();
        }
        return out;
    }
    case MAT_C_STRUCT: {
        const unsigned nf = Mat_VarGetNumberOfFields(v);
        char* const* names = Mat_VarGetStructFieldnames(v);
        std::vector<std::string> fields;
        for (unsigned f = 0; f < nf; ++f)
            fields.emplace_back(names && names[f] ? names[f] : "");
        Array out = Array::emptyStruct(dims, fields);
        ArrayData& d = out.mutableData();
        for (std::size_t k = 0; k < n; ++k)
            for (unsigned f = 0; f < nf; ++f) {
                matvar_t* item = Mat_VarGetStructFieldByIndex(v, f, k);
                d.items[k * nf + f] = item ? fromVar(item) : Array();
            }
        return out;
    }
    case MAT_C_SPARSE:
    case MAT_C_FUNCTION:
    case MAT_C_OBJECT:
    case MAT_C_OPAQUE:
    case MAT_C_EMPTY:
        // Arrays of these classes load as a plain empty array when they have no elements;
        // otherwise their contents would be lost, so the load fails.
        if (v->class_type == MAT_C_EMPTY || n == 0)
            return Array();
        error("The MAT file holds an array of a class that cannot be read.");
    default:
        break;
    }
    // Char is tested first, then the logical flag. Whatever remains becomes double, so integer and
    // single arrays do not keep their class.
    const ClassId cls = v->class_type == MAT_C_CHAR ? ClassId::Char
                        : v->isLogical              ? ClassId::Logical
                                                    : ClassId::Double;
    Array out(cls, dims);
    // Leaving here keeps the check for missing values from rejecting an array that has none to
    // hold.
    if (n == 0)
        return out;
    if (!v->data)
        error("The MAT file holds an array without its values.");
    if (v->isComplex) {
        const auto* parts = static_cast<const mat_complex_split_t*>(v->data);
        readNumbers(v->data_type, parts->Re, n, out.mutableRealData());
        readNumbers(v->data_type, parts->Im, n, out.mutableImagData());
    } else {
        readNumbers(v->data_type, v->data, n, out.mutableRealData());
    }
    return out;
}

} // namespace

// Appends .mat when the last path component has no dot. In /a.b/c the last dot comes before the
// last slash, so the name becomes /a.b/c.mat, while run.v2 stays as it is.
void saveMatFile(const std::string& pathIn, const std::vector<NamedArray>& variables)
{
    std::string path = pathIn;
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        path += ".mat";
    // Names are checked before the replacement begins, so a bad one fails without a file being
    // started.
    for (const NamedArray& v : variables) {
        if (!validName(v.first))
            error("Invalid variable name '" + v.first + "' for a MAT file.");
    }
    // Written beside the target and renamed over it, as every file of the suite is replaced.
    sorvan::files::Replacement replacement;
    if (replacement.Begin(path) != 0)
        error("The MAT file '" + path + "' cannot be written.");
    bool written = false;
    {
        mat_t* mat = Mat_CreateVer(replacement.Temporary().c_str(), nullptr, MAT_FT_MAT5);
        if (mat) {
            written = true;
            try {
                // Declared before var, so each variable is freed while the buffers it points into
                // still exist.
                KeepAlive keep;
                for (const NamedArray& v : variables) {
                    Var var = toVar(v.first.c_str(), v.second, keep);
                    if (Mat_VarWrite(mat, var.get(), MAT_COMPRESSION_NONE) != 0)
                        written = false;
                }
            } catch (...) {
                // The file is closed before the exception goes on. Commit is not reached, so the
                // target is not replaced.
                Mat_Close(mat);
                throw;
            }
            // Closing can fail as well, so its result counts like that of a write.
            if (Mat_Close(mat) != 0)
                written = false;
        }
    }
    // Runs after the file is closed, because the renamed file must be complete. A failed create,
    // write or close skips Commit through the short circuit.
    if (!written || replacement.Commit() != 0)
        error("The MAT file '" + path + "' cannot be written.");
}

std::vector<NamedArray> loadMatFile(const std::string& path)
{
    mat_t* mat = Mat_Open(path.c_str(), MAT_ACC_RDONLY);
    if (!mat)
        error("The file '" + path + "' is not a readable MAT file.");
    std::vector<NamedArray> out;
    try {
        while (matvar_t* raw = Mat_VarReadNext(mat)) {
            // Takes ownership before the conversion, so the variable is freed even when fromVar
            // throws.
            Var v(raw);
            out.emplace_back(v->name ? v->name : "", fromVar(v.get()));
        }
    } catch (...) {
        Mat_Close(mat);
        throw;
    }
    Mat_Close(mat);
    return out;
}

} // namespace numrt
