#pragma once

// The framework's exceptions, thrown by value and caught by reference (catch (CException& e)).
// Each carries a cause that callers compare with the framework's numbers.
#include "win/WinTypes.h"

#include <exception>
#include <string>

class CException : public std::exception
{
public:
    ~CException() override;
    // The text shown to a user.
    virtual std::string GetErrorMessage() const = 0;
    const char* what() const noexcept override;

protected:
    CException() = default;
    CException(const CException&) = default;
    CException& operator=(const CException&) = default;

private:
    mutable std::string m_strWhat;
};

class CArchiveException : public CException
{
public:
    enum Cause : int {
        none = 0,
        genericException = 1,
        readOnly = 2,  // storing into an archive that loads
        endOfFile = 3, // reading past the end of the data
        writeOnly = 4, // loading from an archive that stores
        badIndex = 5,  // a malformed or inconsistent value
        badClass = 6,
        badSchema = 7, // a block this program cannot read
        bufferFull = 8,
    };

    explicit CArchiveException(int cause = none, std::string fileName = {});
    std::string GetErrorMessage() const override;

    int m_cause;
    std::string m_strFileName;
};

class CFileException : public CException
{
public:
    enum Cause : int {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    explicit CFileException(int cause = none, LONG osError = -1, std::string fileName = {});
    std::string GetErrorMessage() const override;

    // The cause for an errno value.
    static int OsErrorToCause(int error);

    int m_cause;
    LONG m_lOsError; // errno, or -1
    std::string m_strFileName;
};

class CMemoryException : public CException
{
public:
    std::string GetErrorMessage() const override;
};

class CInvalidArgException : public CException
{
public:
    std::string GetErrorMessage() const override;
};

// An operation that this kind of object does not offer (a memory file opened by name, say).
class CNotSupportedException : public CException
{
public:
    std::string GetErrorMessage() const override;
};
