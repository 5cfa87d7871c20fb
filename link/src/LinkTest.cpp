/*
 * Imitates a device without any port: TxData remembers the last command and RxData makes up a
 * fixed reply to it. The port methods do nothing or report success. m_mutex guards the remembered
 * command, the only thing the two methods share.
 */
#include "link/LinkTest.h"

#include "LinkStatics.h"

#include <algorithm>
#include <cstring>

CLinkTest::CLinkTest()
{
    Construct(0);
}

CLinkTest::~CLinkTest()
{
    Destruct();
}

void CLinkTest::ChangeBaudRate() {}

void CLinkTest::ChangePortSettings() {}

void CLinkTest::CloseSerialPort()
{
    EmptyQueue();
}

int CLinkTest::OpenSerialPort()
{
    ResetByteCounters();
    return 1;
}

int CLinkTest::Purge()
{
    return 1;
}

// Reports success but a count of 0, so no byte is ever delivered here; replies come from RxData.
DWORD CLinkTest::RxChar(char* byte, DWORD* count, DWORD)
{
    *byte = '\0';
    if (count != nullptr)
        *count = 0;
    return 0;
}

int CLinkTest::WritePort(const char*, int, DWORD)
{
    return 1;
}

DWORD CLinkTest::TxData(const char* data, int size)
{
    // A negative size gives an empty command.
    std::string text(data, static_cast<std::size_t>(std::max(size, 0)));
    // Upper case lets RxData compare exactly: getmode becomes GETMODE, and the line feed at the
    // end must still be there to match.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strLastCommand = text;
    return 1;
}

int CLinkTest::RxData(char* buffer, int maxLen, int, int)
{
    std::string command;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        command = m_strLastCommand;
    }
    // The answer to a command not listed below. Reading does not use up the command, so a second
    // call builds the same reply again.
    std::string reply = "\r\nOK\r\n";
    if (command == "INFO\n")
        reply = std::string("\r\nINFO=") + kMakerIdentity +
                ";CODE VERSION=0x00431302;FILTER_FLASH=0x00364100;MSAMPLE RATE=0x0000bb80;"
                "MAX_FLENGTH=0x00001000;SERIAL=0x3a000008;SERIAL2=0x00868b9b;"
                "MBSIZE=0x00000100;FCOMP=0x00000003\r\n";
    else if (command == "GETMODE\n")
        reply = "\r\nMODE=0x00006472";
    else if (command == "GETSTAT\n")
        reply = "\r\nSTAT=0x00100811";
    // Never more than the caller's buffer holds.
    const int count = std::min(static_cast<int>(reply.size()), std::max(maxLen, 0));
    std::memcpy(buffer, reply.data(), static_cast<std::size_t>(count));
    buffer[count] = '\0';
    return count;
}
