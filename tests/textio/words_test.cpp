// Words of input lines, classing and conversion of number words.

#include "textio/words.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/fakes.hpp"
#include "support/near.hpp"

namespace qv {
namespace {

// Puts ws[i] at index i+1, because every word list here is read from entry 1; for example {"a",
// "b"} gives s[1] = "a" and s[2] = "b". No other entry is written.
strings makewords(const std::vector<std::string>& ws) {
    strings s;
    for (std::size_t i = 0; i < ws.size(); ++i) s[static_cast<int>(i) + 1] = ws[i];
    return s;
}

// ---------------------------------------------------------------------------------------------
// Word layer

TEST(Words, BlankCharacters) {
    // The blank set is space, tab and byte 202. Newline and NUL are not blanks, so they stay
    // inside a word.
    EXPECT_TRUE(isblankchar(' '));
    EXPECT_TRUE(isblankchar('\t'));
    EXPECT_TRUE(isblankchar('\xCA'));  // 202
    EXPECT_FALSE(isblankchar('\n'));
    EXPECT_FALSE(isblankchar('a'));
    EXPECT_FALSE(isblankchar('\0'));
}

// blankbounds gives the 1-based positions of the first and last non-blank characters, and 0, 0
// when the string is empty or all blank. For "  ab  " that is a at 3 and b at 4. For "\tx y\t" it
// is x at 2 and y at 4, with the inner blank lying between them.
TEST(Words, BlankBounds) {
    struct Case {
        std::string s;
        int first, last;
    };
    const std::vector<Case> cases = {
        {"", 0, 0},
        {"   ", 0, 0},
        {"\t\xCA ", 0, 0},
        {"a", 1, 1},
        {"  ab  ", 3, 4},
        {"\tx y\t", 2, 4},
        {"\xCA"
         "z",
         2, 2},
        {"abc", 1, 3},
    };
    for (const auto& c : cases) {
        // Both outputs start at -1, so a call that leaves them unwritten fails even for the 0, 0
        // cases.
        int16 f = -1;
        int16 l = -1;
        blankbounds(c.s, f, l);
        EXPECT_EQ(f, c.first) << "[" << c.s << "]";
        EXPECT_EQ(l, c.last) << "[" << c.s << "]";
    }
}

// trim strips the same blank set from both ends, and str22 keeps at most the first 22 characters.
// The shown spaces cases give blanks for 3 and 249 but an empty string for 0, -3 and 250.
TEST(Words, TrimStr22Spaces) {
    EXPECT_EQ(trim("  ab c\t"), "ab c");
    EXPECT_EQ(trim("\xCA"
                   "x"
                   "\xCA"),
              "x");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(str22("abcdefghijklmnopqrstuvwxyz"), "abcdefghijklmnopqrstuv");
    EXPECT_EQ(str22("short"), "short");
    EXPECT_EQ(spaces(0), "");
    EXPECT_EQ(spaces(250), "");
    EXPECT_EQ(spaces(-3), "");
    EXPECT_EQ(spaces(3), "   ");
    EXPECT_EQ(spaces(249), std::string(249, ' '));
}

// Words are compared after trimming, so blank and empty strings match. Case and inner blanks still
// count.
TEST(Words, SameWord) {
    EXPECT_TRUE(sameword(" ab ", "ab"));
    EXPECT_TRUE(sameword("", "   "));
    EXPECT_TRUE(sameword("\t", ""));
    EXPECT_FALSE(sameword("ab", "Ab"));
    EXPECT_FALSE(sameword("ab", "a b"));
}

// Entry 5 is exactly 22 characters, so the 26-character search name can only match it after being
// cut to 22.
TEST(Words, PosInList) {
    const strings list = makewords({"q", "Si", "Al", "Si", "abcdefghijklmnopqrstuv"});
    int16 pos = -1;
    // A count of 0 or less searches nothing, and pos is reset to 0 rather than left at its earlier
    // value.
    EXPECT_FALSE(posinlist("Si", list, 0, pos));
    EXPECT_EQ(pos, 0);
    EXPECT_FALSE(posinlist("Si", list, -4, pos));
    EXPECT_EQ(pos, 0);
    // "Si" sits at entries 2 and 4, and the search reports 2.
    EXPECT_TRUE(posinlist("Si", list, 5, pos));
    EXPECT_EQ(pos, 2);                            // the first one found
    EXPECT_FALSE(posinlist("si", list, 5, pos));  // case-sensitive
    EXPECT_EQ(pos, 0);
    // With n = 2 only entries 1 and 2 are searched, so "Al" at entry 3 is missed.
    EXPECT_FALSE(posinlist("Al", list, 2, pos));  // only entries 1..n
    EXPECT_EQ(pos, 0);
    EXPECT_TRUE(posinlist("abcdefghijklmnopqrstuvwxyz", list, 5, pos));  // name cut to 22
    EXPECT_EQ(pos, 5);
}

TEST(Words, String2Strings) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    // Words are split on the blank set and stored from entry 1. A word that does not begin as a
    // number is cut to 22 characters. So 26 dashes become 22, and ".000…1" is cut too, because a
    // leading point does not begin a number. Words starting with a digit or "-digit" stay whole,
    // even "111…1abc".
    const std::vector<Case> cases = {
        {"  ab\tcd  ", {"ab", "cd"}},
        {"", {}},
        {"   \t ", {}},
        {"one", {"one"}},
        {"a\xCA"
         "b c",
         {"a", "b", "c"}},
        {std::string(30, 'x') + " y", {std::string(22, 'x'), "y"}},
        // a word that begins as a number is kept whole, one that does not is a name of 22
        {"bulk 40 1.00000000000000000e-05 x", {"bulk", "40", "1.00000000000000000e-05", "x"}},
        {"-3.9999999999999998e-06 " + std::string(23, '1') + "abc",
         {"-3.9999999999999998e-06", std::string(23, '1') + "abc"}},
        {"-------------------------- .000000000000000000000001",
         {"----------------------", ".000000000000000000000"}},
        {"dsfile ds62 % my data", {"dsfile", "ds62", "%", "my", "data"}},
    };
    for (const auto& c : cases) {
        strings w;
        // Every entry is preset to "junk", so the loop at 134 proves that all entries past n, up
        // to maxwords, are cleared to "".
        w.fill("junk");
        int16 n = -1;
        string2strings(c.line, static_cast<int>(c.line.size()), w, n);
        ASSERT_EQ(n, static_cast<int16>(c.words.size())) << "[" << c.line << "]";
        for (int i = 1; i <= n; ++i) EXPECT_EQ(w[i], c.words[static_cast<std::size_t>(i - 1)]);
        for (int i = n + 1; i <= maxwords; ++i) EXPECT_EQ(w[i], "") << i;
    }
}

// Only the first len characters are split. For "abc def" with len 5 the text is "abc d", so the
// second word is "d". With len 0 there are no words, and entry 1 is still cleared.
TEST(Words, String2StringsUsesOnlyLenCharacters) {
    strings w;
    int16 n = 0;
    string2strings("abc def", 5, w, n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(w[1], "abc");
    EXPECT_EQ(w[2], "d");
    string2strings("abc def", 0, w, n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(w[1], "");
}

// Four hundred one-letter words fit. One more word makes the call bomb in string2strings, and the
// message quotes the whole line.
TEST(Words, String2StringsLimit) {
    std::string line400;
    for (int i = 0; i < 400; ++i) line400 += "a ";
    strings w;
    int16 n = 0;
    string2strings(line400, static_cast<int>(line400.size()), w, n);
    EXPECT_EQ(n, 400);
    const std::string line401 = line400 + "b";
    EXPECT_BOMB(string2strings(line401, static_cast<int>(line401.size()), w, n), "string2strings",
                "too many \"" + line401 + "\"");
}

TEST(Words, Uncommented) {
    struct Case {
        std::string line;
        int n;
    };
    // uncommented counts the words before the first word that begins with '%'. A '%' inside a
    // word, as in "a%b", does not start a comment. A line that opens with '%' counts 0.
    const std::vector<Case> cases = {
        {"dsfile ds62 % my data", 2},
        {"a%b c", 2},
        {"%all comment", 0},
        {"a b %c", 2},
        {"a b c", 3},
        {"", 0},
        {"x %", 1},
    };
    for (const auto& c : cases) {
        strings w;
        int16 n = 0;
        string2strings(c.line, static_cast<int>(c.line.size()), w, n);
        EXPECT_EQ(uncommented(w, n), c.n) << "[" << c.line << "]";
    }
}

// ---------------------------------------------------------------------------------------------
// Classification

TEST(Words, WhatIs) {
    using vt = valuetype;
    struct Case {
        std::string w;
        vt t;
    };
    // Grammar pinned by the cases: an optional leading '-' (never '+'), then digits. A point needs
    // digits on both sides, and an e or E needs digits after it, with at most one sign right after
    // the letter. A rational is an integer, '/', then unsigned digits. Blanks at the ends are
    // ignored, but inner ones are not. Magnitudes from 1.1e300 upward are plain words, while tiny
    // values such as 1e-99999 stay reals.
    const std::vector<Case> cases = {
        {"", vt::anemptystring},
        {"   ", vt::anemptystring},
        {"7", vt::aninteger},
        {"x", vt::astring},
        {"-", vt::astring},
        {"-12", vt::aninteger},
        {"1.5", vt::areal},
        {"2e-3", vt::areal},
        {"1e+5", vt::areal},
        {"1E5", vt::areal},
        {"3/4", vt::arational},
        {"5.", vt::astring},
        {"1e", vt::astring},
        {"1e-", vt::astring},
        {"1e+", vt::astring},
        {"+5", vt::astring},
        {".5", vt::astring},
        {"-.5", vt::astring},
        {"1.e5", vt::astring},
        {"-1/2", vt::arational},
        {"1/-2", vt::astring},
        {"3/", vt::astring},
        {"1/2/3", vt::astring},
        {"1.5/2", vt::astring},
        {"1/2.5", vt::astring},
        {"1e5/2", vt::astring},
        {"1.2.3", vt::astring},
        {"1e2e3", vt::astring},
        {"1e2.5", vt::astring},
        {"1e--5", vt::astring},
        {"1e5-", vt::astring},
        {"--5", vt::astring},
        {"12a", vt::astring},
        {" 42 ", vt::aninteger},
        {"1 2", vt::astring},
        {"0.25", vt::areal},
        {"-0.25e-10", vt::areal},
        {"1.5e3", vt::areal},
        {"00", vt::aninteger},
        {"ds62", vt::astring},
        // beyond the range of input numbers: a word, not a number; the smallest values go to 0
        {"1e99999", vt::astring},
        {"-1e4933", vt::astring},
        {"1e4932", vt::astring},
        {"1e4000", vt::astring},
        {"-1.1e300", vt::astring},
        {"1e300", vt::areal},
        {"1e-99999", vt::areal},
    };
    for (const auto& c : cases) EXPECT_EQ(whatis(c.w), c.t) << "[" << c.w << "]";
}

// Only the integer, real and rational classes count as numeric; empty strings and words do not.
TEST(Words, IsNumeric) {
    EXPECT_FALSE(isnumeric(valuetype::anemptystring));
    EXPECT_TRUE(isnumeric(valuetype::aninteger));
    EXPECT_TRUE(isnumeric(valuetype::areal));
    EXPECT_TRUE(isnumeric(valuetype::arational));
    EXPECT_FALSE(isnumeric(valuetype::astring));
}

// True for number spellings out of range and for nan or inf spellings in any case or sign. False
// for in-range numbers, rationals, ordinary words, the empty word, and words that only start like
// nan or inf, such as "naN2" or "info".
TEST(Words, UnusableNumber) {
    for (const char* w : {"1e5000", "-1e400", "nan", "NaN", "inf", "-inf", "+Infinity"}) {
        EXPECT_TRUE(unusablenumber(w)) << w;
    }
    for (const char* w : {"1e300", "0.5", "-1", "1/2", "g", "naN2", "info", ""}) {
        EXPECT_FALSE(unusablenumber(w)) << w;
    }
}

// ---------------------------------------------------------------------------------------------
// Conversion

TEST(Words, Text2Digits) {
    struct Case {
        std::string w;
        bool ok;
        bool negative;
        int exponent;
        std::string digits;
    };
    // The record holds the sign, a decimal exponent and the significant digits, with the point
    // removed and leading zeros dropped. So "-1.25" becomes 125 × 10^-2. "2.5e-1" becomes digits
    // 25 with exponent -1 - 1 = -2. "0.05" becomes 5 × 10^-2. Any zero becomes digits "0" with
    // exponent 0, and "-0" keeps its negative flag.
    const std::vector<Case> cases = {
        {"123", true, false, 0, "123"},
        {"-1.25", true, true, -2, "125"},
        {"007", true, false, 0, "7"},
        {"0.000", true, false, 0, "0"},
        {"-0", true, true, 0, "0"},
        {"2.5e-1", true, false, -2, "25"},
        {"1e+5", true, false, 5, "1"},
        {"1E5", true, false, 5, "1"},
        {"0.05", true, false, -2, "5"},
        // one grammar with `whatis`: the exponent's sign only right after its letter, digits on
        // both sides of a point, digits after the exponent letter
        {"5.", false, false, 0, ""},
        {".5", false, false, 0, ""},
        {"1.e5", false, false, 0, ""},
        {"1e5-", false, false, 0, ""},
        {"5E2-", false, false, 0, ""},
        {"5E0+2", false, false, 0, ""},
        {"1e", false, false, 0, ""},
        {"1e-", false, false, 0, ""},
        {"3/4", false, false, 0, ""},
        {"", false, false, 0, ""},
        {"-", false, false, 0, ""},
        {"abc", false, false, 0, ""},
        {"1.2.3", false, false, 0, ""},
        {"1e2e3", false, false, 0, ""},
        {"1e2.3", false, false, 0, ""},
        {"1e+-3", false, false, 0, ""},
        {"+5", false, false, 0, ""},
        // Mend: a mantissa without digits is not a number.
        {".", false, false, 0, ""},
        {"e", false, false, 0, ""},
        {"e5", false, false, 0, ""},
        {"-e5", false, false, 0, ""},
        {".e5", false, false, 0, ""},
    };
    for (const auto& c : cases) {
        decimalrec rec;
        // ok starts as the opposite of the expected result, so a call that never writes it fails.
        bool ok = !c.ok;
        text2digits(c.w, rec, ok);
        EXPECT_EQ(ok, c.ok) << "[" << c.w << "]";
        // Sign, exponent and digits are checked only for successful reads.
        if (!c.ok || !ok) continue;
        EXPECT_EQ(rec.negative, c.negative) << c.w;
        EXPECT_EQ(rec.exponent, c.exponent) << c.w;
        EXPECT_EQ(rec.digits, c.digits) << c.w;
    }
}

TEST(Words, PowerOf10) {
    // Exact powers of ten in extended precision.
    real p = 1.0L;
    // Each k from 0 to 27 must equal, exactly, the product built by multiplying by ten k times.
    for (int k = 0; k <= 27; ++k) {
        EXPECT_EQ(powerof10(k), p) << k;
        p *= 10.0L;
    }
    // A negative k gives the reciprocal of the positive power.
    EXPECT_EQ(powerof10(-1), 1.0L / 10.0L);
    EXPECT_EQ(powerof10(-3), 1.0L / 1000.0L);
    // Up to 63 the factors 10 .. 1e32 in the order of the bits.
    EXPECT_EQ(powerof10(63), 1e1L * 1e2L * 1e4L * 1e8L * 1e16L * 1e32L);
    EXPECT_EQ(powerof10(-40), 1.0L / (1e8L * 1e32L));
    // Mend: every bit of |k| is used.
    EXPECT_REL_NEAR(powerof10(64), 1e64L, 1e-18L);
    EXPECT_REL_NEAR(powerof10(70), 1e70L, 1e-18L);
    EXPECT_REL_NEAR(powerof10(-70), 1e-70L, 1e-18L);
    EXPECT_REL_NEAR(powerof10(300), 1e300L, 1e-18L);
    EXPECT_REL_NEAR(powerof10(4000), 1e4000L, 1e-17L);
    // At 8192 the product overflows to infinity, and its reciprocal for -8192 is 0.
    EXPECT_EQ(powerof10(8192), std::numeric_limits<real>::infinity());
    EXPECT_EQ(powerof10(-8192), 0.0L);
}

TEST(Words, Str2Real) {
    struct Case {
        std::string w;
        bool ok;
        real x;
        std::string msg;
    };
    // On success msg is set to "". On failure x is 0 and msg reads "<word> not a real: replace
    // with", except that an empty or blank word fails with an empty message. The 1e-99999 case
    // underflows to 0 and is still accepted.
    const std::vector<Case> cases = {
        {"1e+5", true, 100000.0L, ""},
        {"2.5e-1", true, 0.25L, ""},
        {"-12", true, -12.0L, ""},
        {"0", true, 0.0L, ""},
        {" 42 ", true, 42.0L, ""},
        {"1e70", true, 1e70L, ""},  // mend: not 1e6
        {"-1e300", true, -1e300L, ""},
        {"1e4000", false, 0.0L, "1e4000 not a real: replace with"},
        {"1e-70", true, 1e-70L, ""},
        {"abc", false, 0.0L, "abc not a real: replace with"},
        {"", false, 0.0L, ""},
        {"  ", false, 0.0L, ""},
        {"3/4", false, 0.0L, "3/4 not a real: replace with"},
        {".", false, 0.0L, ". not a real: replace with"},
        {"e", false, 0.0L, "e not a real: replace with"},
        {"e5", false, 0.0L, "e5 not a real: replace with"},
        {"1e99999", false, 0.0L, "1e99999 not a real: replace with"},
        {"-9e4932", false, 0.0L, "-9e4932 not a real: replace with"},
        {"1e-99999", true, 0.0L, ""},
    };
    for (const auto& c : cases) {
        // x starts at 99 and msg at "junk", so each case shows that both outputs are written.
        real x = 99.0L;
        std::string msg = "junk";
        EXPECT_EQ(str2real(c.w, x, msg), c.ok) << "[" << c.w << "]";
        EXPECT_REL_NEAR(x, c.x, 1e-18L);
        EXPECT_EQ(msg, c.msg) << "[" << c.w << "]";
    }
    real x = 0.0L;
    std::string msg;
    ASSERT_TRUE(str2real("123.456", x, msg));
    // The digits 123456 are multiplied by 1/1000 rather than divided by 1000, and exact equality
    // pins that rounding order.
    EXPECT_EQ(x, 123456.0L * (1.0L / 1000.0L));  // digits times the reciprocal power
    ASSERT_TRUE(str2real("-3.5", x, msg));
    EXPECT_EQ(x, -3.5L);
}

// One grammar of number words for every reader: what `whatis` calls an integer or a real is what
// `str2real`, `str2int` (for whole values) and `text2digits` read, short or long; every other word
// is refused by all of them, never read as another number.
TEST(Words, OneGrammarForEveryReader) {
    struct Case {
        std::string w;
        bool number;
    };
    // Each word is checked by whatis, str2real, text2digits and str2int in turn. Near-misses such
    // as a trailing sign after the exponent, a comma, or a bare point must fail in all four, even
    // when they are long.
    const std::vector<Case> cases = {
        {"5E2", true},
        {"5e+2", true},
        {"5.0000000000000000000000E+2", true},
        {"-5.0000000000000000000000e-2", true},
        {"5E2-", false},
        {"5E0+2", false},
        {"5e-+2", false},
        {"5.0000000000000000000000E0+2", false},
        {"5.0000000000000000000000E2-", false},
        {"5.", false},
        {".5", false},
        {"-.5", false},
        {"1.e5", false},
        {"+5", false},
        {"1e", false},
        {"1e-", false},
        {"5.0000000000000000000000e", false},
        {"1.0abc", false},
        {"10.5,0", false},
        {"1,5", false},
    };
    for (const auto& c : cases) {
        const valuetype t = whatis(c.w);
        EXPECT_EQ(t == valuetype::aninteger || t == valuetype::areal, c.number) << c.w;
        real x = 7.0L;
        std::string msg;
        EXPECT_EQ(str2real(c.w, x, msg), c.number) << c.w;
        if (!c.number) {
            EXPECT_EQ(msg, c.w + " not a real: replace with");
        }
        decimalrec rec;
        // ok is preset to the opposite of the expected answer, as in the Text2Digits test.
        bool ok = !c.number;
        text2digits(c.w, rec, ok);
        EXPECT_EQ(ok, c.number) << c.w;
        int16 i = 7;
        // str2int should accept exactly the number words whose value, read just above by str2real,
        // lies within 1e-8 of a whole number. "5E2" gives 500 and passes, while "-5.0…e-2" gives
        // -0.05 and fails.
        EXPECT_EQ(str2int(c.w, i, msg), c.number && std::fabs(x - std::round(x)) < 1e-8L) << c.w;
        if (!c.number) {
            EXPECT_EQ(msg, c.w + " not an integer: replace with");
        }
    }
    real x = 0.0L;
    std::string msg;
    ASSERT_TRUE(str2real("5.0000000000000000000000E+2", x, msg));
    EXPECT_EQ(x, 500.0L);
}

// A number word's value is the digit record's: the digits folded one by one in extended reals
// times the power of ten. Words of 19 to 22 digits (where the fold starts to round), leading
// zeros, a zero with a huge exponent, signs and blanks.
TEST(Words, Str2RealAndWhatIsRealGiveTheDigitRecordsValue) {
    // These words have 19 to 22 digits, leading zeros, a zero with an exponent past any range, a
    // negative zero, and outer blanks.
    const std::vector<std::string> words = {
        "1234567890123456789",
        "12345678901234567891",
        "123456789012345678912",
        "9999999999999999999",
        "99999999999999999999",
        "999999999999999999999",
        "18446744073709551615",
        "18446744073709551617",
        "0000000000000000000001",
        "-0.000000000000000001",
        "0.12345678901234567891",
        "1234567890.1234567891",
        "-987654321098765432e-5",
        "0e5000",
        "-0",
        "000",
        "  7.25 ",
        "-1.5e+3",
        "2.0000000000000000001",
        "3.14159265358979323846",
    };
    for (const std::string& w : words) {
        decimalrec rec;
        bool ok = false;
        text2digits(w, rec, ok);
        ASSERT_TRUE(ok) << w;
        // The expected value comes from the digit record through digits2real. str2real and
        // whatisreal must match it exactly, including the sign of zero for "-0".
        const real expected = digits2real(rec);
        real x = 0.0L;
        std::string msg;
        ASSERT_TRUE(str2real(w, x, msg)) << w;
        EXPECT_EQ(x, expected) << w;
        EXPECT_EQ(std::signbit(x), std::signbit(expected)) << w;
        real y = 1.0L;
        bool read = false;
        // whatisreal returns the same class as whatis, also stores the value it reads in y, and
        // sets read.
        const valuetype t = whatisreal(w, y, read);
        EXPECT_EQ(t, whatis(w)) << w;
        EXPECT_TRUE(t == valuetype::aninteger || t == valuetype::areal) << w;
        EXPECT_TRUE(read) << w;
        EXPECT_EQ(y, expected) << w;
    }
    // Words str2real does not read, or that are not integers or reals.
    for (const std::string w : {"3/4", "1e4000", "abc", "", "1e", "-", "5."}) {
        real y = 1.0L;
        bool read = true;
        EXPECT_EQ(whatisreal(w, y, read), whatis(w)) << w;
        EXPECT_FALSE(read) << w;
        EXPECT_EQ(y, 0.0L) << w;
    }
}

// A number word longer than a name (as "%.17e" or a repr writes it) is read whole, to the
// nearest real: the value the compiler makes of the same text. One that is not a number as a
// whole is refused whole, even where its first 22 characters make one.
TEST(Words, LongNumberWordsAreReadWholeOrRefused) {
    struct Case {
        std::string w;
        real value;
    };
    // Each word has more than 22 characters and must be read to the same long-double value as the
    // literal beside it. The last case checks a negative zero.
    const std::vector<Case> cases = {
        {"1.00000000000000000e-05", 1e-5L},
        {"-3.9999999999999998e-06", -3.9999999999999998e-06L},
        {"1.20000000000000000e+01", 12.0L},
        {"0.000000000000000000000001", 1e-24L},
        {"0.0055248618784530386740331", 0.0055248618784530386740331L},  // 1/181
        {"123456789012345678901234", 123456789012345678901234.0L},
        {"91.33900000000000000000000", 91.339L},
        {"-0.000000000000000000000000e7", -0.0L},
    };
    for (const auto& c : cases) {
        strings w;
        int16 n = 0;
        // The "x " prefix makes the number the second word, so it passes through string2strings
        // and must survive there uncut.
        const std::string line = "x " + c.w;
        string2strings(line, static_cast<int>(line.size()), w, n);
        ASSERT_EQ(n, 2);
        ASSERT_EQ(w[2], c.w);
        // The class is integer only when the word has no point and no exponent letter; the cases
        // use only a lowercase e.
        EXPECT_EQ(whatis(w[2]), c.w.find_first_of(".e") == std::string::npos ? valuetype::aninteger
                                                                             : valuetype::areal)
            << c.w;
        real x = 7.0L;
        std::string msg;
        ASSERT_TRUE(str2real(w[2], x, msg)) << c.w;
        EXPECT_EQ(x, c.value) << c.w;
        EXPECT_EQ(std::signbit(x), std::signbit(c.value)) << c.w;
        real y = 7.0L;
        bool read = false;
        whatisreal(w[2], y, read);
        EXPECT_TRUE(read) << c.w;
        EXPECT_EQ(y, c.value) << c.w;
    }
    // Each of these words begins with a valid number but fails as a whole. whatis calls it a
    // string, str2real refuses it with the standard message, and getsingle throws RunBombed.
    for (const std::string bad :
         {"1.00000000000000000e-05x", "1.000000000000000000000e", "1.000000000000000000000e-",
          "1.00000000000000000000e99999", "1e", "2.5e+"}) {
        EXPECT_EQ(whatis(bad), valuetype::astring) << bad;
        real x = 7.0L;
        std::string msg;
        EXPECT_FALSE(str2real(bad, x, msg)) << bad;
        EXPECT_EQ(msg, bad + " not a real: replace with");
        EXPECT_THROW(getsingle(whatis(bad), bad, "in \"f.txt\""), RunBombed) << bad;
    }
}

TEST(Words, Str2Int) {
    struct Case {
        std::string w;
        bool ok;
        int i;
        std::string msg;
    };
    // The accepted range is -32766 to 32766; ±32767 and 1e6 report "too large". Whole-valued reals
    // such as "3.0" and "3e2" are accepted. Every failure leaves i at 0, and an empty word fails
    // with an empty message.
    const std::vector<Case> cases = {
        {"32766", true, 32766, ""},
        {"-32766", true, -32766, ""},
        {"32767", false, 0, "32767 too large: replace with"},
        {"-32767", false, 0, "-32767 too large: replace with"},
        {"1e6", false, 0, "1e6 too large: replace with"},
        {"2.5", false, 0, "2.5 not an integer: replace with"},
        {"3.0", true, 3, ""},
        {"3e2", true, 300, ""},
        {"0", true, 0, ""},
        {"-7", true, -7, ""},
        {"abc", false, 0, "abc not an integer: replace with"},
        {"", false, 0, ""},
        {"e5", false, 0, "e5 not an integer: replace with"},
    };
    for (const auto& c : cases) {
        int16 i = 99;
        std::string msg = "junk";
        EXPECT_EQ(str2int(c.w, i, msg), c.ok) << "[" << c.w << "]";
        EXPECT_EQ(i, c.i) << "[" << c.w << "]";
        EXPECT_EQ(msg, c.msg) << "[" << c.w << "]";
    }
}

TEST(Words, Str2Rational) {
    struct Case {
        std::string w;
        bool ok;
        int num, den;
        std::string msg;
    };
    // A zero numerator or denominator gives "zero in rational" and keeps the parts that were read,
    // so "/4" reads as 0 over 4. A denominator that is too large leaves den at 0. A bad numerator
    // leaves both parts 0. A word without '/' is "not a rational".
    const std::vector<Case> cases = {
        {"3/4", true, 3, 4, ""},
        {"-1/2", true, -1, 2, ""},
        {"0/4", false, 0, 4, "zero in rational"},
        {"4/0", false, 4, 0, "zero in rational"},
        {"/4", false, 0, 4, "zero in rational"},
        {"1/40000", false, 1, 0, "40000 too large: replace with"},
        {"x/2", false, 0, 0, "x not an integer: replace with"},
        {"1.5/2", false, 0, 0, "1.5 not an integer: replace with"},
        {"34", false, 0, 0, "34 not a rational: replace with"},
    };
    for (const auto& c : cases) {
        int16 num = 99;
        int16 den = 99;
        std::string msg = "junk";
        EXPECT_EQ(str2rational(c.w, num, den, msg), c.ok) << "[" << c.w << "]";
        EXPECT_EQ(num, c.num) << "[" << c.w << "]";
        EXPECT_EQ(den, c.den) << "[" << c.w << "]";
        EXPECT_EQ(msg, c.msg) << "[" << c.w << "]";
    }
}

TEST(Words, Str2Value) {
    // Words start+1 to n are read into v from index 1. With start 1, words 2 to 5 are numbers and
    // word 6 stops the scan, so count becomes 4. "3/4" is compared to 0.75 as a double, widened to
    // real.
    const strings w = makewords({"key", "1", "2.5", "3/4", "-1e2", "word", "7"});
    rrvector v;
    int16 count = 0;
    // count = 0: any number of numbers after `start`.
    ASSERT_TRUE(str2value(w, 7, 1, v, count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(v[1], 1.0L);
    EXPECT_EQ(v[2], 2.5L);
    EXPECT_EQ(v[3], static_cast<real>(0.75));
    EXPECT_EQ(v[4], -100.0L);
    // count > 0: exactly so many numbers.
    count = 2;
    ASSERT_TRUE(str2value(w, 7, 1, v, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(v[2], 2.5L);
    count = 5;
    EXPECT_FALSE(str2value(w, 7, 1, v, count));  // word 6 is not a number
    // count < 0: at least |count|.
    count = -2;
    // From start 2, words 3, 4 and 5 are read, so count becomes 3, which meets the minimum of 2.
    ASSERT_TRUE(str2value(w, 7, 2, v, count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(v[1], 2.5L);
    count = -4;
    // Only 3 numbers follow start 2, so the minimum of 4 fails, and count still reports the 3 that
    // were found.
    EXPECT_FALSE(str2value(w, 7, 2, v, count));
    EXPECT_EQ(count, 3);
    // No numbers at all is fine for count = 0.
    count = 0;
    ASSERT_TRUE(str2value(w, 7, 5, v, count));
    EXPECT_EQ(count, 0);
    count = 0;
    ASSERT_TRUE(str2value(w, 7, 7, v, count));
    EXPECT_EQ(count, 0);
    // The first test: |count| + start - 1 < n.
    count = 1;
    EXPECT_FALSE(str2value(w, 7, 7, v, count));
    count = 0;
    EXPECT_FALSE(str2value(w, 7, 8, v, count));
    // 1/3 is computed in double precision.
    const strings r = makewords({"1/3"});
    count = 1;
    // Start 0 makes word 1 the first one read.
    ASSERT_TRUE(str2value(r, 1, 0, v, count));
    EXPECT_EQ(v[1], static_cast<real>(1.0 / 3.0));
    // A rational with a zero fails the conversion.
    const strings z = makewords({"0/3"});
    count = 0;
    EXPECT_FALSE(str2value(z, 1, 0, v, count));
}

// Start 0 yields 40 values and start 10 yields 30, so the scan ends at word 40 rather than after
// 40 values.
TEST(Words, Str2ValueStopsAtWord40) {
    strings w;
    for (int i = 1; i <= 50; ++i) w[i] = "1";
    rrvector v;
    int16 count = 0;
    ASSERT_TRUE(str2value(w, 50, 0, v, count));
    EXPECT_EQ(count, 40);
    count = 0;
    ASSERT_TRUE(str2value(w, 50, 10, v, count));
    EXPECT_EQ(count, 30);
}

TEST(Words, Str2IntValue) {
    // This works like str2value but reads integer words only, so "3.5" ends the scan after "1" and
    // "-2".
    const strings w = makewords({"key", "1", "-2", "3.5", "4"});
    irrvector v;
    int16 count = 0;
    ASSERT_TRUE(str2intvalue(w, 5, 1, v, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[2], -2);
    count = 3;
    EXPECT_FALSE(str2intvalue(w, 5, 1, v, count));  // 3.5 is not an integer word
    count = -2;
    ASSERT_TRUE(str2intvalue(w, 5, 1, v, count));
    EXPECT_EQ(count, 2);
    count = -3;
    EXPECT_FALSE(str2intvalue(w, 5, 1, v, count));
    EXPECT_EQ(count, 2);
    count = -1;
    // From start 0 the first word, "key", is not an integer, so no integer is found against a
    // minimum of 1.
    EXPECT_FALSE(str2intvalue(w, 5, 0, v, count));
    EXPECT_EQ(count, 0);  // "key" is not an integer: no integers found
    // count = 0 demands n > start.
    count = 0;
    // With count 0, start 5 equal to n fails here, while str2value accepts start equal to n.
    EXPECT_FALSE(str2intvalue(w, 5, 5, v, count));
    count = 0;
    ASSERT_TRUE(str2intvalue(w, 5, 4, v, count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(v[1], 4);
    // Integer words that are too large fail the conversion.
    const strings big = makewords({"40000"});
    count = 1;
    // 40000 is an integer word outside the int16 range, so the conversion fails.
    EXPECT_FALSE(str2intvalue(big, 1, 0, v, count));
}

TEST(Words, Real2Rational) {
    struct Case {
        real x;
        int num, den;
    };
    // Values close to a whole number, such as 2.0004 and -2.9995, come back as that integer over
    // 1. Others, such as 1.0011 and 3.14159265, come back as their exact decimal fraction, and
    // thirds come back as 1/3 and 2/3.
    const std::vector<Case> cases = {
        {0.5L, 1, 2},
        {-0.75L, -3, 4},
        {2.0004L, 2, 1},
        {3.0L, 3, 1},
        {-2.9995L, -3, 1},
        {1.0L / 3, 1, 3},
        {2.0L / 3, 2, 3},
        {-1.25L, -5, 4},
        {0.0L, 0, 1},
        {0.1L, 1, 10},
        {3.14159265L, 62831853, 20000000},  // the fraction ends only at the exact value
        {1.0011L, 10011, 10000},
    };
    for (const auto& c : cases) {
        int32 num = 99;
        int32 den = 99;
        real2rational(c.x, num, den);
        EXPECT_EQ(num, c.num) << static_cast<double>(c.x);
        EXPECT_EQ(den, c.den) << static_cast<double>(c.x);
    }
    // Beyond 20 partial quotients: the last convergent kept still approximates the value.
    int32 num = 0;
    int32 den = 0;
    // Every partial quotient of the golden ratio is 1, so the 20-quotient limit is reached. The
    // kept convergent must still be within 1e-6.
    const real golden = (1.0L + std::sqrt(5.0L)) / 2.0L;
    real2rational(golden, num, den);
    EXPECT_GT(den, 0);
    EXPECT_ABS_NEAR(static_cast<double>(num) / den, static_cast<double>(golden), 1e-6);
}

// ---------------------------------------------------------------------------------------------
// Fatal forms

TEST(Words, GetInteger) {
    // Messages take the form "expecting an integer (k); got: <word> - <context>". Tag 1 means the
    // class is not integer, and tag 2 means an integer word that will not convert, such as 40000.
    EXPECT_EQ(getinteger(valuetype::aninteger, "12", "ctx"), 12);
    EXPECT_BOMB(getinteger(valuetype::areal, "1.5", "in file x"), "getinteger",
                "expecting an integer (1); got: 1.5 - in file x");
    EXPECT_BOMB(getinteger(valuetype::aninteger, "40000", "ctx"), "getinteger",
                "expecting an integer (2); got: 40000 - ctx");
}

TEST(Words, GetRational) {
    int16 num = 0;
    int16 den = 0;
    // Integers become n/1, reals go through a fraction so that 0.75 gives 3/4, and rationals are
    // read as written.
    getrational(valuetype::aninteger, "5", num, den, "ctx");
    EXPECT_EQ(num, 5);
    EXPECT_EQ(den, 1);
    getrational(valuetype::areal, "0.75", num, den, "ctx");
    EXPECT_EQ(num, 3);
    EXPECT_EQ(den, 4);
    getrational(valuetype::arational, "-2/3", num, den, "ctx");
    EXPECT_EQ(num, -2);
    EXPECT_EQ(den, 3);
    // The bombs name "reading". Tag 1 is an integer that will not convert. Tag 2 is a real whose
    // text does not read or whose parts do not fit in int16, as with 1e6. Tag 3 is a rational with
    // a zero, and tag 4 is any other class.
    EXPECT_BOMB(getrational(valuetype::aninteger, "99999", num, den, "c"), "reading",
                "expecting a rational (1); got: 99999 - c");
    EXPECT_BOMB(getrational(valuetype::areal, "x.5", num, den, "c"), "reading",
                "expecting a rational (2); got: x.5 - c");
    EXPECT_BOMB(getrational(valuetype::areal, "1e6", num, den, "c"), "reading",
                "expecting a rational (2); got: 1e6 - c");
    EXPECT_BOMB(getrational(valuetype::areal, "-1e20", num, den, "c"), "reading",
                "expecting a rational (2); got: -1e20 - c");
    EXPECT_BOMB(getrational(valuetype::arational, "0/3", num, den, "c"), "reading",
                "expecting a rational (3); got: 0/3 - c");
    EXPECT_BOMB(getrational(valuetype::astring, "abc", num, den, "c"), "reading",
                "expecting a rational (4); got: abc - c");
}

TEST(Words, GetSingle) {
    // Integers, reals and rationals all come back as reals, with "1/4" giving 0.25.
    EXPECT_EQ(getsingle(valuetype::aninteger, "7", "c"), 7.0L);
    EXPECT_EQ(getsingle(valuetype::areal, "-2.5", "c"), -2.5L);
    EXPECT_EQ(getsingle(valuetype::arational, "1/4", "c"), 0.25L);
    EXPECT_BOMB(getsingle(valuetype::areal, "1.2.3", "c"), "reading",
                "expecting a single (2); got: 1.2.3 - c");
    EXPECT_BOMB(getsingle(valuetype::arational, "1/0", "c"), "reading",
                "expecting a single (3); got: 1/0 - c");
    EXPECT_BOMB(getsingle(valuetype::astring, "abc", "c"), "reading",
                "expecting a single (1); got: abc - c");
    // whatis classes "1e99999" as a string, so it takes tag 1 rather than tag 2.
    EXPECT_BOMB(getsingle(whatis("1e99999"), "1e99999", "c"), "reading",
                "expecting a single (1); got: 1e99999 - c");
    // The empty word leaves two spaces between "got:" and "-".
    EXPECT_BOMB(getsingle(valuetype::anemptystring, "", "c"), "reading",
                "expecting a single (1); got:  - c");
}

TEST(Words, Li2i) {
    // The accepted range is ±32767; both 32768 and -32768 bomb with the same message.
    EXPECT_EQ(li2i(32767), 32767);
    EXPECT_EQ(li2i(-32767), -32767);
    EXPECT_EQ(li2i(0), 0);
    EXPECT_BOMB(li2i(32768), "li2i", "longint -> int conversion failed");
    EXPECT_BOMB(li2i(-32768), "li2i", "longint -> int conversion failed");
}

}  // namespace
}  // namespace qv
