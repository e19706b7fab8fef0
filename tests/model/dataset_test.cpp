/*
 * Checks the dataset reader by writing dataset texts into a temporary folder and driving
 * readthermo through its passes. Pass 1 reads the file alone; choose then sets the run's
 * end-member names; passes 2 and 3 follow, in that order, and readall bundles all three. layout6
 * and oldlayout build small files of each layout, and Reference parses the shared 29-end-member
 * file independently so that every record entry and covariance can be compared. Failure tests use
 * EXPECT_BOMB on the named procedure and the exact message, each with a fresh DatasetRun so that
 * no state carries over between cases.
 */
#include "model/dataset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/run.hpp"
#include "support/fakes.hpp"

namespace qv {
namespace {

using Names = std::vector<std::string>;

// Layout 6 with 3 end-members. The words after the numbers are checked too: dropping the
// apostrophe of "don't", or shortening the line, is refused in pass 1.
const char* const header6 = "6  3    don't fiddle with the numbers: you'll BREAK the dataset...\n";
// The reader prints and keeps the title without its last 18 characters, here " (sigfit =  1.000)".
// A title of exactly 18 characters becomes empty, and a shorter one is kept whole.
const char* const title = "qv-ds6x.txt produced at 12.00 on Mon 1 Jan,2024 (sigfit =  1.000)\n";

// Three end-members of round numbers: a plain one (aa), a melt with Landau values (bbL) and
// one of type code 8 with a non-positive bulk modulus (cc); then the scale and the six values
// of the covariance triangle spread over lines as a writer might.
std::string layout6(
    const std::string& cc_name_line = "cc     C   1  7   1.0000 10   3.0000 12   1.0000  0\n",
    const std::string& aa_values = "         0.0000100   1000.00     4.00\n") {
    // The "  \n" line after the header is the blank line pass 1 expects. After the scale 1.0 the
    // triangle runs over the upper half row by row, in file order aa, bbL, cc: (1,1)=9, (1,2)=2,
    // (1,3)=3, (2,2)=4, (2,3)=5, (3,3)=7.
    return std::string(header6) + "  \n" +
           "aa     AB   1  1   1.0000 10   2.0000  0 ff\n"
           "    0   -100.000   0.04000   2.0000\n"
           "         0.1000    0.00001   -100.0   -1.0000\n" +
           aa_values +
           "\n"
           "bbL    B   2  5   1.0000  3   2.0000 10   4.0000  0\n"
           "    1   -200.000   0.05000   3.0000\n"
           "         0.2000    0.00002   -200.0   -2.0000\n"
           "         0.0000200   500.00     5.00   0.5   800   0.00500    0.0100\n"
           "\n" +
           cc_name_line +
           "    8   -300.000   0.06000   1.0000\n"
           "         0.3000    0.00003   -300.0   -3.0000\n"
           "         0.0000300  -1.00     6.00     10.0\n"
           "\n"
           "\n"
           "  1.0\n"
           "  9 2 3\n"
           "  4 5\n"
           "  7\n"
           "\n" +
           title;
}

// A dataset of the older layouts, which need at least 51 end-members (190 for layout -1): the
// given records, then plain fillers, a covariance triangle of zeros and a title.
std::string oldlayout(int ntp, const std::vector<std::string>& records, const std::string& filler,
                      const std::string& titleline) {
    std::string s =
        std::to_string(ntp) + " don't fiddle with the numbers: you'll BREAK the dataset...\n \n";
    // Every count but 190 gets a third line holding 5. The 51-record files read as layout 5, and
    // the 190-record one, whose records follow at once, as layout -1.
    if (ntp != 190) s += "5\n";
    for (const auto& r : records) s += r;
    for (int i = static_cast<int>(records.size()) + 1; i <= ntp; ++i) {
        std::string f = filler;
        // Each filler's '#' becomes its record number, so names run on from the given records up
        // to ntp and stay unique; f51 is the last one in a 51-record file.
        f.replace(f.find('#'), 1, std::to_string(i));
        s += f;
    }
    // The triangle of ntp(ntp+1)/2 zeros plus the scale: 1327 words for 51 end-members and 18146
    // for 190.
    const long nvalues = long{ntp} * (ntp + 1) / 2 + 1;
    // A newline after every 20th value keeps lines short. None follows the last value, so the
    // blank line and the title come next.
    for (long v = 1; v <= nvalues; ++v) s += (v % 20 == 0 && v < nvalues) ? "0\n" : "0 ";
    s += "\n\n" + titleline + "\n";
    return s;
}

// A run in a fresh folder with the arrays the dataset reader fills.
struct DatasetRun {
    test::TempDir dir;
    test::TestSession ts;
    std::unique_ptr<Run> runp = std::make_unique<Run>();
    Run& run = *runp;
    Dataset& ds = run.dataset;

    // The record and covariance arrays are read back through run.arrays after the passes, so all
    // three are created before any pass runs.
    DatasetRun() {
        run.arrays.c = std::make_unique<icmatrix>();
        run.arrays.cov = std::make_unique<emmatrix>();
        run.arrays.td = std::make_unique<tdmatrix>();
        fillcomponenttable(run.comps);
    }
    // Writes qv-ds<word>.txt and sets the preference suffix to the same word, so the reader looks
    // for that name; a word such as "x1" gives a name the reader refuses.
    void file(const std::string& word, const std::string& text) {
        dir.write("qv-ds" + word + ".txt", text);
        ts.ses.prefs.dsfilesuffix = word;
    }
    // Sets the run end-members 1-based, between pass 1 and pass 2. A name may repeat, and each
    // copy gets the same record.
    void choose(const Names& names) {
        for (std::size_t i = 0; i < names.size(); ++i)
            ds.emnames[static_cast<int>(i) + 1] = names[i];
        ds.nem = static_cast<int16>(names.size());
    }
    // The names must be chosen after pass 1 and before pass 2, because pass 2 looks them up in
    // what pass 1 read.
    void readall(const Names& names) {
        readthermo(ts.ses, run, 1);
        choose(names);
        readthermo(ts.ses, run, 2);
        readthermo(ts.ses, run, 3);
    }
    // Entries are 1-based: td(e)[j] is entry j of run end-member e, and cov(i, j) is the
    // covariance of run end-members i and j.
    const tdvector& td(int e) const { return (*run.arrays.td)[e]; }
    real cov(int i, int j) const { return (*run.arrays.cov)[i][j]; }
};

// Replaces only the first occurrence. If from is absent, find gives npos and replace throws
// std::out_of_range, so a pattern that no longer matches fails the test instead of passing
// silently.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
    return s;
}

// No error check: a word that is not a number gives 0, and parsing stops at the first character
// that cannot belong to a number.
long double num(const std::string& w) {
    return std::strtold(w.c_str(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The shared dataset (layout 6, 29 end-members), checked against a reading of its own

// An independent reading of a layout-6 file with the standard library's number parser: each
// record's 31 values as the reader must leave them, and the covariance triangle.
struct Reference {
    Names names;
    // Rows are in file order and 0-based; the entries in each row are indexed from 1 to 31, with
    // slot 0 unused. cov holds the full symmetric matrix.
    std::vector<std::vector<long double>> td;  // 1-based entries, 32 slots
    std::vector<std::vector<long double>> cov;

    explicit Reference(const std::string& path) {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        int ntp = 0;
        // The first line holds the layout and then the count. Both are read into ntp, so the
        // second one, the count, is what remains.
        std::istringstream(line) >> ntp >> ntp;
        std::getline(in, line);
        for (int i = 0; i < ntp; ++i) {
            std::getline(in, line);
            std::istringstream w(line);
            std::string name, formula, word;
            int nsite = 0;
            w >> name >> formula >> nsite;
            long double sum = 0;
            // Composition pairs run until an element word of "0". sum totals the amounts, which
            // gives the atoms per formula used for theta below.
            for (;;) {
                w >> word;
                if (word == "0") break;
                w >> word;
                sum += num(word);
            }
            std::string block;
            // A record's values span the four lines after its name line. Joining them lets one
            // stream take the code and then the values, wherever the line breaks fall.
            for (int k = 0; k < 4; ++k) {
                std::getline(in, line);
                block += line + " ";
            }
            std::istringstream v(block);
            std::vector<long double> row(32, 0.0L);
            int code = 0;
            v >> code;
            // The ten data values go straight into entries 1 to 10.
            for (int j = 1; j <= 10; ++j) {
                v >> word;
                row[static_cast<std::size_t>(j)] = num(word);
            }
            // K0'' (entry 11) is -K0'/K0 when K0 (entry 9) is above 0, and 0 otherwise. For aa of
            // layout6 this is -4 / 1000 = -0.004.
            row[11] = row[9] > 0 ? -row[10] / row[9] : 0;
            // Einstein temperature, rounded to the nearest whole number and floored at 10. With
            // entry 2 at 0.04 and 3 atoms: 10636 / (6.44 + 13.33) = 537.9, giving 538. With no
            // atoms it is 0, and the floor raises it to 10.
            row[12] = sum == 0 ? 0 : std::nearbyint(10636.0L / (6.44L + 1000.0L * row[2] / sum));
            if (row[12] < 10) row[12] = 10;
            // Defaults that stay in place unless extra values overwrite them.
            row[15] = row[16] = -1;
            row[25] = 1;
            // Code 1 takes three extra values into entries 14 to 16, and code 2 takes six into
            // entries 20 to 25. Any other code takes none, so this reading covers only codes 0, 1
            // and 2.
            const int first = code == 1 ? 14 : code == 2 ? 20 : 0;
            const int count = code == 1 ? 3 : code == 2 ? 6 : 0;
            for (int j = first; j < first + count; ++j) {
                v >> word;
                row[static_cast<std::size_t>(j)] = num(word);
            }
            // Entry 31 holds the type code.
            row[31] = code;
            names.push_back(name);
            td.push_back(row);
        }
        cov.assign(static_cast<std::size_t>(ntp),
                   std::vector<long double>(static_cast<std::size_t>(ntp)));
        std::string word;
        in >> word;  // the scale
        // Values run over the upper triangle row by row and are mirrored below the diagonal.
        for (int i = 0; i < ntp; ++i) {
            for (int j = i; j < ntp; ++j) {
                in >> word;
                // Rounding through float matches the single precision of the stored covariances,
                // so the test can compare them exactly.
                const auto v = static_cast<long double>(static_cast<float>(num(word)));
                cov[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = v;
                cov[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = v;
            }
        }
    }
};

TEST(Dataset, SharedFileReadsQuietlyWithEveryValue) {
    const std::string path = std::string(QV_TEST_DATA) + "/qv-ds62.txt";
    const Reference ref(path);
    // A short reading here would send the reversed index arithmetic below out of range.
    ASSERT_EQ(ref.names.size(), 29u);

    DatasetRun d;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    d.file("62", text.str());
    // The word may carry its own "ds" without doubling it.
    d.ts.ses.prefs.dsfilesuffix = "ds62";
    // Read in reverse order, so that run and file numbering differ.
    Names run(ref.names.rbegin(), ref.names.rend());
    d.readall(run);

    // Only the title is printed, cut before its sigfit part and set between newlines. Any other
    // console output would mean the read was not quiet.
    EXPECT_EQ(d.ts.console.output, "\nqv-ds62.txt produced at 12.00 on Mon 1 Jan,2024\n\n");
    EXPECT_EQ(d.ds.dsfilename, "qv-ds62.txt");
    EXPECT_EQ(d.ds.dsmode, 6);
    EXPECT_FALSE(d.ds.ds190);
    EXPECT_TRUE(d.ds.newspfluid);
    EXPECT_EQ(d.ds.ndsem, 29);
    EXPECT_EQ(d.ds.dsnames[1], "q");
    EXPECT_EQ(d.ds.dstexts[3], "Al2SiO5");
    EXPECT_EQ(d.ds.hcovscale, 0.0129L);
    // The reader has closed the dataset file once the passes are done.
    EXPECT_FALSE(d.ds.file.is_open());

    const int n = 29;
    for (int e = 1; e <= n; ++e) {
        // Run end-member e is file end-member n + 1 - e, which is index n - e of the 0-based
        // reference.
        const auto& want = ref.td[static_cast<std::size_t>(n - e)];
        for (int j = 1; j <= ntd; ++j) {
            SCOPED_TRACE(run[static_cast<std::size_t>(e - 1)] + " entry " + std::to_string(j));
            // Entries such as K0'' come out of arithmetic, so they are compared within a relative
            // 1e-18 rather than exactly.
            EXPECT_REL_NEAR(d.td(e)[j], want[static_cast<std::size_t>(j)], 1e-18L);
        }
        for (int f = 1; f <= n; ++f) {
            // Both sides were rounded to single precision, so exact equality holds.
            EXPECT_EQ(d.cov(e, f),
                      ref.cov[static_cast<std::size_t>(n - e)][static_cast<std::size_t>(n - f)]);
        }
    }
    // Spot values by hand: quartz, Einstein temperature 10636 / (6.44 + 41.43 / 3) = 525.2.
    EXPECT_EQ(d.td(29)[12], 525.0L);
    EXPECT_EQ(d.td(29)[14], 847.0L);
    EXPECT_REL_NEAR(d.td(29)[11], -6.0L / 730.0L, 1e-18L);
    EXPECT_EQ(d.ds.nsite[29], 1);
    EXPECT_EQ(d.ds.comp[29].compsum, 3.0L);
}

// ---------------------------------------------------------------------------------------------
// Layouts

TEST(Dataset, Layout6RecordsAndDerivedEntries) {
    DatasetRun d;
    d.file("6x", layout6());
    // The run order differs from the file order, and aa is named twice.
    d.readall({"cc", "aa", "bbL", "aa"});

    EXPECT_EQ(d.ts.console.output, "\nqv-ds6x.txt produced at 12.00 on Mon 1 Jan,2024\n\n");
    EXPECT_EQ(d.ds.dstexts[1], "AB");

    // aa: theta = 10636 / (6.44 + 1000 x 0.04 / 3) = 537.9 -> 538; K0'' = -4 / 1000.
    const tdvector& aa = d.td(2);
    EXPECT_REL_NEAR(aa[1], -100.0L, 1e-18L);
    EXPECT_EQ(aa[9], 1000.0L);
    EXPECT_REL_NEAR(aa[11], -0.004L, 1e-18L);
    EXPECT_EQ(aa[12], 538.0L);
    // For a plain code-0 record, entry 13 stays 0, and entries 15 and 25 keep their defaults of -1
    // and 1.
    EXPECT_EQ(aa[13], 0.0L);
    EXPECT_EQ(aa[15], -1.0L);
    EXPECT_EQ(aa[25], 1.0L);
    EXPECT_EQ(aa[31], 0.0L);
    // The second run end-member of the same name gets the same record and covariances.
    for (int j = 1; j <= ntd; ++j) EXPECT_EQ(d.td(4)[j], aa[j]);
    // The second copy of aa also shares the site count and the composition sum.
    EXPECT_EQ(d.ds.nsite[4], 1);
    EXPECT_EQ(d.ds.comp[4].compsum, 3.0L);

    // bbL, a melt: theta 0, its extra value in entry 13, then the Landau values.
    const tdvector& bb = d.td(3);
    EXPECT_EQ(bb[12], 0.0L);
    EXPECT_EQ(bb[13], 0.5L);
    EXPECT_EQ(bb[14], 800.0L);
    EXPECT_EQ(bb[15], 0.005L);
    EXPECT_EQ(bb[16], 0.01L);
    EXPECT_EQ(bb[31], 1.0L);
    // nsite is the site count from the name line, 2 for bbL.
    EXPECT_EQ(d.ds.nsite[3], 2);

    // cc: K0 <= 0 leaves K0'' at 0; the code-8 value less 298.15 b.
    const tdvector& cc = d.td(1);
    EXPECT_EQ(cc[11], 0.0L);
    EXPECT_EQ(cc[12], 577.0L);  // 10636 / (6.44 + 60 / 5)
    EXPECT_REL_NEAR(cc[17], 10.0L - 298.15L * 0.00003L, 1e-18L);
    EXPECT_EQ(cc[31], 8.0L);

    // Covariances: (cc, aa) is file pair (1, 3) = 3; (aa, aa) = 1 for both copies.
    EXPECT_EQ(d.cov(1, 2), 3.0L);
    EXPECT_EQ(d.cov(2, 1), 3.0L);
    EXPECT_EQ(d.cov(2, 4), 9.0L);
    // (bbL, cc) is file pair (2, 3) = 5, and (cc, cc) is file pair (3, 3) = 7.
    EXPECT_EQ(d.cov(3, 1), 5.0L);
    EXPECT_EQ(d.cov(1, 1), 7.0L);
    // hcovscale is the scale word before the triangle, 1.0 here.
    EXPECT_EQ(d.ds.hcovscale, 1.0L);
}

TEST(Dataset, Layout7SpecialCodes) {
    const std::string base =
        std::string("7  2    don't fiddle with the numbers: you'll BREAK the dataset...\n") +
        "\n"
        "dd     D   1  1   1.0000 10   2.0000  0\n"
        "    4   -100.000   0.04000   2.0000\n"
        "         0.5000    0.0000100    400.0\n"
        "         0.0000100   1000.00     4.00  -0.00400   800   0.00500    0.0100\n"
        "\n"
        "ee     E   1  1   1.0000 10   2.0000  0\n"
        "    5   -100.000   0.04000   2.0000\n"
        "         0.5000    0.0000100    400.0\n"
        "         0.0000100   0.00     4.00  K0PP   1 2 3 4 5 6\n"
        "\n"
        " 1.0 4 2 3\n"
        "\n"
        "a title of 17 chr\n";
    std::string ok = base;
    // ok gives ee a K0'' of -0.004. Layout 7 does not check this value, because ee's K0 is 0.
    ok.replace(ok.find("K0PP"), 4, "-0.00400");
    {
        DatasetRun d;
        d.file("7a", ok);
        d.readall({"dd", "ee"});
        EXPECT_EQ(d.ds.dsmode, 7);
        EXPECT_EQ(d.ds.dstitle, "a title of 17 chr");  // shorter than 18: kept whole
        const tdvector& dd = d.td(1);
        // In layout 7, code 4 reads only three values on its second data line: entries 4 and 5 and
        // theta. Entries 6 and 7 are left at 0.
        EXPECT_EQ(dd[4], 0.5L);
        EXPECT_EQ(dd[5], 0.00001L);
        EXPECT_EQ(dd[6], 0.0L);
        EXPECT_EQ(dd[7], 0.0L);
        EXPECT_EQ(dd[12], 400.0L);  // theta as read
        EXPECT_EQ(dd[9], 1000.0L);
        EXPECT_EQ(dd[11], -0.004L);  // K0'' as read
        EXPECT_EQ(dd[14], 800.0L);
        EXPECT_EQ(dd[31], 4.0L);
        // K0 = 0: no regularity test; the Bragg-Williams values follow.
        const tdvector& ee = d.td(2);
        EXPECT_EQ(ee[20], 1.0L);
        EXPECT_EQ(ee[25], 6.0L);
        EXPECT_EQ(ee[31], 5.0L);
    }
    // In layout 6 the same codes are ordinary records: ten data values, K0'' and theta derived,
    // then the Landau (4) or Bragg-Williams (5) values.
    {
        DatasetRun d;
        // Only the layout number changes; the count 2 stays.
        d.file("6a", replaced(ok, "7  2", "6  2"));
        d.readall({"dd", "ee"});
        EXPECT_EQ(d.ds.dsmode, 6);
        const tdvector& dd = d.td(1);
        // There are ten values now: 400 and 0.00001 land in entries 6 and 7, K0 is 4 and K0' is
        // -0.004. So K0'' = 0.004 / 4 = 0.001, and theta is derived as 538.
        EXPECT_EQ(dd[6], 400.0L);
        EXPECT_EQ(dd[7], 0.00001L);
        EXPECT_EQ(dd[9], 4.0L);
        EXPECT_REL_NEAR(dd[11], 0.001L, 1e-18L);
        EXPECT_EQ(dd[12], 538.0L);
        EXPECT_EQ(dd[14], 800.0L);
        EXPECT_EQ(dd[31], 4.0L);
        EXPECT_EQ(d.td(2)[25], 6.0L);
    }
    // With K0 > 0, K0'' must be -K0'/K0.
    std::string bad = base;
    bad.replace(bad.find("K0PP"), 4, "-0.00400");
    // K0 becomes 100 with K0' at 4, so -K0'/K0 = -0.04, not the -0.004 given.
    bad.replace(bad.find("   0.00     4.00"), 16, " 100.00     4.00");
    DatasetRun d;
    d.file("7b", bad);
    // Only ee is chosen. The refusal comes in pass 3, where the data values are read.
    readthermo(d.ts.ses, d.run, 1);
    d.choose({"ee"});
    readthermo(d.ts.ses, d.run, 2);
    EXPECT_BOMB(readthermo(d.ts.ses, d.run, 3), "texthermoread", "k0pp not regularised?");
}

TEST(Dataset, Layout5ReadsOldRecordsAndDerivesCodes) {
    // Each record is a name line without formula text, then three lines of values. The words after
    // K0'' decide the code, as checked below.
    const std::vector<std::string> records = {
        "      aa   1  1   1.0000 10   2.0000  0\n -100.0 0.04 2.0\n 0.1 0.00001 -100.0 -1.0\n"
        " 0.00001 1000.0 4.0 -0.003 0\n",
        "      bb   1  1   1.0000  0\n -100.0 0.04 0.0\n 0.1 0.00001 -100.0 -1.0\n"
        " 0.00001 1000.0 4.0 -0.003 0\n",
        "      cc   1  1   1.0000  0\n -100.0 0.04 2.0\n 0.1 0.00001 -100.0 -1.0\n"
        " 0.00001 1000.0 4.0 -0.003 -1 10.0\n",
        "     ddL   1  1   1.0000  0\n -100.0 0.04 2.0\n 0.1 0.00001 -100.0 -1.0\n"
        " 0.00001 1000.0 4.0 -0.003 0.7 1 800 0.005 0.01\n",
        "      ee   1  1   1.0000  0\n -100.0 0.04 2.0\n 0.1 0.00001 -100.0 -1.0\n"
        " 0.00001 1000.0 4.0 -0.003 2 1 2 3 4 5 6\n",
    };
    DatasetRun d;
    // There are 46 fillers, each with K0 1.0, K0' 4.0 and K0'' -4.0. That gives 1 + 4 + 1 × (-4) =
    // 1, so they pass the Tait check.
    d.file("55", oldlayout(51, records,
                           "   f#  1  1  1.0  0\n -1.0 0.01 1.0\n 0.1 0 0 0\n 0 1.0 4.0 -4.0 0\n",
                           "short title"));
    d.readall({"aa", "bb", "cc", "ddL", "ee", "f51"});
    EXPECT_EQ(d.ds.dsmode, 5);
    EXPECT_FALSE(d.ds.newspfluid);
    EXPECT_EQ(d.ds.ndsem, 51);
    // Layout 5 gives no formula text, so dstexts stays empty. The 11-character title is kept
    // whole.
    EXPECT_EQ(d.ds.dstexts[1], "");
    EXPECT_EQ(d.ds.dstitle, "short title");

    EXPECT_REL_NEAR(d.td(1)[11], -0.003L, 1e-18L);  // K0'' as read
    EXPECT_EQ(d.td(1)[12], 538.0L);
    EXPECT_EQ(d.td(1)[31], 0.0L);
    EXPECT_EQ(d.td(2)[31], 6.0L);  // V = 0
    EXPECT_EQ(d.td(3)[31], 8.0L);  // one extra value
    EXPECT_REL_NEAR(d.td(3)[17], 10.0L - 298.15L * 0.00001L, 1e-18L);
    EXPECT_EQ(d.td(4)[31], 7.0L);  // melt
    EXPECT_EQ(d.td(4)[13], 0.7L);
    EXPECT_EQ(d.td(4)[14], 800.0L);
    EXPECT_EQ(d.td(5)[31], 2.0L);
    EXPECT_EQ(d.td(5)[24], 5.0L);
    // f51's K0 of 1.0 shows that the last filler was read.
    EXPECT_EQ(d.td(6)[9], 1.0L);
}

// A record with a volume and a bulk modulus must give a Tait equation of state, or no Gibbs
// energy of it can be calculated: K0' of 0 or 1, or a K0'' for which 1 + K0' + K0 K0'' is 0.
TEST(Dataset, BulkModuliWithoutATaitFormAreRefused) {
    const struct {
        std::string k0line;   // a0 K0 K0' K0'' and the kind of extra values
        std::string refused;  // the value refused, empty when the record reads
    } cases[] = {
        {" 0.00001 1000.0 4.0 -0.005 0\n", "K0' of aa = 4 in \"qv-ds55.txt\": with K0 = 1000"},
        {" 0.00001 1000.0 0 0 0\n", "K0' of aa = 0 in \"qv-ds55.txt\": with K0 = 1000"},
        {" 0.00001 -10.0 1.0 0 0\n", "K0' of aa = 1 in \"qv-ds55.txt\": with K0 = -10"},
        {" 0.00001 0 0 0 0\n", ""},
        {" 0.00001 1000.0 4.0 -0.004 0\n", ""},
    };
    // Worked cases: K0'' of -0.005 gives 1 + 4 + 1000 × (-0.005) = 0 and is refused, while -0.004
    // gives 1 and is accepted. K0 = 0 skips the check, and a K0' of 1 is refused even with K0
    // negative.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k0line);
        DatasetRun d;
        // The fillers here have K0 of 0, so only aa can be refused.
        d.file("55",
               oldlayout(51,
                         {"      aa   1  1   1.0000 10   2.0000  0\n -100.0 0.04 2.0\n"
                          " 0.1 0.00001 -100.0 -1.0\n" +
                          c.k0line},
                         "   f#  1  1  1.0  0\n -1.0 0.01 1.0\n 0.1 0 0 0\n 0 0 0 0 0\n", "title"));
        // A case that reads must get through all three passes without stopping.
        if (c.refused.empty()) {
            d.readall({"aa"});
            continue;
        }
        readthermo(d.ts.ses, d.run, 1);
        d.choose({"aa"});
        readthermo(d.ts.ses, d.run, 2);
        // The message names the value, the file and K0, then the reason shared by all three
        // refusals.
        EXPECT_BOMB(readthermo(d.ts.ses, d.run, 3), "readthermo",
                    c.refused + " it gives no Tait equation of state (b(c - 1) = 0)");
    }
}

TEST(Dataset, Layout190ShiftsItsValues) {
    // Layout -1 records take two lines. The name line carries sites, composition and the first
    // three values; the second line carries the rest.
    const std::vector<std::string> records = {
        "aa  1  1 1.0 10 2.0 0 -100.0 0.04 2.0\n"
        "0.1 0.00001 -100.0 -1.0 0.00001 1000.0 -0.004 7.0 0.3 0\n",
        "bbL  1  1 1.0 0 -100.0 0.04 2.0\n0.1 0.00001 0 0 0 1.0 0 0 0.5 1 800 0.005 0.01\n",
        "cc  1  1 1.0 0 -100.0 0.04 0\n0.1 0.00001 0 0 0 1.0 0 0 0 -1 10.0\n",
    };
    const std::string title190 = "the 190 data of long ago (sigfit = 1.0) 12345";
    DatasetRun d;
    d.file("6old", oldlayout(190, records, "f#  1  1 1.0 0 -1.0 0.01 1.0\n0 0 0 0 0 1.0 0 0 0 0\n",
                             title190));
    d.readall({"aa", "bbL", "cc"});
    EXPECT_EQ(d.ds.dsmode, -1);
    EXPECT_TRUE(d.ds.ds190);
    // Layout -1 titles lose their last 25 characters.
    EXPECT_EQ(d.ds.dstitle, title190.substr(0, title190.size() - 25));
    const tdvector& aa = d.td(1);
    EXPECT_EQ(aa[1], -100.0L);
    EXPECT_EQ(aa[3], 2.0L);
    EXPECT_EQ(aa[9], 1000.0L);
    // Layout -1 has no K0' word: K0'' follows K0 into entry 11, so entry 10 stays 0, and theta and
    // entry 13 are then read as 7 and 0.3.
    EXPECT_EQ(aa[10], 0.0L);
    EXPECT_EQ(aa[11], -0.004L);
    EXPECT_EQ(aa[12], 7.0L);
    EXPECT_EQ(aa[13], 0.3L);
    EXPECT_EQ(aa[31], 0.0L);
    // The codes are derived: a melt is 7 (with Landau values), one extra value 8 even at V = 0.
    EXPECT_EQ(d.td(2)[13], 0.5L);
    EXPECT_EQ(d.td(2)[14], 800.0L);
    EXPECT_EQ(d.td(2)[31], 7.0L);
    EXPECT_REL_NEAR(d.td(3)[17], 10.0L - 298.15L * 0.00001L, 1e-18L);
    EXPECT_EQ(d.td(3)[31], 8.0L);
}

TEST(Dataset, Layout7SpecialMeltKeepsItsSixthValue) {
    // A melt of code 3: the sixth value stays in entry 6 instead of becoming theta, which is 0;
    // the melt value follows K0''.
    DatasetRun d;
    d.file("7m",
           std::string("7  1    don't fiddle with the numbers: you'll BREAK the dataset...\n") +
               "\n"
               "ggL    G   1  1   1.0000  0\n"
               "    3   -100.000   0.04000   2.0000\n"
               "         0.5000    0.0000100    400.0\n"
               "         0.0000100   1000.00     4.00  -0.00400   0.9\n"
               "\n"
               " 1.0 2\n"
               "\n"
               "a title of 17 chr\n");
    d.readall({"ggL"});
    const tdvector& gg = d.td(1);
    // Entries 4 to 6 take the three values of the second data line; entry 7 stays 0.
    EXPECT_EQ(gg[4], 0.5L);
    EXPECT_EQ(gg[5], 0.00001L);
    EXPECT_EQ(gg[6], 400.0L);
    EXPECT_EQ(gg[7], 0.0L);
    EXPECT_EQ(gg[11], -0.004L);
    EXPECT_EQ(gg[12], 0.0L);
    EXPECT_REL_NEAR(gg[13], 0.9L, 1e-18L);
    EXPECT_EQ(gg[31], 3.0L);
    // The triangle is the single value 2 after the scale.
    EXPECT_EQ(d.cov(1, 1), 2.0L);
}

// ---------------------------------------------------------------------------------------------
// Failures

struct FailCase {
    std::string word;  // dataset word
    std::string text;  // file contents ("" for no file)
    std::string proc, msg;
};

TEST(Dataset, MalformedFilesStopInPassOne) {
    const std::string good = layout6();
    // cut keeps the scale and the first three triangle values, then ends.
    const std::string cut = good.substr(0, good.find("  4 5"));
    // Each of these stops in pass 1: the header, the record layout, the blank lines and the whole
    // covariance block are all read there.
    const std::vector<FailCase> cases = {
        {"x1", good, "setuptextread", "bad dsfile name"},
        {"6x", "6 3 don't fiddle with the numbers\n\n", "setuptextread",
         "first line of dsfile incorrectly formed 0"},
        {"6x", replaced(good, "6  3", "six 3"), "setuptextread",
         "first line of dsfile incorrectly formed 1"},
        {"6x", replaced(good, "6  3", "8  3"), "setuptextread", "dsmode <> 6 or 7??"},
        {"6x", replaced(good, "6  3", "6  x"), "setuptextread",
         "first line of dsfile incorrectly formed 4"},
        // a number given wrongly is refused as the number it was to be
        {"6x", replaced(good, "6  3", "6.0  3"), "getinteger",
         "expecting an integer (1); got: 6.0 - dataset layout or number of end-members in "
         "\"qv-ds6x.txt\""},
        {"6x", replaced(good, "6  3", "6  3x"), "getinteger",
         "expecting an integer (1); got: 3x - number of end-members in \"qv-ds6x.txt\""},
        {"6x", replaced(good, "don't", "dont"), "setuptextread",
         "first line of dsfile incorrectly formed 2b"},
        {"6x", replaced(good, "6  3    don't", "60 do"), "setuptextread",
         "first line of dsfile incorrectly formed 2a"},
        {"6x", replaced(good, "6  3", "6  321"), "setuptextread", "too many end-members"},
        {"6x", replaced(good, "  \naa", " 5\naa"), "readthermo", "expecting a blank line"},
        {"6x", replaced(good, "  \naa", "  \n\naa"), "readthermo", "not expecting blank line"},
        {"6x", cut, "readthermo", "unexpected end of file - covariance"},
        {"6x", good.substr(0, good.find("cc ")), "readthermo",
         "unexpected end of file - end-member records"},
        {"6x", replaced(good, "  4 5", "  4 x5"), "readthermo",
         "expecting a number; got: x5 - covariance in \"qv-ds6x.txt\""},
        {"6x", replaced(good, "  4 5", "  4 1e99999"), "readthermo",
         "expecting a number; got: 1e99999 - covariance in \"qv-ds6x.txt\""},
    };
    // Each case gets a fresh run, and pass 1 alone must stop with the named procedure and message.
    for (const auto& c : cases) {
        DatasetRun d;
        d.file(c.word, c.text);
        EXPECT_BOMB(readthermo(d.ts.ses, d.run, 1), c.proc, c.msg);
    }
}

TEST(Dataset, MissingFileAndOldLayoutChecks) {
    {
        DatasetRun d;
        d.ts.ses.prefs.dsfilesuffix = "62";
        // Without a file, the reader reports it on the console and then stops in promptdatafile.
        EXPECT_BOMB(readthermo(d.ts.ses, d.run, 1), "promptdatafile", "datafile needed");
        EXPECT_NE(d.ts.console.output.find("cannot locate file \"qv-ds62.txt\""),
                  std::string::npos);
    }
    const std::vector<std::string> records = {
        "aa  1  1 1.0 0 -100.0 0.04 2.0\n0.1 0 0 0 0 1.0 0 0 0\n"};
    const std::string filler = "f#  1  1 1.0 0 -1.0 0.01 1.0\n0 0 0 0 0 1.0 0 0 0 0\n";
    {
        DatasetRun d;  // the line after the first name line holds only 9 words
        d.file("6old", oldlayout(190, records, filler, "t"));
        EXPECT_BOMB(readthermo(d.ts.ses, d.run, 1), "readthermo", "insufficient info on 2nd line");
    }
    {
        DatasetRun d;
        d.file("6old", oldlayout(190, {}, filler, "t"));
        // A calibration run refuses the 190 layout in pass 1.
        d.run.setup.calibration = true;
        EXPECT_BOMB(readthermo(d.ts.ses, d.run, 1), "thermo read", "old lsqds not implemented");
    }
}

// Values out of range or out of sense, refused where the later passes read them.
TEST(Dataset, NumbersOutOfSenseStopNamingTheFile) {
    const std::string good = layout6();
    // The correlation case is 40.14 over the square root of the variances 4 and 7, which is
    // 5.2915, giving 7.58575. Setting the last triangle value to 0 makes the variance of cc zero
    // beside a covariance of 3.
    const FailCase cases[] = {
        {"6x", replaced(good, "aa     AB   1", "aa     AB  -1"), "readthermo",
         "site multiplicity of aa = -1 in \"qv-ds6x.txt\": must not be negative"},
        {"6x", replaced(good, "aa     AB   1", "aa     AB   1x"), "getinteger",
         "expecting an integer (1); got: 1x - site count of aa in \"qv-ds6x.txt\""},
        {"6x", replaced(good, "  4 5", "  4 1e4000"), "readthermo",
         "expecting a number; got: 1e4000 - covariance in \"qv-ds6x.txt\""},
        // covariances are held at single precision
        {"6x", replaced(good, "  4 5", "  4 1e70"), "readthermo",
         "covariance of H = 1.00000e+70 in \"qv-ds6x.txt\": beyond the range of the covariances"},
        {"6x", replaced(good, "  4 5", " -4 5"), "readthermo",
         "variance of H of bbL = -4 in \"qv-ds6x.txt\": must not be negative"},
        // a correlation outside [-1, 1] beyond the rounding of the written covariances
        {"6x", replaced(good, "  4 5", "  4 40.14"), "readthermo",
         "correlation of the H of bbL and cc = 7.58575 in \"qv-ds6x.txt\": must lie between -1 "
         "and 1"},
        {"6x", replaced(good, "  4 5\n  7", "  4 5\n  0"), "readthermo",
         "covariance of the H of aa and cc = 3 in \"qv-ds6x.txt\": needs the variances of both "
         "to be above 0"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.msg);
        DatasetRun d;
        d.file(c.word, c.text);
        // Runs the passes in order, choosing only aa and bbL. The refusals that name cc show that
        // the covariances of every file end-member are checked.
        const auto later = [&d] {
            readthermo(d.ts.ses, d.run, 1);
            d.choose({"aa", "bbL"});
            readthermo(d.ts.ses, d.run, 2);
            readthermo(d.ts.ses, d.run, 3);
        };
        EXPECT_BOMB(later(), c.proc, c.msg);
    }
}

TEST(Dataset, BadRecordsStopInTheLaterPasses) {
    // Nine composition pairs, one more than the eight allowed.
    const std::string nine = "cc     C   1  7 1.0 10 3.0 12 1.0 1 1 3 1 4 1 5 1 6 1 8 1  0\n";
    // Each bad record fails in pass 2 once its name is chosen; zz names no record in the file.
    const std::vector<std::pair<std::string, FailCase>> cases = {
        {"cc", {"6x", layout6(nine), "readthermo", "too many composition pairs for cc (max = 8) "}},
        {"cc",
         {"6x", layout6("cc     C   1  7 1.0 -10 3.0  0\n"), "readthermo",
          "element number in the composition of cc = -10 in \"qv-ds6x.txt\": must be 1 to 26 (0 "
          "ends the composition)"}},
        {"cc",
         {"6x", layout6("cc     C   1  27 1.0  0\n"), "readthermo",
          "element number in the composition of cc = 27 in \"qv-ds6x.txt\": must be 1 to 26 (0 "
          "ends the composition)"}},
        {"cc",
         {"6x", layout6("cc     C   1  7 1.0\n"), "getinteger",
          "expecting an integer (1); got:  - element number in the composition of cc in "
          "\"qv-ds6x.txt\""}},
        {"zz", {"6x", layout6(), "makep", "stuff up : unrecognised name : zz"}},
    };
    for (const auto& [name, c] : cases) {
        DatasetRun d;
        d.file(c.word, c.text);
        readthermo(d.ts.ses, d.run, 1);
        d.choose({name});
        EXPECT_BOMB(readthermo(d.ts.ses, d.run, 2), c.proc, c.msg);
    }
    {
        DatasetRun d;
        d.file("6x", layout6());
        readthermo(d.ts.ses, d.run, 1);
        // Five run copies of one name exceed the four allowed.
        d.choose({"aa", "aa", "aa", "aa", "aa"});
        EXPECT_BOMB(readthermo(d.ts.ses, d.run, 2), "readthermo",
                    "too many run end-members for aa (max = 4) ");
    }
    {
        DatasetRun d;
        // 1OOO.00 holds letter O's. The refusal comes only in pass 3, where aa's data values are
        // read.
        d.file("6x", layout6(std::string("cc     C   1  7   1.0000 10   3.0000 12   1.0000  0\n"),
                             "         0.0000100   1OOO.00     4.00\n"));
        readthermo(d.ts.ses, d.run, 1);
        d.choose({"aa"});
        readthermo(d.ts.ses, d.run, 2);
        EXPECT_BOMB(readthermo(d.ts.ses, d.run, 3), "readthermo",
                    "expecting a number; got: 1OOO.00 - data of aa in \"qv-ds6x.txt\"");
    }
}

TEST(Dataset, CountBelowOneLeavesAnEmptyDataset) {
    // No records: the covariance block is the scale alone, then the title.
    DatasetRun d;
    // A count of -1, with the scale alone before the title, reads in pass 1 and leaves ndsem at
    // -1.
    d.file("6x", replaced(header6, "6  3", "6  -1") + "\n 1.0\n\n" + title);
    readthermo(d.ts.ses, d.run, 1);
    EXPECT_EQ(d.ds.ndsem, -1);
    EXPECT_EQ(d.ds.dstitle, "qv-ds6x.txt produced at 12.00 on Mon 1 Jan,2024");
}

TEST(Dataset, TitleOfEighteenCharactersBecomesEmpty) {
    DatasetRun d;
    d.file("6x", replaced(layout6(), title, "eighteen character\n"));
    readthermo(d.ts.ses, d.run, 1);
    EXPECT_EQ(d.ds.dstitle, "");
    // The empty title is still printed between its newlines.
    EXPECT_EQ(d.ts.console.output, "\n\n\n");
}

}  // namespace
}  // namespace qv
