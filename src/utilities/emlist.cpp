/*
 * Two console utilities built on the thermodynamic dataset. listsystem reads the dataset header
 * and takes a chemical system from the user as oxide numbers, oxide names or element names. It
 * then loads every end-member of the dataset and prints those whose composition lies wholly inside
 * that system, one column per chosen component. activitiesfrommu prints the run's components and
 * the composition of each pure end-member. It then turns the script's first chemical-potential
 * point into an activity for each of them. Both stop through bomb on input they cannot use.
 */
#include "utilities/emlist.hpp"

#include <cmath>
#include <string>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "model/dataset.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"
#include "textio/prompts.hpp"
#include "textio/words.hpp"
#include "thermo/makes.hpp"
#include "thermo/settings.hpp"

namespace qv {
namespace {

// Numbers typed at the prompt must be 1 to noffered, and only these oxides and their elements are
// searched by name.
constexpr int noffered = 12;  // the first oxides of the built-in table

}  // namespace

void listsystem(Session& ses, Run& run) {
    readthermo(ses, run, 1);
    const ComponentTable& oxides = run.comps;
    std::string line = "components:";
    // Oxides are counted from 1, so the list shows entries 1 to 12, each followed by a space.
    for (int i = 1; i <= noffered; ++i) line += oxides.oxidenames[i] + " ";
    putstr(ses, 1, line, 1, screenlogmask);
    strings words;
    int16 n = 0;
    promptstrings(ses, "which system?", words, n);
    // An empty answer stops here; words that match nothing are only caught below, when not one
    // word was recognised.
    if (n == 0) bomb("domakelist", "no system specified 1", yourfault);
    int nsys = 0;
    for (int i = 1; i <= n; ++i) {
        std::string& w = words[i];
        if (numberword(w)) {
            // a word written as a number is the number of an offered oxide, or refused
            const int16 k = getinteger(whatis(w), w, "for an oxide number");
            if (k < 1 || k > noffered) {
                bomb("domakelist",
                     "expecting an oxide number, 1 to " + realstr(noffered) + "; got: " + w,
                     yourfault);
            }
            w = oxides.oxidenames[k];
            ++nsys;
            continue;
        }
        bool found = false;
        // Oxide names are tried first, then element names; a matching element name is rewritten in
        // place to its oxide, so later steps only see oxide names.
        for (int k = 1; k <= noffered && !found; ++k) found = oxides.oxidenames[k] == w;
        for (int k = 1; k <= noffered && !found; ++k) {
            if (oxides.elementnames[k] == w) {
                w = oxides.oxidenames[k];
                found = true;
            }
        }
        if (found) ++nsys;
    }
    if (nsys == 0) bomb("domakelist", "no system specified 2", yourfault);

    Dataset& ds = run.dataset;
    // Every end-member of the dataset becomes a run end-member, so stage 2 reads all of them
    // before they are filtered below.
    ds.nem = ds.ndsem;
    for (int e = 1; e <= ds.ndsem; ++e) ds.emnames[e] = ds.dsnames[e];
    readthermo(ses, run, 2);
    const SystemComponents& comps = ds.components;
    Fixed1<bool, maxcomp> inside{};
    icvector sys{};
    for (int i = 1; i <= nsys; ++i) {
        int16 pos = 0;
        for (int c = 1; c <= comps.ncomp && pos == 0; ++c) {
            // pos stays 0 only when the chosen oxide is not a component of the loaded dataset.
            if (comps.compnames[c] == words[i]) pos = narrow16(c);
        }
        if (pos == 0) bomb("domakelist", "something wrong", yourfault);
        inside[pos] = true;
        sys[i] = pos;
    }
    const icmatrix& c = *run.arrays.c;
    int listed = 0;
    for (int e = 1; e <= ds.nem; ++e) {
        bool belongs = true;
        // An end-member belongs only when every component row holding a nonzero amount for it is a
        // chosen one; one nonzero amount in an unchosen component excludes it.
        for (int r = 1; r <= maxcomp && belongs; ++r) belongs = inside[r] || c[r][e] == 0;
        if (!belongs) continue;
        // The column header is printed before the first listed end-member and again after every 31
        // rows, at listed = 0, 31, 62 and so on.
        if (listed % 31 == 0) {
            line = std::string(8, ' ');
            for (int i = 1; i <= nsys; ++i) addstr(comps.compnames[sys[i]], 7, line);
            putstr(ses, 1, line, 1, screensummarylogmask);
        }
        ++listed;
        line.clear();
        addstr(ds.emnames[e], 8, line);
        for (int i = 1; i <= nsys; ++i) {
            const int r = sys[i];
            // The integer entry divided by the component's denominator gives the real amount, e.g.
            // 3 over a denominator of 2 gives 1.5, which is then turned into a ratio.
            const real amount = static_cast<real>(c[r][e]) / static_cast<real>(comps.compdenom[r]);
            int32 num = 0, den = 1;
            real2rational(amount, num, den);
            // A zero entry prints as a dash, and a whole amount gets all seven columns; a fraction
            // gets five columns for the numerator with /den appended unpadded, so such a cell can
            // run wider than seven.
            if (c[r][e] == 0) {
                addstr("-", 7, line);
            } else if (den == 1) {
                addgreal(7, line, num);
            } else {
                addgreal(5, line, num);
                addstr("/" + realstr(den), 0, line);
            }
        }
        // Five blank columns separate the composition from the dataset's text for the end-member.
        addstr("", 5, line);
        addstr(ds.dstexts[e], 0, line);
        putstr(ses, 0, line, 1, screensummarylogmask);
    }
}

void activitiesfrommu(Session& ses, Run& run) {
    Dataset& ds = run.dataset;
    const SystemComponents& comps = ds.components;
    const icmatrix& c = *run.arrays.c;
    const ScriptSettings& sc = run.script;
    // Without any mu point in the script, pt refers to a value-initialised local point, so the P,
    // T, names and potentials used below are its defaults.
    const bool given = sc.nmuval >= 1;
    const MuvalPoint none{};
    const MuvalPoint& pt = given ? sc.tables->muval[1] : none;
    Console& con = ses.console;
    // Output goes straight to the console, one newline per call, not through putstr and its masks.
    auto writeline = [&](const std::string& s) { con.write(s + "\n"); };

    writeline("");
    std::string line(4, ' ');
    for (int k = 1; k <= comps.ncomp; ++k) addstr(comps.compnames[k], 6, line);
    writeline(line);
    line.clear();
    addstr("div", 4, line);
    // The div row gives each component's denominator, which divides the integer entries of c
    // wherever amounts are formed.
    for (int k = 1; k <= comps.ncomp; ++k) addgreal(6, line, comps.compdenom[k]);
    writeline(line);
    writeline("");
    // Only the first npure end-members are listed and given activities.
    for (int j = 1; j <= run.npure; ++j) {
        line.clear();
        addstr(ds.emnames[j], 4, line);
        for (int k = 1; k <= comps.ncomp; ++k) addgreal(6, line, c[k][j]);
        writeline(line);
    }
    writeline("");
    writeline(realstr(run.npure) + " " + realstr(comps.ncomp) + " " + realstr(pt.nmu));
    writeline("");

    GemSettings gs = gemsettings(run);
    // The run set-up's channelfluid replaces whatever gemsettings chose.
    gs.channelfluid = run.setup.channelfluid;
    const GemTables tab{*run.arrays.td, ds.emnames,
                        phasemakes(*run.arrays.prec0, *run.arrays.prec1)};
    for (int16 j = 1; j <= run.npure; ++j) {
        // The potentials of its components, weighted by its composition; a component without
        // a potential stops the run before G is needed.
        real musum = 0;
        for (int k = 1; k <= comps.ncomp; ++k) {
            if (c[k][j] == 0) continue;
            int found = 0;
            for (int i = 1; i <= pt.nmu && found == 0; ++i) {
                if (pt.munames[i] == comps.compnames[k]) found = i;
            }
            if (found == 0) bomb("acalc", comps.compnames[k] + " not recognised", yourfault);
            // e.g. a potential of 10 for a component with c = 3 and denominator 2 adds 15.
            musum += pt.mu[found] * c[k][j] / static_cast<real>(comps.compdenom[k]);
        }
        tdvector& row = (*run.arrays.td)[j];
        row[27] = 0;
        row[28] = 0;
        const real g = gemdriver(ses, gs, tab, j, pt.p, pt.t);
        // a = exp(-(G - musum)/(R T)): a gap of 0 gives 1, a gap of R T gives about 0.368, and G
        // below musum gives an activity above 1.
        const real a = std::exp(-(g - musum) / (rgas * pt.t));
        line = "a(" + ds.emnames[j] + ") = ";
        addreal(4, true, 7, line, a);
        writeline(line);
    }
}

}  // namespace qv
