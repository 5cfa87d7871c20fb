#pragma once

// The message boxes of the output sheet's pages, for sources that read their fields with the
// dialog exchange: its header and the message boxes' header each define the dialog results, so
// the two meet only here.
#include <string>

// A warning box with the text.
void ShowPageWarning(const std::string& text);
// Inside a catch block: reports the exception in flight through the standard error reporting.
void ReportPageException();
