/*
 * Tests of the average-pressure, average-temperature and average-PT fits on a sample rock held by
 * RockFixture. Each test sets the fixture's reaction terms, covariances and P or T lists, runs a
 * fit through f.calc, and checks the printed output, the returned result or the stop that
 * EXPECT_BOMB names. A reaction line obeys pa + pb T + pc P + R T lnk = 0, so the tests move or
 * pin lines by editing pa. With nss set, the fits call the fixture's onupdate hook between trials,
 * and f.updates holds the temperature of each call as its second member.
 */
#include "rock/averages.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "rock/avlsq.hpp"
#include "rock/avpt.hpp"
#include "rockfixture.hpp"
#include "support/near.hpp"
#include "textio/channels.hpp"

namespace qv::test {
namespace {

TEST(AveragePressures, TableOfSeveralTemperaturesWithDiagnosticsAtTheMiddle) {
    RockFixture f;
    samplerock(f);
    f.set.runtitle = "rock 1";
    f.tlist({773.15L, 873.15L, 973.15L, 1073.15L});
    f.calc([](RockCalc& rc) { averagep(rc); });
    const std::string out = f.out();
    // Diagnostics at the third of four temperatures (n div 2 + 1), once.
    EXPECT_EQ(count(out, "average P at T = "), 1u);
    // With n = 4, n div 2 + 1 is the third temperature, 973.15 K, which is printed as 700 °C.
    EXPECT_NE(out.find("average P at T = 700\xA1"
                       "C "),
              std::string::npos);
    EXPECT_NE(out.find("\nAverage pressures for rock 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("T\xA1"
                       "C          500     600     700     800\n"),
              std::string::npos)
        << out;
    // This is a direct fit at 873.15 K, separate from the table; its average must lie above 7
    // kbar.
    const AvResult r = f.calc([](RockCalc& rc) { return avportlsq(rc, true, 873.15L, 0, 1); });
    // The expected table row is the label followed by each temperature's fit, appended by addreal
    // in the same form the av P row uses.
    std::string avp = "av P    ";
    f.calc([&](RockCalc& rc) {
        for (real t : {773.15L, 873.15L, 973.15L, 1073.15L}) {
            addreal(2, true, 8, avp, avportlsq(rc, true, t, 0, 1).av);
        }
        return 0;
    });
    EXPECT_NE(out.find(avp + "\n"), std::string::npos) << avp << "\n" << out;
    EXPECT_GT(r.av, 7);
}

// Reactions whose covariance leaves a combination of them no uncertainty cannot be weighted:
// with no ln a uncertainty and of the H covariances only kyanite's variance, which reactions 1
// and 2 share in the ratio of their kyanite, average P, T and P-T stop naming the dataset's
// covariances and its file, or under "justrelu" the activities' uncertainties alone.
TEST(AveragesOfUnweighableReactions, StopNamingTheCovariances) {
    const struct {
        avtype kind;
        bool justrelu;
        const char* proc;
        const char* message;
    } cases[] = {
        {avtype::avpmode, false, "avP",
         "covariances of the H in \"qv-ds62.txt\" with the uncertainties of the activities leave "
         "reactions 1 to 2 a combination of no uncertainty in P: the average cannot weight them"},
        {avtype::avtmode, false, "avT",
         "covariances of the H in \"qv-ds62.txt\" with the uncertainties of the activities leave "
         "reactions 1 to 2 a combination of no uncertainty in T: the average cannot weight them"},
        {avtype::avptmode, false, "avPT",
         "covariances of the H in \"qv-ds62.txt\" with the uncertainties of the activities leave "
         "reactions 1 to 2 a combination of no uncertainty in P: the average cannot weight them"},
        {avtype::avpmode, true, "avP",
         "uncertainties of the activities (\"justrelu\": without the covariances of the H) leave "
         "reaction 1 no uncertainty in P: the average cannot weight them"},
    };
    for (const auto& c : cases) {
        RockFixture f;
        samplerock(f);
        // Zeroing every sda and every H covariance and then restoring kyanite's variance alone
        // gives reactions 1 and 2 errors that move together in their kyanite ratio.
        for (int16 k = 1; k <= f.nem; ++k) {
            f.sda[k] = 0;
            for (int16 l = 1; l <= f.nem; ++l) (*f.cov)[k][l] = 0;
        }
        (*f.cov)[5][5] = 0.36L;  // ky
        // This is called after the zeroing, so what it sets comes from the zeroed sda.
        f.rx->setlnavar();
        f.set.avcalctype = c.kind;
        f.set.justrelu = c.justrelu;
        f.set.dsfile = "qv-ds62.txt";
        f.set.pcur = 8;
        f.set.tcur = 873.15L;
        // Average PT fits P and T together through avptlsq; the other kinds go through avportlsq
        // with one variable fixed.
        if (c.kind == avtype::avptmode) {
            EXPECT_BOMB(f.calc([](RockCalc& rc) { return avptlsq(rc, 0, 1); }), c.proc, c.message);
        } else {
            // The fixed value is T = 873.15 K for average P and P = 8 kbar for average T.
            const real xfix = c.kind == avtype::avpmode ? 873.15L : 8;
            EXPECT_BOMB(f.calc([&](RockCalc& rc) { return avportlsq(rc, true, xfix, 0, 1); }),
                        c.proc, c.message);
        }
    }
}

TEST(AveragePressures, SingleTemperatureLine) {
    RockFixture f;
    samplerock(f);
    f.set.tcur = 873.15L;
    f.tlist({873.15L});
    f.calc([](RockCalc& rc) { averagep(rc); });
    const std::string out = f.out();
    EXPECT_NE(out.find("\nAverage pressures  at T = 600\xA1"
                       "C \nFor T = 600 \xA1"
                       "C, av P = "),
              std::string::npos)
        << out;
    // Off the window: "?" and no numbers.
    RockFixture g;
    samplerock(g);
    g.tlist({873.15L});
    // Raising pa[1] by 300 shifts reaction 1's pressure by -300/pc[1] kbar at every T.
    g.pa[1] += 300;
    g.calc([](RockCalc& rc) { averagep(rc); });
    EXPECT_NE(g.out().find("For T = 600 \xA1"
                           "C, av P = ? kbar, sd = , sigfit = \n"),
              std::string::npos)
        << g.out();
}

TEST(AveragePressures, IncompleteSetStops) {
    RockFixture f;
    samplerock(f);
    // With incompleteset set, averagep stops in avP after printing the two advice lines checked
    // below.
    f.incompleteset = true;
    f.tlist({873.15L});
    EXPECT_BOMB(f.calc([](RockCalc& rc) { averagep(rc); }), "avP", "incomplete set");
    EXPECT_NE(f.out().find("an incomplete set of independent reactions has been generated;\n"
                           "vary the run conditions to try and get a complete set...\n"),
              std::string::npos);
    // The same fixture, switched to average T over a pressure list, stops in avT as well; its
    // output still holds what the avP run wrote.
    f.set.avcalctype = avtype::avtmode;
    f.plist({8});
    EXPECT_BOMB(f.calc([](RockCalc& rc) { averaget(rc); }), "avT", "incomplete set");
}

// Every activity update moves all reaction lines by the next step of `steps` kbar.
void shiftingupdates(RockFixture& f, std::vector<real> steps) {
    // The lambda keeps a copy of steps and its own call count n, so each update takes the next
    // step. Subtracting pc·d from pa raises every line's P by d. For example, with pa + pc P
    // unchanged, pa - pc·0.5 needs P + 0.5.
    f.onupdate = [&f, steps, n = std::size_t{0}](real, real) mutable {
        // Once the steps run out, every further update moves nothing.
        const real d = n < steps.size() ? steps[n] : 0;
        ++n;
        for (int16 i = 1; i <= f.nreac; ++i) f.pa[i] -= f.pc[i] * d;
    };
}

TEST(AveragePressures, SolutionPhasesIterateUntilPStops) {
    const struct {
        std::vector<real> steps;
        bool converged;
    } cases[] = {
        {{0.5L, 0.01L, 0}, true},
        // The tenth step meets the tolerance: converged, although it was the last allowed.
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, true},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, false},
    };
    // In the first case P moves by 0.5, then 0.01, then 0 kbar, so it stops on the third update.
    for (const auto& c : cases) {
        RockFixture f;
        samplerock(f);
        f.set.nss = 1;
        f.tlist({873.15L});
        shiftingupdates(f, c.steps);
        f.calc([](RockCalc& rc) { averagep(rc); });
        const std::string out = f.out();
        // Only the eleven-step case fails to converge, because every update up to the allowed
        // count still moves P by 1 kbar.
        EXPECT_EQ(out.find("did NOT converge") == std::string::npos, c.converged) << out;
        EXPECT_NE(out.find("avP iteration at T = 600\xA1"
                           "C \n"),
                  std::string::npos);
        // The diagnostics at the fitted T appear only after a converged iteration.
        EXPECT_EQ(out.find("average P at T") == std::string::npos, !c.converged);
        ASSERT_FALSE(f.updates.empty());
        // The first update is made at the list's temperature.
        EXPECT_EQ(f.updates[0].second, 873.15L);
    }
}

TEST(AverageTemperatures, NoSolutionPhasesOneQuietFitPerPressure) {
    RockFixture f;
    samplerock(f);
    f.set.avcalctype = avtype::avtmode;
    f.plist({6, 8, 10});
    f.calc([](RockCalc& rc) { averaget(rc); });
    const std::string out = f.out();
    EXPECT_EQ(out.find("average T at P"), std::string::npos);  // never a diagnostics table
    EXPECT_NE(out.find("\nP            6.00     8.00    10.00\n"), std::string::npos) << out;
    // Without nss set, the fit never calls the update hook.
    EXPECT_TRUE(f.updates.empty());
}

TEST(AverageTemperatures, SolutionPhaseBracketIsAtMost200K) {
    RockFixture f;
    samplerock(f);
    f.set.avcalctype = avtype::avtmode;
    f.set.nss = 1;
    f.set.tcur = 873.15L;
    f.set.pcur = 8;
    // Enthalpy uncertainties ten times larger give sd(T) well above 70 K: the bracket is cut to
    // 200 K.
    for (int16 i = 1; i <= 8; ++i) {
        // Scaling the covariances by 100 makes each H standard deviation ten times larger.
        for (int16 j = 1; j <= 8; ++j) (*f.cov)[i][j] *= 100;
    }
    f.plist({8});
    f.calc([](RockCalc& rc) { averaget(rc); });
    ASSERT_GE(f.updates.size(), 3u);
    // The bracket ends are tcur ∓ 200 K, low end first: 873.15 - 200 = 673.15 and 873.15 + 200 =
    // 1073.15.
    EXPECT_EQ(f.updates[0].second, 673.15L);
    EXPECT_EQ(f.updates[1].second, 1073.15L);
    // Activities that do not depend on T: every trial fits alike, the search ends at once.
    EXPECT_NE(f.out().find("avT iteration at P = 8.0 kbar \n"), std::string::npos) << f.out();
    EXPECT_NE(f.out().find("Average temperatures  at P = 8.0 kbar\nFor P = 8.0 kbar, av T = "),
              std::string::npos)
        << f.out();
}

TEST(AveragePT, LinesThroughOnePointGiveThatPoint) {
    RockFixture f;
    samplerock(f);
    f.set.avcalctype = avtype::avptmode;
    // All three lines pass through 8.5 kbar, 640 C.
    const real p0 = 8.5L;
    const real t0 = 913.15L;
    // Each pa is chosen so that pa + pb t0 + pc p0 + R t0 lnk = 0 for the first three reactions.
    for (int16 i = 1; i <= 3; ++i) f.pa[i] = -(f.pb[i] * t0 + f.pc[i] * p0 + rgas * t0 * f.lnk(i));
    f.set.pcur = 8;
    f.set.tcur = 873.15L;
    const AvPtResult r = f.calc([](RockCalc& rc) { return avptlsq(rc, 0, 1); });
    EXPECT_ABS_NEAR(static_cast<double>(r.p), 8.5, 1e-9);
    EXPECT_ABS_NEAR(static_cast<double>(r.t), 913.15, 1e-7);
    EXPECT_ABS_NEAR(static_cast<double>(r.sigfit), 0, 1e-8);
    // sd and correlation from the inverse of the normal matrix of the lines P = y + sT.
    covmatrix ch{};
    covmatrix ck{};
    // ch and ck enter below as the covariances of each line's constant term and of its ln K term.
    calcreactioncov(f.data(), false, ch, ck);
    covmatrix v{};
    reacvector s{};
    for (int16 i = 1; i <= 3; ++i) {
        // Each line is written as P = y + s T with s = -(pb + R lnk)/pc. Its y covariance is ch
        // plus (R t0)^2 ck, divided by pc_i pc_j.
        s[i] = -(f.pb[i] + rgas * f.lnk(i)) / f.pc[i];
        for (int16 j = 1; j <= 3; ++j) {
            v[i][j] = (ch[i][j] + rgas * rgas * t0 * t0 * ck[i][j]) / (f.pc[i] * f.pc[j]);
        }
    }
    covmatrix w{};
    ASSERT_EQ(posdefinvert(v, w, 3), 0);
    // Rows (1, -s) in the unknowns (P, T), weighted by w = v⁻¹, give the normal matrix [[sw, ss],
    // [ss, sss]]. Its inverse gives var P = sss/det, var T = sw/det and correlation
    // -ss/sqrt(sw·sss).
    real sw = 0, ss = 0, sss = 0;
    for (int16 i = 1; i <= 3; ++i) {
        for (int16 j = 1; j <= 3; ++j) {
            sw += w[i][j];
            ss -= w[i][j] * s[j];
            sss += s[i] * w[i][j] * s[j];
        }
    }
    const real det = sw * sss - ss * ss;
    EXPECT_REL_NEAR(r.sdp, std::sqrt(sss / det), 1e-6L);
    EXPECT_REL_NEAR(r.sdt, std::sqrt(sw / det), 1e-6L);
    EXPECT_REL_NEAR(r.cor, -ss / std::sqrt(sw * sss), 1e-6L);
    EXPECT_NE(f.out().find("Single end-member diagnostic information\n\n"), std::string::npos);
    // An unfilled or singular diagnostic would show up as "nan" in the printout.
    EXPECT_EQ(f.out().find("nan"), std::string::npos) << f.out();
}

TEST(AveragePT, ResultLinesOutsideWindowAndTooFewReactions) {
    RockFixture f;
    samplerock(f);
    f.set.avcalctype = avtype::avptmode;
    f.set.pcur = 8;
    f.set.tcur = 873.15L;
    f.calc([](RockCalc& rc) { averagept(rc); });
    EXPECT_NE(f.out().find("\nAverage PT \n"), std::string::npos) << f.out();
    EXPECT_NE(f.out().find(" kbars, sd = "), std::string::npos) << f.out();
    // Lines that meet far above the window.
    RockFixture g;
    samplerock(g);
    g.set.avcalctype = avtype::avptmode;
    g.set.pcur = 8;
    g.set.tcur = 873.15L;
    // The window is 1 to 20 kbar and 673.15 to 1173.15 K.
    g.window(1, 20, 673.15L, 1173.15L);
    for (int16 i = 1; i <= 3; ++i) {
        // Every line passes through 2500 K and 60 kbar.
        g.pa[i] = -(g.pb[i] * 2500 + g.pc[i] * 60 + rgas * 2500 * g.lnk(i));
    }
    g.calc([](RockCalc& rc) { averagept(rc); });
    EXPECT_NE(g.out().find("\n\nAverage PT outside window - use average P and/or T\n"),
              std::string::npos)
        << g.out();
    // Two reactions leave no degree of freedom.
    RockFixture h;
    samplerock(h);
    h.nreac = 2;
    h.calc([](RockCalc& rc) { averagept(rc); });
    // Nothing else is printed: this message is the whole output.
    EXPECT_EQ(h.out(), "\n** insufficient reactions for average PT calculations\n");
}

}  // namespace
}  // namespace qv::test
