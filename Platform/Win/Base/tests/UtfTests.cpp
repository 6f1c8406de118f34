/*
 * Checks the codec of Utf.h against tables of literal bytes and code units, each row giving an
 * input and its expected result, plus one sweep over the Unicode scalar values. The conversions
 * are run in both directions where they must invert each other, and the decoders are also checked
 * for the unit counts they report. Malformed input gets as much attention as good text: cut,
 * overlong and surrogate sequences appear under decoding, path conversion and length measuring.
 * The tests share no state, so they can run in any order.
 */
#include "Platform/Win/Base/Utf.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using win::Utf8Form;

TEST(Utf, Utf8AndUtf16RoundTrip)
{
    // The same row serves both directions, so one wrong literal shows up as a failure each way.
    struct Case {
        std::string narrow;
        std::u16string wide;
    };
    const Case cases[] = {
        {"Clip", u"Clip"},
        {"Caf\xC3\xA9", u"Caf\u00E9"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        {"\xF0\x9F\x8E\xAC", u"\U0001F3AC"}, // a surrogate pair
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win::Utf8ToUtf16(c.narrow), c.wide) << c.narrow;
        EXPECT_EQ(win::Utf16ToUtf8(c.wide), c.narrow) << c.narrow;
    }
}

// A file's name is bytes: every name comes back from its wide form byte for
// byte, well-formed UTF-8 as the text it is, each other byte as a lone low
// surrogate of its own.
TEST(Utf, PathsComeBackFromTheirWideFormByteForByte)
{
    struct Case {
        const char* what;
        std::string path;
        std::u16string wide;
    };
    const Case cases[] = {
        {"plain", "/tmp/clip.avi", u"/tmp/clip.avi"},
        {"UTF-8", "/tmp/Caf\xC3\xA9 \xF0\x9F\x8E\xAC.avi", u"/tmp/Caf\u00E9 \U0001F3AC.avi"},
        {"Latin-1 byte", "/tmp/caf\xE9.avi", u"/tmp/caf\xDCE9.avi"},
        {"stray continuation", "a\x80" "b", u"a\xDC80" "b"},
        {"cut sequence", "a\xE2\x82", u"a\xDCE2\xDC82"},
        {"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        {"overlong", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"FF before a character", "\xFF\xC3\xA9", u"\xDCFF\u00E9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win::PathToUtf16(c.path), c.wide) << c.what;
        EXPECT_EQ(win::PathFromUtf16(c.wide), c.path) << c.what;
    }
    // Wide text that no path gave: a pair whose low half is among the
    // escapes stays a pair; other lone surrogates are U+FFFD.
    const char16_t pair[] = {0xD800, 0xDC80, 0};
    // D800 DC80 is a true pair for U+10080, whose UTF-8 form is F0 90 82 80. Pairing must
    // therefore be tried before a low surrogate is read as an escaped byte, or this would end in a
    // bare 80.
    EXPECT_EQ(win::PathFromUtf16(pair), "\xF0\x90\x82\x80");
    const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC10, 0};
    // DC10 would stand for byte 10, which is ASCII and starts a sequence by itself, so it is no
    // escape and becomes U+FFFD like the unpaired D800.
    EXPECT_EQ(win::PathFromUtf16(lone), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
    // A fixed buffer takes the whole path or nothing.
    char16_t buffer[8];
    // Four units and the terminator fill the five exactly, which pins the boundary of the size
    // check.
    EXPECT_TRUE(win::CopyPathToUtf16("caf\xE9", buffer, 5));
    EXPECT_EQ(std::u16string(buffer), u"caf\xDCE9");
    EXPECT_FALSE(win::CopyPathToUtf16("caf\xE9s", buffer, 5));
    // The earlier call left 'c' here, so a zero proves that the failed call emptied the buffer.
    EXPECT_EQ(buffer[0], 0);
}

TEST(Utf, SequenceLengthDependsOnTheForm)
{
    struct Case {
        const char* what;
        std::string bytes;
        size_t wellFormed;
        size_t shaped;
    };
    // The two length columns part where the shape is right but the value is not: F4 90 80 80 would
    // be U+110000, so it is 0 as well-formed and 4 as shaped. F8 lies past the last shaped lead F7
    // and is 0 in both.
    const Case cases[] = {
        {"empty", "", 0, 0},
        {"ascii", "a", 1, 1},
        {"two bytes", "\xC3\xA9", 2, 2},
        {"three bytes", "\xE2\x82\xAC", 3, 3},
        {"four bytes", "\xF0\x9F\x8E\xAC", 4, 4},
        {"overlong two", "\xC0\x80", 0, 2},
        {"overlong three", "\xE0\x80\x80", 0, 3},
        {"overlong four", "\xF0\x80\x80\x80", 0, 4},
        {"surrogate", "\xED\xA0\x80", 0, 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 4},
        {"lead F5", "\xF5\x80\x80\x80", 0, 4},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", 0, 0},
        {"continuation", "\x80", 0, 0},
        {"cut", "\xE2\x82", 0, 0},
        {"broken", "\xE2\x28\xA1", 0, 0},
        {"FF", "\xFF", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win::Utf8SequenceLength(c.bytes), c.wellFormed) << c.what;
        EXPECT_EQ(win::Utf8SequenceLength(c.bytes, Utf8Form::Shaped), c.shaped) << c.what;
    }
}

// The well-formed sequences are exactly the encodings of the scalar values,
// and the first two bytes of one decide it (the others are any continuation
// bytes): every pair of first bytes is checked against the encodings.
TEST(Utf, WellFormedSequencesAreExactlyTheEncodingsOfScalarValues)
{
    // Indexed by first and second byte; an entry left at 0 means that no scalar value's encoding
    // begins with that pair.
    std::vector<std::array<size_t, 256>> lengthOf(256, std::array<size_t, 256>{});
    std::vector<int> units;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not scalar values. Skipping them leaves ED A0 to ED BF at 0 in the table,
        // which the second half then demands of Utf8SequenceLength.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string narrow;
        win::AppendUtf8(narrow, c);
        std::u16string wide;
        win::AppendUtf16(wide, c);
        // Emptied on each pass so that the comparison does not depend on what DecodeUtf8 does with
        // entries already there.
        units.clear();
        ASSERT_EQ(win::DecodeUtf8(narrow, &units), std::u32string(1, c)) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(units, std::vector<int>{static_cast<int>(narrow.size())}) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(win::DecodeUtf16(wide), std::u32string(1, c)) << std::hex << static_cast<unsigned>(c);
        // One-byte encodings have no second byte to index by.
        if (narrow.size() > 1)
            lengthOf[static_cast<unsigned char>(narrow[0])][static_cast<unsigned char>(narrow[1])] = narrow.size();
    }
    // Leads below 0x80 are left out: they are complete by themselves, whatever byte follows.
    for (int lead = 0x80; lead < 0x100; ++lead) {
        for (int second = 0; second < 0x100; ++second) {
            // The two ends of the continuation range stand for the later bytes. E0 A0 must measure
            // 3 with either, as U+0800 is E0 A0 80, while the overlong E0 80 must measure 0.
            for (char rest : {'\x80', '\xBF'}) {
                // Four bytes suffice for the longest sequence; a shorter one is measured at the
                // start and the surplus is ignored.
                std::string bytes = {static_cast<char>(lead), static_cast<char>(second), rest, rest};
                ASSERT_EQ(win::Utf8SequenceLength(bytes), lengthOf[lead][second]) << std::hex << lead << " " << second;
            }
        }
    }
}

TEST(Utf, DecodingUtf8ReplacesEachByteThatStartsNoSequence)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::u32string text;
        std::vector<int> units;
    };
    // The unit counts add up to the input's byte count: 2 + 1 + 4 covers the seven bytes of the
    // mixed row. A cut E2 82 gives two replacements of one byte each, not one of two.
    const Case cases[] = {
        {"stray byte", "a\xFF" "b", U"a\uFFFDb", {1, 1, 1}},
        {"cut sequence", "\xE2\x82", U"\uFFFD\uFFFD", {1, 1}},
        {"mixed widths", "\xC3\xA9x\xF0\x9F\x8E\xAC", U"\u00E9x\U0001F3AC", {2, 1, 4}},
        {"encoded surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", {1, 1, 1}},
        {"overlong", "\xC0\x80", U"\uFFFD\uFFFD", {1, 1}},
        {"empty", "", U"", {}},
    };
    for (const Case& c : cases) {
        std::vector<int> units;
        EXPECT_EQ(win::DecodeUtf8(c.bytes, &units), c.text) << c.what;
        EXPECT_EQ(units, c.units) << c.what;
    }
}

TEST(Utf, DecodingUtf16ReplacesLoneSurrogates)
{
    struct Case {
        const char* what;
        std::u16string units16;
        std::u32string text;
        std::vector<int> units;
    };
    const Case cases[] = {
        {"pair", u"\U0001F3AC", U"\U0001F3AC", {2}},
        {"lone high", {u'x', 0xD800, u'y'}, U"x\uFFFDy", {1, 1, 1}},
        {"high at the end", {u'x', 0xD800}, U"x\uFFFD", {1, 1}},
        {"low before high", {0xDC00, 0xD800}, U"\uFFFD\uFFFD", {1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<int> units;
        EXPECT_EQ(win::DecodeUtf16(c.units16, &units), c.text) << c.what;
        EXPECT_EQ(units, c.units) << c.what;
        // A replacement in the expected text can stand for a lone surrogate here because no input
        // row contains U+FFFD itself.
        EXPECT_EQ(win::IsWellFormedUtf16(c.units16), c.text.find(win::kReplacementCharacter) == std::u32string::npos)
            << c.what;
    }
}

TEST(Utf, EncodingWritesWhatIsNoScalarValueAsTheReplacement)
{
    // The first and last surrogate and the first value past the Unicode range, each at the edge of
    // what is refused.
    const std::u32string unencodable = {0xD800, 0xDFFF, 0x110000};
    EXPECT_EQ(win::EncodeUtf8(unencodable), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(win::EncodeUtf16(unencodable), u"\uFFFD\uFFFD\uFFFD");
}

TEST(Utf, WellFormedUtf8HasASequenceAtEveryStep)
{
    // Empty text has nothing malformed in it and counts as well-formed.
    EXPECT_TRUE(win::IsWellFormedUtf8(""));
    EXPECT_TRUE(win::IsWellFormedUtf8("Caf\xC3\xA9 \xF0\x9F\x8E\xAC"));
    EXPECT_FALSE(win::IsWellFormedUtf8("Caf\xC3"));
    EXPECT_FALSE(win::IsWellFormedUtf8("\xC0\x80"));
}

TEST(Utf, CutLengthNeverEndsInsideASequence)
{
    struct Case {
        std::string text;
        size_t maxBytes;
        size_t expected;
    };
    // With "a" and a three-byte character, a limit of 3 lands on a continuation byte and backs up
    // over 82 to the lead E2, leaving 1. A limit of 4 takes the whole text. Text made of
    // continuation bytes backs up to 0.
    const Case cases[] = {
        {"abc", 5, 3},
        {"abc", 2, 2},
        {"a\xC3\xA9", 2, 1},
        {"a\xE2\x82\xAC", 3, 1},
        {"a\xE2\x82\xAC", 4, 4},
        {"\xC3\xA9", 0, 0},
        {"\x80\x80\x80", 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win::Utf8CutLength(c.text, c.maxBytes), c.expected) << c.text << " / " << c.maxBytes;
}

TEST(Utf, PrefixLengthCountsTheBytesThatStartCharacters)
{
    struct Case {
        std::string text;
        size_t characters;
        size_t expected;
    };
    // Characters are counted by their starting bytes, so a stray 80 adds to the length but not to
    // the count: three characters of "\x80abcd" take 4 bytes. Asking for more than there are gives
    // the whole text.
    const Case cases[] = {
        {"abcdef", 3, 3},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, 6},
        {"ab", 3, 2},
        {"\x80" "abcd", 3, 4}, // a leading continuation byte starts nothing
        {"", 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win::Utf8PrefixLength(c.text, c.characters), c.expected) << c.text;
}

} // namespace
