#include "arraymath/MklException.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace {

// The library's string table, exactly as the program's error boxes show it.
constexpr std::array<const char*, 17> kStringTable = {
    "",
    "Attempt to access data from an empty array.",
    "Attempt to convert compex data to double.",
    "The matrix dimensions are incorrect.",
    "Syntax error in function %s.",
    "Matrix does support vector indexing.  Use row and column to specify index.",
    "The index exceeds the matix dimensions.",
    "Attempt to convert double data to integer.",
    "Attempt to convert complex data to integer.",
    "FFT size must be a power of two.",
    "FFT not available for integer data.",
    "Integer type not supported for function %s.",
    "Internal application error in Arbix.",
    "Dimensions of the vector arguments must be the same for fucntion %s.",
    "Complex type not supported for function %s",
    "Attempt to grow a static array.  This can occur for LHS operations such as X(:).",
    "Can only use integer type arrays as indexes.",
};

} // namespace

const char* CMklException::StringTableText(unsigned int id)
{
    return id < kStringTable.size() ? kStringTable[id] : "";
}

CMklException::CMklException(MklExceptionType kind, unsigned int id)
    : m_kind(kind), m_message(StringTableText(id))
{
}

CMklException::CMklException(MklExceptionType kind, const char* text)
    : m_kind(kind), m_message(text ? text : "")
{
}

CMklException::CMklException(MklExceptionType kind, unsigned int id, const char* name)
    : m_kind(kind)
{
    if (id == 0 || !name)
        return;
    // The table's texts hold at most one "%s"; the name is put in its place as it is (a "%"
    // inside the name is not a format directive).
    const std::string_view format = StringTableText(id);
    const std::size_t at = format.find("%s");
    if (at == std::string_view::npos) {
        m_message = format;
        return;
    }
    m_message.append(format.substr(0, at)).append(name).append(format.substr(at + 2));
}
