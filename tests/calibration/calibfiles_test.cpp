// Dataset calibration, its files: the experiment file's header keywords, the old end-member
// layout and its conversion, and the end-member file and dataset written after a fit, each read
// back with the fitted values.

#include "calibration/calibfiles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/convert.hpp"
#include "calibration/assemble.hpp"
#include "calibration/calcass.hpp"
#include "calibration/calfixture.hpp"
#include "calibration/dsprefs.hpp"
#include "calibration/emfile.hpp"
#include "calibration/lsqds.hpp"
#include "calibration/lsqsolve.hpp"
#include "calibration/misfits.hpp"
#include "calibration/results.hpp"
#include "calibration/writeds.hpp"
#include "calibration/xpfile.hpp"
#include "calibration/xpphases.hpp"
#include "model/datamodel.hpp"
#include "model/dataset.hpp"
#include "model/run.hpp"
#include "support/fakes.hpp"
#include "support/near.hpp"
#include "support/oracles.hpp"
#include "textio/files.hpp"
#include "textio/numfmt.hpp"

namespace qv::test {
namespace {

TEST(CalibXpFile, HeaderKeywordsAndOxideHeatContent) {
    // C with a constant heat capacity of 0.1 kJ/K
    const std::string em = "6\n\n" + emrecord("A", "-1000", "0.1", "1") +
                           "C   synthetic\n   1  1.00   0\n  0  -500\n  0.05\n  0.5\n"
                           "  0.1 0 0 0\n  0\n  0 0\n\n*\n";
    CalFixture fx;
    fx.readem(em);
    fx.readxp(
        "0\n1 A C\n 1 -2 10.0 0.8 975\n2 A\n 1 5 0 200\n0\n"
        "1 A C univariant show\n -1 2 0\n1 1\n-1\n"
        "3 A C divariant\n -1 2 3\n1 1\n-1\n"
        "1 A C\n -1 2 0\n1 1\n-1\n0\n");
    const Calibration& cal = *fx.cal;
    EXPECT_REL_NEAR(cal.oxcal[1].h298, 10.0L - 2 * 0.1L * (975 - 298.15L), 1e-15L);
    EXPECT_EQ(cal.oxcal[2].h298, 5.0L);      // measured at 298.2 K or below: as it is
    EXPECT_EQ(cal.oxcal[2].sdmeas, 0.001L);  // an sd of 0 reads as 0.001
    EXPECT_EQ(cal.noxrows, 1);               // the code-2 datum makes no row
    EXPECT_EQ(cal.nobsread, 4);
    const xprec& a = cal.xp[1];
    EXPECT_TRUE(a.show);
    EXPECT_EQ(a.xpkind, 1);
    EXPECT_EQ(a.nmembers, 2);
    EXPECT_EQ(a.weight, 1);  // a weight of 0 or less counts 1 without "tighten"
    EXPECT_FALSE(cal.xp[2].use);
    EXPECT_EQ(cal.xp[2].xpkind, 2);
    EXPECT_EQ(cal.xp[2].weight, 3);
    EXPECT_EQ(cal.xp[3].xpkind, -1);
    CalFixture tight;
    tight.cal->prefs.tighten = controlboolean::yes;
    tight.readem(em);
    tight.readxp("0\n0\n1 A C\n -1 2 0\n1 1\n-1\n0\n");
    EXPECT_EQ(tight.cal->xp[1].weight, 0.5L);
}

TEST(CalibFiles, OldLayoutCalorimetryAndItsConversion) {
    CalFixture fx;
    fx.readem("5\n\n" + oldemrecord("A", "1 1.0 0 1 1.0", "-1000 0.00002 1 {H of A}") +
              oldemrecord("E", "1 1.0 0 1 1.0", "-20 150 1") + "*\n");
    fx.readxp("0\n0\n");
    Calibration& cal = *fx.cal;
    // the end-member file gives the direct calorimetry: sd(H) below 99, at least 0.0001
    ASSERT_EQ(cal.ncalrows, 1);
    EXPECT_EQ(cal.sdy[1], 0.0001L);
    writeemfile(fx.t.ses, cal);
    const std::string em = fx.dir.read("ds-em-i.txt");
    EXPECT_EQ(em.substr(0, 3), "6\n\n");
    // its sd as read, which two decimals would write as 0
    EXPECT_NE(em.find("\n*\n1       A    -1000.00  0.00002    % H of A\n0\n"), std::string::npos);
    EXPECT_NE(fx.t.console.output.find("the emifile contains"), std::string::npos);
    // too few end-members for the old dataset layout: written in layout 6
    cal.writingresults = true;
    cal.prefs.qvdssuffix = "5t";
    writeds(fx.t.ses, cal, false, false);
    EXPECT_EQ(fx.dir.read("qv-ds5t.txt").substr(0, 5), "6  2 ");
    EXPECT_NE(fx.t.console.output.find("dataset written in layout 6"), std::string::npos);
}

TEST(CalibFiles, EndMemberFileReadsBackAfterAFit) {
    CalFixture fx;
    fx.readem(emfile);
    Calibration& cal = *fx.cal;
    cal.tda[1].H = -1001.123456L;
    cal.tda[3].name = "Clongname";
    cal.prefs.emsuffix = "t";
    writeemfile(fx.t.ses, cal);
    const std::string written = fx.dir.read("ds-emt-i.txt");
    EXPECT_NE(written.find("Clongname synthetic\n"), std::string::npos);
    EXPECT_NE(written.find("% entropy\n"), std::string::npos);
    CalFixture back;
    back.readem(written);
    ASSERT_EQ(back.cal->ntp, 3);
    EXPECT_REL_NEAR(back.cal->tda[1].H, -1001.123L, 1e-15L);  // 3 decimals
    EXPECT_EQ(back.cal->tda[3].name, "Clongname");
    EXPECT_EQ(back.cal->tda[3].label, "synthetic");
    EXPECT_EQ(back.cal->tda[2].nsite, 3);
    EXPECT_EQ(back.cal->tda[2].S, 0.12L);
    EXPECT_EQ(stripbraces("  {a remark} "), "a remark");
    EXPECT_EQ(stripbraces("% noted"), "noted");
    EXPECT_EQ(stripbraces("x"), "");
}

// Fits the first experiment of `fx` by QR and writes the dataset qv-ds6t.txt of the results.
void fitandwrite(CalFixture& fx) {
    Calibration& cal = *fx.cal;
    assemblexp(fx.t.ses, *fx.run, cal, 1);
    qr(cal);
    cal.writingresults = true;
    cal.prefs.qvdssuffix = "6t";
    writeds(fx.t.ses, cal, false, false);
}

TEST(CalibFiles, DatasetAfterAFit) {
    CalFixture fx;
    fx.readem(emfile);
    fx.readxp(bracketxp);
    Calibration& cal = *fx.cal;
    fitandwrite(fx);
    const std::string ds = fx.dir.read("qv-ds6t.txt");
    EXPECT_EQ(ds.substr(0, 6), "6  3  ");
    EXPECT_NE(ds.find("A      synthetic   3  1   1.0000  8   2.0000  0 ff\n"), std::string::npos);
    // (S given as 0.10, whose five decimals do not read back as it)
    EXPECT_NE(ds.find("    0  -1000.000      0.10   1.0000\n"), std::string::npos);
    EXPECT_NE(ds.find("(sigfit =  0.000)\n"), std::string::npos);
    // a conversion keeps layout 7 and writes the enthalpies as read
    CalFixture seven;
    std::string em7 = emfile;
    em7[0] = '7';
    seven.readem(em7);
    seven.cal->prefs.qvdssuffix = "7t";
    writeds(seven.t.ses, *seven.cal, true, false);
    const std::string ds7 = seven.dir.read("qv-ds7t.txt");
    EXPECT_EQ(ds7.substr(0, 6), "7  3  ");
    EXPECT_NE(ds7.find("  0 tf\n    0      -1000   "), std::string::npos);
    EXPECT_NE(ds7.find("\n  0.0086 0 0 0 0 0 0\n"), std::string::npos);
    // a name the dataset reader would refuse is written with a warning
    cal.prefs.qvdssuffix = "x";
    writeds(fx.t.ses, cal, false, false);
    EXPECT_NE(fx.t.console.output.find("warning: the dataset reader refuses this name"),
              std::string::npos);
}

// The dataset of suffix `suffix` written by a calibration, read by the dataset reader as a run
// of the end-members `names` reads it.
std::unique_ptr<qv::Run> readback(CalFixture& fx, const std::string& suffix,
                                  const std::vector<std::string>& names) {
    auto run = std::make_unique<qv::Run>();
    run->arrays.c = std::make_unique<icmatrix>();
    run->arrays.cov = std::make_unique<emmatrix>();
    run->arrays.td = std::make_unique<tdmatrix>();
    fillcomponenttable(run->comps);
    fx.t.ses.prefs.dsfilesuffix = suffix;
    readthermo(fx.t.ses, *run, 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        run->dataset.emnames[static_cast<int>(i) + 1] = names[i];
    }
    run->dataset.nem = narrow16(static_cast<int>(names.size()));
    readthermo(fx.t.ses, *run, 2);
    readthermo(fx.t.ses, *run, 3);
    return run;
}

// An end-member file entry without its description still gives a dataset that reads back, in
// the new layout and in a conversion of the old one.
TEST(CalibFiles, EntriesWithoutADescriptionReadBack) {
    std::string em = emfile;
    const std::string described = "B   synthetic\n";
    em.replace(em.find(described), described.size(), "B\n");
    CalFixture fx;
    fx.readem(em);
    ASSERT_EQ(fx.cal->tda[2].label, "");
    fx.cal->prefs.qvdssuffix = "6n";
    writeds(fx.t.ses, *fx.cal, false, false);
    const std::unique_ptr<qv::Run> run = readback(fx, "6n", {"A", "B", "C"});
    const tdmatrix& td = *run->arrays.td;
    EXPECT_ABS_NEAR(td[2][1], -900.0L, 0.0005L);
    EXPECT_EQ(td[2][2], 0.12L);
    EXPECT_EQ(run->dataset.nsite[2], 3);
    EXPECT_ABS_NEAR(td[3][1], -500.0L, 0.0005L);

    CalFixture old;
    old.readem("5\n\n" + oldemrecord("A", "1 1.0 0 1 1.0", "-1000 0.00002 1 {H of A}") +
               oldemrecord("E", "1 1.0 0 1 1.0", "-20 150 1") + "*\n");
    old.cal->prefs.qvdssuffix = "5o";
    writeds(old.t.ses, *old.cal, false, false);  // too few end-members: layout 6
    const std::unique_ptr<qv::Run> back = readback(old, "5o", {"A", "E"});
    EXPECT_ABS_NEAR((*back->arrays.td)[2][1], -20.0L, 0.0005L);
    EXPECT_EQ(back->dataset.nsite[1], 1);
}

TEST(CalibFiles, WrittenDatasetReadsBackWithTheFittedValues) {
    CalFixture fx;
    fx.readem(emfile);
    fx.readxp(
        "1 A -1000 0.5\n1 B -980 0.7\n1 C -500 0.3\n0\n"
        "1 A C\n 1 -2 10.0 0.8 298.15\n0\n"
        "1 A B\n -1 1 1\n1 1 synthetic runs\n0 5 690 0\n1 5 710 0\n-1\n0\n");
    Calibration& cal = *fx.cal;
    fitandwrite(fx);

    const std::unique_ptr<qv::Run> run = readback(fx, "6t", {"A", "B", "C"});
    const tdmatrix& td = *run->arrays.td;
    const emmatrix& cov = *run->arrays.cov;
    for (int i = 1; i <= 3; ++i) {
        // H to the 3 decimals written, S and V as read
        EXPECT_ABS_NEAR(td[i][1], cal.theta[i], 0.0005L);
        EXPECT_EQ(td[i][2], cal.tda[i].S);
        EXPECT_EQ(td[i][3], cal.tda[i].V);
        for (int j = 1; j <= 3; ++j) {
            EXPECT_ABS_NEAR(cov[i][j], cal.xx[i][j] * cal.sigfit2, 0.0000501L);
        }
    }
    EXPECT_EQ(run->dataset.dstitle.substr(0, 24), "qv-ds6t.txt produced at ");
}

// A fit whose enthalpies or covariances lie beyond what the dataset reader takes stops before
// the dataset is made, naming the end-members and the value.
TEST(CalibFiles, FitBeyondTheReadersRangeWritesNoDataset) {
    struct Case {
        int i, j;  // the entry of the covariance made too large, or i = j = 0 for H of A
        std::string message;
    };
    const Case cases[] = {
        {0, 0,
         "fitted H of A = -2.00000e+9 in \"qv-ds6t.txt\": beyond the range of a dataset's values "
         "(-1e9 to 1e9): the dataset is not written"},
        {1, 2,
         "covariance of the H of A and B = 1.00000e+40 in \"qv-ds6t.txt\": beyond the range of "
         "the covariances: the dataset is not written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CalFixture fx;
        fx.readem(emfile);
        fx.readxp(bracketxp);
        Calibration& cal = *fx.cal;
        assemblexp(fx.t.ses, *fx.run, cal, 1);
        qr(cal);
        cal.writingresults = true;
        cal.prefs.qvdssuffix = "6t";
        if (c.i == 0) {
            cal.theta[1] = -2e9L;
        } else {
            cal.sigfit2 = 1;
            cal.xx[c.i][c.j] = 1e40L;
        }
        EXPECT_BOMB(writeds(fx.t.ses, cal, false, false), "writeds", c.message);
        EXPECT_FALSE(fx.dir.exists("qv-ds6t.txt"));
    }
}

// A written field always holds a number the readers take back: a value too large for fixed form
// goes in exponent form, set off from the field before it; a value that is not finite is never
// written.
TEST(CalibFiles, WrittenFieldsReadBack) {
    for (const real x : {1.5L, -2.25L, 4e22L, -7.5e30L}) {
        const std::string field = "1" + fixfield(x, 8, 2);
        strings words;
        int16 n = 0;
        string2strings(field, static_cast<int>(field.size()), words, n);
        ASSERT_EQ(n, 2) << "[" << field << "]";
        real back = 0;
        std::string msg;
        ASSERT_TRUE(str2real(words[2], back, msg)) << "[" << field << "]";
        EXPECT_REL_NEAR(back, x, 1e-7L);
    }
    EXPECT_BOMB(fixfield(std::numeric_limits<real>::infinity(), 8, 2), "fixfield",
                "a value to write is not a finite number");
}

// The value the program's readers take `text` to: a decimal number, or the ratio of two whole
// numbers as an element amount.
std::optional<real> readervalue(const std::string& text) {
    real x = 0;
    int16 num = 0;
    int16 den = 1;
    std::string msg;
    if (whatis(text) == valuetype::arational) {
        if (!str2rational(text, num, den, msg)) return std::nullopt;
        return static_cast<real>(num) / static_cast<real>(den);
    }
    if (!str2real(text, x, msg)) return std::nullopt;
    return x;
}

// A value as read is written with its field's decimals where the readers take them back as it,
// else with the fewest digits they do (zeros after the last nonzero digit counted: the reader's
// fold does not take "0.10000" as "0.10"), in fixed form where one of at most 15 digits reads
// back; an element amount that no digits give as its ratio; a value below the zero threshold of
// the number text has no text that reads back.
TEST(CalibFiles, ValuesAsReadAreWrittenWithTheDigitsTheyNeed) {
    struct Case {
        std::string given;
        int decimals;
        bool ratio;
        std::string written;  // "" for none
    };
    const std::vector<Case> cases = {
        {"0.10", 5, false, "0.10"},
        {"0.1", 5, false, "0.10000"},
        {"-1000.0", 2, false, "-1000.00"},
        {"-1000.0", 3, false, "-1000"},
        {"750", 0, false, "750"},
        {"0.33333", 2, true, "0.33333"},
        {"0.333333333333333", 4, false, "0.333333333333333"},
        {"0.004", 2, true, "0.004"},
        {"0.004", 4, true, "0.004"},
        {"2.84", 4, false, "2.84"},
        {"2.84", 5, false, "2.84000"},
        {"91.339", 1, false, "91.339"},
        {"91.339", 4, false, "91.339"},
        {"0.000030", 2, false, "0.000030"},
        {"0.000001", 5, false, "0.000001"},
        {"2.5e-7", 7, false, "0.00000025"},
        {"834981.09", 0, false, "834981.09"},
        {"3.238249000", 5, false, "3.238249000"},
        {"1/181", 4, true, "1/181"},
        {"1/181", 4, false, ""},
        {"1e-13", 5, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given + " with " + std::to_string(c.decimals) + " decimals");
        const real x = getsingle(whatis(c.given), c.given, "value");
        const std::optional<std::string> text = readbackfield(x, c.decimals, c.ratio);
        EXPECT_EQ(text.value_or(""), c.written);
        if (!text) continue;
        EXPECT_EQ(readervalue(*text), std::optional<real>(x));
        // right-justified in its field, and set off from the field before it when wider
        const std::string line =
            (FieldLine() << "1" << exactfield(x, 6, c.decimals, c.ratio)).text();
        strings words;
        int16 n = 0;
        string2strings(line, static_cast<int>(line.size()), words, n);
        ASSERT_EQ(n, 2) << line;
        EXPECT_EQ(words[2], c.written);
        EXPECT_EQ(line.size(), std::max<std::size_t>(7, c.written.size() + 2));
    }
}

// Ordinary values from -10 to 10 given with 1 to 5 decimals (every one with up to 3, a spread of
// last digits beyond) are written, in fields of 2, 4 and 5 decimals, as words that the program's
// reader takes back as the value read: the field's decimals where they do, else no more decimals
// than were given.
TEST(CalibFiles, WrittenValuesReadBackByTheProgramsReader) {
    const auto decimalsof = [](const std::string& text) {
        const std::size_t point = text.find('.');
        return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    };
    int failures = 0;
    constexpr long strides[] = {1, 1, 1, 17, 173};
    long scale = 1;
    for (int given = 1; given <= 5; ++given) {
        scale *= 10;
        const long stride = strides[given - 1];
        for (long m = -10 * scale; m <= 10 * scale && failures < 10; m += stride) {
            // m / 10^given with its decimals: "-0.0123", "9.990"
            const auto point = static_cast<std::size_t>(given);
            std::string digits = std::to_string(std::labs(m));
            if (digits.size() <= point) digits.insert(0, point + 1 - digits.size(), '0');
            digits.insert(digits.size() - point, ".");
            const std::string text = (m < 0 ? "-" : "") + digits;
            const std::optional<real> x = readervalue(text);
            ASSERT_TRUE(x.has_value()) << text;
            for (const int d : {2, 4, 5}) {
                const std::optional<std::string> written = readbackfield(*x, d, false);
                const bool ok =
                    written && written->size() <= 22 && readervalue(*written) == x &&
                    (*written == trim(fixfield(*x, 0, d)) || decimalsof(*written) <= given);
                if (!ok) {
                    ++failures;
                    ADD_FAILURE() << text << " with " << d << " decimals written as "
                                  << written.value_or("(none)");
                }
            }
        }
    }
}

}  // namespace
}  // namespace qv::test
