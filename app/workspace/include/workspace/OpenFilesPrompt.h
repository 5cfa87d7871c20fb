#pragma once

// An open dialog that takes several files: its title, default extension, filter of
// "description|patterns|...|" pairs, initial folder and dialog flags.
#include "win/WinTypes.h"

#include <string>

struct OpenFilesPrompt
{
    std::string title;
    std::string defaultExtension;
    std::string filter;
    std::string folder;
    DWORD flags = 0;
};
