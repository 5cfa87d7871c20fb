#pragma once

// The device's fault record as plain text for the user to send to technical support, and its
// read and clear.
#include "link/LinkMsg.h"

#include <string>

// The record as text: the three stacks with their counts, then the processor flag.
std::string FormatFaultRecord(const _E2ASSERT& record);

class CLink;

class CAssertInfoModel
{
public:
    explicit CAssertInfoModel(CLink* link) : m_pLink(link) {}

    // Reads the record, waiting for the device; a failure becomes the text.
    void Read();
    const std::string& Text() const { return m_strText; }
    // Asks the device to clear its record without waiting; once only.
    void Clear();
    bool CanClear() const { return m_bCanClear; }

private:
    CLink* m_pLink;
    std::string m_strText;
    bool m_bCanClear = true;
};
