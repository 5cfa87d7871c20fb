#pragma once

#include <string>

enum MklExceptionType : int {
    MklTypeError = 257,       // element type not supported or not convertible
    MklEmptyArray = 258,      // element access to an empty array
    MklIndexError = 259,      // index or dimension mismatch
    MklTransformLength = 260, // bad transform length
    MklInternalError = 261,   // internal inconsistency
    MklStaticGrowth = 262,    // growth through a view that cannot grow
    MklIndirectIndex = 263,   // index-array view of a non-double array
    MklUserError = 264,       // raised through mkl::error
};

// The library's error: a kind and a message from the library's string table, thrown by value.
class CMklException
{
public:
    CMklException(MklExceptionType kind, unsigned int id);
    CMklException(MklExceptionType kind, const char* text);
    CMklException(MklExceptionType kind, unsigned int id, const char* name);
    CMklException(const CMklException&) = default;
    CMklException& operator=(const CMklException&) = default;
    ~CMklException() = default;

    MklExceptionType GetKind() const { return m_kind; }
    const char* Description() const { return m_message.c_str(); }

    // Text id of the library's string table; empty for an id the table does not hold.
    static const char* StringTableText(unsigned int id);

private:
    MklExceptionType m_kind;
    std::string m_message;
};
