/*
 * Formats the message at construction into the object's own buffer, so what() merely returns it.
 */
#include "common/SorvanException.h"

#include <cstdio>

CSorvanException::CSorvanException(std::int32_t code) noexcept : m_nCode(code)
{
    std::snprintf(m_szText, sizeof m_szText, "CSorvanException code %d", static_cast<int>(code));
}

const char* CSorvanException::what() const noexcept
{
    return m_szText;
}
