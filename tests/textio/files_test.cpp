/*
 * Tests of session start-up, run files and input reading: startlog sets the session tables,
 * channels and log; getcalcmode takes the mode from preferences or typed answers; startout creates
 * the output files named from the script suffix; and closefiles erases those left unused. Other
 * tests cover promptdatafile, endbombed and endkilled, InFile line reading and closing, heap
 * reports, and writes that fail on a full device. Folder gives each test a temporary folder with a
 * preferences file naming the script suffix AFM, that script file, and an optional string fed to
 * the console as typed input.
 */
#include "textio/files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fakes.hpp"
#include "textio/channels.hpp"
#include "textio/heap.hpp"
#include "textio/stops.hpp"

namespace qv {
namespace {

struct Folder {
    // The preferences point to script AFM, and startout later derives every run file name from it
    // ("qv-AFM-o.txt" and so on). The input string is what the console returns to the program's
    // questions.
    explicit Folder(std::string input = {}) : t(std::move(input)) {
        dir.write("qv-prefs.txt", "dsfile 62\nscriptfile AFM\n");
        dir.write("qv-AFM.txt", "% script\n");
    }
    test::TempDir dir;
    test::TestSession t;
    RunFiles files;
};

// startlog fills the machine epsilon (2^-64) and the ordinal names, where only the first few have
// special endings, so 21 gives "21th". It also sets the active channels to 9, stamps the time line
// from the test clock, prints the banner and starts the log with its font note.
TEST(Startlog, TablesBannerAndLog) {
    Folder f;
    startlog(f.t.ses, "QUORVANTIS 3.51");
    const Session& s = f.t.ses;
    EXPECT_EQ(s.tables.macheps, 1.0L / 18446744073709551616.0L);  // 2^-64
    EXPECT_EQ(s.tables.ordinals[3], "3rd");
    EXPECT_EQ(s.tables.ordinals[21], "21th");
    EXPECT_EQ(s.tables.ordinals[400], "400th");
    EXPECT_EQ(s.ch.activechannels, 9);
    EXPECT_EQ(s.datetimeline, "14.05 on Tue 8 Dec,2026");
    EXPECT_EQ(f.t.console.output, "\nQUORVANTIS 3.51 : calculating phase equilibria of rocks\n\n");
    closefiles(f.t.ses);
    EXPECT_EQ(f.dir.read("qv-log.txt"), "[display/print with fixed width font (eg Monaco)]\n\n\n");
}

TEST(Getcalcmode, FromPreferencesOrTheMenu) {
    Folder pref;
    // A mode already set in the preferences is returned without asking.
    pref.t.ses.prefs.prefscalcmode = 9;
    EXPECT_EQ(getcalcmode(pref.t.ses), 9);

    Folder f("2\n");
    EXPECT_EQ(getcalcmode(f.t.ses), 2);
    const std::string& out = f.t.console.output;
    EXPECT_NE(out.find("calcmode code : \nthis code can appear in the prefsfile (qv-prefs.txt) as\n"
                       "calcmode 2\n\n"),
              std::string::npos);

    // no answer stops the run; an answer that is not a whole number is named and asked again
    Folder empty("\n");
    // An empty answer stops the run at once, with check code 1.
    EXPECT_BOMB(getcalcmode(empty.t.ses), "getcalcmode", "integer needed (1), between 0 and 3");
    // "x", "1.0abc" and "5E0+2" are each rejected as not an integer and asked for again; then "1"
    // is accepted.
    Folder x("x\n1.0abc\n5E0+2\n1\n");
    EXPECT_EQ(getcalcmode(x.t.ses), 1);
    EXPECT_NE(x.t.console.output.find("calcmode code : x not an integer: replace with : 1.0abc not "
                                      "an integer: replace with : 5E0+2 not an integer: replace "
                                      "with : \nthis code"),
              std::string::npos)
        << x.t.console.output;
    Folder nine("9\n");
    // 9 is a whole number but outside 0..3, so the run stops with check code 2.
    EXPECT_BOMB(getcalcmode(nine.t.ses), "getcalcmode", "integer needed (2), between 0 and 3");
}

TEST(Startout, CreatesTheRunFilesAndErasesTheUnusedOnes) {
    Folder f;
    startlog(f.t.ses, "QUORVANTIS 3.51");
    // startout opens the script and creates seven output files. closefiles then keeps the CSV file
    // that received the mask-128 row, the summary file even when empty, and the log, and erases
    // the five files never written. It also clears every active channel.
    startout(f.t.ses, f.files, false);
    EXPECT_EQ(f.files.scriptname, "qv-AFM.txt");
    EXPECT_TRUE(f.files.scriptfilevar.is_open());
    for (const char* name : {"qv-AFM-o.txt", "qv-AFM-vx.txt", "qv-AFM-it.txt", "qv-AFM-ic.txt",
                             "qv-AFM.csv", "qv-AFM-2.csv", "qv-AFM.svg"}) {
        EXPECT_TRUE(f.dir.exists(name)) << name;
    }
    putstr(f.t.ses, 0, "a,b", 1, 128);
    closefiles(f.t.ses);
    EXPECT_EQ(f.t.ses.ch.activechannels, 0);
    for (const char* name :
         {"qv-AFM-vx.txt", "qv-AFM-it.txt", "qv-AFM-ic.txt", "qv-AFM-2.csv", "qv-AFM.svg"}) {
        EXPECT_FALSE(f.dir.exists(name)) << name;
    }
    EXPECT_EQ(f.dir.read("qv-AFM.csv"), "a,b\n");
    EXPECT_EQ(f.dir.read("qv-AFM-o.txt"), "");  // the summary stays, even empty
    EXPECT_TRUE(f.dir.exists("qv-log.txt"));
}

TEST(Promptdatafile, AsksForAMissingSuffixAndStopsOnAMissingFile) {
    Folder f("AFM\n");
    std::string name;
    std::string suffix;
    InFile in;
    // An empty suffix is asked for. The answer "AFM" is stored and builds the name "qv-AFM.txt".
    promptdatafile(f.t.ses, name, "qv-", suffix, "script info", in);
    EXPECT_EQ(suffix, "AFM");
    EXPECT_EQ(name, "qv-AFM.txt");
    EXPECT_EQ(f.t.console.output, "suffix to name for script info datafile : ");

    Folder missing;
    // With the suffix already set there is no question. The missing file is reported on screen,
    // and then the run stops.
    suffix = "BCD";
    EXPECT_BOMB(promptdatafile(missing.t.ses, name, "qv-", suffix, "", in), "promptdatafile",
                "datafile needed");
    EXPECT_EQ(missing.t.console.output, "\ncannot locate file \"qv-BCD.txt\"\n");
}

TEST(Openwrite, AFileThatCannotBeCreatedIsFatal) {
    Folder f;
    std::string name;
    OutFile out;
    // A folder that does not exist makes creation fail, which stops the run rather than returning.
    EXPECT_BOMB(openwrite(name, "no-such-folder/", "x.txt", out), "openwrite",
                "can't create file \"no-such-folder/x.txt\"");
}

TEST(Showelapsed, MillisecondsBelowFiveSecondsElseWholeSeconds) {
    test::TestSession t;
    // The test clock moves by step between readings, so the elapsed time equals step. 1234 ms is
    // below five seconds and shows as msecs. 6789 shows as 6 secs, so seconds are truncated, not
    // rounded.
    t.clock.step = 1234;
    t.ses.starttime = t.clock.millis();
    t.ses.gemcount = 77;
    showelapsed(t.ses);
    t.clock.step = 6789;
    t.ses.starttime = t.clock.millis();
    showelapsed(t.ses);
    EXPECT_EQ(t.console.output, "elapsed = 1234 msecs, n = 77\nelapsed = 6 secs, n = 77\n");
}

TEST(Heap, ReportsAllocationsWhenMonitored) {
    test::TestSession t;
    t.ses.prefs.monitorheapon = true;
    allocspace(t.ses, "c", 20800);
    disposespace(t.ses, "c", 20800);
    // Sizes show in units of 1024 bytes: 20800 is 20.3, shown as 20k. 2560 is exactly 2.5 and
    // shows as 3k. Disposing c brings the heap back to 0k before r is allocated.
    allocspace(t.ses, "r", 2560);  // 2.5k: halves round up, not to even
    EXPECT_EQ(t.console.output,
              "space allocated for c is 20k; , heap now 20k\nspace disposed for c; heap size now "
              "0k\nspace allocated for r is 3k; , heap now 3k\n");
}

// The characters after the 255th of a line are lost: a name that straddles the cut is cut with
// it, a number that does is read whole, never as its first digits.
TEST(Rstrings, AFileLineIsATextOf255Characters) {
    test::TempDir dir;
    test::TestSession t;
    // In the first line, x is character 255 and y is character 256, so only "x" is kept. In the
    // second, the number starts at 251 and runs past 255 yet is read whole. Each trailing "z" lies
    // beyond the cut and is lost.
    dir.write("in.txt", std::string(254, ' ') + "xy z\n" + std::string(250, ' ') + "-12.5e-3 z\n");
    InFile f;
    ASSERT_TRUE(f.open("in.txt"));
    for (const std::string kept : {"x", "-12.5e-3"}) {
        strings words;
        int16 n = 0;
        rstrings(t.ses, f, words, n);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(words[1], kept);
    }
}

TEST(InputBytes, ANulByteIsReadAsTheTextBackslashZeroAndNeverEchoedRaw) {
    Folder f(std::string("y") + '\0' + "es\n");
    // Both the file line and the typed answer carry a NUL byte. Each reads back as the two
    // characters backslash and 0, so getinteger rejects "1\02".
    f.dir.write("qv-x.txt", std::string("ntp 1") + '\0' + "2\n");
    InFile in;
    ASSERT_TRUE(in.open("qv-x.txt"));
    strings words;
    int16 n = 0;
    rstrings(f.t.ses, in, words, n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(words[2], "1\\02");
    EXPECT_BOMB(getinteger(whatis(words[2]), words[2], "ntp"), "getinteger",
                "expecting an integer (1); got: 1\\02 - ntp");
    std::string line;
    ASSERT_TRUE(f.t.console.readline(line));
    EXPECT_EQ(line, "y\\0es");
}

// Closing reports a failure of the system's close: here the descriptor was closed beneath the
// file, found among the open descriptors of the process by the file it names.
TEST(InFile, ACloseThatFailsIsReported) {
    test::TempDir dir;
    dir.write("qv-ax.txt", "g\n");
    const std::filesystem::path file = std::filesystem::canonical(dir.path() / "qv-ax.txt");
    InFile f;
    ASSERT_TRUE(f.open("qv-ax.txt"));
    int closed = 0;
    // Each entry in /proc/self/fd links to the file behind a descriptor. The one pointing at the
    // canonical path is InFile's own, and it is closed beneath the file.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) == file) {
            closed += ::close(std::stoi(e.path().filename().string())) == 0 ? 1 : 0;
        }
    }
    ASSERT_EQ(closed, 1);
    // The failed close is reported, yet the file still counts as closed afterwards.
    EXPECT_FALSE(f.close());
    EXPECT_FALSE(f.is_open());
    InFile g;
    ASSERT_TRUE(g.open("qv-ax.txt"));
    EXPECT_TRUE(g.close());
    EXPECT_TRUE(g.close());  // closing a closed file does nothing
}

// Every kind of line end at every position of the file's blocks: lines of one character with
// "\r\n" after a lead of 0, 1 or 2 bytes (so that in one of the files a "\r\n" is split by any
// block boundary), then "\r" and "\n" ends, a NUL byte and a last line without a line end. The
// lines are checked against a plain split of the text.
TEST(InFile, LineEndsAcrossTheBlocksOfALongFile) {
    test::TempDir dir;
    for (int lead = 0; lead < 3; ++lead) {
        std::string text(static_cast<std::size_t>(lead), 'z');
        // Every seventh line is empty, so "\r\n" pairs also meet directly.
        for (int i = 0; i < 12000; ++i) text += i % 7 == 0 ? "\r\n" : "a\r\n";
        text += std::string("b\rc\n\nd") + '\0' + "e\r\rf";
        std::vector<std::string> expected(1);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\n' || c == '\r') {
                // A "\r\n" pair is one line end. A lone "\r" or "\n" is one each, so "\r\r" gives
                // an empty line.
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                expected.emplace_back();
            } else if (c == '\0') {
                expected.back() += "\\0";
            } else {
                expected.back() += c;
            }
        }
        dir.write("lines.txt", text);
        InFile f;
        ASSERT_TRUE(f.open("lines.txt"));
        // The second pass after rewind must give the same lines. After the last line, readline
        // returns false and leaves the line empty.
        for (int pass = 0; pass < 2; ++pass) {
            std::string line;
            std::size_t k = 0;
            while (!f.eof()) {
                ASSERT_TRUE(f.readline(line));
                ASSERT_LT(k, expected.size());
                ASSERT_EQ(line, expected[k]) << "lead " << lead << ", line " << k + 1;
                ++k;
            }
            EXPECT_EQ(k, expected.size());
            EXPECT_FALSE(f.readline(line));
            EXPECT_EQ(line, "");
            f.rewind();
        }
    }
}

TEST(Fatal, BombWritesTheStopOnScreenSummaryLogAndDetails) {
    Folder f("\n");
    startlog(f.t.ses, "QUORVANTIS 3.51");
    startout(f.t.ses, f.files, false);
    f.t.console.output.clear();
    // With myfault, the stop text carries the request to report the problem. It goes to the
    // screen, the summary file and the end of the log, and the screen alone adds the prompt to hit
    // return.
    endbombed(f.t.ses, RunBombed{"readthermo", "too many end-members", myfault});
    const std::string text =
        "\n-- run bombed in readthermo : too many end-members\n\n"
        "===This shouldn't have happened...===\n"
        "please report it to the QUORVANTIS maintainers, as an issue of the project,\n"
        "with full details, relevant files etc etc\n\n";
    EXPECT_EQ(f.t.console.output, text + "\n\nhit return to exit program\n");
    EXPECT_EQ(f.dir.read("qv-AFM-o.txt"), text);
    // The -ic file stays erased as unused; the stop text is not written to it.
    EXPECT_FALSE(f.dir.exists("qv-AFM-ic.txt"));  // the stop text alone does not keep it
    const std::string log = f.dir.read("qv-log.txt");
    EXPECT_EQ(log.substr(log.size() - text.size()), text);
}

TEST(Fatal, BeforeTheLogOnlyTheScreenAndNoWaitWithAutoexit) {
    test::TestSession t;
    t.ses.autoexiton = true;
    // Before startlog only the screen exists. With autoexiton there is no prompt to hit return.
    endbombed(t.ses, RunBombed{"readprefs", "can't open \"qv-prefs.txt\"", yourfault});
    EXPECT_EQ(t.console.output, "\n-- run bombed in readprefs : can't open \"qv-prefs.txt\"\n\n\n");
}

TEST(Fatal, KillWritesOnScreenSummaryAndLog) {
    Folder f;
    startlog(f.t.ses, "QUORVANTIS 3.51");
    startout(f.t.ses, f.files, false);
    f.t.console.output.clear();
    // endkilled writes its line to the screen and the summary file; there is no request to report
    // it.
    endkilled(f.t.ses);
    EXPECT_EQ(f.t.console.output, "\n-- run killed --\n\n");
    EXPECT_EQ(f.dir.read("qv-AFM-o.txt"), "\n-- run killed --\n");
}

// Results written to a full device are lost: each way a write can fail ends the run as a fatal
// stop that names the file.
TEST(FullDevice, EveryFailedWriteIsAFatalStopNamingTheFile) {
    // Needs the system's always-full device, so the test is skipped where it is absent.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const auto runfiles = [](Folder& f) {
        // The -ic file is linked to /dev/full before startout opens it, so every write to that
        // channel fails while the other run files work.
        std::filesystem::create_symlink("/dev/full", "qv-AFM-ic.txt");
        startlog(f.t.ses, "QUORVANTIS 3.51");
        startout(f.t.ses, f.files, false);
        f.t.console.output.clear();
    };
    {  // the flush before each read
        Folder f("\n");
        runfiles(f);
        // Mask 16 sends the line to the -ic file, where it waits unwritten until a flush.
        putstr(f.t.ses, 0, "a result line", 1, 16);
        EXPECT_BOMB(flushfiles(f.t.ses), "flushfiles", "problem writing qv-AFM-ic.txt");
        // A second flush fails the same way. Its stop, passed to endbombed, reaches the screen and
        // the summary file.
        try {
            flushfiles(f.t.ses);
        } catch (const RunBombed& stop) {
            endbombed(f.t.ses, stop);
        }
        const std::string text =
            "\n-- run bombed in flushfiles : problem writing qv-AFM-ic.txt\n\n";
        EXPECT_EQ(f.t.console.output, text + "\n\nhit return to exit program\n");
        EXPECT_EQ(f.dir.read("qv-AFM-o.txt"), text);
    }
    {  // more than the stream holds
        Folder f;
        runfiles(f);
        const auto flood = [&f] {
            // 100 lines of 200 characters overflow the stream's buffer, so the failure comes from
            // writefile during putstr, before any flush.
            for (int i = 0; i < 100; ++i) putstr(f.t.ses, 0, std::string(200, 'x'), 1, 16);
        };
        EXPECT_BOMB(flood(), "writefile", "problem writing qv-AFM-ic.txt");
        closefiles(f.t.ses);
    }
    {  // the last flush, at closing
        Folder f;
        runfiles(f);
        putstr(f.t.ses, 0, "a result line", 1, 16);
        // At closing, the failure is recorded in writeproblem by file name instead of stopping the
        // run.
        closefiles(f.t.ses);
        EXPECT_EQ(f.t.ses.ch.writeproblem, "qv-AFM-ic.txt");
    }
}

}  // namespace
}  // namespace qv
