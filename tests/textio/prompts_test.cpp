/*
 * Each test runs a prompt routine against a test session fed a scripted input text, then checks
 * the value it returns, the text written to the fake console and, through LoggedSession, the log
 * file. Together the tests fix the answer rules. A line of words is cut at 255 characters, but a
 * number that crosses the cut is read whole. Bad numbers and integers beyond 16 bits ask again
 * with a message. "kill" throws RunKilled, end of input is a read error, and channel value 2 (TE)
 * is refused.
 */
#include "textio/prompts.hpp"

#include <gtest/gtest.h>

#include "support/fakes.hpp"
#include "textio/channels.hpp"
#include "textio/files.hpp"
#include "textio/stops.hpp"

namespace qv {
namespace {

// A session with screen and log open; the log is read back after closing.
struct LoggedSession {
    // The log is opened into the fourth file slot, and the log bit is set among the active
    // channels so prompts echo there. dir is declared before t, so it is built first and destroyed
    // last, outliving the session that writes into it.
    explicit LoggedSession(std::string input) : t(std::move(input)) {
        std::string name;
        openwrite(name, "", "log.txt", t.ses.ch.files[3]);
        t.ses.ch.activechannels |= logmask;
    }
    // The session's files are closed before reading, so everything the prompts wrote is on the
    // file; call this once, after the prompts under test.
    std::string log() {
        closefiles(t.ses);
        return dir.read("log.txt");
    }
    test::TempDir dir;
    test::TestSession t;
};

TEST(Promptstrings, EchoesTheAnswerToTheLog) {
    struct Case {
        const char* answer;
        int16 n;
        const char* logline;
    } const cases[] = {
        {"", 0, "phases : (nothing input)\n"},
        {"  q ", 1, "phases : q\n"},
        {"a b", 2, "phases :  a b \n"},
        {"ab\bc", 1, "phases : ac\n"},  // a backspace removes the character before it
    };
    // Each case gets a fresh session. With two words the log shows them padded by blanks (" a b
    // "), with one word it does not.
    for (const Case& c : cases) {
        LoggedSession s(std::string(c.answer) + "\n");
        strings words;
        int16 n = -1;
        promptstrings(s.t.ses, "phases", words, n);
        EXPECT_EQ(n, c.n);
        // The screen shows only the prompt; the answer is echoed to the log alone.
        EXPECT_EQ(s.t.console.output, "phases : ");
        EXPECT_EQ(s.log(), c.logline);
    }
}

TEST(Promptstrings, KillAloneEndsTheRunButNotAsASecondWord) {
    // After the throw the session reads on, and in "q kill" the kill is a second word, so it is
    // counted rather than ending the run.
    test::TestSession t("kill\nq kill\n");
    strings words;
    int16 n = 0;
    EXPECT_THROW(promptstrings(t.ses, "phases", words, n), RunKilled);
    promptstrings(t.ses, "phases", words, n);
    EXPECT_EQ(n, 2);
}

TEST(Prompts, TheEndOfInputIsAReadErrorNotAnAnswer) {
    test::TestSession t("");
    strings words;
    int16 n = 0;
    real x = 0;
    controlboolean cb = controlboolean::ask;
    // All four prompt kinds report the same place and message on end of input.
    EXPECT_BOMB(promptstrings(t.ses, "p", words, n), "read in prstrings", "problems reading");
    EXPECT_BOMB(promptreal(t.ses, "p", x), "read in prstrings", "problems reading");
    EXPECT_BOMB(query(t.ses, "p"), "read in prstrings", "problems reading");
    EXPECT_BOMB(promptcontrol(t.ses, "p", cb), "read in prstrings", "problems reading");
    // With the final flag set, the exit question takes end of input as yes instead of failing.
    EXPECT_TRUE(query(t.ses, "all done - hit return to exit", true));
}

TEST(Prstrings, AnAnswerIsATextOf255Characters) {
    // The characters after the 255th are lost: "ab" straddles the cut.
    test::TestSession t(std::string(254, ' ') + "ab c\n" + std::string(260, ' ') + "kill\n");
    strings words;
    int16 n = 0;
    prstrings(t.ses, words, n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(words[1], "a");
    EXPECT_TRUE(query(t.ses, "continue"));  // a blank answer (yes) once cut, not "kill"
}

TEST(Prstrings, ANumberAnswerOverTheCutIsReadWhole) {
    // 253 blanks plus a 30-character number pass 255, yet the value comes back exactly.
    test::TestSession t(std::string(253, ' ') + "1.0000000000000000000000000e-5\n");
    real x = 0;
    promptreal(t.ses, "p", x);
    EXPECT_EQ(x, 1e-5L);
}

TEST(Promptreal, AsksAgainWithTheConversionMessage) {
    // "abc" gets the message, the empty answer gets a blank prompt, and in "2.5 x" only the first
    // value is taken.
    test::TestSession t("abc\n\n2.5 x\n");
    real x = 0;
    promptreal(t.ses, "T", x);
    EXPECT_EQ(x, 2.5L);
    EXPECT_EQ(t.console.output, "T : abc not a real: replace with :   : ");
}

TEST(Promptinteger, RefusesValuesBeyondSixteenBits) {
    // 40000 is above 32767, so it is refused and the 7 from the next line is used.
    test::TestSession t("40000\n7\n");
    int16 i = 0;
    promptinteger(t.ses, "n", i);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(t.console.output, "n : 40000 too large: replace with : ");
    test::TestSession k("kill 3\n");
    EXPECT_THROW(promptinteger(k.ses, "n", i), RunKilled);
}

TEST(Promptreals, ReadsFurtherLinesUntilEnoughValues) {
    test::TestSession t("1 2\n3\n");
    rrvector xs;
    int16 n = 3;
    promptreals(t.ses, "P T x", xs, n);
    EXPECT_EQ(xs[1], 1);
    EXPECT_EQ(xs[2], 2);
    EXPECT_EQ(xs[3], 3);

    // With n = 0 the count comes from the answer, and the bad "q" is replaced by the 4 from the
    // next line, giving n = 2.
    test::TestSession bad("1 q\n4\n");
    n = 0;
    promptreals(bad.ses, "values", xs, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(xs[2], 4);
    EXPECT_EQ(bad.console.output, "values : q not a real: replace with : ");

    // After an empty answer the prompt is a single blank; "kill" anywhere in the line ends the run.
    test::TestSession empty("1 q\n\n4\n");
    n = 2;
    promptreals(empty.ses, "values", xs, n);
    EXPECT_EQ(xs[2], 4);
    EXPECT_EQ(empty.console.output, "values : q not a real: replace with :   : ");
    test::TestSession k("1 kill\n");
    n = 0;
    EXPECT_THROW(promptreals(k.ses, "values", xs, n), RunKilled);
}

TEST(Promptreals, RefusesMoreThanFortyValuesAndAsksAgain) {
    std::string many;
    for (int i = 1; i <= 41; ++i) many += "1 ";
    // 41 values are one over the limit, so the whole line is refused and the prompt is asked
    // again.
    test::TestSession t(many + "\n5 6\n");
    rrvector xs;
    int16 n = 0;
    promptreals(t.ses, "values", xs, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(xs[1], 5);
    EXPECT_EQ(t.console.output, "values : too many values (max = 40) \nvalues : ");
}

TEST(Query, YesAnswersAndTheHelpMark) {
    struct Case {
        const char* answer;
        bool yes;
    } const cases[] = {{"", true},    {"1", true},   {"yes", true}, {"y", true},  {" Y ", true},
                       {"no", false}, {"ok", false}, {"n", false},  {"yy", false}};
    for (const Case& c : cases) {
        test::TestSession t(std::string(c.answer) + "\n");
        EXPECT_EQ(query(t.ses, "continue"), c.yes) << c.answer;
    }
    // A "?" prints the help line and asks again; a second "?" counts as no and is logged as "no".
    LoggedSession s("?\n?\n");
    EXPECT_FALSE(query(s.t.ses, "continue"));
    EXPECT_EQ(s.t.console.output, "continue ? \nsorry, you are on your own...\n\ncontinue ? ");
    EXPECT_EQ(s.log(), "continue ? \nsorry, you are on your own...\n\ncontinue ? no\n");
    test::TestSession k(" kill\n");
    EXPECT_THROW(query(k.ses, "continue"), RunKilled);
}

TEST(Promptcontrol, ResolvesAskOnly) {
    struct Case {
        const char* answer;
        controlboolean result;
    } const cases[] = {{"ok", controlboolean::yes},
                       {"", controlboolean::yes},
                       {"Y", controlboolean::no},
                       {"?", controlboolean::no}};
    for (const Case& c : cases) {
        test::TestSession t(std::string(c.answer) + "\n");
        controlboolean cb = controlboolean::ask;
        promptcontrol(t.ses, "batch", cb);
        EXPECT_EQ(cb, c.result) << c.answer;
    }
    test::TestSession t("");
    // Any value other than ask is left as it is, with no question and no read.
    controlboolean cb = controlboolean::no;
    promptcontrol(t.ses, "batch", cb);  // nothing asked, nothing read
    EXPECT_EQ(cb, controlboolean::no);
    EXPECT_EQ(t.console.output, "");

    LoggedSession s(" ok \n");
    cb = controlboolean::ask;
    promptcontrol(s.t.ses, "batch", cb);
    EXPECT_EQ(s.log(), "batch ? yes\n");
    test::TestSession k("kill\n");
    cb = controlboolean::ask;
    EXPECT_THROW(promptcontrol(k.ses, "batch", cb), RunKilled);
}

TEST(Prompts, TheTeChannelIsNotImplemented) {
    test::TestSession t("y\n");
    // Value 3 keeps the screen bit alongside TE, so query writes the question before it bombs.
    t.ses.ch.activechannels = 2;
    strings words;
    int16 n = 0;
    controlboolean cb = controlboolean::ask;
    EXPECT_BOMB(promptstrings(t.ses, "p", words, n), "promptstrings", "TE not impemented yet");
    EXPECT_BOMB(promptcontrol(t.ses, "p", cb), "promptcontrol", "TE not impemented yet");
    t.ses.ch.activechannels = 3;  // the question is asked on the screen, then refused
    EXPECT_BOMB(query(t.ses, "p"), "query", "TE not impemented yet");
    EXPECT_EQ(t.console.output, "p ? ");
}

TEST(Iskill, LowerCaseWholeWordOnly) {
    EXPECT_TRUE(iskill("kill"));
    EXPECT_TRUE(iskill("  kill "));
    EXPECT_FALSE(iskill("kil"));
    EXPECT_FALSE(iskill("Kill"));
    EXPECT_FALSE(iskill("killer"));
}

}  // namespace
}  // namespace qv
