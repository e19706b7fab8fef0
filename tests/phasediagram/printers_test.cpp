// The result printers on their channels: drawing-program rows, csv rows, the detailed report and
// the result table.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "phasediagram/printfixture.hpp"
#include "phasediagram/resultprinters.hpp"
#include "phasediagram/results.hpp"
#include "support/fakes.hpp"

namespace qv {
namespace {

// The entry header of a univariant line and its data rows on the drawing-program channel.
TEST(DrawingRows, UnivariantHeaderAndRows) {
    Printed out;
    Fixture f;
    f.run.script.vexlatcb = controlboolean::yes;
    printstep(out.ses(), f.run, f.pd, f.st);
    printvxlines(out.ses(), f.run, f.pd, f.st);
    printvxfluid(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.vx(),
              "\n% ------------------------------\n"
              "u<k>   g pl ky q   univariant\n\n"
              "begin  end  \n\n"
              "8.500 600.00 0.8123 0.05340 0.3000 \n");
    EXPECT_EQ(out.screen(),
              "<==========================================================>\n"
              "phases: g pl ky q  \n");
}

TEST(DrawingRows, ColourAndPropertiesOfTheDataRow) {
    Printed out;
    Fixture f;
    f.run.script.vexlatcb = controlboolean::yes;
    f.run.script.vexlatvalue = 1;
    f.run.nss = 2;
    f.pd.nbulk = 2;
    f.st.cur.bulkposition = 0.25L;
    printvxfluid(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.vx(),
              "0.25000 8.500 600.00 0.8123 0.05340 0.3000  -1.318160e+4 -12358.90000 0.950000 "
              "28.470000 3.512700\n");
}

// The brace rows: a comma before the bulk position whether or not the modes are written.
TEST(DrawingRows, BraceRowAlwaysSeparatesTheBulkPosition) {
    Printed out;
    Fixture f;
    f.run.script.vexlatcb = controlboolean::no;
    printcompatrow(out.ses(), f.run, f.pd, f.st);
    f.run.script.morepreccb = controlboolean::yes;
    for (int i = 1; i <= 4; ++i) {
        f.st.cur.ph[i].props.mode[1] = 0.25L;
        f.st.cur.ph[i].props.factor[1] = 1;
    }
    f.st.cur.bulkposition = -1;
    printcompatrow(out.ses(), f.run, f.pd, f.st);
    f.st.cur.sys.g[1] = 0;  // no system G: no row
    printcompatrow(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.vx(),
              "{8.500, 600.0000, -1.31816e+4, -12358.90000, 0.950000, 28.470000, 3.512700, 0},\n"
              "{8.500, 600.0000, -1.31816e+4, -12358.90000, 0.950000, 28.470000, 3.512700,"
              "   0.25000000,   0.25000000,   0.25000000,   0.25000000, 0},\n");
}

TEST(DrawingRows, MathematicaHeaderWithoutVexlat) {
    Printed out;
    Fixture f;
    f.run.script.vexlatcb = controlboolean::no;
    f.run.nmodevars = 2;
    f.st.xref.nssmodes = 1;
    f.st.xref.modephase[1] = 1;  // g
    f.st.xref.modephase[2] = 1;  // ky
    // before the first point is solved: only the layout says which modes are calculated
    f.st.xref.xfree[6] = true;
    f.st.xref.xfree[7] = false;
    printvxlines(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.vx(), "\n(* ------------------------------ *)\n(* g - ky *)\n\n");
}

// The csv heading carries the degree byte; a later pass separates its rows by an empty line.
TEST(CsvRows, HeadingRowsAndSecondCsv) {
    Printed out;
    Fixture f;
    f.st.cur.ph[1].mode[1] = 0.4L;
    f.st.cur.ph[2].mode[1] = 0;
    f.st.cur.ph[3].mode[1] = 0.6L;
    f.st.cur.ph[4].mode[1] = 0;
    printcsv2row(out.ses(), f.run, f.pd, f.st);
    f.st.ngood = 2;
    f.st.cur.p = 8.75L;
    printcsv2row(out.ses(), f.run, f.pd, f.st);
    f.pd.firstpass = false;
    f.st.ngood = 1;
    printcsv2row(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.csv(),
              "   P(kbar),      T(\xA1"
              "C), \n"
              "     8.500,     600.00,   g ky - pl q \n"
              "     8.750,     600.00, \n"
              "\n"
              "     8.750,     600.00,   g ky - pl q \n");
    EXPECT_EQ(out.csv2(),
              "    8.500,    600.00,   0.81235,  0.053400,   0.30000, \n"
              "    8.750,    600.00,   0.81235,  0.053400,   0.30000, \n"
              "    8.750,    600.00,   0.81235,  0.053400,   0.30000, \n");
}

TEST(CsvRows, PropertiesWithTheVexlatValueOne) {
    Printed out;
    Fixture f;
    f.run.script.vexlatvalue = 1;
    printcsv2row(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.csv(),
              "   P(kbar),      T(\xA1"
              "C),          G,          H,          S,          V,        rho, \n"
              "     8.500,     600.00, -13181.60000, -12358.90000,     0.9500,    28.4700,     "
              "3.5127,   g pl ky q \n");
}

TEST(DetailedReport, CompactForm) {
    Printed out;
    Fixture f;
    printic(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.ic(),
              "\n===========================================================\n"
              "g pl ky q  {8.5000, 600.000}  kbar/C\n"
              "var = 1\n\n"
              "g          x(g)      z(g)\n"
              "        0.81235   0.05340\n"
              "pl       ca(pl)\n"
              "        0.30000\n"
              "\nsite fractions\n"
              "g          xMgX      xFeX      xCaX\n"
              "        0.17747   0.76922   0.05340\n"
              "pl         xCaA      xNaA\n"
              "        0.30000   0.70000\n"
              "\noxide compositions\n"
              "              SiO2       Al2O3         CaO         FeO\n"
              "g                3           1    0.160200    2.307660\n"
              "pl        2.700000    1.300000    0.300000           0\n"
              "ky               1           1           0           0\n"
              "q                1           0           0           0\n"
              "\n                        G            H        S        V      rho\n"
              "g             -5272.12346  -4981.50000  0.33314 11.65430  4.12340\n"
              "pl            -4200.50000  -3950.25000  0.28710 10.05230  2.67890\n"
              "ky            -2722.70000  -2553.10000  0.20430  4.41400  3.67140\n"
              "q              -986.31000   -874.02000  0.12650  2.35250  2.55400\n"
              "\n                  ideal    gamma   activity       prop          mu0      RT ln a\n"
              "g     py        0.00559  1.20000    0.00671    0.17747  -6549.43210    -36.25000\n"
              "      alm       0.45514  1.01000    0.45969    0.76922  -5419.87654     -5.63980\n"
              "      gr        0.00015  2.50000    0.00038    0.05340  -6979.50000    -57.10000\n"
              "\n"
              "pl    an        0.30000  1.50000    0.45000    0.30000  -4513.20000     -5.79000\n"
              "      abh       0.70000  1.10000    0.77000    0.70000  -4070.10000     -1.89000\n"
              "\n"
              "ky                                                      -2722.70000\n"
              "q                                                        -986.31000\n");
}

// Modes found after the solve at one bulk point: "; seen", the bulk line, modes, factors and the
// system's properties; "moreprec" widens the property columns to 8 decimals in 12.
TEST(DetailedReport, CompactFormWithModesAndMorePrecision) {
    Printed out;
    Fixture f;
    f.pd.modesaftersolve = true;
    f.pd.variance = 2;
    f.pd.maxvariance = 2;
    f.st.cur.variance = 2;
    f.run.script.morepreccb = controlboolean::yes;
    Result& r = f.st.cur;
    r.nbulk = 1;
    r.nmodesteps = 1;
    r.firstmodestep = 1;
    r.bulk[1][1] = 0.6L;
    r.bulk[1][2] = 0.2L;
    r.bulk[1][3] = 0.05L;
    r.bulk[1][4] = 0.15L;
    const real modes[] = {0.3L, 0.2L, 0.1L, 0.4L};
    for (int i = 1; i <= 4; ++i) {
        r.ph[i].mode[1] = modes[i - 1];
        r.ph[i].stepfactor[1] = 1;
    }
    r.ph[2].mode[1] = 0;
    printic(out.ses(), f.run, f.pd, f.st);
    const std::string ic = out.ic();
    EXPECT_NE(ic.find("var = 2; seen\n"), std::string::npos) << ic;
    EXPECT_NE(ic.find("bulk       60.0000     20.0000      5.0000     15.0000\n"),
              std::string::npos)
        << ic;
    EXPECT_NE(ic.find("\nmode             g          pl          ky           q\n"
                      "1       0.30000000              0.10000000  0.40000000\n"
                      "\nfactor           g          pl          ky           q\n"
                      "1       1.00000000  1.00000000  1.00000000  1.00000000\n"),
              std::string::npos)
        << ic;
    // A value too large for eight decimals gets as many as the conversion holds, never fewer
    // than the five without "moreprec" (not the exponent form, with fewer digits, nor a field
    // run into the one before it).
    EXPECT_NE(ic.find("q                -986.310000     -874.020000  0.12650000  2.35250000  "
                      "2.55400000\n"
                      "sys             -13181.60000    -12358.90000  0.95000000  28.4700000  "
                      "3.51270000\n"),
              std::string::npos)
        << ic;
}

// 18 composition variables do not fit on 80 characters: blocks of six columns under an indent,
// header rows with every result, names cut to nine characters.
TEST(ResultTable, ColumnBlocksOnANarrowPage) {
    Printed out;
    Fixture f;
    f.ses_pagewidth(out);
    f.run.nxvars = 20;
    for (int i = 3; i <= 20; ++i) {
        f.st.xref.xnames[i] = "v" + std::to_string(i) + "(longname)";
        f.st.varvalues[i] = 0.01L * i;
        f.st.varcalculated[i] = true;
    }
    f.st.varvalues[20] = 0.125L;
    f.st.varcalculated[20] = false;
    f.st.ngood = 2;
    f.st.progresscount = 3;
    printresulttable(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.screen(),
              "\n------------------------------------------------------------ef 4\n"
              " P(kbar)     T(\xA1"
              "C) v3(longna v4(longna v5(longna v6(longna v7(longna v8(longna\n"
              "   8.500   600.000   0.03000   0.04000   0.05000   0.06000   0.07000   0.08000\n"
              "                   v9(longna v10(longn v11(longn v12(longn v13(longn v14(longn\n"
              "                     0.09000    0.1000    0.1100    0.1200    0.1300    0.1400\n"
              "                   v15(longn v16(longn v17(longn v18(longn v19(longn v20(longn\n"
              "                      0.1500    0.1600    0.1700    0.1800    0.1900     0.125\n");
    EXPECT_EQ(f.st.progresscount, 0);
}

// Later results of a table that fits print value rows only; a rank-deficient start marks the
// value row with "#" and shifts the header rows by one blank.
TEST(ResultTable, ValueRowsAndSingularMark) {
    Printed out;
    Fixture f;
    f.st.ngood = 2;
    f.st.progresscount = 2;
    printresulttable(out.ses(), f.run, f.pd, f.st);
    f.st.ngood = 1;
    f.st.nlestatus.jacsingular = true;
    f.run.script.morepreccb = controlboolean::yes;
    printresulttable(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.screen(),
              "\n"
              "   8.500   600.000    0.8123   0.05340       0.3\n"
              "------------------------------------------------------------ef 4     12346\n"
              "  P(kbar)     T(\xA1"
              "C)      x(g)      z(g)    ca(pl)\n"
              "#   8.500   600.000    0.8123   0.05340       0.3\n");
}

// The uncertainty rows: parts under the calculated variables, blanks under the given ones.
TEST(ResultTable, UncertaintyRows) {
    Printed out;
    Fixture f;
    f.run.script.calcsdlevel = 2;
    for (int i = 1; i <= 5; ++i) {
        f.st.sdv.h[i] = 0.01L * i;
        f.st.sdv.w[i] = -0.5L;
        f.st.sdv.sd[i] = 0.1L * i;
    }
    printresulttable(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.screen(),
              "------------------------------------------------------------ef 4\n"
              "   P(kbar)     T(\xA1"
              "C)      x(g)      z(g)    ca(pl)\n"
              "     8.500   600.000    0.8123   0.05340       0.3\n"
              "h    0.010             0.03000   0.04000          \n"
              "w   -0.500                   0         0          \n"
              "sd   0.100              0.3000    0.4000          \n");
}

}  // namespace
}  // namespace qv
