#pragma once

// The program's own texts: messages, status-bar texts and titles, by string id where they have
// one, used exactly as written.
#include "win/WinTypes.h"

#include <string>

inline constexpr char kOleInitFailed[] = "Ole initialization failed";
inline constexpr char kSocketsInitFailed[] = "Sockers initialization failed";
inline constexpr char kPathTooLong[] =
    "File path exceeds maximum specifications. Registry settings will be lost.\n";
inline constexpr char kNameLibraryUnusable[] =
    "Unable to access PELMO.DLL resources, please contact Tavo";
inline constexpr char kRoomMeasurementUnsupported[] =
    "The software has detected that you do not have a version of Kwt firmware that allows this "
    "feature. Please connect an updated Kwt to enable this functionality.";
inline constexpr char kControlPanelName[] = "Kwt Control Panel";
inline constexpr char kNoProject[] = "No Project";
inline constexpr char kOptionsTitle[] = "Configuration Options";
inline constexpr char kNoLinkTip[] = "No Tavo Link";
inline constexpr char kLinkOkTip[] = "Tavo Link OK";
// The end of the status bar's prompt while the link is down, left off where the pane has no room.
inline constexpr char kLinkDownPromptAdvice[] = " See Link > Configuration.";
// Under the reason in the indicator's tool tip while the link is down.
inline constexpr char kLinkDownTipAdvice[] =
    "Choose the link in Link > Configuration; double-click here to see the link's traffic.";
// A name library that cannot be read is kept as it is and another file takes its place.
inline constexpr char kNameLibraryReplaced[] =
    "The name library \"%s\" could not be opened. It is left unchanged, and a new, empty name "
    "library is kept in \"%s\" instead.";

inline constexpr UINT IDS_FIRST_RUN_COMMS = 51474;
inline constexpr UINT IDS_INSTALL_MICROPHONE = 51481;
inline constexpr UINT IDS_OPEN_PROJECT_WARNING = 51548;
inline constexpr UINT IDS_ALL_FILES = 61442;
inline constexpr UINT IDS_DONT_SHOW = 585;
inline constexpr UINT IDS_TITLE_CHART_TOOLS = 395;
inline constexpr UINT IDS_TITLE_WIZARDS = 661;
inline constexpr UINT IDS_TITLE_STANDARD = 492;
inline constexpr UINT IDS_TITLE_PROJECT_EXPLORER = 669;

// The text of a string id; empty for an id that has none.
std::string LoadMessage(UINT id);

// "%s V%d": the settings of each major version stay apart.
std::string MakeApplicationName(const std::string& productName, int majorVersion);
// "v%d.%02d.%02d.%02d", dropping the last parts while they are 0 (down to two parts).
std::string FormatVersion(const char* prefix, int major, int minor, int release, int build);
// "%s - %s" with the frame's title and the project name, "No Project" for an empty name.
std::string MakeFrameTitle(const std::string& frameTitle, const std::string& projectName);
// "DontShow%d" with the message id.
std::string WarningFlagName(UINT messageId);
