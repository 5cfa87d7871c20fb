#pragma once

// Installing microphone calibration files into the specifications library, and the check a
// measurement makes that one is installed.
#include "pelmo/classes/RootInterfaces.h"
#include "win/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

// Installs every file in the order given: a name that does not end in ".mic" (case-sensitive)
// is refused with "Invalid File type"; a file the reader cannot read, or one without a serial
// number, is passed over; a serial number already installed leaves that microphone as it is.
// A new microphone's ID text goes to `rememberedMicrophone` (it becomes the selected one).
// TRUE when at least one microphone was installed.
BOOL InstallMicrophoneFiles(ISpecifications* specifications, const std::vector<std::string>& paths,
                            std::string* rememberedMicrophone);

// The folder the next install dialog opens in: the chosen path without its file name.
std::string MicrophoneFolderOf(const std::string& chosenPath);

// FALSE without the library. Without any microphone `ask` puts the question (IDYES or IDNO)
// and a yes runs `install`, whose failure is the only other FALSE.
BOOL CheckMicrophoneInstalled(ISpecifications* specifications, const std::function<int()>& ask,
                              const std::function<BOOL()>& install);

inline constexpr char kInvalidFileType[] = "Invalid File type";
// The question `ask` puts (message 51481).
inline constexpr char kInstallMicrophoneQuestion[] =
    "Prior to performing a measurement, you should install a microphone calibration file from "
    "your installation CD. Would you like to do that now?";
