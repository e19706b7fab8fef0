#pragma once
// What the calibration tests share: end-member records of both layouts, a three-end-member
// file, a fixture holding a calibration with its run and session, and a bracketing experiment.

#include <memory>
#include <string>

#include "calibration/calibdata.hpp"
#include "calibration/emfile.hpp"
#include "calibration/xpfile.hpp"
#include "model/run.hpp"
#include "support/fakes.hpp"
#include "textio/files.hpp"

namespace qv::test {

// One end-member record of the new layout: linear G = H - T S + V (P - 0.001), no heat
// capacity, expansion or compressibility.
inline std::string emrecord(const std::string& name, const std::string& h, const std::string& s,
                            const std::string& v,
                            const std::string& formula = "1  1.00   8  2.00") {
    return name + "   synthetic\n   " + formula + "   0  3\n  0  " + h + "\n  " + s +
           "    {entropy}\n  " + v + "\n  0 0 0 0\n  0\n  0 0\n\n";
}

// One end-member record of the old layout (dataset 5) with S = 0.1 and V = 1.0, otherwise as the
// new one: the formula line (formula, nsite, natoms) and the H line (H, sd(H), code).
inline std::string oldemrecord(const std::string& name, const std::string& formula,
                               const std::string& hline) {
    return name + "\n " + formula + "\n " + hline + "\n 0.1 0\n 1.0\n 0 0 0 0\n 0\n 0 0 0\n\n";
}

// A, B and C; the enthalpies are the starting values of a fit.
const std::string emfile = "6\n\n" + emrecord("A", "-1000.0", "0.10", "1.0") +
                           emrecord("B", "-900.0", "0.12", "0.9") +
                           emrecord("C", "-500.0", "0.05", "0.5") + "*\n";

struct CalFixture {
    TempDir dir;
    TestSession t;
    std::unique_ptr<Calibration> cal = std::make_unique<Calibration>();
    std::unique_ptr<qv::Run> run = std::make_unique<qv::Run>();
    CalFixture() { cal->allocate(); }

    void readem(const std::string& text) {
        dir.write("ds-em.txt", text);
        InFile f;
        ASSERT_TRUE(f.open("ds-em.txt"));
        readth(t.ses, *cal, f);
    }
    void readxp(const std::string& text) {
        dir.write("ds-xp.txt", text);
        InFile f;
        ASSERT_TRUE(f.open("ds-xp.txt"));
        readxpfile(t.ses, *run, *cal, f, "ds-xp.txt");
    }
};

// Symmetric runs 10 K either side of the equilibrium of A = B at 5 kbar: the interval is
// centred on the true reaction enthalpy, dH = T dS - dV (P - 0.001).
const std::string bracketxp =
    "1 A -1000 0.5\n1 C -500 0.3\n0\n0\n"
    "1 A B\n -1 1 1\n1 1 synthetic runs\n"
    "0 5 690 0\n1 5 710 0\n-1\n0\n";

}  // namespace qv::test
