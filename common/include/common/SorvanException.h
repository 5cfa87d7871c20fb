#pragma once

#include <cstdint>
#include <exception>

// The suite's own exception: thrown by value, carrying one code. Misuse of shared objects is
// reported this way; user errors of each library have their own channels.
class CSorvanException : public std::exception
{
public:
    enum : std::int32_t {
        kMissingObject = 1,    // an object that is needed is not there
        kReferenceCount = 2,   // AddRef on a negative count, Release at 0
        kAlreadyHolding = 4,   // a reference that still holds an object asked to take a new one
    };

    explicit CSorvanException(std::int32_t code) noexcept;

    std::int32_t GetCode() const noexcept { return m_nCode; }
    const char* what() const noexcept override;

private:
    std::int32_t m_nCode;
    char m_szText[40];
};
