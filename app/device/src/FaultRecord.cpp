/*
 * Fetches an assert record over a link, formats it as lines of text and can ask the device to
 * clear it. CAssertInfoModel keeps either the formatted record or an error message in m_strText.
 */
#include "device/FaultRecord.h"

#include "common/InstancePtr.h"
#include "link/LinkWrap.h"
#include "link/RespCode.h"

#include <cstdio>

namespace {

void Line(std::string& text, const char* format, unsigned value)
{
    // The formats used here all stay well below 32 characters; snprintf would cut a longer line.
    char line[32];
    std::snprintf(line, sizeof line, format, value);
    text += line;
}

} // namespace

std::string FormatFaultRecord(const _E2ASSERT& record)
{
    std::string text;
    Line(text, "PCSTACK\r\n%d\r\n", 3);
    for (DWORD word : record.adwPCStack)
        Line(text, "0x%08x\r\n", word);
    for (DWORD word : record.adwExtra)
        Line(text, "0x%08x\r\n", word);
    Line(text, "CSTACK\r\n%d\r\n", 6);
    for (DWORD word : record.adwCStack)
        Line(text, "0x%08x\r\n", word);
    Line(text, "OVLSTACK\r\n%d\r\n", 3);
    // Bits 30 and 31 are not the device's; bit 29 is the processor flag, shown once below.
    for (DWORD word : record.adwOvlStack) {
        // For 0x25001234 the two lines show 0x00001234 and 0x00000005; if it is the first word,
        // its bit 29 gives 0x01 under CPUA.
        Line(text, "0x%08x\r\n", word & 0xFFFFFFu);
        Line(text, "0x%08x\r\n", (word >> 24) & 0x1Fu);
    }
    text += "CPUA\r\n";
    Line(text, "0x%02x\r\n", (record.adwOvlStack[0] >> 29) & 0x1u);
    return text;
}

void CAssertInfoModel::Read()
{
    CLinkWrap wrap(m_pLink);
    _E2ASSERT record{};
    const RespCode result = wrap.ReadAssert(&record);
    wrap.SetLink(nullptr);
    if (result != RC_OK) {
        m_strText = "Couldn't retrieve Tavo info: " + GetCorvelErrorType(result);
        return;
    }
    m_strText = FormatFaultRecord(record);
}

void CAssertInfoModel::Clear()
{
    if (!m_bCanClear)
        return;
    TInstancePtr<CLinkMsg> msg = new CLinkMsg;
    CLinkWrap wrap(m_pLink);
    // The link keeps its own reference while the request is queued; nothing waits for it.
    wrap.ClearAssert(msg.get());
    wrap.SetLink(nullptr);
    // Dropped without waiting for a reply, so a second call sends nothing.
    m_bCanClear = false;
}
