// Settings files as a user may leave them (hand edits, cut files, other programs' INI text)
// through the reader and writer: nothing may crash, and what is written reads back as the same
// settings.
#include "IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using win_detail::IniFile;
    const std::string text(reinterpret_cast<const char*>(data), size);
    int damaged = 0;
    const IniFile read = IniFile::Parse(text, &damaged);
    if (damaged < 0)
        std::abort();
    const std::string written = read.Text();
    int again = -1;
    const IniFile reread = IniFile::Parse(written, &again);
    // What this store writes is never damaged, and is written again the same way.
    if (again != 0 || reread.Text() != written)
        std::abort();
    return 0;
}
