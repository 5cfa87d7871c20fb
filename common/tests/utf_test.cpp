/*
 * Checks UTF-8 decoding under the structural and the strict rule, and conversion to and from
 * UTF-16. The same bytes are decoded under both rules to show where they part: overlong forms and
 * encoded surrogates pass only the structural one. A length of 0 means the sequence was refused.
 */
#include "common/Utf.h"

#include <gtest/gtest.h>

namespace {

using sorvan::utf::DecodeAt;
using sorvan::utf::Rule;

TEST(Utf, DecodeByRule)
{
    // For example, C3 A9 gives 3 * 64 + 0x29 = 0xE9, and ED A0 80 gives 0xD000 + 0x800 = 0xD800.
    const struct
    {
        const char* name;
        std::string bytes;
        std::size_t structural, strict; // lengths taken; 0 where refused
        char32_t value;
    } cases[] = {
        {"ascii", "A", 1, 1, U'A'},
        {"two bytes", "\xC3\xA9", 2, 2, 0xE9},
        {"four bytes", "\xF0\x9F\x8E\xB5", 4, 4, 0x1F3B5},
        {"overlong nul", std::string("\xC0\x80", 2), 2, 0, 0},
        {"encoded surrogate", "\xED\xA0\x80", 3, 0, 0xD800},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0, 0},
        {"lone continuation", "\x80", 0, 0, 0},
        {"cut short", "\xE2\x82", 0, 0, 0},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto structural = DecodeAt(c.bytes, 0, Rule::Structural);
        EXPECT_EQ(structural.second, c.structural);
        if (c.structural) {
            EXPECT_EQ(structural.first, c.value);
        }
        EXPECT_EQ(DecodeAt(c.bytes, 0, Rule::Strict).second, c.strict);
    }
}

TEST(Utf, Utf16ToUtf8PairsAndUnpairedSurrogates)
{
    using sorvan::utf::Unpaired;
    using sorvan::utf::Utf8FromUtf16;
    // The literal is split because a hex escape takes in every hex digit that follows, and the e
    // would become part of \xB5.
    EXPECT_EQ(Utf8FromUtf16(u"\U0001F3B5e\u00E9"), "\xF0\x9F\x8E\xB5" "e\xC3\xA9");
    const std::u16string lone = {u'a', char16_t(0xD800), u'b'};
    EXPECT_EQ(Utf8FromUtf16(lone), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Utf8FromUtf16(lone, Unpaired::Keep), "a\xED\xA0\x80" "b");
    std::u16string back;
    for (std::size_t i = 0; i < 4;) {
        const std::string text = "\xF0\x9F\x8E\xB5";
        const auto [c, length] = DecodeAt(text, i, Rule::Strict);
        sorvan::utf::AppendUtf16(back, c);
        i += length;
    }
    EXPECT_EQ(back, u"\U0001F3B5");
}

TEST(Utf, Utf16FromUtf8GivesEachStrayByteToTheCaller)
{
    const std::string text = "a\xC3\xA9\x80\xF0\x9F\x8E\xB5\xE2\x82";
    std::u16string strays;
    const auto stray = [&](unsigned char byte) {
        strays += char16_t{byte};
        return U'?';
    };
    // The bytes 80, E2 and 82 are stray: the last two begin a three-byte sequence that the text
    // cuts short, and each gets its own call and its own question mark.
    EXPECT_EQ(sorvan::utf::Utf16FromUtf8(text, Rule::Strict, stray), u"a\u00E9?\U0001F3B5??");
    EXPECT_EQ(strays, (std::u16string{0x80, 0xE2, 0x82}));
    // The rule decides what is stray: an overlong form passes only the structural one.
    const std::string overlong("\xC0\x80", 2);
    const auto question = [](unsigned char) { return U'?'; };
    EXPECT_EQ(sorvan::utf::Utf16FromUtf8(overlong, Rule::Structural, question),
              std::u16string(1, u'\0'));
    EXPECT_EQ(sorvan::utf::Utf16FromUtf8(overlong, Rule::Strict, question), u"??");
}

} // namespace
