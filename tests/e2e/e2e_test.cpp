// Whole runs of the built program. Each folder under cases/ holds `stdin.txt` (the typed answers),
// `expected/` (`screen.txt`, `exitcode.txt` and every file the run must leave behind) and the
// input files of its working folder: its own files, and the files of the shared inputs/ folder
// that its `shared-inputs.txt` names, one a line (a case's own file of the same name wins). The
// inputs are copied to a fresh folder and the program run there; the files left are compared byte
// for byte after masking the date and time, and a run that changes or deletes one of its input
// files fails. Every run has a time limit (wholerun.hpp): a run that loops fails. A case whose name
// begins with "u-" is a run of the utilities, made with the test program that admits calculation
// code 0. QV_BLESS=1 rewrites expected/.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "e2e/dataset62.hpp"
#include "e2e/wholerun.hpp"
#include "support/fakes.hpp"
#include "support/near.hpp"
#include "support/oracles.hpp"
#include "textio/words.hpp"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spill(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The date and time of a run and elapsed times vary from run to run.
std::string masked(const std::string& text) {
    static const std::regex datetime(
        "[0-9]{1,2}\\.[0-9]{2} on (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [0-9]{1,2} "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec),[0-9]{4}");
    static const std::regex elapsed("elapsed = [0-9]+ (msecs|secs)");
    std::string out = std::regex_replace(text, datetime, "<date and time>");
    return std::regex_replace(out, elapsed, "elapsed = <n> $1");
}

std::set<std::string> filesin(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.is_regular_file()) names.insert(e.path().filename().string());
    }
    return names;
}

std::vector<std::string> casenames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(QV_E2E_CASES)) {
        if (e.is_directory()) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Only QV_BLESS=1 rewrites the expected files; any other value (0, empty) compares as usual.
bool blessing() {
    const char* bless = std::getenv("QV_BLESS");
    return bless != nullptr && std::string(bless) == "1";
}

using qv::test::caseinputs;

// The program a case runs: the utilities' test program for a case named "u-...".
std::string caseprogram(const std::string& base) {
    return base.rfind("u-", 0) == 0 ? QV_UTILITY_RUNNER : QV_PROGRAM;
}

// `program` run in `work` on `inputs` (the screen kept as screen.out); its exit code, -1 when
// it did not end by itself within the time limit.
int runin(const qv::test::TempDir& work, const std::map<std::string, std::string>& inputs,
          const std::string& program = QV_PROGRAM) {
    for (const auto& [name, text] : inputs) spill(work.path() / name, text);
    const qv::test::RunEnd end = qv::test::runprogram(
        program, work.path(), inputs.count("stdin.txt") ? "stdin.txt" : "", "screen.out");
    return end.ended ? end.exitcode : -1;
}

// The H covariance block of the whole runs' dataset (qv-ds62.txt) as written: its lines, the
// scale that opens it, the end-members in the order of their records (the first word of each
// record's first line) and the upper triangle read row by row.
struct CovBlock {
    std::string text;
    std::string scale;
    std::vector<std::string> names;
    std::vector<std::vector<long double>> cov;
};

CovBlock ds62covblock() {
    const std::string ds = slurp(fs::path(QV_E2E_INPUTS) / "qv-ds62.txt");
    std::vector<std::string> lines;
    std::istringstream in(ds);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::size_t title = lines.size();
    while (title > 0 && lines[title - 1].find_first_not_of(" \r") == std::string::npos) --title;
    --title;  // "qv-ds62.txt produced at ..."
    std::size_t n = 0;
    std::istringstream(lines.at(0)) >> n >> n;  // the layout, then the number of end-members
    CovBlock b;
    for (std::size_t i = 1; i < title && b.names.size() < n; ++i) {
        if (!lines[i].empty() && std::isalpha(static_cast<unsigned char>(lines[i][0]))) {
            b.names.push_back(lines[i].substr(0, lines[i].find(' ')));
        }
    }
    // the block is the last 1 + n(n+1)/2 words before the title, on lines of its own
    const std::size_t words = 1 + n * (n + 1) / 2;
    std::vector<std::string> found;
    std::size_t first = title;
    while (found.size() < words && first > 0) {
        std::istringstream line(lines[--first]);
        std::vector<std::string> w;
        for (std::string word; line >> word;) w.push_back(word);
        found.insert(found.begin(), w.begin(), w.end());
    }
    EXPECT_EQ(found.size(), words) << "the block of qv-ds62.txt";
    for (std::size_t i = first; i < title; ++i) b.text += lines[i] + "\n";
    b.scale = found.at(0);
    b.cov.assign(n, std::vector<long double>(n));
    std::size_t k = 1;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i; j < n; ++j) b.cov[i][j] = b.cov[j][i] = std::stold(found.at(k++));
    }
    return b;
}

// The block written afresh, 18 numbers a line, with the text that `entry` gives each pair of
// end-members (i <= j, their written covariance).
std::string covblocktext(
    const CovBlock& b,
    const std::function<std::string(const std::string&, const std::string&, long double)>& entry) {
    std::vector<std::string> words = {b.scale};
    for (std::size_t i = 0; i < b.names.size(); ++i) {
        for (std::size_t j = i; j < b.names.size(); ++j) {
            words.push_back(entry(b.names[i], b.names[j], b.cov[i][j]));
        }
    }
    std::string text;
    for (std::size_t k = 0; k < words.size(); ++k) {
        text += " " + words[k];
        if (k % 18 == 17 || k + 1 == words.size()) text += "\n";
    }
    return text;
}

// A block that is all 0 but the given entries, each for a pair of end-members in either order.
std::string sparsecovblock(const CovBlock& b,
                           const std::map<std::pair<std::string, std::string>, std::string>& set) {
    return covblocktext(b, [&](const std::string& x, const std::string& y, long double) {
        for (const auto& key : {std::make_pair(x, y), std::make_pair(y, x)}) {
            if (set.count(key) != 0) return set.at(key);
        }
        return std::string("0");
    });
}

class WholeRun : public testing::TestWithParam<std::string> {};

TEST_P(WholeRun, MatchesExpected) {
    const fs::path expected = fs::path(QV_E2E_CASES) / GetParam() / "expected";
    qv::test::TempDir work;
    const std::map<std::string, std::string> inputs = caseinputs(GetParam());
    const int code = runin(work, inputs, caseprogram(GetParam()));
    ASSERT_NE(code, -1) << "the program did not end by itself within " << qv::test::wholerunlimit
                        << " s";
    const std::string exitcode = std::to_string(code) + "\n";

    std::set<std::string> produced = filesin(work.path());
    produced.erase("screen.out");
    for (const auto& [name, text] : inputs) {
        produced.erase(name);
        EXPECT_TRUE(fs::exists(work.path() / name)) << "the run deleted its input " << name;
        EXPECT_TRUE(slurp(work.path() / name) == text) << "the run changed its input " << name;
    }

    if (blessing()) {
        fs::remove_all(expected);
        fs::create_directories(expected);
        spill(expected / "screen.txt", masked(slurp(work.path() / "screen.out")));
        spill(expected / "exitcode.txt", exitcode);
        for (const auto& name : produced) spill(expected / name, masked(slurp(work.path() / name)));
        return;
    }

    EXPECT_EQ(slurp(expected / "exitcode.txt"), exitcode);
    EXPECT_EQ(slurp(expected / "screen.txt"), masked(slurp(work.path() / "screen.out")));
    std::set<std::string> wanted = filesin(expected);
    wanted.erase("screen.txt");
    wanted.erase("exitcode.txt");
    EXPECT_EQ(wanted, produced) << "the set of files left behind";
    for (const auto& name : wanted) {
        if (produced.count(name) == 0) continue;
        EXPECT_EQ(slurp(expected / name), masked(slurp(work.path() / name))) << name;
    }
}

// A rock given by its phases (the "rbi" tableau) has, by mass balance, the tableau's amounts as
// its modes at every P and T (amount over the sum of amounts, formed here from the tableau). Each
// printed mode row must show them to the printed precision, and every row the same digits. The
// olivine amount is written 0.411766, not the 0.411765 of the log: the solver ends within a few
// units of the last bit of an amount, and 0.411765 lies on a tie of the five printed decimals,
// printed on either side according to the last bit of the processor's logarithms.
TEST(WholeRunResults, ModesOfARockGivenByItsPhasesAreTheTableauAmounts) {
    const fs::path dir = fs::path(QV_E2E_CASES) / "m1-pseudo-rbi";
    std::istringstream script(slurp(dir / "qv-rbi.txt"));
    std::vector<long double> amounts;
    for (std::string line; std::getline(script, line);) {
        std::istringstream words(line);
        std::string key, phase;
        long double amount = 0;
        if (words >> key >> phase >> amount && key == "rbi" && phase != "SiO2") {
            amounts.push_back(amount);
        }
    }
    ASSERT_EQ(amounts.size(), 3u);
    long double sum = 0;
    for (const long double a : amounts) sum += a;
    std::istringstream ic(slurp(dir / "expected" / "qv-rbi-ic.txt"));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(ic, line);) {
        if (line.rfind("mode ", 0) != 0 || !std::getline(ic, line)) continue;
        std::istringstream words(line);
        std::vector<std::string> got;
        for (std::string w; words >> w;) got.push_back(w);
        ASSERT_EQ(got.size(), 4u) << line;
        for (std::size_t k = 0; k < 3; ++k) {
            const long double printed = std::stold(got[k + 1]);
            EXPECT_LE(std::fabs(printed - amounts[k] / sum), 0.5e-5L + 1e-12L) << line;
        }
        rows.push_back(got);
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], rows[0]);
    EXPECT_EQ(rows[2], rows[0]);
}

// The runs that log a rock's bulk in script form: a fixed-bulk run asked for it
// ("printbulkinfo") and a minimisation at one point, which logs its winner's.
struct BulkLogRun {
    const char* base;
    const char* script;
    const char* extra;  // lines before "autoexit"
};
const BulkLogRun bulklogruns[] = {
    {"m1-pseudo-modes", "qv-pseudo.txt", "printbulkinfo yes\n"},
    {"m1-dogmin-point", "qv-dogmin.txt", ""},
};

// A bulk with an amount of 0.00001 mol% Al2O3: the "% bulk" line that a fixed-bulk run
// ("printbulkinfo") and a minimisation at one point write to the log keeps the amount, and,
// pasted into the script of a second run as its "bulk" line, is taken back: the second run logs
// the same line.
TEST(WholeRunResults, LoggedBulkLineOfATinyAmountPastesBack) {
    const std::string bulk = "bulk 40 5 45 10";
    // the first "% bulk" line of a run's log, without its "% "
    const auto loggedbulk = [](const qv::test::TempDir& work) {
        const std::string log = slurp(work.path() / "qv-log.txt");
        const std::size_t at = log.find("\n% bulk ");
        if (at == std::string::npos) return std::string();
        return log.substr(at + 3, log.find('\n', at + 1) - at - 3);
    };
    for (const auto& c : bulklogruns) {
        SCOPED_TRACE(c.base);
        std::map<std::string, std::string> inputs = caseinputs(c.base);
        std::string& script = inputs[c.script];
        ASSERT_NE(script.find(bulk), std::string::npos);
        script.replace(script.find(bulk), bulk.size(), "bulk 40 0.00001 50 9.99999");
        script.insert(script.find("autoexit"), c.extra);
        qv::test::TempDir first;
        ASSERT_EQ(runin(first, inputs), 0) << slurp(first.path() / "screen.out");
        const std::string logged = loggedbulk(first);
        std::istringstream words(logged);
        std::vector<std::string> amounts;
        for (std::string w; words >> w;) amounts.push_back(w);
        // four decimals where they keep the amount, as many as part it from none where not
        const std::vector<std::string> wanted = {"bulk", "40.0000", "0.00001", "50.0000",
                                                 "10.0000"};
        ASSERT_EQ(amounts, wanted) << logged;

        const std::size_t line = script.find("bulk 40 0.00001");
        script.replace(line, script.find('\n', line) - line, logged);
        qv::test::TempDir second;
        ASSERT_EQ(runin(second, inputs), 0) << slurp(second.path() / "screen.out");
        EXPECT_EQ(loggedbulk(second), logged);
    }
}

// A bulk with 0.0000001 mol% Al2O3 gives a garnet of mode 1e-8: the "rbi" tableau that a
// minimisation at one point and a fixed-bulk run ("printbulkinfo", whose rows begin "bulk  ")
// write to the log keeps that mode, and, pasted into the script of a second run in place of its
// bulk, is taken back: the second run ends normally and logs a tableau of the same phases.
TEST(WholeRunResults, LoggedRbiTableauOfATinyModePastesBack) {
    // the rows of the first tableau of a run's log, in script form ("rbi", phase, mode, amounts)
    const auto loggedrows = [](const qv::test::TempDir& work) {
        std::istringstream log(slurp(work.path() / "qv-log.txt"));
        std::vector<std::string> rows;
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("bulk  rbi ", 0) == 0) line.erase(0, 6);
            std::istringstream words(line);
            std::string key, phase, mode;
            if (words >> key >> phase >> mode && key == "rbi" &&
                std::isdigit(static_cast<unsigned char>(mode[0])) != 0) {
                rows.push_back(line);
            } else if (!rows.empty()) {
                break;
            }
        }
        return rows;
    };
    const auto phaseandmode = [](const std::string& row) {
        std::istringstream words(row);
        std::string key, phase, mode;
        words >> key >> phase >> mode;
        return std::make_pair(phase, mode);
    };
    for (const auto& c : bulklogruns) {
        SCOPED_TRACE(c.base);
        std::map<std::string, std::string> inputs = caseinputs(c.base);
        std::string& script = inputs[c.script];
        const std::string bulk = "bulk 40 5 45 10";
        ASSERT_NE(script.find(bulk), std::string::npos);
        script.replace(script.find(bulk), bulk.size(), "bulk 40 0.0000001 50 9.9999999");
        script.insert(script.find("autoexit"), c.extra);
        qv::test::TempDir first;
        ASSERT_EQ(runin(first, inputs), 0) << slurp(first.path() / "screen.out");
        const std::vector<std::string> rows = loggedrows(first);
        ASSERT_EQ(rows.size(), c.extra[0] != '\0' ? 3u : 4u) << slurp(first.path() / "qv-log.txt");
        const auto [garnet, mode] = phaseandmode(rows[0]);
        ASSERT_EQ(garnet, "g") << rows[0];
        EXPECT_EQ(mode, "0.00000001") << rows[0];

        // the tableau in place of the script's two bulk lines
        std::string tableau = "rbi SiO2 Al2O3 MgO FeO\n";
        for (const std::string& row : rows) tableau += row + "\n";
        const std::size_t from = script.find("bulk SiO2");
        script.replace(from, script.find('\n', script.find("bulk 40 0.0000001")) + 1 - from,
                       tableau);
        qv::test::TempDir second;
        ASSERT_EQ(runin(second, inputs), 0) << slurp(second.path() / "screen.out");
        const std::vector<std::string> again = loggedrows(second);
        ASSERT_EQ(again.size(), rows.size()) << slurp(second.path() / "qv-log.txt");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(phaseandmode(again[i]).first, phaseandmode(rows[i]).first) << again[i];
        }
        EXPECT_EQ(phaseandmode(again[0]).second, mode);
    }
}

// A fixed-bulk point whose modes could not be calculated (garnet, olivine, spinel and enstatite
// cannot hold a bulk of 2 mol% SiO2) logs the "rbi" tableau of its phases with "##" for the
// modes, as for a bulk that is not fixed, never a mode it did not calculate. With amounts put for
// the "##" and pasted into a second run in place of its bulk, the tableau is taken, and the same
// point's modes are the amounts over their sum.
TEST(WholeRunResults, LoggedRbiTableauOfAPointWithoutModesPastesBackFilledIn) {
    // the rows of the first tableau of a run's log, split into words
    const auto loggedrows = [](const qv::test::TempDir& work) {
        std::istringstream log(slurp(work.path() / "qv-log.txt"));
        std::vector<std::vector<std::string>> rows;
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("bulk  rbi ", 0) != 0) {
                if (!rows.empty()) break;
                continue;
            }
            std::istringstream words(line);
            rows.emplace_back();
            for (std::string w; words >> w;) rows.back().push_back(w);
        }
        return rows;
    };
    std::map<std::string, std::string> inputs = caseinputs("m1-pseudo-bulkline");
    std::string& script = inputs["qv-line.txt"];
    const std::string bulk = "bulk SiO2 Al2O3 MgO FeO\nbulk 38 8 52 2\nbulk 38 8 51.5 2.5 10\n";
    ASSERT_NE(script.find(bulk), std::string::npos);
    const std::string nosilica = "bulk SiO2 Al2O3 MgO FeO\nbulk 2 8 52 2\nbulk 2 8 51.5 2.5 10\n";
    script.replace(script.find(bulk), bulk.size(), nosilica);
    qv::test::TempDir first;
    ASSERT_EQ(runin(first, inputs), 0) << slurp(first.path() / "screen.out");
    const std::vector<std::vector<std::string>> rows = loggedrows(first);
    ASSERT_EQ(rows.size(), 4u) << slurp(first.path() / "qv-log.txt");
    const std::vector<std::string> amounts = {"1", "2", "3", "4"};
    std::string tableau = "rbi SiO2 Al2O3 MgO FeO\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 8u);
        EXPECT_EQ(rows[i][3], "##") << rows[i][2];
        tableau += "rbi " + rows[i][2] + " " + amounts[i];
        for (std::size_t c = 4; c < 8; ++c) tableau += " " + rows[i][c];
        tableau += "\n";
    }
    script.replace(script.find(nosilica), nosilica.size(), tableau);
    qv::test::TempDir second;
    ASSERT_EQ(runin(second, inputs), 0) << slurp(second.path() / "screen.out");
    const std::vector<std::vector<std::string>> again = loggedrows(second);
    ASSERT_EQ(again.size(), rows.size()) << slurp(second.path() / "qv-log.txt");
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i][2], rows[i][2]);
        // the amounts over their sum, 10, to the six printed decimals
        EXPECT_LE(std::fabs(std::stold(again[i][3]) - std::stold(amounts[i]) / 10), 1e-6L)
            << again[i][3];
    }
}

// The "xyzguess" block of a minimisation's winner pasted back into its script: an olivine of a
// rock with almost no FeO has x(ol) near 1e-7, which six decimals would log as 0.000000, a
// guess that takes the olivine as forsterite alone. The block gives the digits that keep it.
TEST(WholeRunResults, MinimisationGuessesOfATinyCompositionPasteBack) {
    std::map<std::string, std::string> inputs = caseinputs("m1-dogmin-point");
    std::string& script = inputs["qv-dogmin.txt"];
    const std::string bulk = "bulk 40 5 45 10";
    ASSERT_NE(script.find(bulk), std::string::npos);
    script.replace(script.find(bulk), bulk.size(), "bulk 40 5 55 0.00001");
    qv::test::TempDir first;
    ASSERT_EQ(runin(first, inputs), 0) << slurp(first.path() / "screen.out");
    // the winner's block: the xyzguess lines after the log's last ptguess line
    const std::string log = slurp(first.path() / "qv-log.txt");
    const std::size_t ptguess = log.rfind("\nptguess ");
    ASSERT_NE(ptguess, std::string::npos) << log;
    std::istringstream block(log.substr(ptguess + 1));
    std::string guesses;
    for (std::string line; std::getline(block, line);) {
        if (line.rfind("xyzguess x(ol) ", 0) == 0) {
            std::istringstream words(line.substr(15));
            long double value = 0;
            EXPECT_TRUE(words >> value && value > 0) << line;
            guesses += line + "\n";
        }
    }
    ASSERT_FALSE(guesses.empty()) << log.substr(ptguess);
    script.insert(script.find("autoexit"), guesses);
    qv::test::TempDir second;
    ASSERT_EQ(runin(second, inputs), 0) << slurp(second.path() / "screen.out");
    const std::string screen = slurp(second.path() / "screen.out");
    EXPECT_NE(screen.find("in the scriptfile: ol;"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("starting guess x(ol) = 0"), std::string::npos) << screen;
}

// Half a unit of the last printed decimal of a number printed in fixed form.
long double halfunit(const std::string& printed) {
    const std::size_t dot = printed.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(printed.size() - dot - 1);
    return 0.5L * std::pow(10.0L, -decimals);
}

// A block as rounded to 4 decimals can be semidefinite only within that rounding: all 0 but
// var(H ky) = var(H and) = cov(H ky, H sill) = 0.0001 kJ^2 (the reader accepts it) gives
// sill = ky a variance of -0.0001, and the rock of the average P run, garnet and plagioclase of
// fixed activities with kyanite, sillimanite, andalusite and quartz, has no ln a uncertainty in
// that reaction to cover it. The average takes the block's nearest positive semidefinite block:
// on ky and sill, lambda u u^T, with lambda = a (1 + sqrt 5) / 2 the positive eigenvalue of
// ((a, a), (a, 0)) and u along (lambda, a), the negative eigenvalue taken as 0. At each T the
// printed average P, its sd and sigfit must be the generalised least squares worked out here:
// each reaction's own P from the dataset's end-member G by bisection, its slope dG/dP, and the
// covariance of the P's from that block and the activities' sds of the a-x file.
TEST(WholeRunResults, AveragePWithARoundedCovarianceBlockIsItsLeastSquares) {
    const std::string a = "0.0001";
    const CovBlock block = ds62covblock();
    std::map<std::string, std::string> inputs = caseinputs("m2-avp-pure");
    const auto edit = [&](const std::string& file, const std::string& from, const std::string& to) {
        std::string& text = inputs[file];
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    edit("qv-ds62.txt", block.text,
         sparsecovblock(block, {{{"ky", "ky"}, a}, {{"and", "and"}, a}, {{"ky", "sill"}, a}}));
    edit("qv-axrock.txt", "\nky\nq\n", "\nky\nsill\nand\nq\n");
    edit("qv-rock.txt", "with py gr an di en ky q", "with gr an ky sill and q");
    // sill = ky, and = ky and gr + 2ky + q = 3an, over gr, an, ky, sill, and, q
    const std::vector<std::string> ems = {"gr", "an", "ky", "sill", "and", "q"};
    const std::vector<std::vector<int>> nu = {
        {0, 0, 1, -1, 0, 0}, {0, 0, 1, 0, -1, 0}, {-1, 3, -2, 0, 0, -1}};
    inputs["qv-rock.txt"] += "isr   gr an ky sill and q\n";
    for (const auto& row : nu) {
        std::string line = "isr";
        for (const int v : row) line += " " + std::to_string(v);
        inputs["qv-rock.txt"] += line + "\n";
    }
    // the a-x file's activities and sds (kyanite, sillimanite, andalusite, quartz pure)
    std::map<std::string, std::pair<long double, long double>> act;
    std::istringstream ax(inputs["qv-axrock.txt"]);
    for (std::string line; std::getline(ax, line);) {
        std::istringstream w(line);
        std::string name;
        long double x = 0, sd = 0;
        if (w >> name >> x >> sd) act[name] = {x, sd};
    }
    ASSERT_EQ(act.count("gr") + act.count("an"), 2u);

    qv::test::TempDir work;
    ASSERT_EQ(runin(work, inputs), 0) << slurp(work.path() / "screen.out");
    const std::string screen = slurp(work.path() / "screen.out");
    EXPECT_EQ(screen.find("shouldn't have happened"), std::string::npos) << screen;
    // the table of averages: a row of T (C), then "av P", "sd" and "sigfit" rows
    std::map<std::string, std::vector<std::string>> table;
    std::istringstream lines(screen.substr(screen.find("\nAverage pressures for gran")));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream w(line);
        std::string key;
        w >> key;
        if (key == "av") w >> key;
        std::vector<std::string> row;
        for (std::string v; w >> v;) row.push_back(v);
        if (key == "P" || key == "sd" || key == "sigfit") table[key] = row;
    }
    const std::vector<long double> ts = {773.15L, 873.15L, 973.15L};  // calcT 500 700 100
    for (const char* key : {"P", "sd", "sigfit"}) ASSERT_EQ(table[key].size(), ts.size()) << screen;

    // the nearest semidefinite block, over `ems`: on ky and sill lambda u u^T, and's variance
    const std::size_t ky = 2, sill = 3, andalusite = 4;
    const long double va = std::stold(a);
    const long double lambda = va * (1 + std::sqrt(5.0L)) / 2;
    const long double norm = lambda * lambda + va * va;
    qv::test::Mat c(ems.size(), std::vector<long double>(ems.size()));
    c[ky][ky] = lambda * lambda * lambda / norm;
    c[ky][sill] = c[sill][ky] = lambda * lambda * va / norm;
    c[sill][sill] = lambda * va * va / norm;
    c[andalusite][andalusite] = va;
    const std::size_t nr = nu.size();
    std::vector<long double> lnavar(ems.size());
    std::vector<long double> lnk(nr);
    for (std::size_t k = 0; k < ems.size(); ++k) {
        if (act.count(ems[k]) == 0) continue;
        const auto [x, sd] = act[ems[k]];
        lnavar[k] = (sd / x) * (sd / x);
        for (std::size_t i = 0; i < nr; ++i) lnk[i] += nu[i][k] * std::log(x);
    }
    const qv::test::TempDir here;
    fs::copy_file(fs::path(QV_E2E_INPUTS) / "qv-ds62.txt", here.path() / "qv-ds62.txt");
    qv::test::Dataset62 ds;
    constexpr long double r = 0.0083144L;  // kJ/K/mol
    for (std::size_t m = 0; m < ts.size(); ++m) {
        const long double t = ts[m];
        SCOPED_TRACE("at " + std::to_string(t) + " K");
        std::vector<long double> x(nr);
        std::vector<long double> wh(nr);
        std::vector<long double> wk(nr);
        for (std::size_t i = 0; i < nr; ++i) {
            const auto dg = [&](long double p) {
                long double g = r * t * lnk[i];
                for (std::size_t k = 0; k < ems.size(); ++k) g += nu[i][k] * ds.g(ems[k], p, t);
                return g;
            };
            ASSERT_LT(dg(1) * dg(20), 0) << "reaction " << i + 1 << " outside the P window";
            x[i] = qv::test::bisect(dg, 1, 20);
            const long double h = 1e-4L;
            wh[i] = -2 * h / (dg(x[i] + h) - dg(x[i] - h));  // -1 / (dG/dP)
            wk[i] = wh[i] * r * t;
        }
        qv::test::Mat v(nr, std::vector<long double>(nr));
        for (std::size_t i = 0; i < nr; ++i) {
            for (std::size_t j = 0; j < nr; ++j) {
                long double covh = 0;
                long double covk = 0;
                for (std::size_t k = 0; k < ems.size(); ++k) {
                    covk += nu[i][k] * nu[j][k] * lnavar[k];
                    for (std::size_t l = 0; l < ems.size(); ++l)
                        covh += nu[i][k] * c[k][l] * nu[j][l];
                }
                v[i][j] = wh[i] * covh * wh[j] + wk[i] * covk * wk[j];
            }
        }
        const qv::test::GlsMean g = qv::test::glsmean(v, x);
        const std::string& p = table["P"][m];
        const std::string& sd = table["sd"][m];
        const std::string& fit = table["sigfit"][m];
        EXPECT_ABS_NEAR(std::stold(p), g.mean, halfunit(p) + 1e-6L) << "av P";
        EXPECT_ABS_NEAR(std::stold(sd), g.sd, halfunit(sd) + 1e-6L) << "sd";
        EXPECT_ABS_NEAR(std::stold(fit), g.sigfit, halfunit(fit) + 1e-4L) << "sigfit";
    }
}

// Input the program cannot use, made by one edit of a case's inputs (its own files, its shared
// inputs and its typed answers): each run must stop with an input error that names the value
// (and, where it comes from a file, the file) with exit code 1, never with the internal-error
// lines. A row with another exit code is a run that ends by itself and must say what it did.
TEST(WholeRunInputErrors, BadValuesStopNamingThemAndTheirFile) {
    struct Edit {
        std::string file;
        std::string from;
        std::string to;
    };
    struct Case {
        std::string base;
        std::vector<Edit> edits;
        std::vector<std::string> shown;  // texts the screen must hold
        int exitcode = 1;
        std::vector<std::string> absent = {};     // texts it must not hold (a result of the run)
        std::vector<std::string> unwritten = {};  // files the run must not leave
    };
    const std::string ax = "qv-axpseudo.txt";
    const std::string axfile = "\"qv-axpseudo.txt\"";
    // Two garnet-plagioclase-kyanite-quartz members, the first given from its P and T on, and
    // 100 Monte Carlo trials of W(py,gr) drawn around `w`, put in place of the script's
    // "calcTatP no".
    const auto mcmembers = [](const std::string& first, const std::string& w) {
        return "batchxyzguess startblock\nbatchxyzguess z(g) 0.2\nbatchxyzguess ca(pl) 0.5\n"
               "batch g pl ky q 3 1 1 " +
               first +
               "\nbatch g pl ky q 3 1 1 10 650 0 1 0 0 2 z(g) 0.3 ca(pl) 0.4\n"
               "mc g a W(py,gr) " +
               w + " 6 =\nmcit 100\ngaussmc\ncalcTatP no";
    };
    // A second block, whose plagioclase started at ca(pl) 0 is albite alone: g, ab, ky and q
    // then have no reaction, and a member of them nothing to solve.
    const Edit albiteblock = {"qv-gasp.txt", "batch g pl",
                              "batchxyzguess startblock\nbatchxyzguess z(g) 0.2\n"
                              "batchxyzguess ca(pl) 0\nbatch g pl"};
    // Garnet of W(py,alm) `w`, started at x(g) 0.5, with kyanite and quartz alone (`with`, the
    // script's "with" line): no reaction reaches its end-members, and the bulk, 1 g + 1 ky + 1 q
    // of x(g) 0.8, fixes its composition.
    const auto garnetkyq = [&](const std::string& script, const std::string& with,
                               const std::string& w) {
        return std::vector<Edit>{
            {ax, "  ideal\n  2\n  xMgX", "  sf\n  W(py,alm) " + w + " 0 0\n  2\n  xMgX"},
            {ax, "x(g) 0.2", "x(g) 0.5"},
            {ax, "\nq\n*", "\nq\nky\n*"},
            {script, with, "with g ky q"},
            {script, "bulk 40 5 45 10", "bulk 50 20 6 24"}};
    };
    // The pseudosection's rock as one batch member with its bulk (`amounts`) of an "mcbulk"
    // line, at 20 kbar and 1000 C.
    const auto batchbulk = [](const std::string& amounts) {
        return std::vector<Edit>{{"qv-pseudo.txt", "pseudosection yes",
                                  "pseudosection no\nmcbulk " + amounts +
                                      "\nbatchxyzguess startblock\nbatchxyzguess x(g) 0.2\n"
                                      "batchxyzguess x(ol) 0.1\n"
                                      "batch g ol en 3 1 1 20 1000 0 1 1 0 0 0 0\n%"}};
    };
    // The dataset with its H covariance block replaced by `text` (none: kept), and the average P
    // rock made of pure kyanite, sillimanite, andalusite, quartz, muscovite, sanidine and water
    // of x(H2O) 1: no ln a uncertainty in its reactions sill = ky, and = ky and
    // q + mu = ky + san + H2O, whose weights then come from the H covariances alone. `extra`:
    // script lines besides.
    const CovBlock block = ds62covblock();
    const auto purerock = [&](const std::string& text, const std::string& extra) {
        std::vector<Edit> edits = {
            {"qv-rock.txt", "autoexit", "fluidpresent yes\nsetfluid 0\n" + extra + "autoexit"},
            {"qv-rock.txt", "with py gr an di en ky q", "with q ky sill and mu san H2O"},
            {"qv-rock.txt", "diagramPT 1 20", "diagramPT 0.1 20"},
            {"qv-axrock.txt", "\nky\nq\n", "\nky\nsill\nand\nq\nmu\nsan\nH2O\n"}};
        if (!text.empty()) edits.push_back({"qv-ds62.txt", block.text, text});
        return edits;
    };
    // The dataset's own block times 5.3e-4 written to its 4 decimals: every variance of the pure
    // rock's reactions is 0 to the decimals, and rounding to single precision leaves that of
    // q + mu = ky + san + H2O at -1.0e-10.
    const std::string scaledblock =
        covblocktext(block, [](const std::string&, const std::string&, long double written) {
            std::ostringstream text;
            text << std::fixed << std::setprecision(4) << static_cast<double>(written) * 5.3e-4;
            return text.str() == "-0.0000" ? std::string("0.0000") : text.str();
        });
    // A block of rank one, v v^T, whose products of 2 decimals are exact at 4: semidefinite as
    // written, positive definite or not as single precision rounds it.
    const std::string rankoneblock =
        covblocktext(block, [&](const std::string& x, const std::string& y, long double) {
            const auto v = [&](const std::string& name) {  // hundredths
                const auto k = std::find(block.names.begin(), block.names.end(), name);
                return 7 * (k - block.names.begin()) % 13 + 3;
            };
            const auto product = v(x) * v(y);  // ten-thousandths
            const std::string digits = std::to_string(10000 + product % 10000);
            return std::to_string(product / 10000) + "." + digits.substr(1);
        });
    const std::string unweighable =
        "\" with the uncertainties of the activities leave reactions 1 to 2 a combination of no "
        "uncertainty in ";
    const std::vector<Case> cases = {
        // H covariances that rounding leaves a reaction's only uncertainty, and nothing of it:
        // the average has no weights (never "sqrt negative" or an undefined sd)
        {"m2-avp-pure",
         purerock(sparsecovblock(block, {{{"ky", "mu"}, "0.0001"}}), ""),
         {"avP : covariances of the H in \"qv-ds62.txt" + unweighable +
          "P: the average cannot weight them"}},
        {"m2-avp-pure",
         purerock(sparsecovblock(block, {{{"ky", "mu"}, "0.0001"}}),
                  "calctype 2\ncalcP 3 5 1\nmaxsdt yes 50\n"),
         {"avT : covariances of the H in \"qv-ds62.txt" + unweighable + "T"}},
        {"m2-avp-pure",
         purerock(scaledblock, ""),
         {"covariances of the H in \"qv-ds62.txt\" with the uncertainties of the activities "
          "leave reaction 1 no uncertainty in P"}},
        {"m2-avp-pure", purerock(rankoneblock, ""), {unweighable + "P"}},
        {"m2-avp-pure",
         purerock("", "justrelu yes\n"),
         {"avP : uncertainties of the activities (\"justrelu\": without the covariances of the "
          "H) leave reaction 1 no uncertainty in P: the average cannot weight them"}},
        // ... which a reaction's own sd (modes 1 and 3) takes as 0
        {"m3-muscovite-quartz",
         {{"qv-ds62.txt", block.text, scaledblock}},
         {"\n1            -       -  1.7385  3.3944  5.2723  7.2714  9.3432       0       0\n"},
         0},
        {"m1-pseudo-modes",
         {{ax, "py  1 1 xMgX 3", "py  -0.0 1 xMgX 3"}},
         {"ideal-activity constant of py in g = ", axfile, "must be above 0"}},
        {"m1-pseudo-modes",
         {{ax, "x(g) 0.2", "x(g) 1e-4000"}},
         {"ideal activity of alm in g = 0: a site fraction too small for its power"}},
        {"m1-pseudo-modes",
         {{ax, "py  1 1 xMgX 3", "py  1 1 xMgX 1000"}, {ax, "x(g) 0.2", "x(g) 0.99999"}},
         {"ideal activity of py in g = 0"}},
        {"m1-calctatp-isopleth",
         {{"stdin.txt", "0.2", "1e-4000"}},
         {"ideal activity of gr in g = 0"}},
        {"m1-pseudo-modes",
         {{ax, "p(py)  1 1 1 1 -1 x", "p(py)  1 1 0 1 -1 x"}},
         {"sum of the end-member proportions of g at its starting guesses = 0", axfile}},
        {"m1-pseudo-modes",
         {{"qv-ds62.txt", " 0.7216 0.0051 0.0051", " 0.7216 40.14 0.0051"}},
         {"correlation of the H of ", "\"qv-ds62.txt\": must lie between -1 and 1"}},
        {"m9-assemblage",
         {{"ds-xp.txt", "2 1 garnet runs", "-1 1 kysill"}},
         {"number of reactions of experiment 1 = -1 in \"ds-xp.txt\""}},
        {"m1-pseudo-modes",
         {{"qv-pseudo.txt", "axfile axpseudo",
           "projection yes\nprojplane SiO2 Al2O3 MgO FeO\nprojplane S 1 0 0 0\n"
           "projplane A 0 1 0 0\nprojplane M 0 0 1 0\nprojplane F 0 0 1 0\naxfile axpseudo"}},
         {"part of apex F outside the plane of the apices before it = 0 in \"qv-pseudo.txt\"",
          "the apices of a projection plane are independent compositions"}},
        {"m2-avt-solution",
         {{"qv-axgbt.txt", "gr 0.012 0.012", "gr 1e-4000 0.012"}},
         {"sd(a) / a of gr in gr overflows in \"qv-axgbt.txt\""}},
        {"m2-avt-solution",
         {{"qv-axgbt.txt", "gr 0.012 0.012", "gr 0.012 1e300"}},
         {"sd(a) / a of gr in gr overflows in \"qv-axgbt.txt\""}},
        {"m2-avt-solution",
         {{"qv-axgbt.txt", "gr 0.012 0.012", "gr 0.012 1e10"}},
         {"sd(a) / a of gr in gr = 8.3", "in \"qv-axgbt.txt\": above 1e6"}},
        {"m2-avt-solution",
         {{"qv-axgbt.txt", "W(py,alm) 2.5 0 0", "W(py,alm) 1e300 0 0"}},
         {"the activity of py in g overflowed: check the a-x values of g (W, sizes) in "
          "\"qv-axgbt.txt\""}},
        // The same in a phase diagram run's solve and in a minimisation's candidates, where the
        // activities overflow at the starting guesses; in the minimisation with a W that
        // overflows only at the candidates' trial steps, steps not taken, the run ends normally.
        {"m1-pseudo-modes",
         {{ax, "  ideal\n  2\n  xMgX", "  sf\n  W(py,alm) 1e300 0 0\n  2\n  xMgX"}},
         {"the activity of py in g overflowed: check the a-x values of g (W, sizes) in " + axfile}},
        {"m1-dogmin-point",
         {{ax, "  ideal\n  2\n  xMgX", "  sf\n  W(py,alm) 1e6 0 0\n  2\n  xMgX"}},
         {"the activity of alm in g overflowed: check the a-x values of g (W, sizes) in " +
          axfile}},
        {"m1-dogmin-point",
         {{ax, "  ideal\n  2\n  xMgX", "  sf\n  W(py,alm) 1.5e5 0 0\n  2\n  xMgX"}},
         {"assemblage modes for minimum G"},
         0},
        // ... and where a solve ends: the activity of py overflows at x(g) 0.8, not at 0.5.
        {"m1-pseudo-modes",
         garnetkyq("qv-pseudo.txt", "with g ol en", "3e5"),
         {"the activity of py in g overflowed: check the a-x values of g (W, sizes) in " + axfile}},
        {"m1-dogmin-point",
         garnetkyq("qv-dogmin.txt", "with g ol sp en q", "3e5"),
         {"the activity of py in g overflowed: check the a-x values of g (W, sizes) in " + axfile}},
        // (with a W that overflows nowhere, the winner's modes are those of the bulk: g, q and
        // ky of 20, 3 and 8 atoms over 31)
        {"m1-dogmin-point",
         garnetkyq("qv-dogmin.txt", "with g ol sp en q", "1e4"),
         {"assemblage modes for minimum G", "   0.645   0.097   0.258   "},
         0},
        // An activity that underflows to 0 (W(py,alm) -1e7 at x(g) 0.2) is named as one that
        // overflows: at the start of a solve, and at the start of a minimisation's candidates,
        // where the minimum over the candidates left (without garnet) is none ...
        {"m1-pseudo-modes",
         {{ax, "  ideal\n  2\n  xMgX", "  sf\n  W(py,alm) -1e7 0 0\n  2\n  xMgX"}},
         {"the activity of py in g underflowed to 0: check the a-x values of g (W, sizes) in " +
          axfile}},
        {"m1-dogmin-point",
         {{ax, "  ideal\n  2\n  xMgX", "  sf\n  W(py,alm) -1e7 0 0\n  2\n  xMgX"}},
         {"the activity of py in g underflowed to 0: check the a-x values of g (W, sizes) in " +
          axfile},
         1,
         {"could not start", "minimum G"}},
        // ... and in the activities of a rock (modes 2 and 3) and of an experiment
        {"m2-avt-solution",
         {{"qv-axgbt.txt", "W(py,alm) 2.5 0 0", "W(py,alm) -1e300 0 0"}},
         {"the activity of py in g underflowed to 0: check the a-x values of g (W, sizes) in "
          "\"qv-axgbt.txt\""}},
        {"m3-olivine-activities",
         {{"qv-axset.txt", "W(fo,fa) 4 0 0", "W(fo,fa) -5e5 0 0"}},
         {"the activity of fa in ol underflowed to 0: check the a-x values of ol (W, sizes) in "
          "\"qv-axset.txt\""}},
        {"m9-assemblage",
         {{"ds-ax.txt", "W(A,B) 0 0 0", "W(A,B) -1e300 0 0"}},
         {"the activity of A in ss underflowed to 0: check the a-x values of ss (W, sizes) in "
          "\"ds-ax.txt\""}},
        // An isopleth whose activity of gr overflows below about 540 C, not at the start: the
        // trial steps there are steps not taken, and the line, which the W puts out of the
        // window, is not found.
        {"m1-calctatp-isopleth",
         {{"qv-axgasp.txt", "  ideal\n  2\n  xMgX", "  sf\n  W(py,gr) 1.2e5 0 0\n  2\n  xMgX"}},
         {"<== nothing in range ==>"},
         0},
        // the end-member values both readers of end-member data refuse with the same words
        {"m9-calibration",
         {{"ds-em.txt", "   1  1.00   8", "  -1  1.00   8"}},
         {"element number in the composition of A = -1 in \"ds-em.txt\": must be 1 to 26"}},
        {"m3-al2sio5",
         {{"qv-ds62.txt", "ky     Al2SiO5   1  1   1.0000", "ky     Al2SiO5   1  -1   1.0000"}},
         {"element number in the composition of ky = -1 in \"qv-ds62.txt\": must be 1 to 26"}},
        {"m9-assemblage",
         {{"ds-em.txt", "   1  1.00   8", "   1  -1e30   8"}},
         {"amount of element 1 in the composition of A = -1.00000e+30 in \"ds-em.txt\""}},
        {"m9-calibration",
         {{"ds-em.txt", "2.00   0  3\n  0  -1000.0", "2.00   0  -100\n  0  -1000.0"}},
         {"site multiplicity of A = -100 in \"ds-em.txt\": must not be negative"}},
        {"m9-calibration",
         {{"ds-em.txt", "  0 0 0 0", "  1e30 0 0 0"}},
         {"cp a of A = 1.00000e+30 in \"ds-em.txt\": must lie between -1e9 and 1e9"}},
        {"m3-al2sio5",
         {{"qv-ds62.txt", "0.2794   -0.000007124", "1e30   -0.000007124"}},
         {"cp a of ky = 1.00000e+30 in \"qv-ds62.txt\": must lie between -1e9 and 1e9"}},
        {"m9-calibration",
         {{"ds-em.txt", "  0  -1000.0", "  0  1e20"}},
         {"H of A = 1.00000e+20 in \"ds-em.txt\": must lie between -1e9 and 1e9"}},
        // an activity below 0 is a phase's code inside the program, never a value
        {"m9-calibration",
         {{"ds-xp.txt", "1 1 synthetic runs", "-1 1 synthetic runs"}},
         {"activity of A in experiment 1 = -1 in \"ds-xp.txt\": must be above 0"}},
        {"m9-calibration",
         {{"ds-xp.txt", "1 1 one-sided runs", "1 -0.5 one-sided runs"}},
         {"activity of B in experiment 2 = -0.5 in \"ds-xp.txt\": must be above 0"}},
        {"m9-calibration",
         {{"ds-xp.txt", "1 1 synthetic runs\n0 5 690 0", "1 0 synthetic runs\n0 5 690 0 -2"}},
         {"activity of B in bracket 1 of experiment 1 = -2 in \"ds-xp.txt\": must be above 0"}},
        {"m9-assemblage",
         {{"ds-ax.txt", "W(A,B) 0 0 0", "W(A,B) 1e300 0 0"}},
         {"the activity of A in ss overflowed: check the a-x values of ss (W, sizes) in "
          "\"ds-ax.txt\""}},
        // rock activities whose sd cannot be taken, in modes 2 and 3 alike
        {"m3-order-garnet",
         {{"qv-axgbt.txt", "phl 0.40 0.30", "phl 1e-300 0.30"}},
         {"sd(a) / a of phl in phl = 3.00000e+299 in \"qv-axgbt.txt\": above 1e6"}},
        {"m3-order-garnet",
         {{"qv-axgbt.txt", "phl 0.40 0.30", "phl 1e-4000 0.30"}},
         {"sd(a) / a of phl in phl overflows in \"qv-axgbt.txt\""}},
        {"m3-calcite-quartz",
         {{"qv-axset.txt", "\nq\n", "\nq 0.5 1e39\n"}},
         {"sd(a) / a of q in q = 2.00000e+39 in \"qv-axset.txt\": above 1e6"}},
        {"m2-avt-exchange",
         {{"qv-axxch.txt", "py 0.02 0.004", "py 0.02 1e39"}},
         {"sd(a) / a of py in py = 5.00000e+40 in \"qv-axxch.txt\": above 1e6"}},
        {"m2-avt-solution",
         {{"qv-axgbt.txt", "gr 0.012 0.012", "gr 0.012 1e39"}},
         {"sd(a) / a of gr in gr = 8.33333e+40 in \"qv-axgbt.txt\": above 1e6"}},
        // Monte Carlo runs whose every trial fails: a member at 1e-9 kbar, or a W(py,gr) that
        // leaves no garnet of the member's composition.
        {"m1-calcmu-gasp",
         {{"qv-axgasp.txt", "  ideal\n  2\n  xMgX", "  sf\n  W(py,gr) 31 0 0\n  2\n  xMgX"},
          {"qv-gasp.txt", "calcTatP no", mcmembers("1e-9 700 0 1 0 0 1 z(g) 0.2", "31")}},
         {"\n0 successes in 100 runs.\n"},
         0},
        {"m1-calcmu-gasp",
         {{"qv-axgasp.txt", "  ideal\n  2\n  xMgX", "  sf\n  W(py,gr) 31 0 0\n  2\n  xMgX"},
          {"qv-gasp.txt", "calcTatP no", mcmembers("10 700 0 1 0 0 2 z(g) 0.2 ca(pl) 0.5", "200")}},
         {"\n0 successes in 100 runs.\n"},
         0},
        // ... or a member not calculated (the first, or the second of each trial): no trial
        // is a success
        {"m1-calcmu-gasp",
         {{"qv-axgasp.txt", "  ideal\n  2\n  xMgX", "  sf\n  W(py,gr) 31 0 0\n  2\n  xMgX"},
          {"qv-gasp.txt", "calcTatP no", mcmembers("10 700 0 2 0 0 1 z(g) 0.2", "31")},
          albiteblock},
         {"\n0 successes in 100 runs.\n"},
         0},
        {"m1-calcmu-gasp",
         {{"qv-axgasp.txt", "  ideal\n  2\n  xMgX", "  sf\n  W(py,gr) 31 0 0\n  2\n  xMgX"},
          {"qv-gasp.txt", "calcTatP no", mcmembers("10 700 0 1 0 0 2 z(g) 0.2 ca(pl) 0.5", "31")},
          {"qv-gasp.txt", "0 1 0 0 2 z(g) 0.3 ca(pl) 0.4", "0 2 0 0 1 z(g) 0.3"},
          albiteblock},
         {"\n0 successes in 100 runs.\n"},
         0},
        // A bulk with no FeO, as one composition and as the far end of a line of them; a trace
        // below the bulk's floor is refused saying what happened to it.
        {"m1-pseudo-modes",
         {{"qv-pseudo.txt", "bulk 40 5 45 10", "bulk 40 5 55 0"}},
         {"bulk FeO = 0 in \"qv-pseudo.txt\": zeroes not allowed in a bulk (1)\n"}},
        {"m1-pseudo-modes",
         {{"qv-pseudo.txt", "bulk 40 5 45 10", "bulk 40 5 55 1.77e-10"}},
         {"bulk FeO = 1.77000e-10 in \"qv-pseudo.txt\": zeroes not allowed in a bulk (1): an "
          "amount below 1e-8 in the bulk scaled to a total of 100 is taken as zero"}},
        // The bulk of a batch member is checked where it is read, as the script's bulk is.
        {"m1-pseudo-modes",
         batchbulk("40 5 45 1e-4000"),
         {"mcbulk 1, amount 4 = a number between 0 and 1e-12 in \"qv-pseudo.txt\": zeroes not "
          "allowed in a bulk: an amount below 1e-8 in the bulk scaled to a total of 100 is taken "
          "as zero"}},
        {"m1-pseudo-modes",
         batchbulk("40 5 45 0"),
         {"mcbulk 1, amount 4 = 0 in \"qv-pseudo.txt\": zeroes not allowed in a bulk\n"}},
        {"m1-pseudo-modes",
         batchbulk("40 -5 45 10"),
         {"mcbulk 1, amount 2 = -5 in \"qv-pseudo.txt\": negative amounts not allowed in a "
          "bulk"}},
        {"m1-pseudo-modes",
         batchbulk("40 5 45 10"),
         {"\n  20.000  1000.000    0.2553    0.2057\n"},
         0},
        // H covariances each within a correlation of 1 that together give a reaction a negative
        // variance: that of q and cc from -0.0277 to -0.11 gives q + cc = wo + CO2 -0.14 kJ^2
        {"m3-calcite-quartz",
         {{"qv-ds62.txt", "-0.0209 -0.0277 -0.0277 -0.0487 -0.0001 0.0005 0.0667",
           "-0.0209 -0.1100 -0.0277 -0.0487 -0.0001 0.0005 0.0667"}},
         {"covariances of the H of cc and the end-members before it in \"qv-ds62.txt\": together "
          "they give a reaction a negative variance (the covariance block is not positive "
          "semidefinite)"}},
        {"m1-pseudo-bulkline",
         {{"qv-line.txt", "bulk 38 8 51.5 2.5 10", "bulk 38 8 54 0 10"}},
         {"bulk FeO = 0 in \"qv-line.txt\": zeroes not allowed in a bulk (2)"}},
        // A bulk modulus and derivative without a Tait equation of state, refused by both
        // readers of end-member data rather than by the first Gibbs energy (or only by a
        // reaction diagram of the dataset the calibration wrote).
        {"m9-calibration",
         {{"ds-em.txt", "  0 0\n\nC", "  -1 0\n\nC"}},
         {"K0' of B = 0 in \"ds-em.txt\": with K0 = -1 it gives no Tait equation of state"}},
        {"m3-al2sio5",
         {{"qv-ds62.txt", "1601.00     4.05", "1601.00     0"}},
         {"K0' of ky = 0 in \"qv-ds62.txt\": with K0 = 1601 it gives no Tait equation of state"}},
        // calorimetry and experiments whose values would take the fit beyond its numbers
        {"m9-calibration",
         {{"ds-xp.txt", "1 A -1000 0.5", "1 A 1e20 0.5"}},
         {"calorimetric enthalpy of A = 1.00000e+20 in \"ds-xp.txt\": must lie between -1e9"}},
        {"m9-calibration",
         {{"ds-xp.txt", "1 C -500 0.3", "1 C -500 1e-300"}},
         {"sd of the calorimetric enthalpy of C = a number between 0 and 1e-12 in \"ds-xp.txt\": "
          "must be 0 "
          "(taken as 0.001) or at least 0.0001"}},
        {"m9-calibration",
         {{"ds-xp.txt", " 1 -2 10.0 0.8", " 1 -2 1e300 0.8"}},
         {"oxide calorimetry enthalpy = 1.00000e+300 in \"ds-xp.txt\": must lie between -1e9"}},
        {"m9-calibration",
         {{"ds-xp.txt", " -1 1 1\n1 1 synthetic", " -1 1 1e-4000\n1 1 synthetic"}},
         {"weight factor of experiment 1 = a number between 0 and 1e-12 in \"ds-xp.txt\": "
          "must be at least 1e-6"}},
        {"m9-assemblage",
         {{"ds-xp.txt", "1 1 garnet runs, compositions", "1 1e-4000 garnet runs, compositions"}},
         {"weight factor of experiment 3 = a number between 0 and 1e-12 in \"ds-xp.txt\""}},
        {"m9-calibration",
         {{"ds-xp.txt", "0 5 690 0", "0 1e20 690 0"}},
         {"P of bracket 1 of experiment 1 = 1.00000e+20 in \"ds-xp.txt\": must be at most "
          "1e6 kbar"}},
        {"m9-assemblage",
         {{"ds-xp.txt", "1 5 710 0", "1 5 -32769 0"}},
         {"T of bracket 2 of experiment 1 = -32769 in \"ds-xp.txt\": must be above absolute "
          "zero"}},
        {"m9-calibration",
         {{"ds-xp.txt", "10.0 0.8 298.15", "10.0 0.8 1e20"}},
         {"T of an oxide calorimetry measurement = 1.00000e+20 in \"ds-xp.txt\": must be at "
          "most 1e6 K"}},
        // end-member values that the dataset and end-member file the calibration writes would
        // lose: extra values of a record's type code that the writers leave out, and a value
        // that no number text reads back as
        {"m9-calibration",
         {{"ds-em.txt", "  0  -1000.0", "  1  -1000.0"},
          {"ds-em.txt", "  0 0\n\nB", "  0 0\n  500 0 0.01\n\nB"}},
         {"Smax of A = 0 in \"ds-em.txt\": must be above 0 in a record of type code 1, or a "
          "dataset written from it leaves out its Landau values"}},
        {"m9-calibration",
         {{"ds-em.txt", "  0  -900.0", "  2  -900.0"},
          {"ds-em.txt", "  0 0\n\nC", "  0 0\n  1 0.1 1 0.1 0 1\n\nC"}},
         {"odn of B = 0 in \"ds-em.txt\": must be above 0 in a record of type code 2, or a "
          "dataset written from it leaves out its Bragg-Williams values"}},
        {"m9-calibration",
         {{"ds-em.txt", "  0  -500.0", "  8  -500.0"},
          {"ds-em.txt", "  0 0\n\n*", "  0 0\n  0\n\n*"}},
         {"extra value of C = 0 in \"ds-em.txt\": must not be 0 in a record of type code 8"}},
        {"m9-calibration",
         {{"ds-em.txt", "  0 0 0 0", "  0 0 1e-13 0"}},
         {"cp c of A = a number between 0 and 1e-12 in \"ds-em.txt\": no number text of at most "
          "15 significant digits reads back as it"}},
        // element amounts that no run can hold as whole numbers of 16 bits: alone (in both
        // readers, as elements and as oxides with the oxygen they leave over, held at single
        // precision), and over one common denominator with the end-members before them
        {"m9-calibration",
         {{"ds-em.txt", "   1  1.00   8", "   1  3.2769   8"}},
         {"amount of element 1 in the composition of A = 3.2769 in \"ds-em.txt\": taken as "
          "32769/10000"}},
        {"m9-calibration",
         {{"ds-em.txt", "2.00   0  3\n  0  -900.0", "6.0497   0  3\n  0  -900.0"}},
         {"amount of element 8 in the composition of B = 6.0497 in \"ds-em.txt\""}},
        {"m9-calibration",
         {{"ds-em.txt", "   1  1.00   8  2.00", "   1  -0.001  10  2.00"}},
         {"oxygen left over by the oxides in the composition of A = 2.002 in \"ds-em.txt\": at "
          "single precision taken as 8396997/4194304"}},
        {"m3-al2sio5",
         {{"qv-ds62.txt", "ky     Al2SiO5   1  1   1.0000", "ky     Al2SiO5   1  1   -0.001"}},
         {"oxygen left over by the oxides in the composition of ky = 2.002 in \"qv-ds62.txt\""}},
        {"m9-assemblage",
         {{"ds-em.txt", "A   synthetic\n   1  1.00", "A   synthetic\n   1  0.00523560209424"},
          {"ds-em.txt", "C   synthetic\n   1  1.00", "C   synthetic\n   1  0.00552486187845"}},
         {"amount of Si in C = 0.00552486 in \"ds-em.txt\": taken as 1/181, with the amounts of Si "
          "in the end-members before it no common denominator of 16 bits"}},
        // the same where no experiment holds both end-members: the end-member file is refused
        // where it is read, as the dataset written from it would be
        {"m9-calibration",
         {{"ds-em.txt", "B   synthetic\n   1  1.00", "B   synthetic\n   1  1.005"},
          {"ds-em.txt", "C   synthetic\n   1  1.00", "C   synthetic\n   1  0.00552486187845"}},
         {"amount of Si in C = 0.00552486 in \"ds-em.txt\": taken as 1/181, with the amounts of Si "
          "in the end-members before it no common denominator of 16 bits"}},
        // an S whose Einstein temperature of the thermal pressure would be infinite or negative
        {"m9-calibration",
         {{"ds-em.txt", "  0.10    {entropy}\n  1.0\n  0 0 0 0\n  0\n  0 0",
           "  -0.01932    {entropy}\n  1.0\n  0 0 0 0\n  0.00002\n  750 4"}},
         {"S of A = -0.01932 in \"ds-em.txt\": with 3 atoms it gives no Einstein temperature"}},
        {"m9-calibration",  // no bulk modulus: the volume takes no thermal pressure, nor theta
         {{"ds-em.txt", "  0.10    {entropy}", "  -0.01932    {entropy}"}},
         {"writing data to \"qv-ds6cal.txt\""},
         0},
        {"m3-al2sio5",
         {{"qv-ds62.txt", "-2592.970   0.08350", "-2592.970   -0.06"}},
         {"S of ky = -0.06 in \"qv-ds62.txt\": with 8 atoms it gives no Einstein temperature"}},
        // just short of that: an Einstein temperature beyond any mineral, whose thermal pressure
        // overflows (3 / 0.01931: 10636 / (6.44 - 6.43667) = 3190800 K; 8 / 0.0515: 4254400 K)
        {"m9-calibration",
         {{"ds-em.txt", "  0.10    {entropy}\n  1.0\n  0 0 0 0\n  0\n  0 0",
           "  -0.01931    {entropy}\n  1.0\n  0 0 0 0\n  0.00002\n  750 4"}},
         {"S of A = -0.01931 in \"ds-em.txt\": with 3 atoms it gives an Einstein temperature of "
          "the thermal pressure (10636 / (6.44 + 1000 S / atoms)) of 3190800 K: must be at most "
          "1e6 K"}},
        {"m3-al2sio5",
         {{"qv-ds62.txt", "-2592.970   0.08350", "-2592.970   -0.0515"}},
         {"S of ky = -0.0515 in \"qv-ds62.txt\": with 8 atoms it gives an Einstein temperature "
          "of the thermal pressure (10636 / (6.44 + 1000 S / atoms)) of 4254400 K: must be at "
          "most 1e6 K"}},
        // a temperature bracket of end-members whose S are 0 (G = H): no enthalpy interval
        {"m9-calibration",
         {{"ds-em.txt", "0.10    {entropy}", "0    {entropy}"},
          {"ds-em.txt", "0.12    {entropy}", "0    {entropy}"}},
         {"experiment 1 (A B) in \"ds-xp.txt\": its runs at T 690 and 710 C give no enthalpy "
          "interval"}},
        {"m9-calibration",
         {{"ds-em.txt", "0.10    {entropy}", "0    {entropy}"},
          {"ds-em.txt", "0.12    {entropy}", "0    {entropy}"},
          {"ds-xp.txt", "1 5 710 0", "1 6.5 690 0"}},
         {"experiment 1 (A B) in \"ds-xp.txt\": its runs at P 5 and 6.5 kbar give no enthalpy"}},
        // a mixing term so large that the solve of a run cannot evaluate its activities: the
        // run did not converge, as the calibration reports any other
        {"m9-assemblage",
         {{"ds-ax.txt", "W(A,B) 0 0 0", "W(A,B) 0 0 -32769"}, {"stdin.txt", "2", "2\nn"}},
         {"is a \"not converged\" univariant with unknown comps",
          "some \"not converged\" present (dataset not written)"}},
        // A fixed activity or its sd written as a number the program cannot take is refused as
        // that value, not read as the name of the next phase.
        {"m2-avp-pure",
         {{"qv-axrock.txt", "py 0.20 0.03", "py 1e5000 0.03"}},
         {"expecting a single (1); got: 1e5000 - fixed activity forpy in \"qv-axrock.txt\""}},
        {"m3-calcite-quartz",
         {{"qv-axset.txt", "\nq\n", "\nq nan\n"}},
         {"expecting a single (1); got: nan - fixed activity forq in \"qv-axset.txt\""}},
        {"m2-avt-exchange",
         {{"qv-axxch.txt", "py 0.02 0.004", "py 0.02 -inf"}},
         {"expecting a single (1); got: -inf - sd of fixed activity forpy in \"qv-axxch.txt\""}},
        {"m2-avp-pure",
         {{"qv-axrock.txt", "gr 0.03 0.01", "gr 0.03 -1"}},
         {"sd of fixed activity for gr = -1 in \"qv-axrock.txt\": must not be negative"}},
        // A word written as a number that is none, or a number of the wrong kind, where a
        // number may stand: refused as the number it was to be, never passed over (a site count
        // written as 0), taken as a name or as no coding.
        {"m9-calibration",
         {{"ds-em.txt", "2.00   0  3\n  0  -1000.0", "2.00   0  3.5\n  0  -1000.0"}},
         {"expecting an integer (1); got: 3.5 - site count of A in \"ds-em.txt\""},
         1,
         {},
         {"ds-em-i.txt", "qv-ds6cal.txt"}},
        {"m9-calibration",
         {{"ds-em.txt", "2.00   0  3\n  0  -900.0", "2.00   0  3x\n  0  -900.0"}},
         {"expecting an integer (1); got: 3x - site count of B in \"ds-em.txt\""},
         1,
         {},
         {"ds-em-i.txt", "qv-ds6cal.txt"}},
        {"m9-calibration",
         {{"ds-em.txt", "2.00   0  3\n  0  -500.0", "2.00   0  nan\n  0  -500.0"}},
         {"expecting an integer (1); got: nan - site count of C in \"ds-em.txt\""},
         1,
         {},
         {"ds-em-i.txt", "qv-ds6cal.txt"}},
        {"m3-olivine-activities",
         {{"qv-axset.txt", "ol 2 1", "ol 1.0abc 1"}},
         {"expecting a number; got: 1.0abc - no of end-members or fixed activity for ol in "
          "\"qv-axset.txt\""}},
        {"m3-olivine-activities",
         {{"qv-axset.txt", "ol 2 1", "ol 2 1.5e-05x"}},
         {"expecting an integer (1); got: 1.5e-05x - coding for ol in \"qv-axset.txt\""}},
        {"m3-olivine-activities",
         {{"qv-axset.txt", "\nH2O\n", "\nH2O 10.5,0\n"}},
         {"expecting a number; got: 10.5,0 - no of end-members or fixed activity for H2O in "
          "\"qv-axset.txt\""}},
        {"m9-calibration",
         {{"ds-ax.txt", "ss 2 1", "ss 2x 1"}},
         {"expecting an integer (1); got: 2x - no of end-members in ss in \"ds-ax.txt\""}},
        {"m9-calibration",
         {{"ds-xp.txt", "1 1 synthetic runs", "1x 1 synthetic runs"}},
         {"expecting a single (1); got: 1x - reading a(A) in \"ds-xp.txt\""}},
        {"m3-al2sio5",
         {{"qv-ds62.txt", "ky     Al2SiO5   1  1   1.0000", "ky     Al2SiO5   1  3x   1.0000"}},
         {"expecting an integer (1); got: 3x - element number in the composition of ky in "
          "\"qv-ds62.txt\""}},
        {"m3-al2sio5",
         {{"qv-ds62.txt", "ky     Al2SiO5   1  1   1.0000", "ky     Al2SiO5   1  1   1.0,0"}},
         {"expecting a single (1); got: 1.0,0 - amount of element 1 in the composition of ky in "
          "\"qv-ds62.txt\""}},
        // A rational of a proportion or site fraction whose parts need more than 16 bits.
        {"m2-avt-order",
         {{"qv-axgbt.txt", "p(py) 1 1 1 2 -1 x -1 Q", "p(py) 1 1 1e20 2 -1 x -1 Q"}},
         {"expecting a rational (2); got: 1e20 - constant in 1st term in p(py) in "
          "\"qv-axgbt.txt\""}},
        // A starting guess so small that the rock's activities underflow to 0.
        {"m3-olivine-activities",
         {{"qv-axset.txt", "x(ol) 0.2", "x(ol) 1e-4000"}},
         {"ideal activity of fa in ol = 0: a site fraction too small for its power"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + ": " + c.edits[0].to);
        std::map<std::string, std::string> inputs = caseinputs(c.base);
        for (const Edit& edit : c.edits) {
            std::string& text = inputs[edit.file];
            const std::size_t at = text.find(edit.from);
            ASSERT_NE(at, std::string::npos) << edit.from;
            text.replace(at, edit.from.size(), edit.to);
        }
        qv::test::TempDir work;
        EXPECT_EQ(runin(work, inputs), c.exitcode);
        const std::string screen = slurp(work.path() / "screen.out");
        for (const std::string& text : c.shown) {
            EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
        }
        for (const std::string& text : c.absent) {
            EXPECT_EQ(screen.find(text), std::string::npos) << text << "\n" << screen;
        }
        for (const std::string& name : c.unwritten) {
            EXPECT_FALSE(fs::exists(work.path() / name)) << name;
        }
        EXPECT_EQ(screen.find("shouldn't have happened"), std::string::npos) << screen;
    }
}

// A number word longer than the 22 characters of a name (as "%.17e" or a repr writes it), in a
// script's bulk line, an a-x W, a dataset value and a console answer: read as written, the run
// is that of the same number written short; one that is not a number as a whole stops the run
// naming it (and its file), never read as the number its first 22 characters make (which each
// of these words was before: 1, 0.25, -6.28 and 2).
TEST(WholeRunInputErrors, LongNumberWordsAreReadWholeOrRefused) {
    struct Case {
        std::string base;
        std::string file;
        std::string before, original, after;  // the word the case has, in its context
        std::string longword;
        std::string shortword;
        std::string shown;  // text the screen of the bad word's run must hold
    };
    const std::vector<Case> cases = {
        {"m1-pseudo-modes", "qv-pseudo.txt", "bulk 40 5 45 ", "10", " ", "1.00000000000000000e-05",
         "0.00001", "for bulk, info includes \"1.00000000000000000e-05x\", not just reals"},
        {"m2-avt-solution", "qv-axgbt.txt", "W(py,alm) ", "2.5", " 0 0", "0.25000000000000000e+01",
         "2.5", "got: 0.25000000000000000e+01x - a in w=a+bT+cP in W(py,alm) in \"qv-axgbt.txt\""},
        {"m1-pseudo-modes", "qv-ds62.txt", "    0  ", "-6281.960", "   0.26950",
         "-6.28196000000000000e+03", "-6281.96",
         "got: -6.28196000000000000e+03x - data of py in \"qv-ds62.txt\""},
        {"m1-calctatp-isopleth", "stdin.txt", "", "0.2", "\n", "2.00000000000000000e-01", "0.2",
         "got: 2.00000000000000000e-01x - for isopleth values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.longword);
        // the case's files with `word` in place of its own; the files the run leaves but that
        // one, and its exit code
        const auto run = [&](const std::string& word, int& exitcode) {
            std::map<std::string, std::string> inputs = caseinputs(c.base);
            std::string& text = inputs[c.file];
            const std::string from = c.before + c.original + c.after;
            const std::size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) text.replace(at, from.size(), c.before + word + c.after);
            qv::test::TempDir work;
            exitcode = runin(work, inputs);
            std::map<std::string, std::string> files;
            for (const auto& name : filesin(work.path())) {
                if (name != c.file) files[name] = masked(slurp(work.path() / name));
            }
            return files;
        };
        int shortexit = -1;
        int longexit = -1;
        int badexit = -1;
        const auto shortrun = run(c.shortword, shortexit);
        auto longrun = run(c.longword, longexit);
        EXPECT_EQ(longexit, shortexit);
        // the log echoes a console answer as it was typed
        for (auto& [name, text] : longrun) {
            for (std::size_t at = text.find(c.longword); at != std::string::npos;
                 at = text.find(c.longword, at)) {
                text.replace(at, c.longword.size(), c.shortword);
            }
        }
        EXPECT_TRUE(longrun == shortrun);
        const auto badrun = run(c.longword + "x", badexit);
        EXPECT_EQ(badexit, 1);
        const std::string& screen = badrun.at("screen.out");
        EXPECT_NE(screen.find(c.shown), std::string::npos) << c.shown << "\n" << screen;
        EXPECT_EQ(screen.find("shouldn't have happened"), std::string::npos) << screen;
    }
}

// One grammar of number words, in the answers typed on the console and in the script: a word
// that is no number of it (an exponent sign after the exponent's digits, a comma, letters after
// the digits, a ratio no value can take) is named, never read as another number. A question for
// one value or a whole number asks again, and the run then goes on as with the good answer (its
// csv table is that run's); a script value is listed among the script's problems.
TEST(WholeRunInputErrors, WordsThatAreNoNumbersAreNamedAtTheConsoleAndInTheScript) {
    struct Edit {
        std::string file;
        std::string from, to;
    };
    struct Case {
        std::string base;
        std::vector<Edit> edits;
        int exitcode;       // the unedited case's too where `same` is given
        std::string shown;  // text the screen must hold
        std::string same;   // a file the run leaves as the unedited case's run does ("": none)
    };
    const std::string asked = "no\n500 900 200\n";
    const auto typed = [](const std::string& from, const std::string& to) {
        return std::vector<Edit>{{"stdin.txt", from, to}};
    };
    // the part of the bulk line asked for on the console (the script's is no part of it),
    // answered `answer`
    const auto subrangeanswer = [](const std::string& answer) {
        return std::vector<Edit>{{"qv-sub.txt", "bulksubrange 0.2 0.6", "bulksubrange 0.6 0.2"},
                                 {"stdin.txt", "", answer + "\n"}};
    };
    const std::vector<Case> cases = {
        // the T range of a calculation, a question for a list of values: before, "5E2-" was
        // read as 0.05 and "5E0+2" as 500
        {"m1-gasp-asked", typed(asked, "no\n5E2- 900 200\n500\n"), 0,
         "5E2- not a real: replace with", "qv-gasp.csv"},
        {"m1-gasp-asked", typed(asked, "no\n5E0+2 900 200\n500\n"), 0,
         "5E0+2 not a real: replace with", "qv-gasp.csv"},
        {"m1-gasp-asked", typed(asked, "no\n500 5.0000000000000000000000E0+2 200\n900\n"), 0,
         "5.0000000000000000000000E0+2 not a real: replace with", "qv-gasp.csv"},
        {"m1-gasp-asked", typed(asked, "no\n5.0000000000000000000000E2- 900 200\n500\n"), 0,
         "5.0000000000000000000000E2- not a real: replace with", "qv-gasp.csv"},
        // questions for one whole number: the increments of a bulk line (an empty answer keeps
        // the default of 10) and the calculation mode
        {"m1-pseudo-increments-asked", typed("23\n", "1,5\n23\n"), 0,
         "1,5 not an integer: replace with", "qv-inc-2.csv"},
        {"m1-pseudo-increments-asked", typed("23\n", "1.0abc\n15.5\n23\n"), 0,
         "15.5 not an integer: replace with", "qv-inc-2.csv"},
        {"mode-menu", typed("1\n\nn\n", "1.0abc\n1\n\nn\n"), 1,
         "1.0abc not an integer: replace with", "qv-AFM-o.txt"},
        // a question for a list of proportions, which stops on a word that is not one (before,
        // the whole range was taken)
        {"m1-pseudo-subrange", subrangeanswer("0.2 0.6x"), 1,
         "expecting a single (1); got: 0.6x - for bulk subrange", ""},
        {"m1-pseudo-subrange", subrangeanswer("1.0abc"), 1,
         "expecting a single (1); got: 1.0abc - for bulk subrange", ""},
        {"m1-pseudo-subrange", subrangeanswer("1.5"), 1,
         "entered bulk composition range is not 0<->1", ""},
        // the same words in a file stop the run naming them and the file
        {"m2-avt-solution",
         {{"qv-axgbt.txt", "W(py,alm) 2.5 ", "W(py,alm) 2.5e0+1 "}},
         1,
         "got: 2.5e0+1 - a in w=a+bT+cP in W(py,alm) in \"qv-axgbt.txt\"",
         ""},
        {"m1-pseudo-modes",
         {{"qv-ds62.txt", "    0  -6281.960 ", "    0  -6.28196000000000000e3- "}},
         1,
         "got: -6.28196000000000000e3- - data of py in \"qv-ds62.txt\"",
         ""},
        // an a-x file that holds no a-x data (the script itself): its first name is no
        // end-member, in that file
        {"m1-pseudo-modes",
         {{"qv-pseudo.txt", "axfile axpseudo", "axfile pseudo"}},
         1,
         "not in \"qv-ds62.txt\": an end-member name as read in the a-x file \"qv-pseudo.txt\"",
         ""},
        // a ratio that no script value can take
        {"m1-pseudo-modes",
         {{"qv-pseudo.txt", "calcP 20 ", "calcP 1/0 "}},
         1,
         "for calcP, info includes \"1/0\", not just reals",
         ""},
        {"m1-pseudo-modes",
         {{"qv-pseudo.txt", "calcP 20 ", "calcP 40000/2 "}},
         1,
         "for calcP, info includes \"40000/2\", not just reals",
         ""},
        {"m1-pseudo-modes",
         {{"qv-pseudo.txt", "calcT 1000 1200 100", "calcT 1000 1200 0/5"}},
         1,
         "\"0/5\"",
         ""},
        {"m1-pseudo-modes",
         {{"qv-pseudo.txt", "bulk 40 5 45 10", "bulk 40 5 45 0/5"}},
         1,
         "for bulk, info includes \"0/5\", not just reals",
         ""},
    };
    std::map<std::string, std::map<std::string, std::string>> unedited;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + ": " + c.edits.back().to);
        std::map<std::string, std::string> inputs = caseinputs(c.base);
        if (!c.same.empty() && unedited.count(c.base) == 0) {
            qv::test::TempDir plain;
            EXPECT_EQ(runin(plain, inputs), c.exitcode);
            for (const auto& name : filesin(plain.path()))
                unedited[c.base][name] = masked(slurp(plain.path() / name));
        }
        for (const Edit& edit : c.edits) {
            std::string& text = inputs[edit.file];
            const std::size_t at = text.find(edit.from);
            ASSERT_NE(at, std::string::npos) << edit.from;
            text.replace(at, edit.from.size(), edit.to);
        }
        qv::test::TempDir work;
        EXPECT_EQ(runin(work, inputs), c.exitcode);
        const std::string screen = slurp(work.path() / "screen.out");
        EXPECT_NE(screen.find(c.shown), std::string::npos) << c.shown << "\n" << screen;
        EXPECT_EQ(screen.find("shouldn't have happened"), std::string::npos) << screen;
        if (!c.same.empty()) {
            const std::string& expected = unedited[c.base][c.same];
            EXPECT_FALSE(expected.empty()) << c.same;
            EXPECT_EQ(masked(slurp(work.path() / c.same)), expected) << c.same;
        }
    }
}

// Runs the program in a fresh folder holding `inputs` (typed answers from their "stdin.txt");
// the run must end by itself without a fatal stop. Returns the files the folder then holds.
std::map<std::string, std::string> runwithoutstop(
    const std::map<std::string, std::string>& inputs) {
    qv::test::TempDir work;
    const int exitcode = runin(work, inputs);
    std::map<std::string, std::string> files;
    for (const auto& name : filesin(work.path())) files[name] = slurp(work.path() / name);
    EXPECT_EQ(exitcode, 0) << files["screen.out"];
    EXPECT_EQ(files["screen.out"].find("bombed"), std::string::npos) << files["screen.out"];
    return files;
}

// A batch member whose phases leave no reaction (its plagioclase started at ca(pl) 0 is albite
// alone) has nothing to solve: it says it was not calculated, leaves no row on the screen or in
// the summary, ic, csv, csv2 and vx files, and the batch goes on. Before or after it, the good
// member's rows are those of that member run alone.
TEST(WholeRunResults, BatchMemberNotCalculatedLeavesNoRow) {
    const std::string good = "batch g pl ky q 3 1 1 10 650 0 1 0 0 2 z(g) 0.3 ca(pl) 0.4\n";
    const std::string albite = "batch g pl ky q 3 1 1 10 650 0 2 0 0 1 z(g) 0.3\n";
    const auto run = [](const std::string& members) {
        std::map<std::string, std::string> inputs = caseinputs("m1-calcmu-gasp");
        std::string& script = inputs["qv-gasp.txt"];
        script.insert(script.find("calcTatP no"),
                      "batchxyzguess startblock\nbatchxyzguess z(g) 0.2\nbatchxyzguess ca(pl) 0.5\n"
                      "batchxyzguess startblock\nbatchxyzguess z(g) 0.2\nbatchxyzguess ca(pl) 0\n" +
                          members);
        return runwithoutstop(inputs);
    };
    // the lines of a member from its phases to the next "<==" line or the run's end
    const auto member = [](const std::string& text, const std::string& phases) {
        const std::size_t at = text.find("phases: " + phases + "  \n");
        if (at == std::string::npos) return "(no member " + phases + ")";
        std::string lines =
            text.substr(at, std::min(text.find("<==", at), text.find("\n[QUORVANTIS", at)) - at);
        return lines.erase(lines.find_last_not_of('\n') + 1);
    };
    std::map<std::string, std::string> alone = run(good);
    const std::string block = alone["qv-gasp-ic.txt"].substr(alone["qv-gasp-ic.txt"].find("====="));
    for (const std::string& members : {albite + good, good + albite}) {
        SCOPED_TRACE(members);
        std::map<std::string, std::string> files = run(members);
        for (const char* name : {"screen.out", "qv-gasp-o.txt"}) {
            const std::string& text = files[name];
            EXPECT_EQ(member(text, "g pl ky q"), member(alone[name], "g pl ky q")) << name;
            const std::string none = member(text, "g pl-1 ky q");
            EXPECT_EQ(none.find("P(kbar)"), std::string::npos) << name << "\n" << none;
            EXPECT_NE(
                text.find("  cannot calculate this equilibrium (no reactions)\n" +
                          std::string(name[0] == 's' ? "\n" : "") + "<== not calculated ==>\n"),
                std::string::npos)
                << name << "\n"
                << text;
        }
        for (const char* name : {"qv-gasp.csv", "qv-gasp-2.csv", "qv-gasp-vx.txt"}) {
            EXPECT_EQ(files[name], alone[name]) << name;
        }
        EXPECT_NE(files["qv-gasp-ic.txt"].find(block), std::string::npos);
        EXPECT_EQ(files["qv-gasp-ic.txt"].find("pl-1"), std::string::npos);
    }
}

// What a calibration writes for reading again reads back: the dataset in a reaction diagram run
// (every end-member's record and the covariances), and the end-member file as the end-member
// file of a second calibration, whose fit is that of the first. Variants: fields filled to their
// widths and beyond (an element amount of 1000, S -1000, V 32767, a fitted H below -100000),
// which the writers set apart from their neighbours (and the summary's tables, where S -18 gives
// enthalpies of a bracket below -10000 kJ); values that need more decimals than their fields
// have (a K0' that two decimals would leave without a Tait equation of state, the extra values
// of type codes 1 and 8 that fewer decimals would make 0); an end-member file of the old layout
// (5), whose measured enthalpies the written file gives back in a block for the head of the
// experiments file (the dataset itself takes layout 6); a fit whose sigfit passes 1e6; and the
// conversion of a layout-7 file with the Einstein variant (codes 3, 4 and 5).
TEST(WholeRunRoundTrip, WhatACalibrationWritesReadsBack) {
    struct Edit {
        std::string file, from, to;  // an empty `from`: `to` is the whole file
    };
    struct Variant {
        std::string name, base;
        std::vector<Edit> edits;
    };
    // the records of ds-em.txt in the old layout, their measured enthalpies in place of the
    // experiments file's direct calorimetry
    const auto oldrecord = [](const std::string& name, const std::string& hsd, const char* s,
                              const char* v) {
        return name + "   synthetic\n   1  1.00   8  2.00   0  3  3\n  " + hsd + "  1\n  " + s +
               "  0  {entropy}\n  " + v + "\n  0 0 0 0\n  0\n  0 0 0\n\n";
    };
    const std::string oldlayout = "5\n\n" + oldrecord("A", "-1000.0  0.5", "0.10", "1.0") +
                                  oldrecord("B", "-980.0  99", "0.12", "0.9") +
                                  oldrecord("C", "-500.0  0.3", "0.05", "0.5") + "*\n";
    const std::string directcal =
        "% direct calorimetry\n1 A -1000 0.5\n2 B -980 0.7\n1 C -500 0.3\n0\n";
    const std::string einstein =
        "7\n\nA   synthetic\n   1  1.00   8  2.00   0  3\n  3  -910.7\n  0.0415\n  2.269\n"
        "  0.0979  -0.0000034  510\n  0.0000065\n  750 4.125\n\n"
        "B   synthetic\n   1  1.00   8  2.00   0  3\n  4  -908.0\n  0.0440\n  2.370\n"
        "  0.0980  -0.0000030  500\n  0.0000070\n  700 4.2\n  847 0.00495 0.1188\n\n"
        "C   synthetic\n   1  1.00   8  2.00   0  3\n  5  -905.0\n  0.0460\n  2.400\n"
        "  0.0970  -0.0000030  520\n  0.0000060\n  800 4.0\n  4 0.01 2 0 1 1\n\n*\n";
    const std::vector<Variant> variants = {
        {"as it stands", "m9-calibration", {}},
        {"fields that fill their widths",
         "m9-calibration",
         {{"ds-em.txt", "   1  1.00   8", "   1  1000   8"},
          {"ds-em.txt", "  0.05    {entropy}\n  0.5", "  -1000    {entropy}\n  32767"},
          {"ds-em.txt", "0.12    {entropy}", "-18    {entropy}"},
          {"ds-xp.txt", "1 C -500 0.3", "1 C -258901 0.3"}}},
        {"old layout",
         "m9-calibration",
         {{"ds-em.txt", "", oldlayout}, {"ds-xp.txt", directcal, ""}}},
        {"values beyond the layouts' decimals",  // a K0' of 0.001, Smax 1e-6, type 8 value 1e-5
         "m9-calibration",
         {{"ds-em.txt", "  0 0\n\nB", "  1000 0.001\n\nB"},
          {"ds-em.txt", "  0  -900.0", "  1  -900.0"},
          {"ds-em.txt", "  0 0\n\nC", "  0 0\n  500 0.000001 0.01\n\nC"},
          {"ds-em.txt", "  0  -500.0", "  8  -500.0"},
          {"ds-em.txt", "  0 0\n\n*", "  0 0\n  0.00001\n\n*"}}},
        {"sigfit above 1e6",
         "m9-calibration",
         {{"ds-xp.txt", "1 A -1000 0.5", "1 A -1000 0.0001"},
          {"ds-xp.txt", "1 C -500 0.3", "1 C 500000 0.0001"}}},
        {"Einstein variant", "m9-conversion", {{"ds-em-f.txt", "", einstein}}},
    };
    // the fit's lines of a calibration's screen ("1:  8.944")
    const auto fit = [](const std::string& screen) {
        static const std::regex line("\n[0-9]+: [^\n]*");
        std::string lines;
        for (auto m = std::sregex_iterator(screen.begin(), screen.end(), line);
             m != std::sregex_iterator(); ++m) {
            lines += m->str();
        }
        return lines;
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        std::map<std::string, std::string> inputs = caseinputs(v.base);
        for (const Edit& edit : v.edits) {
            std::string& text = inputs[edit.file];
            const std::size_t at = text.find(edit.from);
            ASSERT_NE(at, std::string::npos) << edit.from;
            text.replace(at, edit.from.empty() ? text.size() : edit.from.size(), edit.to);
        }
        const std::map<std::string, std::string> written = runwithoutstop(inputs);
        ASSERT_EQ(written.count("qv-ds6cal.txt"), 1u);
        if (v.name == "fields that fill their widths") {
            EXPECT_NE(written.at("qv-ds6cal.txt").find(" 1 1000.0000 "), std::string::npos);
            EXPECT_NE(written.at("qv-ds6cal.txt").find(" -1000.00000 32767.0000\n"),
                      std::string::npos);
            // and so do the numbers of the summary's tables (T and the enthalpies of a bracket
            // row from -10000 kJ on): no word holds two numbers
            std::istringstream summary(written.at("ds-o6cal.txt"));
            static const std::regex two("[0-9][-+][0-9]|[0-9]*\\.[0-9]*\\.");
            for (std::string word; summary >> word;)
                EXPECT_FALSE(std::regex_search(word, two)) << word;
        }

        const std::map<std::string, std::string> diagram = {
            {"qv-ds6cal.txt", written.at("qv-ds6cal.txt")},
            {"qv-prefs.txt", "dsfile 6cal\nscriptfile rt\ncalcmode 3\n"},
            {"qv-rt.txt",
             "axfile axrt\nwith A B C\ndiagramPT 1 10 400 800\ncalctype 1\ncalcTatP yes\n"
             "calcP 1 10 1\nschreinemakers yes\n"},
            {"qv-axrt.txt", "header\n  round trip\nheader\n\nA\nB\nC\n"},
            {"stdin.txt", "\nn\n\n"}};
        const std::map<std::string, std::string> read = runwithoutstop(diagram);
        EXPECT_NE(read.at("screen.out").find("reading ax: A B C"), std::string::npos);
        // the title reads back without the fit's sigfit, however large
        const std::string& title = written.at("qv-ds6cal.txt");
        const std::size_t sigfit = title.find(" (sigfit = ");
        ASSERT_NE(sigfit, std::string::npos);
        EXPECT_EQ(title.find('\n', sigfit), sigfit + 18) << title.substr(sigfit);
        EXPECT_NE(read.at("screen.out").find("using qv-ds6cal.txt produced at "),
                  std::string::npos);
        EXPECT_EQ(read.at("screen.out").find("(si"), std::string::npos);
        if (v.base == "m9-conversion") continue;

        ASSERT_EQ(written.count("ds-em-i.txt"), 1u);
        std::map<std::string, std::string> again = inputs;
        const std::string& emfile = written.at("ds-em-i.txt");
        again["ds-em.txt"] = emfile;
        if (v.name == "old layout") {
            // the measured enthalpies as read (B's sd of 99 marks none), at the head of the
            // experiments file
            const std::string block = emfile.substr(emfile.find("\n*\n") + 3);
            EXPECT_EQ(block,
                      "1       A    -1000.00     0.50    % \n"
                      "1       C     -500.00      0.3    % \n0\n");
            EXPECT_NE(written.at("screen.out").find("the H calorimetric"), std::string::npos);
            again["ds-xp.txt"] = block + again["ds-xp.txt"];
        }
        const std::map<std::string, std::string> refit = runwithoutstop(again);
        EXPECT_EQ(refit.count("qv-ds6cal.txt"), 1u);
        EXPECT_EQ(fit(refit.at("screen.out")), fit(written.at("screen.out")));
    }
}

// A value whose field of the written files does not read back as it (more decimals than the
// field has, or zeros after its digits that the reader's fold takes a unit off: 0.10 as
// "0.10000") is written with the digits it needs, and an element amount that no digits give (the
// ratio 1/181) as its ratio: the end-member file and the dataset a calibration writes hold each
// value as given (the program's reader takes the written word to the value it takes the given
// one to), a second calibration from that end-member file writes the same files again, and a
// reaction diagram run reads the dataset.
TEST(WholeRunRoundTrip, ValuesAreWrittenAsGiven) {
    struct Case {
        std::string from, to;  // the edit of A's record in ds-em.txt
        std::string given;     // the value as given there
        int emline, emword;    // where the written end-member file holds it: the line after A's
        int dsline, dsword;    // name line and the word of that line (from 1); and the dataset
    };
    const std::string si = "A   synthetic\n   1  1.00";
    const std::string cp = "  0 0 0 0";
    const std::vector<Case> cases = {
        {si, "A   synthetic\n   1  0.33333", "0.33333", 1, 2, 0, 5},
        {si, "A   synthetic\n   1  0.004", "0.004", 1, 2, 0, 5},
        {si, "A   synthetic\n   1  1/181", "1/181", 1, 2, 0, 5},
        {si, "A   synthetic\n   1  0.00552486187845", "0.00552486187845", 1, 2, 0, 5},
        {cp, "  0 0 91.339 0", "91.339", 5, 3, 2, 3},
        {cp, "  0 0 0 91.339", "91.339", 5, 4, 2, 4},
        {"{entropy}\n  1.0\n", "{entropy}\n  2.84\n", "2.84", 4, 1, 1, 4},
        {"  0.10    {entropy}", "  0.10    {entropy}", "0.10", 3, 1, 1, 3},
    };
    // the value the program's readers take a word to: a decimal, or the ratio of two whole
    // numbers (an element amount)
    const auto number = [](const std::string& word) -> std::optional<qv::real> {
        qv::real x = 0;
        qv::int16 num = 0;
        qv::int16 den = 1;
        std::string msg;
        if (word.find('/') != std::string::npos) {
            if (!qv::str2rational(word, num, den, msg)) return std::nullopt;
            return static_cast<qv::real>(num) / static_cast<qv::real>(den);
        }
        if (!qv::str2real(word, x, msg)) return std::nullopt;
        return x;
    };
    // word `word` of line `line` after the line that starts with A's name
    const auto wordat = [](const std::string& text, int line, int word) {
        std::istringstream in(text);
        std::string l;
        while (std::getline(in, l) && l.rfind("A ", 0) != 0) {
        }
        for (int i = 0; i < line; ++i) std::getline(in, l);
        std::istringstream words(l);
        std::string w;
        for (int i = 0; i < word; ++i) words >> w;
        return w;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        std::map<std::string, std::string> inputs = caseinputs("m9-calibration");
        std::string& em = inputs["ds-em.txt"];
        ASSERT_NE(em.find(c.from), std::string::npos);
        em.replace(em.find(c.from), c.from.size(), c.to);
        const std::map<std::string, std::string> first = runwithoutstop(inputs);
        ASSERT_EQ(first.count("ds-em-i.txt"), 1u);
        ASSERT_EQ(first.count("qv-ds6cal.txt"), 1u);
        const std::string inem = wordat(first.at("ds-em-i.txt"), c.emline, c.emword);
        const std::string inds = wordat(first.at("qv-ds6cal.txt"), c.dsline, c.dsword);
        ASSERT_TRUE(number(c.given).has_value());
        EXPECT_EQ(number(inem), number(c.given)) << inem;
        EXPECT_EQ(number(inds), number(c.given)) << inds;

        std::map<std::string, std::string> again = inputs;
        again["ds-em.txt"] = first.at("ds-em-i.txt");
        const std::map<std::string, std::string> second = runwithoutstop(again);
        for (const char* name : {"ds-em-i.txt", "qv-ds6cal.txt"}) {
            ASSERT_EQ(second.count(name), 1u) << name;
            EXPECT_EQ(masked(second.at(name)), masked(first.at(name))) << name;
        }

        const std::map<std::string, std::string> diagram = {
            {"qv-ds6cal.txt", first.at("qv-ds6cal.txt")},
            {"qv-prefs.txt", "dsfile 6cal\nscriptfile rt\ncalcmode 3\n"},
            {"qv-rt.txt",
             "axfile axrt\nwith A B C\ndiagramPT 1 10 400 800\ncalctype 1\ncalcTatP yes\n"
             "calcP 1 10 1\nschreinemakers yes\n"},
            {"qv-axrt.txt", "header\n  round trip\nheader\n\nA\nB\nC\n"},
            {"stdin.txt", "\nn\n\n"}};
        EXPECT_NE(runwithoutstop(diagram).at("screen.out").find("reading ax: A B C"),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeRun, testing::ValuesIn(casenames()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
