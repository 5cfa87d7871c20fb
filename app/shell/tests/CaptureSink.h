/*
 * Keeps message boxes from being displayed in tests: constructing the object installs it through
 * SetMessageSink, destroying it clears the sink rather than restoring an earlier one.
 */
#pragma once

#include "shell/MessageSink.h"

#include <string>
#include <vector>

// Captures every box and answers with `answer`.
class CaptureSink : public IMessageSink
{
public:
    struct Box
    {
        std::string text;
        UINT style;
        UINT help;
    };
    CaptureSink() { SetMessageSink(this); }
    ~CaptureSink() { SetMessageSink(nullptr); }
    int ShowMessage(const std::string& text, UINT style, UINT help) override
    {
        boxes.push_back({text, style, help});
        return answer;
    }
    std::vector<Box> boxes;
    int answer = IDOK;
};
