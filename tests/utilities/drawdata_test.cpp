// The drawing data file: header, point and line entries, areas, settings, and every error.

#include <string>

#include "drawfixture.hpp"

namespace qv::test {
namespace {

// Each case is a drawing file that must stop the read, with the procedure name and message
// expected; the header is read first, so every case keeps the four header numbers (count of
// variables per point, then xcol and ycol as the third and fourth) unless the header itself is
// what fails.
TEST(DrawingData, QuotedErrors) {
    struct Case {
        std::string text;
        const char* proc;
        std::string message;
    };
    // Two hundred and two rows of "1 1", more than the coordinate rows of a line may hold, so u1
    // stops with "too much data for line".
    const std::string rows202 = [] {
        std::string r;
        for (int k = 0; k < 202; ++k) r += "1 1\n";
        return r;
    }();
    // Twenty-one phase names, p0 to p20, after a point's name overflow its list of nonzero-mode
    // phases.
    const std::string phases21 = [] {
        std::string r;
        for (int k = 0; k < 21; ++k) r += "p" + std::to_string(k) + " ";
        return r;
    }();
    // Eleven info lines after the settings are enough to stop the script reader with "too much
    // info!!".
    const std::string info11 = [] {
        std::string r;
        for (int k = 0; k < 11; ++k) r += "info line\n";
        return r;
    }();
    // Ranges follow the variable count: with "2 1 3 2", xcol 3 is outside 1..2; with "3 1 1 2 x 4
    // 0.5", the interpolation column 4 is outside 1..3, and column 2 is refused for clashing with
    // ycol.
    const Case cases[] = {
        {"", "readdata", "not enough in file"},
        {"% only a comment\n\n* 2 1 1 2\n", "readdata", "not enough in file"},
        {"21 1 1 2\n", "readdata", "too many variables in each line of input: max = 20"},
        {"2 1 3 2\n", "readdata", "xcol not in range: must be 1 <=> 2"},
        {"2 1 1 0\n", "readdata", "ycol not in range: must be 1 <=> 2"},
        {"3 1 1 2 x 4 0.5\n", "readdata", "icol not in range: must be 1 <=> 3"},
        {"3 1 1 2 x 2 0.5\n", "readdata", "icol same as xcol or ycol"},
        {"2 1 1 2\n*\n", "read data", "point/line name must start with i/u but this name is *"},
        {"2 1 1 2\nx1 1 2\n*\n", "read data",
         "point/line name must start with i/u but this name is x1"},
        {"2 1 1 2\ni<n> 1 2\n*\n", "read data", "< in name: line/point name unassigned?"},
        {"2 1 1 2\ni1 1\n", "reading", "unexpected end of input: reading coordinates for i1"},
        {"2 1 1 2\ni1 " + phases21 + "1 2\n*\n", "readdata",
         "too many phases in header in nonzero-mode phases for i1"},
        {"2 1 1 2\nu1 ky sill - 3 i1 i2\n", "reading",
         "expecting a name; got: 3 - zero-mode phase for u1"},
        {"2 1 1 2\nu1 begin end\n1 1\n*\n*\n", "readdata",
         "one point with begin end: reading coordinates for u1"},
        {"2 1 1 2\nu1 i1 i2\n" + rows202 + "*\n", "readdata",
         "too much data for line in reading coordinates for u1"},
        {"3 1 1 2 x 3 5\nu1 i1 end\n1 1 0\n2 2 1\n*\n", "readdata",
         "default connect with begin/end: reading coordinates for u1"},
        {"3 1 1 2 x 3 5\ni1\n1 1 0\n2 2 1\n*\n", "read data", "interpolation failed for i1"},
        {"2 1 1 2\ni1 1 1\n*\n0.5 u1\n*\n", "readdata",
         "window script needed (xlow, xhigh, ylow, yhigh)"},
        {"2 1 1 2\ni1 1 1\n*\n*\nwindow 0 10\n", "readdata",
         "window bad in script (xlow, xhigh, ylow, yhigh needed)"},
        {"2 1 1 2\ni1 1 1\n*\n*\nwindow 10 0 0 1\n", "readdata", "xhigh must be greater than xlow"},
        {"2 1 1 2\ni1 1 1\n*\n*\nwindow 0 1 1 1\n", "readdata", "yhigh must be greater than ylow"},
        {"2 1 1 2\ni1 1 1\n*\n*\nwindow 0 10 0 10\n", "readdata",
         "bigticks script needed (xtick gap, xstart, ytick gap, ystart)"},
        // a negative gap would never end the tick loops
        {"2 1 1 2\ni1 1 1\n*\n*\nwindow 0 10 0 10\nbigticks -1 0 1 0\n", "readdata",
         "bigticks bad in script (xtick gap, xstart, ytick gap, ystart needed)"},
        {"2 1 1 2\ni1 1 1\n*\n*\n" + plainsettings + "smallticks 0 -0.5\n", "readdata",
         "small ticks bad in script (xtick gap, ytick gap)"},
        {"2 1 1 2\ni1 1 1\n*\n*\n" + plainsettings + info11, "script", "too much info!!"},
    };
    // A fresh run per case, so what one failed read left behind cannot affect the next.
    for (const Case& c : cases) {
        DrawRun r;
        EXPECT_BOMB(r.read(c.text), c.proc, c.message);
    }
}

// A repeated name stops the read only after every repeat is listed on the console, each name once
// with a trailing space; points and lines give their own messages.
TEST(DrawingData, DuplicateNamesListedOnTheConsole) {
    DrawRun points;
    EXPECT_BOMB(points.read("2 1 1 2\ni3 1 1\ni3 2 2\n*\n*\n" + plainsettings), "readdata",
                "remove the duplication for this point");
    EXPECT_EQ(points.screen(), "duplication of: i3 \n");
    DrawRun lines;
    EXPECT_BOMB(
        lines.read("2 1 1 2\nu1 i1 i2 1 1\nu2 i1 i2 1 1\nu1 i1 i2 1 1\nu2 i1 i2 1 1\n*\n*\n" +
                   plainsettings),
        "readdata", "remove the duplication for these lines");
    // u1 and u2 are each written twice yet appear once in the list.
    EXPECT_EQ(lines.screen(), "duplication of: u1 u2 \n");
}

// Header "3 2 1 2 x 3 0.5": x is column 1, y column 2, and the point lies where column 3 equals
// 0.5; between rows (1,2,0) and (3,4,1) that is halfway, giving x = 2, y = 3.
TEST(DrawingData, InterpolatedPoint) {
    DrawRun r;
    r.read("3 2 1 2 x 3 0.5\ni1 1 2 0 3 4 1\n*\n*\n" + plainsettings);
    EXPECT_EQ(r.d.npoint, 1);
    EXPECT_TRUE(r.d.pt(1).plain);
    EXPECT_REL_NEAR(r.d.pt(1).x, 2.0L, 1e-18L);
    EXPECT_REL_NEAR(r.d.pt(1).y, 3.0L, 1e-18L);
}

// In the first run of rows the section meets y = 1 + 0.5 y at y = 2; the rows at x = 5 give a
// second point, so the line gets exactly two coordinates.
TEST(DrawingData, LineWithSlopedSectionTakesOnePointPerRun) {
    // section i = 1 + 0.5 y through rows that share x: x = 2 gives y = 2 where i = 2
    DrawRun r;
    r.read("3 1 1 2 x 3 1 0.5\nu1 i1 i2\n2 0 0\n2 4 4\n5 0 0\n5 4 4\n*\n*\n" + plainsettings);
    const linetype& l = r.d.ln(1);
    ASSERT_EQ(l.ncoords, 2);
    EXPECT_REL_NEAR(l.x[1], 2.0L, 1e-18L);
    EXPECT_REL_NEAR(l.y[1], 2.0L, 1e-18L);
    EXPECT_REL_NEAR(l.x[2], 5.0L, 1e-18L);
}

TEST(DrawingData, PointAndLineLabels) {
    DrawRun r;
    r.read(
        "2 2 1 2\n"
        "i1 ky sill - and 1 2\n"
        "i2 ky sill 1 2\n"
        "i3 ky sill invariant 1 2\n"
        "i4 crossover u1 u2\n"
        "u1 ky sill i1 i2 0 0\n"
        "u2 ky sill - and i1 i2 0 0\n"
        "u3 ky sill univariant i1 i2 0 0\n"
        "u4 ky sill - univariant i1 i2 0 0\n"
        "# u5 ky i1 i2 0 0\n"
        "u6 begin end connect rgb 300 -5 127.5 thick\n"
        "u7 i1 i2 connect magenta thick dashed\n"
        "*\n*\n" +
        plainsettings);
    // Names after "-" are zero-mode phases; with one given, the second slot reads "none".
    EXPECT_EQ(r.d.pt(1).nphases, 2);
    EXPECT_EQ(r.d.pt(1).zeromode1, "and");
    EXPECT_EQ(r.d.pt(1).zeromode2, "none");
    // Phase names with nothing after them before the coordinates leave the point with no phases
    // and plain.
    EXPECT_EQ(r.d.pt(2).nphases, 0);
    EXPECT_TRUE(r.d.pt(2).plain);
    EXPECT_TRUE(r.d.pt(3).invariant);
    EXPECT_EQ(r.d.pt(3).nphases, 2);
    // A crossover point keeps both lines it names; the second is checked here.
    EXPECT_TRUE(r.d.pt(4).crossover);
    EXPECT_EQ(r.d.pt(4).crossline2, "u2");
    EXPECT_EQ(r.d.ln(1).nphases, 0);
    EXPECT_EQ(r.d.ln(2).nphases, 2);
    EXPECT_EQ(r.d.ln(2).zeromode, "and");
    EXPECT_TRUE(r.d.ln(3).univariant);
    EXPECT_EQ(r.d.ln(4).zeromode, "none");
    // the marked line is read and dropped; its slot goes to the next line
    ASSERT_EQ(r.d.nline, 6);
    const linetype& u6 = r.d.ln(5);
    EXPECT_EQ(u6.name, "u6");
    EXPECT_TRUE(u6.connect);
    EXPECT_EQ(u6.ncoords, 0);
    // colour components are held to 0..255, halves rounded to even
    EXPECT_EQ(u6.rgb[1], 255);
    EXPECT_EQ(u6.rgb[2], 0);
    EXPECT_EQ(u6.rgb[3], 128);
    EXPECT_TRUE(u6.thick);
    const linetype& u7 = r.d.ln(6);
    EXPECT_TRUE(u7.coloured && u7.thick && u7.dashed);
    // The named colour magenta gives full red and no green.
    EXPECT_EQ(u7.rgb[1], 255);
    EXPECT_EQ(u7.rgb[2], 0);
}

// The options only get through in the order thick, dashed (as u7 shows); with dashed first,
// "thick" is left to be read as the first coordinate and refused there.
TEST(DrawingData, OptionsOutOfOrderAreReadAsCoordinates) {
    DrawRun r;
    EXPECT_BOMB(r.read("2 1 1 2\nu2 i1 i2 dashed thick 1 1\n*\n*\n" + plainsettings), "reading",
                "expecting a single (1); got: thick - reading coordinates for u2 in \"vx-t.txt\"");
}

// A word written as a number where a number may stand is that number or refused naming it, what
// it was to be and the file: never read as a name, passed over or taken as a default.
TEST(DrawingData, WordsWrittenAsNumbersThatAreNone) {
    // Same shape as the quoted errors, but every message is also expected to end with the file
    // name.
    struct Case {
        std::string text;
        const char* proc;
        std::string message;
    };
    const std::string entries = "2 1 1 2\ni1 1 1\n*\n*\n" + plainsettings;
    // Each case puts a malformed or non-finite number (1e5000, nan, inf, 1/0) where a number may
    // stand, checking that it is refused rather than read as a name or default.
    const Case cases[] = {
        {"2x 1 1 2\n", "getinteger",
         "expecting an integer (1); got: 2x - no of variables in each point"},
        // the optional slope of the section
        {"3 1 1 2 x 3 0.5 1e5000\ni1 1 2 0\n*\n*\n" + plainsettings, "reading",
         "expecting a single (1); got: 1e5000 - interpolation value"},
        // right after a point's name, after its phases, after its zero-mode phases
        {"2 1 1 2\ni1 1x 1 2\n*\n*\n" + plainsettings, "reading",
         "expecting a single (1); got: 1x - reading coordinates for i1"},
        {"2 1 1 2\ni1 ky sill 2.5.1 1 2\n*\n*\n" + plainsettings, "reading",
         "expecting a single (1); got: 2.5.1 - reading coordinates for i1"},
        {"2 1 1 2\ni1 ky sill - and nan 1 2\n*\n*\n" + plainsettings, "reading",
         "expecting a single (1); got: nan - reading coordinates for i1"},
        // a row of a line, and of an interpolated point, that would end the rows
        {"2 1 1 2\nu1 i1 i2\n1 1\n2x 2\n*\n*\n" + plainsettings, "reading",
         "expecting a single (1); got: 2x - reading coordinates for u1"},
        {"3 1 1 2 x 3 0.5\ni1\n1 2 0\n-3e 4 1\n*\n*\n" + plainsettings, "reading",
         "expecting a single (1); got: -3e - interpolating coordinates for i1"},
        {"2 1 1 2\nu6 begin end connect rgb 255 0 12x\n*\n*\n" + plainsettings, "reading",
         "expecting a single (1); got: 12x - rgb values for u6"},
        // the next area's grey after an area's names
        {"2 1 1 2\ni1 1 1\n*\n0.5 i1 i2 0.3x i1\n*\n" + plainsettings, "reading",
         "expecting a single (1); got: 0.3x - grayscale for area"},
        // settings
        {entries + "numbering 2x\n", "getinteger",
         "expecting an integer (1); got: 2x - number size"},
        {entries + "numbering 4.5\n", "getinteger",
         "expecting an integer (1); got: 4.5 - number size"},
        {entries + "numbering 99999\n", "getinteger",
         "expecting an integer (2); got: 99999 - number size"},
        {entries + "circles yes 1e5000\n", "getinteger",
         "expecting an integer (1); got: 1e5000 - circle radius"},
        {entries + "darkcolour 10 20 3x\n", "reading",
         "expecting a single (1); got: 3x - darkcolour"},
        {entries + "darkcolour 10 1/0 30\n", "reading",
         "expecting a single (3); got: 1/0 - darkcolour"},
        {"2 1 1 2\ni1 1 1\n*\n*\nwindow 0 10 0 1o\n", "reading",
         "expecting a single (1); got: 1o - window"},
        {"2 1 1 2\ni1 1 1\n*\n*\nwindow 0 10 0 10\nbigticks 2 0 -2x 0\n", "reading",
         "expecting a single (1); got: -2x - bigticks"},
        {entries + "smallticks 0.5 inf\n", "reading",
         "expecting a single (1); got: inf - smallticks"},
    };
    // The file name is appended here rather than in each case, so every message must carry it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        DrawRun r;
        EXPECT_BOMB(r.read(c.text), c.proc, c.message + " in \"vx-t.txt\"");
    }
}

// Each case adds setting lines to a plain file and checks the number size, circle radius and
// numbering switch that result.
TEST(DrawingData, Settings) {
    struct Case {
        std::string lines;
        int16 numbersize, radius;
        controlboolean numbering;
    };
    // A size of 20 comes out as 14, a bare "numbering" gives size 4, and with circles a size of 9
    // gives radius 4 and 11 gives radius 6; "circles 0" alone leaves numbering off with radius 1.
    const Case cases[] = {
        {"numbering 20\n", 14, 0, controlboolean::yes},
        {"numbering\n", 4, 0, controlboolean::yes},
        {"numbering 9\ncircles\n", 9, 4, controlboolean::yes},
        {"numbering 11\ncircles\n", 11, 6, controlboolean::yes},
        {"circles 0\n", 0, 1, controlboolean::no},
        // a drawing asks nothing: "ask" numbers the diagram
        {"numbering ask 6\n", 6, 0, controlboolean::yes},
        // a name after the switch is no size
        {"numbering large\n", 4, 0, controlboolean::yes},
    };
    for (const Case& c : cases) {
        DrawRun r;
        r.read("2 1 1 2\ni1 1 1\n*\n*\n" + plainsettings + c.lines);
        EXPECT_EQ(r.d.set.numbersize, c.numbersize) << c.lines;
        EXPECT_EQ(r.d.set.circleradius, c.radius) << c.lines;
        EXPECT_EQ(r.d.set.numberingcb, c.numbering) << c.lines;
    }
}

// Zero gaps, starts outside the window and a short darkcolour are each defaulted on their own,
// without disturbing the settings given beside them.
TEST(DrawingData, TickDefaultsEachOnItsOwn) {
    DrawRun r;
    r.read(
        "2 1 1 2\ni1 1 1\n*\n*\nwindow 0 10 0 20\nbigticks 0 -3 0 25\nsmallticks 0 0.5\n"
        "darkcolour 10 20\nanalyse ask\nphaseorder ky and sill\n");
    const DrawSettings& s = r.d.set;
    // A big-tick gap of 0 takes a tenth of its window here: 1 over 0..10 and 2 over 0..20.
    EXPECT_REL_NEAR(s.xgap, 1.0L, 1e-18L);
    EXPECT_REL_NEAR(s.ygap, 2.0L, 1e-18L);
    // Starts of -3 and 25, outside the windows 0..10 and 0..20, both read 0.
    EXPECT_EQ(s.xstart, 0);
    EXPECT_EQ(s.ystart, 0);
    EXPECT_TRUE(s.smallticks);
    // The small x gap of 0 becomes 0.2, a fifth of the big x gap 1, while the y gap of 0.5 is kept
    // as given.
    EXPECT_REL_NEAR(s.xsmallgap, 0.2L, 1e-18L);
    EXPECT_REL_NEAR(s.ysmallgap, 0.5L, 1e-18L);
    EXPECT_EQ(s.darkcolour.r, 0);  // fewer than three numbers leave it
    EXPECT_EQ(s.analysecb, controlboolean::ask);
    EXPECT_EQ(s.nphaseorder, 3);
    // The phase order read is echoed on the console.
    EXPECT_EQ(r.screen(), "order: ky and sill \n");
}

}  // namespace
}  // namespace qv::test
