/*
 * Tests a time held as hours, minutes, seconds and a fractional count of units, with a divisor
 * that says how many units make a second. The tests take such values through carrying, conversion
 * to and from single numbers, arithmetic, comparison and text. Most checks go through
 * ExpectFields, which compares the divisor too, so the right time in the wrong unit fails. Where
 * divisors differ, a new value comes out in microseconds, but an in-place change keeps the divisor
 * of its left side. Parse stores what it reads without carrying and leaves alone the fields that
 * the text does not reach, apart from the units.
 */
#include "Win32/Utils/MediaTime.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// The members stand in the order of the constructor's arguments, so a case reads like a
// constructor call.
struct Fields {
    DWORD hours;
    DWORD minutes;
    DWORD seconds;
    double units;
    DWORD unitsPerSecond;
};

CMediaTime MicrosecondTime(DWORD hours, DWORD minutes, DWORD seconds, double units)
{
    return CMediaTime(hours, minutes, seconds, units, CMediaTime::kMicroseconds);
}

// Goes through SetSeconds, which keeps the divisor given here: 2.5 seconds at 30 become 2 seconds
// and 15 units.
CMediaTime SecondsTime(double seconds, DWORD unitsPerSecond = CMediaTime::kMicroseconds)
{
    CMediaTime time(0, 0, 0, 0.0, unitsPerSecond);
    time.SetSeconds(seconds);
    return time;
}

// Deliberately odd fields, so that a test sees which ones Parse reached.
CMediaTime UnnormalisedMarkerTime()
{
    // None of these values is a default, so a field left alone can be told from one set to 0 or to
    // 1000000.
    CMediaTime time;
    time.m_nHours = 7;
    time.m_nMinutes = 8;
    time.m_nSeconds = 9;
    time.m_dUnits = 10.0;
    time.m_nUnitsPerSecond = 30;
    return time;
}

// Uses EXPECT, not ASSERT, so that one wrong field does not hide the others, and the label tells
// which table row failed.
void ExpectFields(const CMediaTime& time, const Fields& expected, const std::string& label)
{
    EXPECT_EQ(time.m_nHours, expected.hours) << label;
    EXPECT_EQ(time.m_nMinutes, expected.minutes) << label;
    EXPECT_EQ(time.m_nSeconds, expected.seconds) << label;
    EXPECT_DOUBLE_EQ(time.m_dUnits, expected.units) << label;
    EXPECT_EQ(time.m_nUnitsPerSecond, expected.unitsPerSecond) << label;
}

} // namespace

TEST(MediaTime, DefaultIsZeroMicroseconds)
{
    ExpectFields(CMediaTime(), {0, 0, 0, 0.0, 1000000}, "default");
}

TEST(MediaTime, ConstructorCarriesIntoLargerFields)
{
    // Carries run from the units upwards. In the first case 1500000 microseconds add 1 second to
    // 59, which fills the minute, which fills the hour, and 500000 microseconds remain. At a
    // divisor of 30, 75 units are 2 seconds and 15 units.
    struct Case {
        Fields given;
        Fields expected;
    };
    const Case cases[] = {
        {{0, 59, 59, 1500000.0, 1000000}, {1, 0, 0, 500000.0, 1000000}},
        {{0, 0, 125, 0.0, 1000000}, {0, 2, 5, 0.0, 1000000}},
        {{0, 0, 0, 3600000000.0, 1000000}, {1, 0, 0, 0.0, 1000000}},
        {{0, 0, 0, 2500.0, 1000}, {0, 0, 2, 500.0, 1000}},
        {{0, 0, 0, 75.0, 30}, {0, 0, 2, 15.0, 30}},
        {{0, 61, 0, 0.0, 1000000}, {1, 1, 0, 0.0, 1000000}},
        // Hours are never wrapped at 24.
        {{25, 0, 1, 0.0, 1000000}, {25, 0, 1, 0.0, 1000000}},
        // Carrying adds to what the fields already hold.
        {{1, 30, 50, 20000000.0, 1000000}, {1, 31, 10, 0.0, 1000000}},
        // Below zero is held as zero.
        {{0, 0, 0, -500000.0, 1000000}, {0, 0, 0, 0.0, 1000000}},
        {{0, 0, 0, -5000000.0, 1000000}, {0, 0, 0, 0.0, 1000000}},
        // A divisor of 0 would divide by zero everywhere.
        {{0, 0, 0, 1500000.0, 0}, {0, 0, 1, 500000.0, 1000000}},
    };
    for (const Case& c : cases) {
        CMediaTime time(c.given.hours, c.given.minutes, c.given.seconds, c.given.units, c.given.unitsPerSecond);
        ExpectFields(time, c.expected, std::to_string(c.given.units) + " units");
    }
}

TEST(MediaTime, NormalizeFromUnitsDiscardsTheWholeFields)
{
    CMediaTime time = MicrosecondTime(5, 6, 7, 0.0);
    // Writes the units directly, past the carrying in the constructor. They are then taken as the
    // whole time: 61.5 seconds give 1 minute, 1 second and 500000 microseconds, and the earlier
    // 5:06:07 is dropped.
    time.m_dUnits = 61500000.0;
    time.NormalizeFromUnits();
    ExpectFields(time, {0, 1, 1, 500000.0, 1000000}, "from units");
}

TEST(MediaTime, NonFiniteUnitsNormaliseToZero)
{
    CMediaTime time = MicrosecondTime(0, 0, 3, 0.0);
    // Infinity cannot be divided into seconds, so only the units are cleared and the 3 seconds
    // stay.
    time.m_dUnits = std::numeric_limits<double>::infinity();
    time.Normalize();
    ExpectFields(time, {0, 0, 3, 0.0, 1000000}, "infinite units");
}

TEST(MediaTime, FromMillisecondsGivesMicrosecondValues)
{
    // 3723004.5 ms is 3600000 + 120000 + 3000 + 4.5, so 1 hour, 2 minutes, 3 seconds and 4500
    // microseconds. A negative time is held as zero.
    struct Case {
        double milliseconds;
        Fields expected;
    };
    const Case cases[] = {
        {0.0, {0, 0, 0, 0.0, 1000000}},
        {1500.0, {0, 0, 1, 500000.0, 1000000}},
        {3723004.5, {1, 2, 3, 4500.0, 1000000}},
        {0.25, {0, 0, 0, 250.0, 1000000}},
        {-3.0, {0, 0, 0, 0.0, 1000000}},
    };
    for (const Case& c : cases)
        ExpectFields(CMediaTime::FromMilliseconds(c.milliseconds), c.expected, std::to_string(c.milliseconds));
}

TEST(MediaTime, SetSecondsKeepsTheDivisor)
{
    ExpectFields(SecondsTime(2.5, 30), {0, 0, 2, 15.0, 30}, "30 per second");
    // 3661.25 seconds are 1 hour, 1 minute and 1 second, and the remaining quarter second is 250
    // units at 1000 per second.
    ExpectFields(SecondsTime(3661.25, 1000), {1, 1, 1, 250.0, 1000}, "1000 per second");
}

TEST(MediaTime, ConversionsRoundToTheNearestUnit)
{
    // Reference time counts steps of 100 ns, ten million to the second. Halves round up: 1000.5 ms
    // become 1001, and 0.05 microseconds, half a step, become 1. Just below the half, 1000.4999 ms
    // stay 1000.
    struct Case {
        const char* label;
        CMediaTime time;
        LONGLONG milliseconds;
        LONGLONG referenceTime;
    };
    const Case cases[] = {
        {"1.0005 s", MicrosecondTime(0, 0, 1, 500.0), 1001, 10005000},
        {"1.0004999 s", MicrosecondTime(0, 0, 1, 499.9), 1000, 10004999},
        {"1 us", MicrosecondTime(0, 0, 0, 1.0), 0, 10},
        {"0.05 us", MicrosecondTime(0, 0, 0, 0.05), 0, 1},
        {"1 h", MicrosecondTime(1, 0, 0, 0.0), 3600000, 36000000000LL},
        {"12 frames at 30", CMediaTime(0, 0, 5, 12.0, 30), 5400, 54000000},
        {"250 ms at 1000", CMediaTime(0, 0, 0, 250.0, 1000), 250, 2500000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.time.GetMilliseconds(), c.milliseconds) << c.label;
        EXPECT_EQ(c.time.GetReferenceTime(), c.referenceTime) << c.label;
    }
}

TEST(MediaTime, TotalsCountEveryField)
{
    // The whole fields make 3600 + 120 + 3 = 3723 seconds, and 15 units at 30 add half a second.
    CMediaTime time(1, 2, 3, 15.0, 30);
    EXPECT_DOUBLE_EQ(time.GetTotalUnits(), 3723.0 * 30 + 15);
    EXPECT_DOUBLE_EQ(time.GetTotalMicroseconds(), 3723500000.0);
    EXPECT_DOUBLE_EQ(time.GetSeconds(), 3723.5);
}

TEST(MediaTime, ToCountTruncates)
{
    // Unlike the conversions above, a count drops its fraction, since a frame that has only begun
    // is not yet complete: 0.999 s at 25 is 24.975 and gives 24, and 2 s at 29.97 is 59.94 and
    // gives 59.
    struct Case {
        double seconds;
        double rate;
        LONGLONG count;
    };
    const Case cases[] = {
        {0.999, 25.0, 24},
        {1.0, 25.0, 25},
        {2.0, 29.97, 59},
        {0.0, 25.0, 0},
        {10.0, 44100.0, 441000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondsTime(c.seconds).ToCount(c.rate), c.count) << c.seconds << " s at " << c.rate;
}

// A frame's time, made from its number as the scenes make it (in
// microseconds), counts back to that number at its rate over an hour of
// frames, where floating point alone would give one less for some; a time a
// microsecond either side of it is truly between frames and truncates.
TEST(MediaTime, AWholeFrameTimeCountsBackToItsFrame)
{
    // 30000/1001 is not the same rate as 29.97, and neither gives frame times that are whole
    // microseconds.
    for (const double rate : {25.0, 29.97, 30000.0 / 1001.0, 30.0, 15.0}) {
        const LONGLONG frames = static_cast<LONGLONG>(3600 * rate);
        LONGLONG wrong = 0, first = -1;
        for (LONGLONG n = 0; n <= frames; ++n) {
            const double microseconds = static_cast<double>(n) * 1000000.0 / rate;
            // At 25 frames a second frame 1 lies at 40000 microseconds. That time and 40001 must
            // both count as 1, and 39999 as 0. Frame 0 has no earlier neighbour to test, because a
            // time below zero is held as zero.
            const bool right = CMediaTime(0, 0, 0, microseconds, CMediaTime::kMicroseconds).ToCount(rate) == n &&
                               CMediaTime(0, 0, 0, microseconds + 1.0, CMediaTime::kMicroseconds).ToCount(rate) == n &&
                               (n == 0 ||
                                CMediaTime(0, 0, 0, microseconds - 1.0, CMediaTime::kMicroseconds).ToCount(rate) == n - 1);
            // Failures are only counted here and the first one noted, so a broken rate gives one
            // message instead of up to 108000.
            if (!right && wrong++ == 0)
                first = n;
        }
        EXPECT_EQ(wrong, 0) << "frames counted wrong at " << rate << " fps, the first " << first;
    }
}

TEST(MediaTime, IsWellFormedTakesWhatReadsWhole)
{
    // Stricter than Parse, which accepts a slash without a number and simply keeps its divisor.
    // Plain numbers, negative ones included, and blanks around the text pass; trailing letters, an
    // exponent and a missing number do not.
    const struct {
        const char* text;
        bool wellFormed;
    } cases[] = {
        {"00:05.000 ms", true}, {"01:02:03.500 ms", true}, {"00:05.15/30", true}, {"00:05.000 us", true},
        {"-1", true},           {"86400001", true},        {"00:05", true},       {" 00:05.000 ms ", true},
        {"", false},            {"five", false},           {"1e308", false},      {"00:05.000 msx", false},
        {"00:05.000 /", false}, {"00:05.x", false},        {nullptr, false},
    };
    // A null text cannot be streamed into the message, so a label takes its place.
    for (const auto& c : cases)
        EXPECT_EQ(CMediaTime::IsWellFormed(c.text), c.wellFormed) << (c.text ? c.text : "(null)");
}

TEST(MediaTime, GetFieldByIndex)
{
    // The units have a fraction because GetField returns a whole number: 4.75 comes back as 4.
    // Index 4 is the divisor, and an index outside 0 to 4 gives 0.
    const CMediaTime time(1, 2, 3, 4.75, 30);
    const DWORD expected[] = {1, 2, 3, 4, 30, 0};
    const int indices[] = {0, 1, 2, 3, 4, 5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(time.GetField(indices[i]), expected[i]) << "index " << indices[i];
    EXPECT_EQ(time.GetField(-1), 0u);
}

TEST(MediaTime, AdditionCarriesToTheHour)
{
    // Two half seconds make a whole one, which carries through 60 seconds and 60 minutes into the
    // hour.
    CMediaTime sum = MicrosecondTime(0, 59, 59, 500000.0) + MicrosecondTime(0, 0, 0, 500000.0);
    ExpectFields(sum, {1, 0, 0, 0.0, 1000000}, "sum");
}

TEST(MediaTime, NewValueArithmeticWithMixedDivisorsGivesMicroseconds)
{
    // 1.25 s and 2.5 s give 3.75 s whichever stands on the left, in microseconds both times.
    const CMediaTime milliseconds(0, 0, 1, 250.0, 1000);
    const CMediaTime microseconds = MicrosecondTime(0, 0, 2, 500000.0);
    ExpectFields(milliseconds + microseconds, {0, 0, 3, 750000.0, 1000000}, "ms + us");
    ExpectFields(microseconds + milliseconds, {0, 0, 3, 750000.0, 1000000}, "us + ms");
    ExpectFields(microseconds - milliseconds, {0, 0, 1, 250000.0, 1000000}, "us - ms");
    // The operands are left alone.
    ExpectFields(milliseconds, {0, 0, 1, 250.0, 1000}, "left operand");
}

TEST(MediaTime, NewValueArithmeticWithEqualDivisorsKeepsThem)
{
    struct Case {
        const char* label;
        CMediaTime result;
        Fields expected;
    };
    // This is 50 units in all, from which the results follow: 50 + 15 = 65 is 2 seconds and 5
    // units, 50 - 21 leaves 29, 50 * 3 = 150 is 5 seconds. A result below zero and a division by
    // zero both give a zero time with the divisor kept.
    const CMediaTime frames(0, 0, 1, 20.0, 30);
    const Case cases[] = {
        {"+", frames + CMediaTime(0, 0, 0, 15.0, 30), {0, 0, 2, 5.0, 30}},
        {"-", frames - CMediaTime(0, 0, 0, 25.0, 30), {0, 0, 0, 25.0, 30}},
        {"- to below zero", frames - CMediaTime(0, 0, 5, 0.0, 30), {0, 0, 0, 0.0, 30}},
        {"MinusUnits", frames.MinusUnits(21), {0, 0, 0, 29.0, 30}},
        {"*", frames * 3, {0, 0, 5, 0.0, 30}},
        {"/", frames / 2.0, {0, 0, 0, 25.0, 30}},
        {"/ 0", frames / 0.0, {0, 0, 0, 0.0, 30}},
    };
    for (const Case& c : cases)
        ExpectFields(c.result, c.expected, c.label);
}

TEST(MediaTime, InPlaceArithmeticKeepsItsOwnDivisor)
{
    struct Case {
        const char* label;
        // Held by value, because the calls below work on temporaries that are gone by the time the
        // loop checks the results.
        CMediaTime result;
        Fields expected;
    };
    const CMediaTime microseconds = MicrosecondTime(0, 0, 2, 500000.0);
    // The right side is converted to the left side's divisor: 1.25 s at 1000 plus 2.5 s in
    // microseconds gives 3 seconds and 750 units at 1000, where the plain + would give 750000 at
    // 1000000.
    const Case cases[] = {
        {"ms += us", CMediaTime(0, 0, 1, 250.0, 1000) += microseconds, {0, 0, 3, 750.0, 1000}},
        {"ms -= us", CMediaTime(0, 0, 5, 0.0, 1000) -= microseconds, {0, 0, 2, 500.0, 1000}},
        {"us += us", MicrosecondTime(0, 59, 59, 0.0) += microseconds, {1, 0, 1, 500000.0, 1000000}},
        {"AddSeconds", CMediaTime(0, 0, 1, 0.0, 30).AddSeconds(59.5), {0, 1, 0, 15.0, 30}},
        {"SubtractUnits", CMediaTime(0, 1, 0, 0.0, 30).SubtractUnits(15), {0, 0, 59, 15.0, 30}},
        {"-= to below zero", MicrosecondTime(0, 0, 1, 0.0) -= MicrosecondTime(0, 0, 3, 0.0), {0, 0, 0, 0.0, 1000000}},
    };
    for (const Case& c : cases)
        ExpectFields(c.result, c.expected, c.label);
}

TEST(MediaTime, InPlaceAdditionOfItself)
{
    CMediaTime time = MicrosecondTime(0, 0, 40, 0.0);
    // The right operand is the object being changed, so its fields must not be overwritten before
    // they have been used. 40 + 40 seconds carry to 1 minute and 20.
    time += time;
    ExpectFields(time, {0, 1, 20, 0.0, 1000000}, "doubled");
}

TEST(MediaTime, ComparisonsGoFieldByField)
{
    struct Case {
        const char* label;
        CMediaTime left;
        CMediaTime right;
        bool less, lessEqual, greater, greaterEqual, equal;
    };
    // With equal whole fields the units are compared as fractions of a second, not as raw counts:
    // 16 at 30 is more than 500000 at 1000000, and 500 at 1000 equals it. A third of a second
    // exceeds 333333 microseconds, so rounding to microseconds before comparing would wrongly find
    // them equal.
    const Case cases[] = {
        {"0.5 s at 1000 vs 1000000", CMediaTime(0, 0, 0, 500.0, 1000), MicrosecondTime(0, 0, 0, 500000.0),
         false, true, false, true, true},
        {"equal microseconds", MicrosecondTime(1, 2, 3, 4.0), MicrosecondTime(1, 2, 3, 4.0),
         false, true, false, true, true},
        {"smaller units", MicrosecondTime(1, 2, 3, 4.0), MicrosecondTime(1, 2, 3, 5.0),
         true, true, false, false, false},
        {"mixed divisors, larger fraction", CMediaTime(0, 0, 1, 16.0, 30), MicrosecondTime(0, 0, 1, 500000.0),
         false, false, true, true, false},
        {"hours decide before minutes", MicrosecondTime(1, 0, 0, 0.0), MicrosecondTime(0, 59, 59, 999999.0),
         false, false, true, true, false},
        {"seconds decide before units", CMediaTime(0, 0, 1, 0.0, 30), MicrosecondTime(0, 0, 0, 999999.0),
         false, false, true, true, false},
        {"a third: exact at 3, inexact in microseconds", CMediaTime(0, 0, 0, 1.0, 3),
         MicrosecondTime(0, 0, 0, 333333.0), false, false, true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.left < c.right, c.less) << c.label;
        EXPECT_EQ(c.left <= c.right, c.lessEqual) << c.label;
        EXPECT_EQ(c.left > c.right, c.greater) << c.label;
        EXPECT_EQ(c.left >= c.right, c.greaterEqual) << c.label;
        EXPECT_EQ(c.left == c.right, c.equal) << c.label;
        // Has no column of its own, since it must be the opposite of ==.
        EXPECT_EQ(c.left != c.right, !c.equal) << c.label;
    }
}

TEST(MediaTime, EqualsUnitsComparesTheTotal)
{
    // The total is 2 * 30 + 5 = 65 units, and the number passed is taken in the time's own
    // divisor.
    const CMediaTime time(0, 0, 2, 5.0, 30);
    EXPECT_TRUE(time.EqualsUnits(65));
    EXPECT_FALSE(time.EqualsUnits(64));
    EXPECT_TRUE(CMediaTime().EqualsUnits(0));
}

TEST(MediaTime, FormatWritesTheStoredTextForm)
{
    // Hours are written only when they are not zero. Microseconds are cut to whole milliseconds,
    // so 4500 gives 004. Divisors other than 1000 and 1000000 write their raw units, padded to at
    // least three digits, and name the divisor: 12 at 30 is "012 /30". Without the suffix the
    // blank before it remains.
    struct Case {
        CMediaTime time;
        BOOL withSuffix;
        const char* text;
    };
    const Case cases[] = {
        {MicrosecondTime(1, 2, 3, 4500.0), TRUE, "01:02:03.004 ms"},
        {MicrosecondTime(0, 5, 7, 250000.0), TRUE, "05:07.250 ms"},
        {MicrosecondTime(0, 5, 7, 250000.0), FALSE, "05:07.250 "},
        {CMediaTime(0, 0, 5, 12.0, 30), TRUE, "00:05.012 /30"},
        {CMediaTime(0, 0, 5, 12.0, 30), FALSE, "00:05.012 "},
        {MicrosecondTime(25, 0, 1, 0.0), TRUE, "25:00:01.000 ms"},
        {SecondsTime(0.0009999), TRUE, "00:00.000 ms"},
        {CMediaTime(0, 0, 0, 250.0, 1000), TRUE, "00:00.250 ms"},
        {CMediaTime(0, 0, 0, 1234.0, 44100), TRUE, "00:00.1234 /44100"},
        // The unsigned fields print as unsigned on this 64-bit `long`.
        {MicrosecondTime(4294967295u, 0, 0, 0.0), TRUE, "4294967295:00:00.000 ms"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.time.Format(c.withSuffix), c.text);
}

// What the user is shown: rounded to the millisecond, no unit suffix.
TEST(MediaTime, TheShownTextRoundsToTheMillisecond)
{
    // Unlike Format, this rounds, so 4500 microseconds show as 005. The rounding carries, turning
    // 59.9996 seconds into 01:00.000. Units at other divisors are turned into milliseconds: 15 at
    // 30 shows as 500.
    const std::pair<CMediaTime, const char*> cases[] = {
        {SecondsTime(54.2), "00:54.200"},
        {MicrosecondTime(0, 0, 54, 199999.6), "00:54.200"},
        {MicrosecondTime(0, 0, 54, 199400.0), "00:54.199"},
        {MicrosecondTime(0, 0, 59, 999600.0), "01:00.000"},
        {MicrosecondTime(1, 2, 3, 4500.0), "01:02:03.005"},
        {CMediaTime(0, 0, 12, 0.0, 30), "00:12.000"},
        {CMediaTime(0, 0, 5, 15.0, 30), "00:05.500"},
        {CMediaTime(), "00:00.000"},
    };
    for (const auto& [time, text] : cases)
        EXPECT_EQ(time.FormatShown(), text);
}

TEST(MediaTime, FormatIntoCallerStringReplacesItsText)
{
    // Longer than the new text, so any part left behind would show.
    std::string text = "old contents that are longer";
    MicrosecondTime(0, 1, 2, 3000.0).Format(text, TRUE);
    EXPECT_EQ(text, "01:02.003 ms");

    CString stored = "old";
    MicrosecondTime(0, 1, 2, 3000.0).Format(stored, FALSE);
    EXPECT_STREQ(static_cast<LPCSTR>(stored), "01:02.003 ");
}

TEST(MediaTime, FormatIntoSmallBufferTruncatesAndTerminates)
{
    const CMediaTime time = MicrosecondTime(0, 5, 7, 250000.0);
    // Room for five characters and the terminator. The return value is the full length, 12, which
    // tells a caller that the text was cut.
    char buffer[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(time.Format(buffer, sizeof buffer, TRUE), 12u);
    EXPECT_STREQ(buffer, "05:07");

    char untouched = 'x';
    // With a size of 0 not even a terminator may be written, but the length is still returned.
    EXPECT_EQ(time.Format(&untouched, 0, TRUE), 12u);
    EXPECT_EQ(untouched, 'x');
}

TEST(MediaTime, ParseReadsTheTextForm)
{
    // The digits after the point are a whole count of units and not a decimal fraction, so ".5 ms"
    // means 5 ms, stored as 5000 microseconds, and ".5 us" means 5. Text with a single colon holds
    // minutes and seconds, so the hours stay at 7.
    struct Case {
        const char* text;
        Fields expected;
    };
    // Every case starts from 7 h 8 min 9 s and 10 units at 30 per second.
    const Case cases[] = {
        {"1:02:03.004 ms", {1, 2, 3, 4000.0, 1000000}},
        {"01:02:03.004 MS", {1, 2, 3, 4000.0, 1000000}},
        {"00:05.012 /30", {7, 0, 5, 12.0, 30}},
        {"00:05.012 /44100", {7, 0, 5, 12.0, 44100}},
        {"00:01.5 us", {7, 0, 1, 5.0, 1000000}},
        {"05:07.5 ms", {7, 5, 7, 5000.0, 1000000}},
        // Not normalised.
        {"00:75.000 ms", {7, 0, 75, 0.0, 1000000}},
        // Without a colon the first number is the minutes; the point ends it.
        {"5.250 ms", {7, 5, 9, 0.0, 1000000}},
        // Without a suffix the divisor stays.
        {"05:07.250 ", {7, 5, 7, 250.0, 30}},
        {"1:02:03.004", {1, 2, 3, 4.0, 30}},
    };
    for (const Case& c : cases) {
        // A fresh value for each case, since Parse would otherwise carry fields over from the case
        // before.
        CMediaTime time = UnnormalisedMarkerTime();
        time.Parse(c.text);
        ExpectFields(time, c.expected, c.text);
    }
}

TEST(MediaTime, ParseOfPartialOrBadTextKeepsTheFieldsItDoesNotReach)
{
    // The units drop from 10 to 0 even for empty text, while the other fields change only when
    // their number is read. Reading stops at the first gap: "1::3.4" sets the hours to 1 and then
    // leaves minutes, seconds and units unread. A suffix counts without any number, so "ms" alone
    // sets the divisor, but "m" does not.
    struct Case {
        const char* text;
        Fields expected;
    };
    const Case cases[] = {
        {"", {7, 8, 9, 0.0, 30}},
        {"garbage", {7, 8, 9, 0.0, 30}},
        {"12", {7, 12, 9, 0.0, 30}},
        {"12:", {7, 12, 9, 0.0, 30}},
        {"12:34", {7, 12, 34, 0.0, 30}},
        {"12:34.", {7, 12, 34, 0.0, 30}},
        {"1:2:", {1, 2, 9, 0.0, 30}},
        {"1:2:3", {1, 2, 3, 0.0, 30}},
        {"1::3.4", {1, 8, 9, 0.0, 30}},
        {"m", {7, 8, 9, 0.0, 30}},
        {"ms", {7, 8, 9, 0.0, 1000000}},
        // A slash without a usable number leaves the divisor.
        {"00:01.5 /", {7, 0, 1, 5.0, 30}},
        {"00:01.5 /x", {7, 0, 1, 5.0, 30}},
        {"00:01.5 /0", {7, 0, 1, 5.0, 30}},
        {"00:01.5 /-25", {7, 0, 1, 5.0, 30}},
        {"00:01.5 /99999999999", {7, 0, 1, 5.0, 30}},
        // Numbers beyond 32 bits saturate instead of overflowing.
        {"99999999999999999999:01.0", {7, 0x7FFFFFFF, 1, 0.0, 30}},
        // A negative field is taken as its 32-bit pattern, as the stored
        // form was always read.
        {"-1:00.000", {7, 0xFFFFFFFF, 0, 0.0, 30}},
    };
    for (const Case& c : cases) {
        CMediaTime time = UnnormalisedMarkerTime();
        time.Parse(c.text);
        ExpectFields(time, c.expected, c.text);
    }
}

TEST(MediaTime, ParseOfNullChangesNothing)
{
    CMediaTime time = UnnormalisedMarkerTime();
    time.Parse(nullptr);
    // Null differs from empty text here: even the units keep their 10.
    ExpectFields(time, {7, 8, 9, 10.0, 30}, "null");
}

TEST(MediaTime, FormatThenParseRoundTrips)
{
    struct Case {
        CMediaTime time;
        Fields expected;
    };
    const Case cases[] = {
        // Microseconds come back truncated to whole milliseconds.
        {MicrosecondTime(1, 2, 3, 4567.0), {1, 2, 3, 4000.0, 1000000}},
        {MicrosecondTime(0, 5, 7, 250000.0), {0, 5, 7, 250000.0, 1000000}},
        {MicrosecondTime(123, 59, 59, 999999.0), {123, 59, 59, 999000.0, 1000000}},
        // Milliseconds come back as microseconds of the same time.
        {CMediaTime(0, 0, 3, 250.0, 1000), {0, 0, 3, 250000.0, 1000000}},
        // Other divisors come back exactly to whole units.
        {CMediaTime(0, 0, 5, 12.0, 30), {0, 0, 5, 12.0, 30}},
        {CMediaTime(2, 0, 0, 44099.0, 44100), {2, 0, 0, 44099.0, 44100}},
    };
    for (const Case& c : cases) {
        // The suffix is needed for the way back, as text without one leaves the reader's divisor
        // unchanged.
        const std::string text = c.time.Format(TRUE);
        // Starts from zero because Format leaves out hours that are zero and Parse would then keep
        // whatever hours it found.
        CMediaTime parsed;
        parsed.Parse(text.c_str());
        ExpectFields(parsed, c.expected, text);
    }
}
