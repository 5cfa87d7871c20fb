/*
 * Builds the messages of the framework's exceptions and translates system error numbers into its
 * cause numbers. Each class composes its text on demand in GetErrorMessage from the cause and file
 * name it carries, and what() passes that text on to code that knows only std::exception. A file
 * error keeps the system's number beside the cause, so the message can add detail that the coarser
 * cause has lost.
 */
#include "mfc/Exception.h"

#include <cerrno>
#include <cstring>

CException::~CException() = default;

// The text is kept in a member because the caller receives only a pointer. That pointer holds
// until the next call of what() on the same object or until the object is destroyed.
const char* CException::what() const noexcept
{
    try {
        m_strWhat = GetErrorMessage();
        return m_strWhat.c_str();
    } catch (...) {
        // Building the text may itself run out of memory, and an exception leaving a noexcept
        // function ends the program. A literal needs no allocation.
        return "framework exception";
    }
}

namespace {

// The name in quotes, or the fallback when no name is known, so the sentences read properly either
// way.
std::string Subject(const std::string& fileName, const char* fallback)
{
    return fileName.empty() ? std::string(fallback) : "\"" + fileName + "\"";
}

} // namespace

CArchiveException::CArchiveException(int cause, std::string fileName)
    : m_cause(cause), m_strFileName(std::move(fileName))
{
}

// The cause is a plain int that nobody checks on the way in, so genericException and numbers
// outside the enum both end in the default text.
std::string CArchiveException::GetErrorMessage() const
{
    const std::string subject = Subject(m_strFileName, "the archive");
    switch (m_cause) {
    case none:
        return "No error.";
    case readOnly:
        return "Tried to write to " + subject + " while reading it.";
    case endOfFile:
        return "Tried to read past the end of " + subject + ".";
    case writeOnly:
        return "Tried to read from " + subject + " while writing it.";
    case badIndex:
        return subject + " has an invalid format.";
    case badClass:
        return subject + " holds an unexpected object.";
    case badSchema:
        return subject + " holds data of an unsupported version.";
    case bufferFull:
        return "The buffer of " + subject + " is full.";
    default:
        return "An unknown error occurred while accessing " + subject + ".";
    }
}

CFileException::CFileException(int cause, LONG osError, std::string fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName))
{
}

std::string CFileException::GetErrorMessage() const
{
    const std::string subject = Subject(m_strFileName, "the file");
    std::string text;
    switch (m_cause) {
    case none:
        // Returns at once, so no system text is added even if an error number was given.
        return "No error.";
    case fileNotFound:
        text = subject + " was not found.";
        break;
    case badPath:
        text = "The path of " + subject + " is invalid.";
        break;
    case tooManyOpenFiles:
        text = "Too many files are open to open " + subject + ".";
        break;
    case accessDenied:
        text = "Access to " + subject + " was denied.";
        break;
    case invalidFile:
        text = "An invalid file handle was used for " + subject + ".";
        break;
    case directoryFull:
        text = "The folder of " + subject + " is full.";
        break;
    case badSeek:
        text = "Could not set the position in " + subject + ".";
        break;
    case hardIO:
        text = "A hardware error occurred while accessing " + subject + ".";
        break;
    case sharingViolation:
    case lockViolation:
        text = subject + " is in use.";
        break;
    case diskFull:
        text = "The disk is full while writing " + subject + ".";
        break;
    case endOfFile:
        text = "Tried to read past the end of " + subject + ".";
        break;
    // Takes in genericException and removeCurrentDir, which have no wording of their own.
    default:
        text = "An unexpected error occurred while accessing " + subject + ".";
        break;
    }
    // The default of -1 and a value of 0 both mean there is no system error to quote. For ENOENT
    // on a.dat the message is "a.dat" was not found, followed by the system's own text in
    // brackets.
    if (m_lOsError > 0) {
        text += " (";
        text += std::strerror(static_cast<int>(m_lOsError));
        text += ")";
    }
    return text;
}

// Several system errors share one cause, so the number cannot be recovered from the result; keep
// it in m_lOsError where the detail matters.
int CFileException::OsErrorToCause(int error)
{
    switch (error) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    // A folder in the file's place, or a file that already exists, counts as denied access rather
    // than a bad path.
    case EISDIR:
    case EEXIST:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case ESPIPE:
        return badSeek;
    case EIO:
        return hardIO;
    case EBUSY:
    case ETXTBSY:
        return sharingViolation;
    case EWOULDBLOCK:
        return lockViolation;
    case ENOSPC:
    // An exhausted quota and a file over the size limit are reported as a full disk too.
    case EDQUOT:
    case EFBIG:
        return diskFull;
    default:
        return genericException;
    }
}

// This class and the two below carry no cause or file name, so their texts are fixed.
std::string CMemoryException::GetErrorMessage() const
{
    return "Out of memory.";
}

std::string CInvalidArgException::GetErrorMessage() const
{
    return "An invalid argument was encountered.";
}

std::string CNotSupportedException::GetErrorMessage() const
{
    return "An unsupported operation was attempted.";
}
