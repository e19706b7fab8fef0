/*
 * Reads the end-member data file into the calibration's records, checks each record, and writes
 * the records back out in the newer layout. It also finds end-members by name, finds where a few
 * named species sit in a list, and sets up the a-x phases for the experiments. readth reads a
 * dataset mode and then one record per end-member until a line "*". Mode 5 selects the old layout,
 * which readth maps onto the type codes of the newer one. The text left on each record line is
 * kept in the record's linetext slots, and writeemfile echoes those slots as "%" remarks. readax
 * copies the names that readth stored, so readth must run first.
 */
#include "calibration/emfile.hpp"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "calibration/calibfiles.hpp"
#include "model/axprint.hpp"
#include "model/axreader.hpp"
#include "model/components.hpp"
#include "model/datamodel.hpp"
#include "model/emvalues.hpp"
#include "solver/calcq.hpp"
#include "textio/channels.hpp"
#include "textio/files.hpp"
#include "textio/inputcheck.hpp"
#include "textio/numfmt.hpp"

namespace qv {
namespace {

// A name whose last character is 'L' marks a melt end-member; an empty name never does. readth and
// writeemfile both branch on this.
bool ismelt(std::string_view name) {
    return !name.empty() && name.back() == 'L';
}

// Einstein temperature from the entropy per atom, kept at 10 K or more; no atoms, or a divisor
// not above 0 (refused where the thermal pressure takes it), gives 10.
bool einsteinatoms(real natoms) {
    // Magnitudes within 0.1 of zero count as no atoms: 0.05 gives false, -0.2 gives true.
    return std::fabs(natoms) >= 0.1L;
}
real einsteintheta(real S, real natoms) {
    real theta = 0;
    if (einsteinatoms(natoms) && einsteindivisor(S, natoms) > 0)
        theta = std::nearbyint(10636.0L / einsteindivisor(S, natoms));
    return theta < 10 ? 10 : theta;
}

// A value of end-member t's record, `what` naming it with the end-member.
real value(CalibReader& rd, const tdrec& t, std::string_view what) {
    // Builds the text handed to the reader with each request, for example "cp a of fo" for
    // end-member fo.
    return rd.number(std::string(what) + " of " + t.name);
}

// The four coefficients of the heat capacity, a + bT + cT^-2 + dT^-1/2 (kJ/K).
void heatcapacity(CalibReader& rd, tdrec& t) {
    // The four coefficients are read in the order of the file's columns; swapping two calls would
    // swap the stored coefficients.
    t.cpa = value(rd, t, "cp a");
    t.cpb = value(rd, t, "cp b");
    t.cpc = value(rd, t, "cp c");
    t.cpd = value(rd, t, "cp d");
}

// The thermal expansion line (a0, kept with the line's remaining text) and the start of the
// compressibility line: K0 (kbar) and K0'.
void expansionandk0(CalibReader& rd, tdrec& t) {
    // After a0 the rest of that line goes to slot 5, so K0 and K0' are read from the next line.
    // The caller stores that next line's rest in slot 7, after any kmelt.
    t.a0 = value(rd, t, "a0");
    t.linetext[5] = rd.resttext();
    t.K0 = value(rd, t, "K0");
    t.K0p = value(rd, t, "K0'");
}

// Reads the Landau line (Tc, Smax, Vmax). Its remaining text goes to slot 8, the slot the
// Bragg-Williams line and the type-8 line also use, since a record reads only one of these three
// lines.
void landauline(CalibReader& rd, tdrec& t) {
    t.tcrit = value(rd, t, "Tc");
    t.Smax = value(rd, t, "Smax");
    t.Vmax = value(rd, t, "Vmax");
    t.linetext[8] = rd.resttext();
}

// Reads the Bragg-Williams line: four real values, then odn as a whole number, then odf. The rest
// of the line goes to slot 8.
void bwline(CalibReader& rd, tdrec& t) {
    t.od1 = value(rd, t, "od1");
    t.od2 = value(rd, t, "od2");
    t.od3 = value(rd, t, "od3");
    t.od4 = value(rd, t, "od4");
    t.odn = rd.integer("odn of " + t.name);
    t.odf = value(rd, t, "odf");
    t.linetext[8] = rd.resttext();
}

// The thermodynamic values of a record as read, each within the range every reader of
// end-member data takes, and each with a text that reads back as it for the files the
// calibration writes; the values formed from others (K0'', and theta where it is not read)
// follow from these.
void checkvalues(const tdrec& t, bool layout7, std::string_view file) {
    const auto check = [&](std::string_view what, real x) {
        // Each value goes through both checks under the same label, for example "K0 of fo".
        checkemvalue("readth", t.name, what, x, file);
        checkwritable("readth", std::string(what) + " of " + t.name, x, file);
    };
    check("H", t.H);
    check("sd(H)", t.sdH);
    check("S", t.S);
    check("V", t.V);
    // This is the same test that readth uses to pick the Einstein form. A code-4 record in mode 7
    // is checked on cp 1, cp 2 and theta; the same record in mode 6 is checked on cp a to cp d.
    if (layout7 && t.tdcode >= 3 && t.tdcode <= 5) {
        check("cp 1", t.cpalt1);
        check("cp 2", t.cpalt2);
        check("theta", t.theta);
    } else {
        check("cp a", t.cpa);
        check("cp b", t.cpb);
        check("cp c", t.cpc);
        check("cp d", t.cpd);
    }
    check("a0", t.a0);
    check("K0", t.K0);
    check("K0'", t.K0p);
    check("kmelt", t.kmelt);
    check("Tc", t.tcrit);
    check("Smax", t.Smax);
    check("Vmax", t.Vmax);
    check("od1", t.od1);
    check("od2", t.od2);
    check("od3", t.od3);
    check("od4", t.od4);
    check("odf", t.odf);
    check("extra value", t.type8value);
}

// What a dataset written from a record keeps of it. The writers give each value as read, and the
// extra values of a record only when they are there: Landau values with Smax above 0,
// Bragg-Williams values with n of 1 or more, the value of type 8 when it is not 0. A record whose
// code asks for values the dataset would leave out could not be read back.
void checkwritten(const tdrec& t, std::string_view file) {
    // The rule text names the record's code. For code 4 it reads "must be above 0 in a record of
    // type code 4, or a dataset written from it leaves out", and the branch below completes it.
    const std::string rule = "must be above 0 in a record of type code " +
                             std::to_string(t.tdcode) + ", or a dataset written from it leaves out";
    // Codes 1 and 4 need Smax above 0, codes 2 and 5 need odn of at least 1, and code 8 needs a
    // nonzero extra value. Records with any other code pass without a check here.
    if (t.tdcode == 1 || t.tdcode == 4) {
        checkinput(t.Smax > 0, "readth", "Smax of " + t.name, t.Smax, rule + " its Landau values",
                   file);
    } else if (t.tdcode == 2 || t.tdcode == 5) {
        checkinput(t.odn >= 1, "readth", "odn of " + t.name, t.odn,
                   rule + " its Bragg-Williams values", file);
    } else if (t.tdcode == 8) {
        checkinput(t.type8value != 0, "readth", "extra value of " + t.name, t.type8value,
                   "must not be 0 in a record of type code 8, or a dataset written from it leaves "
                   "it out",
                   file);
    }
}

// Every composition as a run of the dataset written from the file can take it: as elements where
// it gives no oxygen, and as oxides where some end-member of the file does (a run with that one);
// and the compositions together, as a run with every end-member of the file makes its components
// (each component's amounts over the end-members whole numbers of 16 bits over one common
// denominator of 16 bits).
void checkcompositions(const Calibration& cal, std::string_view file) {
    // Ensures that a record's formula pairs always fit into one CompositionPairs.
    static_assert(maxformula <= maxpairs);
    // The vector has one slot more than there are end-members, so end-member i uses slot i from 1
    // to ntp and slot 0 stays empty.
    std::vector<CompositionPairs> pairs(static_cast<std::size_t>(cal.ntp) + 1);
    bool anyoxygen = false;
    for (int16 i = 1; i <= cal.ntp; ++i) {
        const tdrec& t = cal.tda[i];
        CompositionPairs& p = pairs[static_cast<std::size_t>(i)];
        p.ncompel = t.nel;
        for (int k = 1; k <= t.nel; ++k) {
            p.compel[k] = t.formulael[k];
            p.compamt[k] = t.formulaamt[k];
            // This turns true as soon as any end-member of the file has the oxygen element in its
            // formula.
            anyoxygen = anyoxygen || t.formulael[k] == oxygenelement;
        }
    }
    for (int16 i = 1; i <= cal.ntp; ++i) {
        const CompositionPairs& p = pairs[static_cast<std::size_t>(i)];
        bool oxygen = false;
        // Checks whether this end-member's own formula contains oxygen.
        for (int k = 1; k <= p.ncompel; ++k) oxygen = oxygen || p.compel[k] == oxygenelement;
        // A composition without oxygen is checked as elements. When some end-member of the file
        // has oxygen, every composition is also checked as oxides, so an oxygen-free one is
        // checked both ways.
        if (!oxygen) checkcomposition("readth", cal.tda[i].name, p, false, file);
        if (anyoxygen) checkcomposition("readth", cal.tda[i].name, p, true, file);
    }
    // A scratch dataset holding every end-member is built and passed to makeoxides. ds and c are
    // heap objects that live only for this call.
    ComponentTable table;
    fillcomponenttable(table);
    const auto ds = std::make_unique<Dataset>();
    const auto c = std::make_unique<icmatrix>();
    ds->dsfilename = std::string(file);
    ds->nem = cal.ntp;
    for (int16 i = 1; i <= cal.ntp; ++i) {
        ds->emnames[i] = cal.tda[i].name;
        ds->comp[i] = pairs[static_cast<std::size_t>(i)];
    }
    makeoxides(table, false, *ds, *c);
}

}  // namespace

// Reads the whole end-member file into cal.tda and sets cal.ntp, cal.dsmode and cal.oldlayout.
// Stops the run on any malformed or out-of-range record.
void readth(Session& ses, Calibration& cal, InFile& f) {
    putstr(ses, 1, "reading thermodynamic data", 1, logmask);
    CalibReader rd(f, "readth");
    // The first line gives the dataset mode. The rest of that line is dropped and the next line
    // skipped, which matches the mode line and the blank line that writeemfile writes.
    cal.dsmode = rd.integer("dataset mode");
    rd.droprest();
    rd.skipline();
    // Mode 5 is the old layout. cal.oldlayout keeps the flag so that writeemfile later adds the
    // calorimetric table.
    const bool old = cal.dsmode == 5;
    cal.oldlayout = old;
    int16 count = 0;
    strings words;
    int16 n = 0;
    for (;;) {
        // Reaching the end of the file before a "*" line stops the run.
        if (!rd.rawline(words, n))
            bomb("readth", "no \"*\" at the end of the end-members", yourfault);
        // Blank lines between records are passed over.
        if (n == 0) continue;
        if (sameword(words[1], "*")) break;
        ++count;
        // The limit is checked before the record is touched, so cal.tda[count] stays within
        // maxntp.
        if (count > maxntp) bomb("readth", "too many end-members (increase maxntp)", yourfault);
        putstr(ses, 0, "  " + realstr(count) + ")  " + words[1], 1, logmask);
        tdrec& t = cal.tda[count];
        // The slot is reset because an old-layout record of code 0 is dropped at the end of the
        // loop and its slot reused; without the reset its values would carry into the next record.
        t = tdrec{};
        t.name = str22(words[1]);
        // With exactly two words, or with a third word whose first byte is 165, the label is the
        // second word alone. Any other third word is joined to the second with "_", for example
        // "fo Mg2SiO4 x" gives the label "Mg2SiO4_x". A single word leaves the label empty.
        if (n == 2 || (n >= 3 && static_cast<unsigned char>(words[3][0]) == 165)) {
            t.label = n >= 2 ? words[2] : std::string();
        } else if (n >= 3) {
            t.label = str22(words[2] + "_" + words[3]);
        }
        for (;;) {
            // The formula is a run of pairs, each an element number and then an amount, ended by
            // an element number of 0.
            const int16 el = rd.integer("element number in the composition of " + t.name);
            if (el == 0) break;
            ++t.nel;
            // The count is checked before storing, so formulael and formulaamt are never written
            // past maxformula.
            if (t.nel > maxformula) {
                bomb("readth", "too many formula pairs" + maxtext(maxformula), yourfault);
            }
            checkelementindex("readth", t.name, el, f.name());
            t.formulael[t.nel] = el;
            t.formulaamt[t.nel] = rd.number("amount of element " + std::to_string(el) +
                                            " in the composition of " + t.name);
            checkelementamount("readth", t.name, el, t.formulaamt[t.nel], f.name());
            checkwritable(
                "readth",
                "amount of element " + std::to_string(el) + " in the composition of " + t.name,
                t.formulaamt[t.nel], f.name(), true);
            // natoms is the sum of the formula amounts. In the old layout it is then replaced by
            // the natoms value the file gives.
            t.natoms += t.formulaamt[t.nel];
        }
        const bool melt = ismelt(t.name);
        if (old) {
            t.nsite = rd.integer("site count of " + t.name);
            checksitecount("readth", t.name, t.nsite, f.name());
            t.natoms = value(rd, t, "natoms");
            rd.droprest();
            t.H = value(rd, t, "H");
            t.sdH = value(rd, t, "sd(H)");
            // The old layout's code is read as a real number. The rest of this line goes to slot
            // 1, which writeemfile prints beside the calorimetric H rows.
            t.layout5code = value(rd, t, "code");
            t.linetext[1] = rd.resttext();
            t.S = value(rd, t, "S");
            t.sdS = value(rd, t, "sd(S)");
            t.linetext[2] = rd.resttext();
            t.V = value(rd, t, "V");
            t.linetext[3] = rd.resttext();
            // The enthalpy and its sd as read are kept apart. writeemfile lists them as
            // calorimetric data when sd(H) is below 99.
            t.H0 = t.H;
            t.sdH0 = t.sdH;
            heatcapacity(rd, t);
            t.linetext[4] = rd.resttext();
            expansionandk0(rd, t);
            // K0'' is read, but the line after the melt branch replaces it with -K0'/K0 whenever
            // K0 is nonzero. For example K0 = 1250 and K0' = 4 give -0.0032.
            t.K0pp = value(rd, t, "K0''");
            // A melt reads kmelt and keeps theta at 0, which the floor just below then raises to
            // 10. Every other record derives theta from S.
            if (melt) {
                t.kmelt = value(rd, t, "kmelt");
            } else {
                t.theta = einsteintheta(t.S, t.natoms);
            }
            if (t.K0 != 0) t.K0pp = -t.K0p / t.K0;
            if (t.theta < 10) t.theta = 10;
            t.linetext[7] = rd.resttext();
            const real code = t.layout5code;
            if (code == 2) {
                landauline(rd, t);
            } else if (code == 4) {
                bwline(rd, t);
            } else if (code == 3) {
                t.type8value = value(rd, t, "extra value");
                t.linetext[8] = rd.resttext();
            }
            // The old code maps to a type code: a melt gives 7, code 2 gives 1 (Landau), 4 gives 2
            // (Bragg-Williams), 3 gives 8, and any other code gives 6 when V is 0 and 0 otherwise.
            // For example a non-melt record with old code 4 becomes type 2.
            t.tdcode = melt ? 7 : code == 2 ? 1 : code == 4 ? 2 : code == 3 ? 8 : t.V == 0 ? 6 : 0;
        } else {
            // The site count may follow the 0 that ends the formula: a name there is passed over,
            // a word written as a number must be the count.
            if (rd.moreonline()) {
                // If the optional word is not written as a number, nsite keeps its reset value of
                // 0, and checksitecount still sees that value.
                const std::string w = rd.word("site count of " + t.name);
                if (numberword(w))
                    t.nsite = getinteger(whatis(w), w, rd.in("site count of " + t.name));
                checksitecount("readth", t.name, t.nsite, f.name());
            }
            rd.droprest();
            // In the newer layout the type code starts the next line, followed by H, S and V. The
            // rest of each of their lines is kept in slots 1 to 3.
            t.tdcode = rd.integer("type code of " + t.name);
            t.H = value(rd, t, "H");
            t.linetext[1] = rd.resttext();
            t.S = value(rd, t, "S");
            t.linetext[2] = rd.resttext();
            t.V = value(rd, t, "V");
            t.linetext[3] = rd.resttext();
            if (t.tdcode == 7 && !melt) {
                bomb("readth", "melt end-member name does not end in 'L'", yourfault);
            }
            // In mode 7, records of codes 3 to 5 give two heat-capacity values and theta instead
            // of the four coefficients.
            const bool einstein = cal.dsmode == 7 && t.tdcode >= 3 && t.tdcode <= 5;
            if (einstein) {
                t.cpalt1 = value(rd, t, "cp 1");
                t.cpalt2 = value(rd, t, "cp 2");
                t.theta = value(rd, t, "theta");
            } else {
                heatcapacity(rd, t);
            }
            t.linetext[4] = rd.resttext();
            expansionandk0(rd, t);
            if (t.tdcode == 7) t.kmelt = value(rd, t, "kmelt");
            t.linetext[7] = rd.resttext();
            // theta is derived from S only when the file does not give it, that is for records
            // that are neither melts nor Einstein records.
            if (t.tdcode != 7 && !einstein) t.theta = einsteintheta(t.S, t.natoms);
            // The newer layout divides only when K0 is above 0; otherwise K0'' stays at its reset
            // value of 0.
            if (t.K0 > 0) t.K0pp = -t.K0p / t.K0;
            if (t.tdcode == 1 || t.tdcode == 4) {
                landauline(rd, t);
            } else if (t.tdcode == 2 || t.tdcode == 5) {
                bwline(rd, t);
            } else if (t.tdcode == 8) {
                t.type8value = value(rd, t, "extra value");
                t.linetext[8] = rd.resttext();
            }
        }
        // Every record is checked as read, including old-layout records of code 0 that are dropped
        // below.
        checkvalues(t, cal.dsmode == 7, f.name());
        // the thermal pressure of a volume with a bulk modulus takes the theta worked out from S
        const bool einstein = cal.dsmode == 7 && t.tdcode >= 3 && t.tdcode <= 5;
        // The entropy test applies only to non-melt, non-Einstein records that have a nonzero V
        // and K0 and at least 0.1 atoms.
        if (!melt && !einstein && t.V != 0 && t.K0 != 0 && einsteinatoms(t.natoms)) {
            checkeinsteinentropy("readth", t.name, t.S, t.natoms, f.name());
        }
        checktait("readth", "K0' of " + t.name, t.V, t.K0, t.K0p, t.K0pp, f.name());
        checkwritten(t, f.name());
        // The newer layout never reads sd(S), so there it is always 0.1% of S. For example S =
        // 0.095 gives 0.000095.
        if (t.sdS <= 0) t.sdS = 0.001L * t.S;
        // The rest of the last line is dropped and the blank line that separates records is
        // skipped.
        rd.droprest();
        rd.skipline();
        // An old-layout record of code 0 is discarded: count goes back down, so the next record is
        // read into the same slot.
        if (old && t.layout5code == 0) --count;
    }
    // ntp must be set before checkcompositions, which loops from 1 to cal.ntp.
    cal.ntp = count;
    checkcompositions(cal, f.name());
    std::string line = "number of end-members = ";
    addgreal(4, line, count);
    putstr(ses, 1, line, 1, screenmask);
}

// Compares the trimmed name with each end-member using sameword, and the first match sets ix. On a
// miss the run stops when `stop` is set; otherwise ix becomes 0 and the function returns false.
bool posinphname(const Calibration& cal, std::string_view name, int16& ix, bool stop) {
    const std::string want = trim(name);
    for (int16 i = 1; i <= cal.ntp; ++i) {
        if (sameword(want, cal.tda[i].name)) {
            ix = i;
            return true;
        }
    }
    if (stop) bomb("posinphname", want + " is not an end-member name", yourfault);
    ix = 0;
    return false;
}

// The positions returned are indexes into `list`, counted from 1, not end-member indexes. Names
// are compared exactly, so "h2o" does not match. A name listed twice keeps its later position, and
// a species not in the list keeps SpecialPositions' default.
SpecialPositions specialems(const Calibration& cal, const Fixed1<int16, maxlist>& list, int16 n) {
    SpecialPositions sp;
    // n is clipped to maxlist, and entries of 0 or below are skipped, so only real end-member
    // indexes reach cal.tda.
    for (int16 i = 1; i <= n && i <= maxlist; ++i) {
        if (list[i] <= 0) continue;
        const std::string& name = cal.tda[list[i]].name;
        if (name == "H2O") sp.posH2O = i;
        if (name == "crd") sp.poscrd = i;
        if (name == "CO2") sp.posCO2 = i;
        if (name == "fcrd") sp.posfcrd = i;
        if (name == "O2") sp.posO2 = i;
        if (name == "S2") sp.posS2 = i;
    }
    return sp;
}

// Sets up the a-x phases from the end-member names that readth stored, then makes room for the
// experiments' working phases at the bottom of the phase array.
void readax(Session& ses, Run& run, Calibration& cal) {
    putstr(ses, 1, "reading a-x relationships", 1, logmask);
    run.ax.calibaxsuffix = cal.prefs.axsuffix;
    run.dataset.ndsem = cal.ntp;
    // setupphases runs after this copy, so it sees the dataset's names and count.
    for (int16 i = 1; i <= cal.ntp; ++i) run.dataset.dsnames[i] = cal.tda[i].name;
    setupphases(ses, run);
    prectype1& p1 = *run.arrays.prec1;
    // Phases with order variables start from legal values of them; the experiments solve
    // their equilibrium state of order at each run.
    for (int16 i = 1; i <= run.nss; ++i) {
        // Only phases with order variables need a starting Q. If none can be found, the run stops.
        if (!p1[i].hasorder) continue;
        bool wasillegal = false;
        if (!findlegalq(ses, run, i, false, wasillegal, 0, 0)) {
            bomb("readax", "cannot find legal Q guess", yourfault);
        }
    }
    // The room check comes before the shift below, which writes up to slot nphread + maxxpss.
    if (run.nphread + maxxpss > maxss) {
        bomb("readxy", "too many ss -> make maxnp bigger", yourfault);
    }
    for (int16 i = 1; i <= run.nss; ++i) printphaseinfo(ses, run, i);
    // The phases move up by the working slots in which each experiment lays out its own.
    for (int16 i = run.nphread; i >= 1; --i) p1[i + maxxpss] = p1[i];
    // One default-built phase record is copied into each freed slot from 1 to maxxpss.
    const auto empty = std::make_unique<ptype1>();
    for (int16 i = 1; i <= maxxpss; ++i) {
        p1[i] = *empty;
        p1[i].name = "blah";
    }
    // The counts grow by the working slots so that loops over 1..nss and 1..nphread cover them as
    // well.
    run.nphread = narrow16(run.nphread + maxxpss);
    run.nss = narrow16(run.nss + maxxpss);
    cal.xpphasenames.clear();
    for (int16 i = 1; i <= run.nphread; ++i) cal.xpphasenames.push_back(p1[i].name);
    cal.axread = true;
    run.dataset.dsmode = cal.dsmode;
    run.dataset.newspfluid = true;
    run.runftype = ftype::ih2oco2;
}

// Removes a leading "{" and a trailing "}", or a leading "%" with the character after it. "{abc}"
// gives "abc" and "% abc" gives "abc". Any input of at most one character gives "" before
// trimming, so "x" gives "".
std::string stripbraces(std::string_view s) {
    if (s.size() <= 1) return {};
    std::string t = trim(s);
    if (!t.empty() && t[0] == '{') {
        t.erase(0, 1);
        if (!t.empty() && t.back() == '}') t.pop_back();
    } else if (!t.empty() && t[0] == '%') {
        t.erase(0, t.size() >= 2 ? 2 : t.size());
    }
    return t;
}

void writeemfile(Session& ses, Calibration& cal) {
    OutFile out;
    std::string filename;
    // The suffix plus "-i.txt" is cut to 22 characters before the file is opened.
    std::string namepart = cal.prefs.emsuffix + "-i.txt";
    if (namepart.size() > 22) namepart.resize(22);
    openwrite(filename, "ds-em", namepart, out);
    std::string text;
    auto line = [&](const std::string& s) { text += s + "\n"; };
    // The dataset written before may have turned an old-layout file's layout to 6.
    const bool old = cal.oldlayout;
    if (old) {
        const std::string rule(64, '-');
        ses.console.write("\n" + rule + "\n" +
                          "with dsmode = 5 at the top of the emfile, the emifile contains\n" +
                          "(1) the data in the new emfile format, AND (2) the H calorimetric\n" +
                          "data to put at the head of the xpfile. (Edit/rename/cut & paste)\n" +
                          rule + "\n");
    }
    // An old-layout file is written as mode 6, since its records now carry type codes of the newer
    // layout.
    line(old ? "6" : std::to_string(cal.dsmode));
    line("");
    for (int16 i = 1; i <= cal.ntp; ++i) {
        const tdrec& t = cal.tda[i];
        const bool melt = ismelt(t.name);
        const bool einstein = cal.dsmode == 7 && t.tdcode >= 3 && t.tdcode <= 5;
        // Builds a remark from a kept line text, for example "{from fit}" becomes "% from fit".
        const auto rem = [&](int k) { return "% " + stripbraces(t.linetext[k]); };
        std::string l1 = t.name;
        // Names are padded to 8 columns, and names of 8 characters or more get one space before
        // the label.
        l1 += spaces(l1.size() < 8 ? static_cast<int>(8 - l1.size()) : 1);
        line(l1 + t.label);
        FieldLine l2(spaces(7));
        for (int k = 1; k <= t.nel; ++k) {
            l2 << intfield(t.formulael[k], 2) << exactfield(t.formulaamt[k], 8, 2, true)
               << spaces(3);
        }
        // The formula pairs are followed by the "0" that ends them and then the site count, which
        // is the order readth reads in the newer layout.
        line(l2.text() + "  0  " + std::to_string(t.nsite));
        // The type code and H share one line with no remark. Slot 1's text is written only in the
        // old layout's calorimetric lines.
        line((FieldLine() << intfield(t.tdcode, 3) << fixfield(t.H, 12, 3)).text());
        line(exactfield(t.S, 15, 5) + spaces(35) + rem(2));
        line(exactfield(t.V, 15, 4) + spaces(35) + rem(3));
        // This uses the same Einstein test as readth, so the cp line holds what readth will read
        // back.
        if (einstein) {
            line((FieldLine() << exactfield(t.cpalt1, 15, 5) << exactfield(t.cpalt2, 15, 10)
                              << exactfield(t.theta, 9, 1))
                     .text() +
                 spaces(11) + rem(4));
        } else {
            line((FieldLine() << exactfield(t.cpa, 15, 4) << exactfield(t.cpb, 15, 9)
                              << exactfield(t.cpc, 9, 1) << exactfield(t.cpd, 10, 4))
                     .text() +
                 " " + rem(4));
        }
        line(exactfield(t.a0, 15, 7) + spaces(35) + rem(5));
        // Only melts carry kmelt on the compressibility line. The padding differs so that the
        // remark lines up in both forms.
        if (melt) {
            line((FieldLine() << exactfield(t.K0, 15, 2) << exactfield(t.K0p, 6, 2)
                              << exactfield(t.kmelt, 10, 5))
                     .text() +
                 spaces(19) + rem(7));
        } else {
            line((FieldLine() << exactfield(t.K0, 15, 2) << exactfield(t.K0p, 6, 2)).text() +
                 spaces(29) + rem(7));
        }
        // The code decides which extra line, if any, is written; checkwritten has already made
        // sure the values that line needs are present.
        if (t.tdcode == 1 || t.tdcode == 4) {
            line((FieldLine() << exactfield(t.tcrit, 15, 0) << exactfield(t.Smax, 9, 5)
                              << exactfield(t.Vmax, 8, 4))
                     .text() +
                 spaces(18) + rem(8));
        } else if (t.tdcode == 2 || t.tdcode == 5) {
            line((FieldLine() << exactfield(t.od1, 12, 2) << exactfield(t.od2, 8, 4)
                              << exactfield(t.od3, 7, 2) << exactfield(t.od4, 8, 4)
                              << intfield(t.odn, 6) << exactfield(t.odf, 7, 2))
                     .text() +
                 spaces(2) + rem(8));
        } else if (t.tdcode == 8) {
            line(exactfield(t.type8value, 12, 4) + spaces(38) + rem(8));
        }
        line("");
    }
    line("*");
    // The old layout adds a table of H and sd(H) as read, for records whose sd(H) is below 99.
    // Each name is right-aligned in 6 columns and the table ends with a line "0".
    if (old) {
        for (int16 i = 1; i <= cal.ntp; ++i) {
            const tdrec& t = cal.tda[i];
            if (t.sdH0 >= 99) continue;
            std::string name = t.name;
            if (name.size() < 6) name.insert(0, 6 - name.size(), ' ');
            line((FieldLine("1  " + name) << exactfield(t.H0, 12, 2) << exactfield(t.sdH0, 9, 2))
                     .text() +
                 "    % " + stripbraces(t.linetext[1]));
        }
        line("0");
    }
    // The whole text is built in memory and written with one fwrite. A short write or a failing
    // close stops the run.
    if (std::fwrite(text.data(), 1, text.size(), out.f) != text.size() || std::fclose(out.f) != 0) {
        bomb("writeemfile", "problems writing " + filename, yourfault);
    }
    out.f = nullptr;
}

}  // namespace qv
