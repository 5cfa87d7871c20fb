#pragma once

// Signal files: a text header of parenthesised key-value entries (body mode, structure, data
// mode, sample type, serial number, scale, sample rate, vector size, microphone calibration)
// followed by the body's bytes, which the archive moves in blocks and never interprets.
//
// A header that cannot be read (a token out of place, a value that does not scan or is out of
// range, a token longer than 128 characters, a file that ends before the closing parenthesis)
// leaves the archive at its end: eof() is non-zero, Read returns 0 and GetError says why.
#include "mfc/File.h"
#include "mfc/String.h"

#include <iosfwd>
#include <string>
#include <vector>

class CSimArchive
{
public:
    enum Mode { store = 0, load = 1 };
    enum Mask : UINT {
        MASK_MODE = 0x000F,
        MASK_STRUCT = 0x00F0,
        MASK_DMODE = 0x0F00,
        MASK_DTYPE = 0x7000,
    };
    enum SimFlag : UINT {
        MODE_TEXT = 0x0001,
        MODE_BINARY = 0x0002,
        MODE_INTELHEX = 0x0003,
        STRUCT_REAL = 0x0010,
        STRUCT_IMAGINARY = 0x0020,
        STRUCT_COMPLEX = 0x0030,
        STRUCT_EQSLIDER = 0x0040,
        DMODE_STREAM = 0x0100,
        DMODE_PERIODIC = 0x0200,
        DTYPE_BIT8 = 0x1000,
        DTYPE_BIT16 = 0x2000,
        DTYPE_BIT24 = 0x3000,
        DTYPE_BIT32 = 0x4000,
        DTYPE_DOUBLE = 0x5000,
    };
    static constexpr UINT kMaxBlockSize = 32768;
    static constexpr int kMaxLine = 254;
    static constexpr int kMaxToken = 128;

    // Loads: the header is read at once.
    explicit CSimArchive(std::istream& is);
    // Stores: the header is written before the first body byte.
    CSimArchive(std::ostream& os, UINT sampleRate, ULONG vectorSize, UINT flags,
                const char* serialNum, double scale);
    // Loads (the other values are ignored) or stores over a file that outlives the archive.
    CSimArchive(CFile* file, Mode mode, UINT sampleRate = 0, ULONG vectorSize = 0, UINT flags = 0,
                const char* serialNum = nullptr, double scale = 1.0);
    CSimArchive(const CSimArchive&) = delete;
    CSimArchive& operator=(const CSimArchive&) = delete;
    virtual ~CSimArchive() = default;

    virtual void AddComment(const char* text);
    virtual void WriteHeader();

    bool IsLoading() const { return m_nMode == load; }
    bool IsStoring() const { return m_nMode == store; }
    int eof() const { return m_bEof; }
    operator int() const { return m_bEof; }
    UINT GetFlags() const { return m_nFlags; }
    bool IsFlagSet(UINT mask, UINT flag) const { return (m_nFlags & mask) == flag; }
    UINT GetSampleRate() const { return m_nSampleRate; }
    ULONG GetVectorSize() const { return m_nVectorSize; }
    const char* GetSerialNum() const { return m_strSerialNum; }
    // Copies the serial number; non-zero when it is empty.
    int GetSerialNum(CString& serial) const;
    int GetCalMethod() const { return m_nCalMethod; }
    int GetMicInvDelay() const { return m_nMicInvDelay; }
    double GetScale() const { return m_dScale; }
    double GetMicSplScale() const { return m_dMicScale; }
    UINT GetBlockSize() const { return m_nBlockSize; }
    // Why the header was refused; empty when it was read (or written).
    const std::string& GetError() const { return m_strError; }
    std::ostream* os() const { return m_pOs; }
    std::istream* is() const { return m_pIs; }
    CFile* f() const { return m_pFile; }

    // Values from 1 to 32767 replace the block size; 0 and larger values are ignored.
    UINT SetBlockSize(UINT bytes);
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    bool Get(BYTE& byte) { return Read(&byte, 1) == 1; }
    void Put(BYTE byte) { Write(&byte, 1); }
    void Flush();
    BOOL GetLine(CString& line);

protected:
    virtual int ReadHeader();
    // The position after the next token, or null when the text holds none.
    static const char* GetToken(const char* text, CString& token);
    static const char* SkipWhitespace(const char* text);
    void WriteEntry(const char* key, const char* value);
    void PutEoln();

private:
    void Init();
    void WriteBytes(const void* buffer, UINT count);
    void WriteText(const char* text);
    // Marks the header bad, keeping the first reason.
    void Fail(std::string reason);

    std::istream* m_pIs = nullptr;
    std::ostream* m_pOs = nullptr;
    CFile* m_pFile = nullptr;
    std::vector<CString> m_comments;
    Mode m_nMode;
    UINT m_nFlags = 0;
    UINT m_nBlockSize = kMaxBlockSize;
    int m_bEof = 0;
    int m_bHeaderWritten = 0;
    UINT m_nSampleRate = 0;
    ULONG m_nVectorSize = 0;
    CString m_strSerialNum;
    int m_nCalMethod = 1;
    int m_nMicInvDelay = 0;
    double m_dScale = 1.0;
    double m_dMicScale = 1.0;
    std::string m_strError;
};
