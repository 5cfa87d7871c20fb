#pragma once

// The link debug window's rules without its window: which command types each filter shows,
// how a line is written out, the stop switch, and the filters and position kept in the settings.
#include "halvane/AppSettings.h"
#include "halvane/SettingsStore.h"

#include <array>
#include <string>

inline constexpr char kLinkDebugTitle[] = "Link Debug";
inline constexpr char kLinkDebugStopped[] = "LINK DEBUG STOPPED";
// The settings of the application "Debug" under the company key.
inline constexpr char kLinkDebugApplication[] = "Debug";
inline constexpr char kLinkDebugSection[] = "LinkDebugXPos";

enum LinkDebugFilter {
    LDF_MEASUREMENT = 0,
    LDF_FILTER_BANK,
    LDF_VOLUME,
    LDF_OTHER,
    LDF_INFO,
    LDF_READ_WRITE,
    LDF_COUNT
};

struct LinkDebugFilterInfo
{
    const char* szCaption;
    const char* szValueName;
};

const std::array<LinkDebugFilterInfo, LDF_COUNT>& LinkDebugFilters();

class CLinkDebugLog
{
public:
    CLinkDebugLog();

    bool Filter(LinkDebugFilter filter) const { return m_abFilters[filter]; }
    void SetFilter(LinkDebugFilter filter, bool on) { m_abFilters[filter] = on; }
    // Whether the filters let a line of this command type through.
    bool Shows(int msgType) const;

    // The text appended for a line: backslashes doubled, control codes written as a backslash
    // and a letter, then a line feed.
    static std::string DisplayText(const std::string& line);

    bool IsStopped() const { return m_bStopped; }
    // The line to add when the stop button changes, empty when none; then the switch follows.
    std::string SetStopped(bool stopped);

    void Load(ISettingsStore& store);
    void Save(ISettingsStore& store) const;
    // The window's screen top-left; kNoPosition until one is remembered.
    int x = kNoPosition;
    int y = kNoPosition;

private:
    std::array<bool, LDF_COUNT> m_abFilters{};
    bool m_bStopped = false;
};
