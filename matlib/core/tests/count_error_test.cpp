/*
 * Checks the text of the count errors against literal strings, for outputs and for inputs.
 */
#include "CountError.h"

#include <gtest/gtest.h>

namespace {

using rindle::detail::countErrorText;
using rindle::detail::CountKind;

TEST(CountErrorText, ReadsExactlyAsTheRunTimeWroteIt)
{
    EXPECT_EQ(countErrorText("impulse", 1, CountKind::Outputs, 1),
              "Run-time Error: File: impulse Line: 1 Column: 1 The function \"impulse\" was "
              "called with more than the declared number of outputs (1).");
    // For a local function the full owner/local name appears in both places, and the line is the
    // local's own, here 141 instead of 1.
    EXPECT_EQ(countErrorText("preprocess/ConvertSmoothness", 141, CountKind::Inputs, 1),
              "Run-time Error: File: preprocess/ConvertSmoothness Line: 141 Column: 1 The "
              "function \"preprocess/ConvertSmoothness\" was called with more than the declared "
              "number of inputs (1).");
}

} // namespace
