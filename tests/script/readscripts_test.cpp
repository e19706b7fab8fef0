// The script file: entries over several lines, comments, unrecognised keywords, mandatory
// keywords, the value record and the passes of the loop of runs.

#include "script/readscripts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "script/scriptfixture.hpp"
#include "script/scriptreader.hpp"
#include "support/fakes.hpp"

namespace qv {
namespace {

using test::mandatory;
using test::ScriptRun;

// Returns n copies of line joined together, used to build entries that are too long to write out
// by hand.
std::string repeat(const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

TEST(ScriptEntries, ContinuationJoinsLinesAndCommentsComeOffFirst) {
    ScriptRun run;
    run.read(
        "axfile tc\ndiagramPT 1 10 400 800\n"
        "with q ky \\\n  sill and % a comment \\\n"
        "inexcess q \\ % the comment goes, then the last word continues\n"
        "  H2O\n");
    // the in-excess H2O joins the phases of the run at the end of reading
    ASSERT_EQ(run.s.nwithphases, 5);
    EXPECT_EQ(run.s.withlist[3], "sill");
    EXPECT_EQ(run.s.withlist[4], "and");
    EXPECT_EQ(run.s.withlist[5], "H2O");
    ASSERT_EQ(run.s.ninexcess, 2);
    EXPECT_EQ(run.s.inexcesslist[2], "H2O");
    EXPECT_EQ(run.t.ses.prefs.scriptproblems, 0);
}

// The answer "n" declines the stop offered for script problems. A blank line ends "inexcess q",
// and a line holding only a backslash ends "inexcess0 H2O", so ky and sill are each read as a
// keyword.
TEST(ScriptEntries, BlankLineOrBackslashAloneEndsAnEntry) {
    ScriptRun run("n\n");
    run.read(mandatory + "inexcess q \\\n\nky\ninexcess0 H2O \\\n\\\nsill\n");
    EXPECT_EQ(run.s.ninexcess0, 1);
    ASSERT_EQ(run.s.ninexcess, 2);  // q, and H2O from inexcess0
    EXPECT_EQ(run.s.inexcesslist[2], "H2O");
    // "ky" and "sill" became keywords of their own
    EXPECT_EQ(run.t.ses.prefs.scriptproblems, 2);
    EXPECT_NE(run.screen().find("the script, \"ky\", is unrecognised"), std::string::npos);
}

// "with" and 47 continued lines of "p", then one last "p", make 49 lines and 48 values, which is
// over the 40 a with entry takes. One more continued line makes 50 and stops the reader itself.
TEST(ScriptEntries, FortyNineLinesJoinAndTheFiftiethStops) {
    // 49 lines of one word each join into one entry (whose 48 values are then too many)
    ScriptRun joined;
    EXPECT_BOMB(joined.read("with \\\n" + repeat("p \\\n", 47) + "p\n"), "reading script for with",
                "too much info");
    ScriptRun fifty;
    EXPECT_BOMB(fifty.read("with \\\n" + repeat("p \\\n", 48) + "p\n"), "readcontrol",
                "multiline gone berko");
}

// Reading ends at the * entry, so the nonsense after it counts as no problem.
TEST(ScriptEntries, StarEntryEndsTheScript) {
    ScriptRun run;
    run.read(mandatory + "*end of script\nnonsense here\n");
    EXPECT_EQ(run.t.ses.prefs.scriptproblems, 0);
}

// 40 values are the most one entry holds; the 41st stops the with reader.
TEST(ScriptEntries, FortyValuesFitAndFortyOneAreTooMuchInfo) {
    ScriptRun ok;
    ok.read("axfile tc\ndiagramPT 1 10 400 800\nwith" + repeat(" p", 40) + "\n");
    EXPECT_EQ(ok.s.nwithphases, 40);
    ScriptRun bad;
    EXPECT_BOMB(bad.read("with" + repeat(" p", 41) + "\n"), "reading script for with",
                "too much info");
}

// Answering "y" to the exit question kills the run after the message. Answering "n" goes on with
// one problem counted, and the script is closed once reading ends.
TEST(ScriptEntries, UnrecognisedKeywordsAreReportedAndOfferAStop) {
    // duDA+ and its lower-case form are not keywords of this version, nor is "mineral"
    for (const char* word : {"duDA+", "duda+", "mineral", "uncertainties", "CalcT"}) {
        ScriptRun run("y\n");
        EXPECT_THROW(run.read(mandatory + word + " yes 600\n"), RunKilled) << word;
        const std::string expected = std::string("\nthe script, \"") + word +
                                     "\", is unrecognised (or discontinued)\n"
                                     "\nthere are script problems listed immediately above:\n"
                                     "exit, and correct the scriptfile ? ";
        EXPECT_NE(run.screen().find(expected), std::string::npos) << run.screen();
    }
    ScriptRun goon("n\n");
    goon.read(mandatory + "duDA+\n");
    EXPECT_EQ(goon.t.ses.prefs.scriptproblems, 1);
    EXPECT_FALSE(goon.s.scriptopen);
}

// With the pseudosection check on, four missing keywords are each explained, numbered in the order
// axfile, with, diagramPT, pseudosection. There is no other problem, so the "in addition" line is
// absent.
TEST(ScriptMandatory, CommentsOnlyExplainEachMissingKeywordAndStop) {
    ScriptRun run;
    run.opt.pseudosectionmandatory = true;
    EXPECT_BOMB(run.read("% nothing but comments\n\n   % and blanks\n"), "reading scripts",
                "add mandatory scripts to scriptfile");
    const std::string& out = run.screen();
    const std::size_t a = out.find("\n1) new in ro350, the \"axfile\" script is mandatory");
    const std::size_t b = out.find("\n2) new in ro350, the \"with\" script is mandatory");
    const std::size_t c = out.find("\n3) new in ro350, the \"diagramPT\" script is mandatory");
    const std::size_t d = out.find("\n4) new in ro350, the \"pseudosection\" script is mandatory");
    ASSERT_NE(a, std::string::npos) << out;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);
    EXPECT_NE(d, std::string::npos);
    EXPECT_NE(out.find("in kbar and \xA1"
                       "C."),
              std::string::npos);
    EXPECT_EQ(out.find("in addition to the absence"), std::string::npos);
}

// The unrecognised "bogus" adds a problem besides the missing diagramPT, so the extra sentence
// appears.
TEST(ScriptMandatory, ProblemsBesideAMissingKeywordAreMentioned) {
    ScriptRun run;
    EXPECT_BOMB(run.read("axfile tc\nwith q\nbogus\n"), "reading scripts",
                "add mandatory scripts to scriptfile");
    EXPECT_NE(run.screen().find("1) new in ro350, the \"diagramPT\""), std::string::npos);
    EXPECT_NE(run.screen().find("\nin addition to the absence of the indicated mandatory script, "),
              std::string::npos);
}

// A run with mandatory checks off counts no missing scripts, even for a file of comments only; the
// utility options accept a file with no mandatory keyword.
TEST(ScriptMandatory, CalibrationAndConversionRunsNeedNone) {
    ScriptRun calib;
    calib.opt.mandatorychecks = false;
    calib.read("% empty\n");
    EXPECT_EQ(calib.t.ses.prefs.missingscripts, 0);

    ScriptRun convert;
    convert.opt = test::utilityscript;
    convert.read("utilitycode 1\n");
    EXPECT_TRUE(convert.s.utilityconvertrun);
}

TEST(ScriptPasses, SecondPassStartsFromTheDefaults) {
    ScriptRun run;
    run.read(mandatory +
                 "negP\ndebuglevel 3\nfigure P-x(CO2)\nstrictscripting\nautoexit\n"
                 "calcT 500 700 50\nvexlat no\n",
             true);
    // negP lowers the least pressure to -50.
    EXPECT_EQ(run.w.scaling.pminimum, -50);
    EXPECT_TRUE(run.s.ds190);
    EXPECT_TRUE(run.t.ses.autoexiton);
    EXPECT_EQ(run.s.debuglev, 3);

    // A run count of 2 makes the next read a second pass.
    run.t.ses.runcount = 2;
    run.read("with q\ndiagramPT 1 10 400 800\n", false);
    // A PTScaling freshly set up, for comparison with what the second pass leaves.
    const PTScaling fresh = [] {
        PTScaling p;
        setptscaling(p);
        return p;
    }();
    // Each setting from the first pass's script is back at its starting value; only the a-x file
    // suffix carries over.
    EXPECT_EQ(run.w.scaling.pminimum, 0.0009L);
    EXPECT_EQ(run.w.scaling.pscale, fresh.pscale);
    EXPECT_EQ(run.w.scaling.poffset, fresh.poffset);
    EXPECT_EQ(run.w.pminall, 1);
    EXPECT_FALSE(run.s.ds190);
    EXPECT_FALSE(run.t.ses.autoexiton);
    EXPECT_FALSE(run.s.strictscriptingon);
    EXPECT_EQ(run.s.debuglev, 1);
    EXPECT_EQ(run.s.figuretype, 0);
    EXPECT_EQ(run.s.vexlatcb, controlboolean::yes);
    EXPECT_EQ(run.w.tinc, 0);
    EXPECT_EQ(run.s.nwithphases, 1);
    // the a-x file of the pass before stands when the script names none
    EXPECT_EQ(run.t.ses.prefs.axfilesuffix, "tc");
}

// The second pass reuses the tables of the first: nothing the first read leaves in them may show.
TEST(ScriptPasses, SecondPassSeesNoTableOfTheFirst) {
    // "FeOt" is kept as FeO. The first bulk row 2 1 1 totals 4, so its first oxide is stored as 2
    // / 4 × 100 = 50.
    ScriptRun run;
    run.read(
        "axfile tc\nwith q ky sill and bi\ndiagramPT 1 10 400 800\npseudosection\n"
        "bulk SiO2 FeOt MgO\nbulk 2 1 1\nxyzguess x(g) 0.3\n");
    ASSERT_EQ(run.s.nbulk, 1);
    ASSERT_EQ(run.s.tables->bulkox[2], "FeO");
    ASSERT_EQ(run.s.tables->bulk[1][1], 50);
    ASSERT_EQ(run.s.tables->xyzguess.size(), 1);

    run.t.ses.runcount = 2;
    run.read("with q\ndiagramPT 1 10 400 800\n");
    const ScriptSettings& s = run.s;
    // The counts go back to -3 and -1, not 0, and the bulk, oxide, guess and with tables are
    // emptied.
    EXPECT_EQ(s.nbulk, -3);
    EXPECT_EQ(s.nxyzguess, -1);
    EXPECT_EQ(s.tables->bulkox[2], "");
    EXPECT_EQ(s.tables->bulk[1][1], 0);
    EXPECT_EQ(s.tables->xyzguess.size(), 0);
    EXPECT_EQ(s.nwithphases, 1);
    EXPECT_EQ(s.withlist[2], "");
}

// With no script suffix in the preferences, a second pass asks whether to keep the file. "y" keeps
// qv-t.txt, built from the suffix "t", while "n" then prompts for a suffix, here answered "t".
TEST(ScriptPasses, WithoutAScriptWordThePassAsksWhetherToKeepTheFile) {
    ScriptRun run("y\n");
    run.t.ses.prefs.scriptfilesuffix.clear();
    run.s.scriptsuffix = "t";
    run.t.ses.runcount = 2;
    run.read(mandatory);
    EXPECT_NE(run.screen().find("use same script file? : "), std::string::npos);
    EXPECT_EQ(run.files.scriptname, "qv-t.txt");

    ScriptRun other("n\nt\n");
    other.t.ses.prefs.scriptfilesuffix.clear();
    other.s.scriptsuffix = "old";
    other.t.ses.runcount = 2;
    other.read(mandatory);
    EXPECT_NE(other.screen().find("suffix to name for script info datafile : "), std::string::npos);
}

// The first word is the keyword, so six words give five values. 3/4 is a rational of 0.75 and 1e3
// is a real of 1000. -12 is held both as an integer and as a real, 40000 keeps its real value, and
// the word abc gives integer 0.
TEST(ScriptValueRecord, WordsAreClassedAndConverted) {
    test::TestSession t;
    ScriptSettings s;
    Windows w;
    ScriptReader r{t.ses, s, w, "k", controlboolean::yes, 1, {}, {}};
    strings words;
    const char* ws[] = {"k", "3/4", "1e3", "-12", "40000", "abc"};
    for (int i = 0; i < 6; ++i) words[i + 1] = ws[i];
    scriptvalues(r, words, 6, 1);
    ASSERT_EQ(r.v.nscriptvalues, 5);
    EXPECT_EQ(r.v.scriptvaltype[1], valuetype::arational);
    EXPECT_EQ(r.v.scriptvalreal[1], 0.75L);
    EXPECT_EQ(r.v.scriptvaltype[2], valuetype::areal);
    EXPECT_EQ(r.v.scriptvalreal[2], 1000);
    EXPECT_EQ(r.v.scriptvalint[3], -12);
    EXPECT_EQ(r.v.scriptvalreal[3], -12);
    EXPECT_EQ(r.v.scriptvalreal[4], 40000);  // too large for 16 bits, still a number
    EXPECT_EQ(r.v.scriptvalint[5], 0);

    // Dropping 2 values shifts the rest down: -12 becomes value 1, and slot 4 is emptied.
    dropvalues(r.v, 2);
    ASSERT_EQ(r.v.nscriptvalues, 3);
    EXPECT_EQ(r.v.scriptvalword[1], "-12");
    EXPECT_EQ(r.v.scriptvalword[4], "");
    dropvalues(r.v, 3);  // no more values than dropped: nothing changes
    EXPECT_EQ(r.v.nscriptvalues, 3);
}

// The list readers: what each says when values are missing, too few or of the wrong kind.
TEST(ScriptValueRecord, ListReadersReportTheirProblems) {
    // Each case gives a reader missing, too few or wrong-kind values. Every case must fail, count
    // exactly one script problem and print its own message.
    enum Reader { reals, integers, strs, onestring };
    struct Case {
        Reader reader;
        std::vector<const char*> values;
        int16 n;
        const char* message;
    };
    const Case cases[] = {
        {reals, {}, 0, "\nfor k, no info given: one or more reals expected\n"},
        {reals, {"1", "2"}, 3, "\nfor k, only 2 numbers in a line, but 3 needed\n"},
        {reals, {"1", "x", "3"}, 0, "\nfor k, info includes \"x\", not just reals\n"},
        {integers, {}, 0, "\nfor k, no info given: one or more integers expected\n"},
        {integers, {"1"}, 2, "\nfor k, only 1 integers in a line, but 2 needed\n"},
        {integers, {"1", "2.5"}, 0, "\nfor k, info includes \"2.5\" not just integers\n"},
        {strs, {}, 0, "\nfor k, no info given: one or more strings expected\n"},
        {strs, {"a"}, 3, "\nfor k, only 1numbers in line but 3 needed\n"},
        {onestring,
         {},
         0,
         "\nfor k, no info given: one string expected\na string is needed (or will be prompted "
         "for)\n"},
    };
    for (const Case& c : cases) {
        test::TestSession t;
        ScriptSettings s;
        Windows w;
        ScriptReader r{t.ses, s, w, "k", controlboolean::yes, 1, {}, {}};
        strings words;
        words[1] = "k";
        int16 nw = 1;
        for (const char* x : c.values) words[++nw] = x;
        scriptvalues(r, words, nw, 1);
        int16 n = c.n;
        const bool ok = c.reader == reals      ? scriptreals(r, n)
                        : c.reader == integers ? scriptintegers(r, n)
                        : c.reader == strs     ? scriptstrings(r, n)
                                               : scriptstring(r);
        EXPECT_FALSE(ok) << c.message;
        EXPECT_EQ(t.ses.prefs.scriptproblems, 1);
        EXPECT_NE(t.console.output.find(c.message), std::string::npos) << t.console.output;
        // The single-string reader ends with its prompt note instead of the line asking for
        // correction.
        if (c.reader != onestring) {
            EXPECT_NE(t.console.output.find("info in the script needs to be corrected\n"),
                      std::string::npos);
        }
    }
}

// A single pressure outside the window is reported against the window and replaced by the
// pressure limits of any window.
TEST(ScriptValueRecord, OnePressureOutsideTheWindow) {
    // scriptonep gets the window 1 to 10 kbar and returns no. 12 is above it and p becomes 1500;
    // 0.5 is below it and p becomes w.scaling.pminimum, set here to 0.0009.
    struct Case {
        const char* value;
        real p;
        const char* message;
    };
    const Case cases[] = {
        {"12", 1500, "\nfor calcP, the one P needs to be less than 10.0 kbar; default used\n"},
        {"0.5", 0.0009L,
         "\nfor calcP, the one P needs to be greater than 1.0 kbar; default used\n"},
    };
    for (const Case& c : cases) {
        test::TestSession t;
        ScriptSettings s;
        Windows w;
        w.scaling.pminimum = 0.0009L;
        ScriptReader r{t.ses, s, w, "calcP", controlboolean::yes, 1, {}, {}};
        strings words;
        words[1] = "calcP";
        words[2] = c.value;
        scriptvalues(r, words, 2, 1);
        real p = 5;
        EXPECT_EQ(scriptonep(r, p, 1, 1, 10), controlboolean::no);
        EXPECT_EQ(p, c.p);
        EXPECT_NE(t.console.output.find(c.message), std::string::npos) << t.console.output;
        EXPECT_EQ(t.ses.prefs.scriptproblems, 1);
    }
}

// Values no calculation could use are input errors where they are read, naming the value and
// the script file: P at or below 0 kbar, T at or below absolute zero, an isopleth increment of 0
// or below.
TEST(ScriptValueRecord, ValuesNoCalculationCanUseAreInputErrors) {
    // A valid batch that goes first, so the bad one in the third case is reported as batch 2.
    const std::string onebatch = "batch q ky 2 1 1 8 600 0 1 0 0 0\n";
    const std::string bxyz = "batchxyzguess startblock\nbatchxyzguess x(g) 0.3 range 0 1\n";
    const std::string in = " in \"qv-t.txt\": ";
    const struct {
        std::string script, message;
    } cases[] = {
        {bxyz + "batch q 0 1 1 0 600 0 1 0 0 0\n",
         "P of batch 1 = 0" + in + "must be above 0 kbar"},
        {bxyz + "batch q 0 2 1 8 -2 600 0 1 0 0 0\n",
         "P of batch 1 = -2" + in + "must be above 0 kbar"},
        {bxyz + onebatch + "batch q 0 1 1 8 -273.15 0 1 0 0 0\n",
         "T of batch 2 = -273.15" + in + "must be above absolute zero"},
        {bxyz + "batch q 0 1 2 8 600 -300 0 1 0 0 0\n",
         "T of batch 1 = -300" + in + "must be above absolute zero"},
        {"isopleth x(g) 0.1 0.3 0\n", "isopleth increment for x(g) = 0" + in + "must be above 0"},
        {"isopleth x(g) 0.1 0.3 0.1 z(g) 0.1 0.3 -0.05\n",
         "isopleth increment for z(g) = -0.05" + in + "must be above 0"},
        {"modeiso g 0.1 0.3 -0.1\n",
         "mode isopleth increment for g = -0.1" + in + "must be above 0"},
        {"muval PT 0 600\n", "P of muval = 0" + in + "must be above 0 kbar"},
        {"muval PT 8 -273.15\n", "T of muval = -273.15" + in + "must be above absolute zero"},
    };
    for (const auto& c : cases) {
        ScriptRun run;
        // The read must throw RunBombed; reading to the end without it fails the case with the
        // script that got through.
        try {
            run.read(mandatory + c.script);
            ADD_FAILURE() << "taken: " << c.script;
        } catch (const RunBombed& stop) {
            EXPECT_EQ(stop.procname, "reading scripts");
            EXPECT_EQ(stop.message, c.message);
            EXPECT_EQ(stop.fault, yourfault) << c.script;
        }
    }
}

}  // namespace
}  // namespace qv
