// The result printers' blocks: the guess and bulk blocks in script form, the modes table, the
// activity row, the mode box, the long detailed report, the activity columns and the step banner.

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

TEST(GuessBlocks, PtguessAndXyzguess) {
    Printed out;
    Fixture f;
    printresultguesses(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.log(),
              "\n% ----------------------------------------------------------\n"
              "% at P = 8.5, T = 600, for: g pl ky q\n"
              "% ----------------------------------------------------------\n"
              "ptguess 8.500 600.00\n"
              "% ----------------------------------------------------------\n"
              "xyzguess x(g)         0.8123457\n"
              "xyzguess z(g)        0.05340000\n"
              "% -----------------------------\n"
              "xyzguess ca(pl)       0.3000000  range  0.000 2.000\n"
              "% ----------------------------------------------------------\n\n");
}

// A variable dropped for a starting guess of 0 keeps its line as a "boiler"; the heading names
// the modes, the zero modes and the bulk position.
TEST(GuessBlocks, ModesZeroModesAndDroppedVariables) {
    Printed out;
    Fixture f;
    ptype1& g = (*f.run.arrays.prec1)[1];
    g.nvarset = 3;
    g.varsetname[1] = "x(g)";
    g.varsetname[2] = "f(g)";
    g.varsetname[3] = "z(g)";
    g.varnonzero[1] = true;
    g.varnonzero[2] = false;
    g.varnonzero[3] = true;
    g.var[2].lower = -1;
    g.var[2].upper = 1.5L;
    f.run.nmodevars = 3;
    f.st.xref.nssmodes = 2;
    f.st.xref.modephase[1] = 1;
    f.st.xref.modephase[2] = 2;
    f.st.xref.modephase[3] = 1;
    f.run.excess.excessflag[3] = true;  // ky in excess
    f.st.xref.xnames[6] = "g";
    f.st.xref.xnames[7] = "pl";
    f.st.xref.xnames[8] = "ky";
    f.st.varvalues[6] = 0.7L;
    f.st.varcalculated[6] = true;
    f.st.varvalues[7] = 0;
    f.st.varcalculated[7] = false;
    f.st.varcalculated[8] = true;
    f.pd.bulkx = 0.5L;
    f.st.cur.bulkposition = 0.5L;
    f.st.cur.p = 12.34L;
    f.st.cur.t = 1023.8L;
    printresultguesses(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.log(),
              "\n% ----------------------------------------------------------\n"
              "% at P = 12.3, T = 751, for: g pl  with pl = 0, and x = 0.5000\n"
              "% ----------------------------------------------------------\n"
              "ptguess 12.340 750.65\n"
              "% ----------------------------------------------------------\n"
              "xyzguess x(g)         0.8123457\n"
              "xyzguess f(g)                 0  % boiler\n"
              "xyzguess z(g)        0.05340000  range -1.000 1.500\n"
              "% -----------------------------\n"
              "xyzguess ca(pl)       0.3000000  range  0.000 2.000\n"
              "% ----------------------------------------------------------\n\n");
}

TEST(GuessBlocks, BulkAndRbiTableau) {
    Printed out;
    Fixture f;
    f.st.cur.compnames[3] = "O";
    writebulkinfo(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.log(),
              "\n% ----------------------------------------------------------\n"
              "%                                    SiO2       Al2O3           O        FeOt\n"
              "bulk  rbi       g          ##           3           1    0.160200    2.307660\n"
              "bulk  rbi      pl          ##    2.700000    1.300000    0.300000           0\n"
              "bulk  rbi      ky          ##           1           1           0           0\n"
              "bulk  rbi       q          ##           1           0           0           0\n"
              "% ----------------------------------------------------------\n"
              "replace the ''##'' by the modes you want to use to make the bulk\n");
}

TEST(PrintOrder, MorestuffStopsInAMinimisationRun) {
    Printed out;
    Fixture f;
    f.run.script.dogminon = true;
    EXPECT_BOMB(printmorestuff(out.ses(), f.run, f.pd, f.st), "printmorestuff",
                "in here for dogmin?");
}

// Modes of a fixed bulk: quartz named by "inexcess0" is left out and the others renormalised,
// shown on a second line with "z" in its column; G alone follows the modes.
void setmodes(Fixture& f) {
    f.pd.modesaftersolve = true;
    Result& r = f.st.cur;
    r.nbulk = 1;
    r.nmodesteps = 1;
    r.firstmodestep = 1;
    const real modes[] = {0.3L, 0.2L, 0.1L, 0.4L};
    for (int i = 1; i <= 4; ++i) {
        r.ph[i].mode[1] = modes[i - 1];
        r.ph[i].hasmode = true;
        r.ph[i].shown = true;
    }
}

TEST(ModesTable, ZeroedPhaseAndRenormalisedModes) {
    Printed out;
    Fixture f;
    setmodes(f);
    f.run.script.ninexcess0 = 1;
    f.run.script.inexcess0list[1] = "q";
    printmodes(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.screen(),
              "\nmode           g        pl        ky         q           G\n"
              "          0.3000    0.2000    0.1000    0.4000-13181.60000\n"
              "          0.5000    0.3333    0.1667         z\n");
}

TEST(ModesTable, FullPropertiesAndTheC8Mark) {
    Printed out;
    Fixture f;
    setmodes(f);
    f.st.cur.nmodesteps = 2;
    f.st.cur.nbulk = 3;
    f.st.cur.bulkpos[1] = 0;
    f.st.cur.bulkpos[2] = 0.5L;
    f.pd.maxvariance = 2;
    for (int i = 1; i <= 4; ++i) f.st.cur.ph[i].mode[2] = 0.25L;
    f.st.cur.ph[2].mode[2] = 1.25L;
    f.st.cur.ph[4].mode[2] = -0.5L;
    f.st.cur.ph[3].mode[1] = 0;
    f.run.script.c8cb = controlboolean::yes;
    printmodes(out.ses(), f.run, f.pd, f.st);
    // the screen cuts lines at the page width; the log keeps them whole
    EXPECT_EQ(out.log(),
              "\nmode  pos   prop         g        pl        ky         q           G           H"
              "         S         V       rho\n"
              "     1         0    0.3000    0.2000              0.4000-13181.60000-12358.90000"
              "    0.9500   28.4700    3.5127\n"
              "#    2    0.5000    0.2500     1.250    0.2500   -0.5000\n");
}

// With "lsqds" a result is only its activity row (and modes); 15 end-members on 80 characters
// come in blocks of five under header rows.
TEST(ActivityRow, BlocksOfEndMembersAndNothingElse) {
    Printed out;
    Fixture f;
    Result& r = f.st.cur;
    CalcPhaseList& cp = *f.st.xref.calcphaselist;
    r.nphases = 2;
    r.ph[2] = ResultPhase{};
    r.ph[2].name = "ky";
    r.ph[2].nem = 1;
    r.ph[2].act[1] = 1;
    cp[2] = cp[3];
    r.ph[1].nem = 11;
    cp[1].nem = 11;
    for (int k = 1; k <= 11; ++k) {
        cp[1].emnames[k] = "em" + std::to_string(k);
        r.ph[1].act[k] = 0.01L * k;
    }
    f.run.script.lsqdscb = controlboolean::yes;
    f.st.progresscount = 5;
    printresult(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.log(),
              "\n"
              "  P(kbar)     T(\xA1"
              "C)         em1         em2         em3         em4         em5\n"
              "    8.500    600.00   0.0100000   0.0200000   0.0300000   0.0400000   0.0500000\n"
              "                            em6         em7         em8         em9        em10\n"
              "                      0.0600000   0.0700000   0.0800000   0.0900000    0.100000\n"
              "                           em11          ky\n"
              "                       0.110000     1.00000\n");
    EXPECT_EQ(out.ic(), "");
    EXPECT_EQ(out.csv(), "");
    EXPECT_EQ(out.log().find("ptguess"), std::string::npos);
}

TEST(ModeBox, DrawingRowAndCsvRowsOfTheWithList) {
    Printed out;
    Fixture f;
    setmodes(f);
    f.run.script.nwithphases = 5;
    const char* with[] = {"g", "bi", "pl", "ky", "q"};
    for (int k = 1; k <= 5; ++k) f.run.script.withlist[k] = with[k - 1];
    f.st.ngood = 1;
    // a univariant line has a second mode set, at the other end of its reaction
    const real other[] = {0.5L, 0, 0.25L, 0.25L};
    for (int i = 1; i <= 4; ++i) f.st.cur.ph[i].mode[2] = other[i - 1];
    printmodebox(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.vx(),
              "\n{{8.500, 600.00, 0}, {\"g\", 0.30000}, {\"pl\", 0.20000}, {\"ky\", 0.10000}, "
              "{\"q\", 0.40000}}, \n");
    EXPECT_EQ(out.csv(),
              "   P(kbar),      T(C),      prop,         g,        bi,        pl,        ky,"
              "         q,\n"
              "     8.500,    600.00,         0,   0.30000,         0,   0.20000,   0.10000,"
              "   0.40000,\n"
              "     8.500,    600.00,         0,   0.50000,         0,         0,   0.25000,"
              "   0.25000,\n");
}

TEST(DetailedReport, LongForm) {
    Printed out;
    Fixture f;
    f.run.script.vorlacalccb = controlboolean::yes;
    printicvorla(out.ses(), f.run, f.pd, f.st);
    const std::string ic = out.ic();
    const std::string head =
        "\n===========================================================\n\n"
        "Conditions and assemblage\n"
        "pressure     8.5000  kbar\n"
        "temperature  600.0000 \xA1"
        "C\n"
        "phases       g pl ky q \n"
        "variance     1\n\n\n\n"
        "QUORVANTIS compositional variables\n"
        "g              x(g)       z(g)\n";
    EXPECT_EQ(ic.substr(0, head.size()), head);
    // Chemical potentials keep the fixed form however large they are.
    EXPECT_NE(ic.find("g     py       0.00558970     1.20000  0.00670760     0.17747   "
                      "-6549.43210000    -36.25000000\n"),
              std::string::npos)
        << ic;
    EXPECT_NE(ic.find("\nky" + std::string(61, ' ') + "-2722.7000\n"), std::string::npos) << ic;
}

// The ln a columns of the first line: their headings by "seta" and "setloga".
TEST(ResultTable, ActivityColumns) {
    Printed out;
    Fixture f;
    f.run.script.nlna = 2;
    f.run.script.lna[1].name = "H2O";
    f.run.script.lna[2].name = "CO2";
    f.st.cur.lna[1] = -0.5L;
    f.st.cur.lna[2] = -2;
    f.st.repeatheader = true;
    printresulttable(out.ses(), f.run, f.pd, f.st);
    f.run.script.setacb = controlboolean::yes;
    printresulttable(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.log(),
              "------------------------------------------------------------ef 4\n"
              " P(kbar)     T(\xA1"
              "C) ln a(H2O) ln a(CO2)      x(g)      z(g)    ca(pl)\n"
              "   8.500   600.000   -0.5000   -2.0000    0.8123   0.05340       0.3\n"
              "------------------------------------------------------------ef 4\n"
              " P(kbar)     T(\xA1"
              "C)    a(H2O)    a(CO2)      x(g)      z(g)    ca(pl)\n"
              "   8.500   600.000     0.607     0.135    0.8123   0.05340       0.3\n");
}

// The step banner names the phases in excess in brackets and the phases of the run that are
// not in the candidate after "or".
TEST(StepBanner, PhasesInExcessAndAbsent) {
    Printed out;
    Fixture f;
    f.run.npure = 3;
    (*f.run.arrays.prec0)[3].name = "sill";
    f.run.excess.excessflag[4] = true;
    f.run.excess.nexcess = 1;
    f.run.script.debuglev = 0;
    printstep(out.ses(), f.run, f.pd, f.st);
    f.run.script.dogminon = true;
    f.run.script.dogminlevel = 2;
    f.pd.equilno = 6;
    printstep(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.log(),
              "<==========================================================>\n"
              "phases: g pl ky (q) or [sill] \n"
              "<==========================================================>\n"
              "phases: g pl ky (q) or [sill]  #7\n");
    EXPECT_EQ(out.vx(), "");
}

// The uncertainties of the mode variables: log ratios to the reference mode, then the total.
TEST(ModesTable, UncertaintyRowsOfTheModes) {
    Printed out;
    Fixture f;
    setmodes(f);
    f.run.nmodevars = 4;
    f.run.script.calcsdlevel = 1;
    f.st.sdv.refmodevar = 1;
    const real modes[] = {0.3L, 0.2L, 0.1L, 0.4L};
    const real sds[] = {0.01L, 0, 0.02L, 0.5L};
    for (int j = 1; j <= 4; ++j) {
        f.st.varvalues[5 + j] = modes[j - 1];
        f.st.varcalculated[5 + j] = j < 4;
        f.st.sdv.sd[5 + j] = sds[j - 1];
    }
    printmodes(out.ses(), f.run, f.pd, f.st);
    const std::string log = out.log();
    EXPECT_NE(log.find("\nm         0.3000    0.2000    0.1000    0.4000-13181.60000"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\nm'            //   -0.4055    -1.099          \n"
                       "sd       0.01000             0.02000    0.5000\n"),
              std::string::npos)
        << log;
    // a reference mode that is left out of the modes stops the run
    f.run.script.ninexcess0 = 1;
    f.run.script.inexcess0list[1] = "g";
    EXPECT_BOMB(printmodes(out.ses(), f.run, f.pd, f.st), "printmodes",
                "zeroed mode-logratio clash");
}

// The bulk made from the phases: each mode per atom of its phase's formula, normalised to 100.
TEST(GuessBlocks, BulkFromThePhasesAndTheirModes) {
    Printed out;
    Fixture f;
    f.pd.modesinsolve = true;
    f.run.nmodevars = 4;
    const real modes[] = {0.3L, 0.2L, 0.1L, 0.4L};
    for (int j = 1; j <= 4; ++j) f.st.varvalues[5 + j] = modes[j - 1];
    const int16 atoms[] = {3, 5, 2, 2};
    for (int c = 1; c <= 4; ++c) f.run.dataset.components.compatoms[c] = atoms[c - 1];
    for (int i = 3; i <= 4; ++i) f.st.cur.ph[i].shown = true;
    printbulkfromrbi(out.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(out.log(), "% bulk   72.11754  14.31971   2.04341  11.51934    from rbi\n\n");
    f.run.nmodevars = 3;
    EXPECT_BOMB(printbulkfromrbi(out.ses(), f.run, f.pd, f.st), "printmorestuff", "mismatch");
    // Without modes as unknowns there is nothing to make the bulk from: no line, no stop.
    Printed none;
    f.pd.modesinsolve = false;
    printbulkfromrbi(none.ses(), f.run, f.pd, f.st);
    EXPECT_EQ(none.log(), "");
}

}  // namespace
}  // namespace qv
