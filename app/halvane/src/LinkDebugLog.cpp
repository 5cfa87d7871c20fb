/*
 * Decides which link messages the debug log shows and turns their text into single printable
 * lines. A message type maps to one or two filters, and a type is shown when one of its filters is
 * on. The filters and the window position are loaded from and saved to a settings store, under
 * value names that sit beside the captions in one table.
 */
#include "halvane/LinkDebugLog.h"

#include "link/LinkMsg.h"

// Rows are found by position: Load and Save use the LDF_ value as index, so the order here must
// follow those constants.
const std::array<LinkDebugFilterInfo, LDF_COUNT>& LinkDebugFilters()
{
    static const std::array<LinkDebugFilterInfo, LDF_COUNT> filters{{
        {"&Measurement", "ShowMeasureMsgs"},
        {"&Filter Bank", "ShowFilterBankMsgs"},
        {"&Volume", "ShowVolumeMsgs"},
        {"&Other", "ShowMiscMsgs"},
        {"&Info", "ShowInfoMsgs"},
        {"Read/Write/&Load", "ShowRWMsgs"},
    }};
    return filters;
}

CLinkDebugLog::CLinkDebugLog()
{
    // Everything is shown until Load says otherwise. Load passes the present values as defaults,
    // so an entry missing from the store leaves its filter or coordinate unchanged.
    m_abFilters.fill(true);
}

bool CLinkDebugLog::Shows(int msgType) const
{
    switch (msgType) {
    case MSG_TEST:
    case MSG_INFO:
        return Filter(LDF_INFO);
    case MSG_BENABLE:
    case MSG_BUSE:
    case MSG_GETBNAME:
        return Filter(LDF_FILTER_BANK);
    case MSG_BWRITE:
        // This type belongs to two groups and is hidden only when both filters are off; the same
        // holds for the measurement reads and writes below.
        return Filter(LDF_FILTER_BANK) || Filter(LDF_READ_WRITE);
    case MSG_CANCEL:
    case MSG_GETMTYPE:
    case MSG_MCONFID:
    case MSG_MDIS:
    case MSG_MRUN:
    case MSG_MSETUP:
    case MSG_MSTATUS:
    case MSG_MUTE:
        return Filter(LDF_MEASUREMENT);
    case MSG_MREAD:
    case MSG_MWRITE:
        return Filter(LDF_MEASUREMENT) || Filter(LDF_READ_WRITE);
    case MSG_EREAD:
    case MSG_EWRITE:
    case MSG_LOAD:
    case MSG_PREAD:
    case MSG_PWRITE:
    case MSG_SAVE:
        return Filter(LDF_READ_WRITE);
    case MSG_GETLEV:
    case MSG_SIGAIN:
    case MSG_SOVOL:
    case MSG_SAVESET:
        return Filter(LDF_VOLUME);
    default:
        // Types without a case of their own land here, so a newly added message type shows under
        // Other until it is listed above.
        return Filter(LDF_OTHER);
    }
}

std::string CLinkDebugLog::DisplayText(const std::string& line)
{
    std::string text;
    text.reserve(line.size() + 1);
    for (const char c : line) {
        // Taken as unsigned, since a plain char may be negative for bytes above 127, and these
        // would then be escaped as control characters.
        const auto code = static_cast<unsigned char>(c);
        if (c == '\\') {
            text += "\\\\";
        } else if (code < 32) {
            text += '\\';
            // Line feed and carriage return get their usual letters; other control codes count up
            // from 'a', so code 1 becomes \b and a tab, code 9, becomes \j.
            text += c == '\n' ? 'n' : c == '\r' ? 'r' : static_cast<char>(code + 97);
        } else {
            text += c;
        }
    }
    text += '\n';
    return text;
}

// Gives the stop line only on the step from running to stopped. A repeated stop and a restart
// return an empty string.
std::string CLinkDebugLog::SetStopped(bool stopped)
{
    const std::string line = stopped && !m_bStopped ? kLinkDebugStopped : "";
    m_bStopped = stopped;
    return line;
}

void CLinkDebugLog::Load(ISettingsStore& store)
{
    for (int i = 0; i < LDF_COUNT; ++i)
        m_abFilters[static_cast<std::size_t>(i)] =
            store.GetInt(kLinkDebugSection,
                         LinkDebugFilters()[static_cast<std::size_t>(i)].szValueName,
                         m_abFilters[static_cast<std::size_t>(i)] ? 1 : 0) != 0;
    x = store.GetInt(kLinkDebugSection, "LinkDebugXPos", x);
    y = store.GetInt(kLinkDebugSection, "LinkDebugYPos", y);
}

void CLinkDebugLog::Save(ISettingsStore& store) const
{
    for (int i = 0; i < LDF_COUNT; ++i)
        store.WriteInt(kLinkDebugSection,
                       LinkDebugFilters()[static_cast<std::size_t>(i)].szValueName,
                       m_abFilters[static_cast<std::size_t>(i)] ? 1 : 0);
    store.WriteInt(kLinkDebugSection, "LinkDebugXPos", x);
    store.WriteInt(kLinkDebugSection, "LinkDebugYPos", y);
}
