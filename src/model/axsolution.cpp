// The body of a solution phase in the a-x file: composition variables, end-member proportions,
// the mixing model with its W terms and van Laar sizes, site fractions, and per end-member its
// ideal-mixing activity and options.

#include <cmath>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "model/axsetup.hpp"
#include "model/dataset.hpp"
#include "numerics/intmath.hpp"
#include "textio/inputcheck.hpp"
#include "textio/numfmt.hpp"

namespace qv {

namespace {

// Context name given to bomb and checkinput for most input errors in this file; a few calls pass
// "setupphases" or "read" instead.
constexpr const char* label = "setup phases";

// Builds a default pair name from the letter and the two indices in parentheses; readnonideal
// gives each W term this name until the file supplies its own.
std::string pairname(char letter, int i, int j) {
    return std::string(1, letter) + "(" + realstr(i) + "," + realstr(j) + ")";
}

// Strips "p(" ... ")" (or the given opening) from a name written in that form.
std::string inner(const std::string& name, std::string_view open, std::size_t minlength) {
    // Only names longer than minlength that begin with open are stripped, and the last character
    // is dropped as the closing parenthesis: "p(fo)" with "p(" gives "fo". A name without the
    // opening comes back whole, so namechecks also accepts a bare end-member name.
    if (name.size() > minlength && name.compare(0, open.size(), open) == 0) {
        return name.substr(open.size(), name.size() - open.size() - 1);
    }
    return name;
}

// Least common multiple of dens[1..n], narrowed to 16 bits by li2i; denominators 2 and 3 give 6,
// and n = 0 leaves 1.
int16 lcmden(const makeitype& dens, int16 n) {
    int32 l = 1;
    for (int k = 1; k <= n; ++k) l = lcm(l, dens[k]);
    return li2i(l);
}

// Counts the run of '+' and '-' characters at the end of the name, so "Ca++" gives 2 and "Cl-"
// gives 1. Only the magnitude is kept, not the sign, and a name with no trailing sign gives 0.
int16 charge(std::string_view name) {
    int16 z = 0;
    for (auto it = name.rbegin(); it != name.rend() && (*it == '+' || *it == '-'); ++it) ++z;
    return z;
}

}  // namespace

// Maps an option word to its code. Any spelling of a DQF kind gives optdqf and sets dqfkind to
// that kind's row, 0 to 5. "make", "check" and "exclude" give their own codes. Anything else gives
// 0 and leaves dqfkind at -1. The lone escaped word is kind 0, the same kind as "deltaG".
int optionkeyword(std::string_view w, int& dqfkind) {
    // Each row lists three accepted spellings of one DQF kind; the row index becomes the
    // end-member's dqfkind.
    static constexpr std::string_view dqfwords[][3] = {
        {"deltaG", "DQF", "dqf"},
        {"deltaG(make)", "delG(make)", "\xC6G(make)"},
        {"deltaG(mod)", "delG(mod)", "\xC6G(mod)"},
        {"deltaG(od)", "delG(od)", "\xC6G(od)"},
        {"deltaG(tran)", "delG(tran)", "\xC6G(tran)"},
        {"deltaG(rcal)", "delG(rcal)", "\xC6G(rcal)"},
    };
    dqfkind = -1;
    if (w == "\xC6G") {
        dqfkind = 0;
        return optdqf;
    }
    for (int kind = 0; kind < 6; ++kind) {
        for (const std::string_view d : dqfwords[kind]) {
            if (w == d) {
                dqfkind = kind;
                return optdqf;
            }
        }
    }
    if (w == "make") return optmake;
    if (w == "check") return optcheck;
    if (w == "exclude") return optexclude;
    return 0;
}

// An empty name is never charged; readendmember and compoundcharges use this to tell species from
// neutral end-members.
bool ischarged(std::string_view name) {
    return !name.empty() && (name.back() == '+' || name.back() == '-');
}

// ---------------------------------------------------------------------------------------------
// Expressions

void AxSetup::readexpr(termtype& e, const ptype1& ph, const std::string& prompt) {
    // Reads a sum of nsx products. Each sxterm has coefficient 1 and nx xterms, and each xterm is
    // a rational constant plus nt multiplier-variable pairs. Each count is checked against
    // maxsxterms, maxxterms or maxxtermvars before the loop that fills the fixed arrays runs.
    rd.nextitem("no of sxterms" + prompt);
    const int16 nsx = getinteger(rd.wordtype, rd.word, rd.in("no of sxterms" + prompt));
    if (nsx < 1) bomb(label, "too few sxterms" + prompt, yourfault);
    if (nsx > maxsxterms) bomb(label, "too many sxterms" + maxtext(maxsxterms), yourfault);
    e.nsxterms = nsx;
    for (int i = 1; i <= nsx; ++i) {
        sxtermtype& sx = e.sxterm[i];
        sx.coef = 1;
        rd.nextitem("no of xterms" + prompt);
        const int16 nx = getinteger(rd.wordtype, rd.word, rd.in("no of xterms" + prompt));
        if (nx < 1) bomb(label, "too few x terms" + prompt, yourfault);
        if (nx > maxxterms) bomb(label, "too many x terms" + maxtext(maxxterms), yourfault);
        sx.nxterms = nx;
        for (int j = 1; j <= nx; ++j) {
            xtermtype& x = sx.xterm[j];
            const std::string cprompt = "constant in " + ord(j) + " term" + prompt;
            rd.nextitem(cprompt);
            getrational(rd.wordtype, rd.word, x.constnum, x.constden, rd.in(cprompt));
            const std::string nprompt = "no of terms in " + ord(j) + " term" + prompt;
            rd.nextitem(nprompt);
            const int16 nt = getinteger(rd.wordtype, rd.word, rd.in(nprompt));
            if (nt < 0) bomb(label, "too few terms in x" + prompt, yourfault);
            if (nt > maxxtermvars)
                bomb(label, "too many terms in x" + maxtext(maxxtermvars), yourfault);
            x.nx = nt;
            for (int k = 1; k <= nt; ++k) {
                const std::string of = ord(k) + " of " + ord(j) + " term" + prompt;
                rd.nextitem("mult in " + of);
                getrational(rd.wordtype, rd.word, x.num[k], x.den[k], rd.in("mult in " + of));
                const std::string iprompt = "index/name in " + of;
                rd.nextitem(iprompt);
                int16 idx = 0;
                // A non-numeric word names a variable. It is matched against the part of each
                // longname before '(', so "x(opx)" is found as "x", and the first match wins.
                // solutionbody reads all variables before any expression, so every variable can be
                // named.
                if (rd.wordtype == valuetype::astring && !numberword(rd.word)) {
                    for (int v = 1; v <= ph.nvar && idx == 0; ++v) {
                        const std::string& vn = ph.var[v].longname;
                        if (vn.substr(0, vn.find('(')) == rd.word) idx = narrow16(v);
                    }
                    if (idx == 0) {
                        bomb(label, rd.word + " not a variable name: " + iprompt, yourfault);
                    }
                } else {
                    // A number is a 1-based variable index and must lie in 1..ph.nvar.
                    idx = getinteger(rd.wordtype, rd.word, rd.in(iprompt));
                    if (idx < 1 || idx > ph.nvar) bomb(label, "illegal " + iprompt, yourfault);
                }
                x.idx[k] = idx;
            }
            // An xterm with no variables is only its constant, so a zero constant would add
            // nothing and is refused.
            if (nt == 0 && x.constnum == 0) bomb(label, "zero term" + prompt, yourfault);
        }
    }
}

// Reads one half of a coding-2 ratio as a single sxterm holding a single xterm. Names are not
// looked up among the phase variables; they are collected into names instead. Each new name is
// appended, so "a b a" gives indices 1, 2, 1 and nnames 2. nnames restarts at 0 on every call.
void AxSetup::readratio(termtype& e, const std::string& prompt, xvarnames& names, int16& nnames) {
    nnames = 0;
    e.nsxterms = 1;
    sxtermtype& sx = e.sxterm[1];
    sx.coef = 1;
    sx.nxterms = 1;
    xtermtype& x = sx.xterm[1];
    const std::string cprompt = "constant in 1st term" + prompt;
    rd.nextitem(cprompt);
    getrational(rd.wordtype, rd.word, x.constnum, x.constden, rd.in(cprompt));
    const std::string nprompt = "no of terms in 1st term" + prompt;
    rd.nextitem(nprompt);
    const int16 nt = getinteger(rd.wordtype, rd.word, rd.in(nprompt));
    if (nt < 0) bomb(label, "too few terms in x" + prompt, yourfault);
    if (nt > maxxtermvars) bomb(label, "too many terms in x" + maxtext(maxxtermvars), yourfault);
    x.nx = nt;
    for (int k = 1; k <= nt; ++k) {
        const std::string of = ord(k) + " of 1st term" + prompt;
        rd.nextitem("mult in " + of);
        getrational(rd.wordtype, rd.word, x.num[k], x.den[k], rd.in("mult in " + of));
        const std::string iprompt = "index/name in " + of;
        rd.nextitem(iprompt);
        if (rd.wordtype == valuetype::astring && !numberword(rd.word)) {
            int16 idx = 0;
            for (int v = 1; v <= nnames && idx == 0; ++v) {
                if (names[v] == rd.word) idx = narrow16(v);
            }
            if (idx == 0) {
                ++nnames;
                names[nnames] = rd.word;
                idx = nnames;
            }
            x.idx[k] = idx;
        } else {
            // A number stands for a named quantity by its place; its meaning is the user's.
            x.idx[k] = getinteger(rd.wordtype, rd.word, rd.in(iprompt));
        }
    }
    if (nt == 0 && x.constnum == 0) bomb(label, "zero term" + prompt, yourfault);
}

// ---------------------------------------------------------------------------------------------
// Composition variables

void AxSetup::readvariable(ptype1& ph, int i) {
    // Reads one composition variable in this order: its name, then either a ratio definition
    // (coding 2) or a starting guess, then optional isQ/ODvar and range keywords. The fields below
    // are reset first so values from an earlier read of slot i do not carry over.
    xvartype& v = ph.var[i];
    rd.nextitem(ord(i) + " variable name");
    getname(v.name, rd.wordtype, rd.word, ord(i) + " variable name");
    v.longname = v.name;
    v.guess = 0;
    v.guesssd = 0;
    v.isorder = false;
    v.nnum = 0;
    v.nden = 0;
    v.num.nsxterms = 0;
    v.den.nsxterms = 0;

    if (ph.coding == 2) {
        // With coding 2 the variable is defined by its numerator and denominator, so a number in
        // the guess position is refused. A "-" in place of the ratio consumes the dash and leaves
        // both halves with no sxterms.
        if (rd.nexttype == valuetype::areal) {
            bomb(label, "with coding = 2, omit starting guesses for " + ph.name, yourfault);
        }
        if (rd.nextis("-")) {
            rd.nextitem("numerator in " + v.name);
        } else {
            // Both halves are read through v.lastnames. The numerator's names are therefore copied
            // to numnames before the denominator call overwrites the table.
            readratio(v.num, " of numerator in " + v.name, v.lastnames, v.nlast);
            v.numnames = v.lastnames;
            v.nnum = v.nlast;
            readratio(v.den, " of denominator in " + v.name, v.lastnames, v.nlast);
            v.dennames = v.lastnames;
            v.nden = v.nlast;
        }
    } else {
        const std::string gprompt = "guess for " + v.name;
        rd.nextitem(gprompt);
        v.guess = getsingle(rd.wordtype, rd.word, rd.in(gprompt));
        // A zero guess is refused. An sd outside 0 to 1 is silently reset to 0 rather than
        // refused.
        if (v.guess == 0) bomb(label, gprompt + " is zero", yourfault);
        if (rd.nextis("sd")) {
            // The first nextitem consumes the "sd" keyword; the second reads its value.
            rd.nextitem("sd of " + v.name);
            rd.nextitem("sd of " + v.name);
            v.guesssd = getsingle(rd.wordtype, rd.word, rd.in("sd of " + v.name));
            if (v.guesssd < 0 || v.guesssd > 1) v.guesssd = 0;
        }
    }
    if (rd.nextis("isQ") || rd.nextis("ODvar")) {
        rd.nextitem("order variable " + v.name);
        v.isorder = true;
    }
    // Without a range, these defaults leave upper below lower. A read range can never look like
    // this, because upper < lower is refused when the range is read.
    v.lowerread = 11;
    v.upperread = -11;
    if (rd.nextis("range")) {
        rd.nextitem("range of " + v.name);
        rd.nextitem("lower limit of " + v.name);
        const real lower = getsingle(rd.wordtype, rd.word, rd.in("lower limit of " + v.name));
        rd.nextitem("upper limit of " + v.name);
        const real upper = getsingle(rd.wordtype, rd.word, rd.in("upper limit of " + v.name));
        if (upper < lower) bomb("read", "lower limit > upper limit (1)", yourfault);
        v.lowerread = lower;
        v.upperread = upper;
    }
    v.lower = v.lowerread;
    v.upper = v.upperread;

    // The name is symbol(phase): the phase named must be this one, as read.
    const std::string& nm = v.longname;
    const std::size_t open = nm.find('(');
    // The name needs at least one character before '(', at least one inside the parentheses, and a
    // closing ')'. "x(opx)" passes; "(opx)" and "x()" do not.
    if (open == std::string::npos || open < 1 || open + 3 > nm.size() || nm.back() != ')') {
        bomb(label, "varname, \"" + nm + "\", should be in form \"xyzname(phasename)\"", yourfault);
    }
    const std::string inside = nm.substr(open + 1, nm.size() - open - 2);
    if (inside != ph.longname) {
        bomb(label, "name in " + inside + " must be the same as phasename, " + ph.longname,
             yourfault);
    }
    // When the phase has a suffix, the short name swaps the written phase name for ph.name, while
    // longname keeps the form as read.
    if (!ph.suffix.empty()) v.name = nm.substr(0, open + 1) + ph.name + ")";

    // Q for order parameters, N for site occupancies that order.
    if (nm[0] == 'Q' || nm[0] == 'N') v.isorder = true;
    // solutionbody clears hasorder before reading variables, so it ends up true exactly when some
    // variable of this phase is an order variable.
    if (v.isorder) ph.hasorder = true;
}

// ---------------------------------------------------------------------------------------------
// Mixing model

void AxSetup::readnonideal(ptype1& ph, int16 n) {
    // There is one W per unordered pair of end-members, so n = 4 gives 6. Pair k runs (1,2),
    // (1,3), ..., (n-1,n). solutionbody and namechecks walk the same order, so k indexes the same
    // pair everywhere.
    const int nw = n * (n - 1) / 2;
    if (nw > maxw) bomb(label, "phase too big for auto gammas", yourfault);
    ph.nw = narrow16(nw);
    for (int i = 1; i <= n; ++i) {
        // By default every end-member has size 1 with no T or P dependence; models other than van
        // Laar keep these values.
        ph.alphaa[i] = 1;
        ph.alphab[i] = 0;
        ph.alphac[i] = 0;
    }
    // The default sd of each W is 0 when justrelucb is yes and 2 otherwise. wsddefault marks it
    // for the scaling done later in solutionbody.
    const real sddefault = run.script.justrelucb == controlboolean::yes ? 0 : 2;
    int k = 0;
    for (int i = 1; i < n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            ++k;
            ph.wname[k] = pairname('W', i, j);
            ph.wa[k] = 0;
            ph.wb[k] = 0;
            ph.wc[k] = 0;
            ph.wsd[k] = sddefault;
            ph.wsddefault[k] = true;
        }
    }

    // An ideal model reads no W values: the "ideal" keyword is consumed and the defaults above
    // stay.
    if (rd.nextis("ideal")) {
        ph.model = axtype::ideal;
        rd.nextitem("start of entering w's");
        return;
    }
    if (rd.nextis("sf") || rd.nextis("regular")) {
        ph.model = axtype::symmetric;
    } else if (rd.nextis("asf") || rd.nextis("vanlaar")) {
        ph.model = axtype::vanlaar;
    } else {
        bomb("setupphases", "not recognised (should be ideal, sf or asf)", yourfault);
    }
    rd.nextitem("start of entering w's");

    // Each W is read as its name, then a, b and c of a + bT + cP, then an optional "sd" keyword
    // with a non-negative value. Reading an sd clears the W's default flag.
    for (k = 1; k <= nw; ++k) {
        const std::string defaultname = ph.wname[k];
        rd.nextitem(defaultname);
        getname(ph.wname[k], rd.wordtype, rd.word, defaultname);
        const std::string& wn = ph.wname[k];
        rd.nextitem("a in w=a+bT+cP in " + wn);
        ph.wa[k] = getsingle(rd.wordtype, rd.word, rd.in("a in w=a+bT+cP in " + wn));
        rd.nextitem("b in w=a+bT+cP in " + wn);
        ph.wb[k] = getsingle(rd.wordtype, rd.word, rd.in("b in w=a+bT+cP in " + wn));
        rd.nextitem("c in w=a+bT+cP in " + wn);
        ph.wc[k] = getsingle(rd.wordtype, rd.word, rd.in("c in w=a+bT+cP in " + wn));
        if (rd.nextis("sd")) {
            rd.nextitem("expecting to enter sd(w)");
            rd.nextitem("sd for " + wn);
            ph.wsd[k] = getsingle(rd.wordtype, rd.word, rd.in("sd for " + wn));
            checkinput(ph.wsd[k] >= 0, label, "sd of " + wn + " in " + ph.name, ph.wsd[k],
                       "must not be negative", run.ax.filename);
            ph.wsddefault[k] = false;
        }
    }

    // Van Laar sizes follow, one per end-member in end-member order, and overwrite the defaults of
    // 1, 0, 0.
    if (ph.model == axtype::vanlaar) {
        for (int i = 1; i <= n; ++i) {
            const std::string defaultname = "a(" + realstr(i) + ")";
            rd.nextitem(defaultname);
            std::string sizename;
            getname(sizename, rd.wordtype, rd.word, defaultname);
            // The written size name is checked against the end-member once that is read.
            sizenames[i] = sizename;
            const std::string head = "value of " + sizename;
            rd.nextitem(head + "a, in a + bT + cP");
            ph.alphaa[i] = getsingle(rd.wordtype, rd.word, rd.in(head + "a, in a + bT + cP"));
            rd.nextitem(head + "b, in a + bT + cP");
            ph.alphab[i] = getsingle(rd.wordtype, rd.word, rd.in(head + "b, in a + bT + cP"));
            rd.nextitem(head + "c, in a + bT + cP");
            ph.alphac[i] = getsingle(rd.wordtype, rd.word, rd.in(head + "c, in a + bT + cP"));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// End-member options

int AxSetup::optioncode(std::string_view prompt) const {
    // Peeks at the next word without consuming it. End of input gives 0, a number gives that
    // number as the code, and a word gives its optionkeyword code.
    if (rd.ended()) return 0;
    if (numberword(rd.next)) return getinteger(rd.nexttype, rd.next, rd.in(prompt));
    int kind = 0;
    return optionkeyword(rd.next, kind);
}

// The code comes from the peeked word, which is then consumed. dqfkindofword is set only when the
// consumed word is a string naming a DQF kind, so a numeric code leaves it at -1.
int AxSetup::readoptionword(std::string_view prompt, int& dqfkindofword) {
    const int code = optioncode(prompt);
    rd.nextitem(prompt);
    dqfkindofword = -1;
    if (rd.wordtype == valuetype::astring) optionkeyword(rd.word, dqfkindofword);
    return code;
}

// The a, b and c values go straight into the end-member through the references in d. bshift is
// added to b after b is read.
void AxSetup::readdqf(const DqfFields& d, int16 nmake, const std::string& emname, real bshift) {
    if (calib) bomb(label, "DQF not allowed in lsqds", yourfault);
    if (!ds190 && nmake == 0) {
        bomb(label, "need to \"make\" end-member before DQF-ing it", yourfault);
    }
    // A non-numeric word right after the DQF option is refused, so the three values must follow it
    // directly.
    if (rd.nexttype == valuetype::astring && !numberword(rd.next)) {
        bomb(label, "keyword after DQF not allowed now (include in make)", yourfault);
    }
    const std::string tail = " in a+bT+cP in DQF term for " + emname;
    rd.nextitem("a" + tail);
    d.a = getsingle(rd.wordtype, rd.word, rd.in("a" + tail));
    rd.nextitem("b" + tail);
    d.b = getsingle(rd.wordtype, rd.word, rd.in("b" + tail));
    d.b += bshift;
    rd.nextitem("c" + tail);
    d.c = getsingle(rd.wordtype, rd.word, rd.in("c" + tail));
}

// Reads nmake (name, coefficient) entries. Each entry may start with an action word, which is only
// peeked and is consumed only when it is one of the four accepted words. Coefficients are stored
// as whole numbers over the common denominator makeden: 1/2 and 1/3 give makeden 6 with
// coefficients 3 and 2.
void AxSetup::readmake(const MakeFields& m, const std::string& emname, bool mustdiffer) {
    const std::string nprompt = "no of end-members to construct " + emname;
    rd.nextitem(nprompt);
    m.nmake = getinteger(rd.wordtype, rd.word, rd.in(nprompt));
    if (calib && m.nmake != 1)
        bomb(label, "several end-member make not allowed in lsqds", yourfault);
    if (m.nmake < 1) bomb(label, "too few end-members to construct " + emname, yourfault);
    if (m.nmake > maxmake) {
        bomb(label, "too many end-members to construct " + emname + maxtext(maxmake), yourfault);
    }
    makeitype nums;
    makeitype dens;
    for (int k = 1; k <= m.nmake; ++k) {
        m.action[k] = makeactiontype::notspecified;
        const std::string aprompt = "action for end-members in making " + emname;
        std::string action;
        getname(action, rd.nexttype, rd.next, aprompt);
        if (action == "ordered" || action == "disordered" || action == "equilibrium" ||
            action == "equil") {
            m.action[k] = action == "ordered"      ? makeactiontype::ordered
                          : action == "disordered" ? makeactiontype::disordered
                                                   : makeactiontype::equilibrium;
            rd.nextitem(aprompt);
        }
        const std::string cprompt = "names of end-members to construct " + emname;
        rd.nextitem(cprompt);
        getname(m.names[k], rd.wordtype, rd.word, cprompt);
        checkdsname(run.dataset, m.names[k], run.ax.filename);
        // When mustdiffer is set and not calibrating, a constructing end-member may not have the
        // same name as the one being made.
        if (mustdiffer && !calib && m.names[k] == emname) {
            bomb("setupphases",
                 "names: end-member, " + emname + ", and name in make, " + m.names[k] +
                     ", must be different",
                 yourfault);
        }
        const std::string kprompt = "coeffs of end-members to construct " + emname;
        rd.nextitem(kprompt);
        getrational(rd.wordtype, rd.word, nums[k], dens[k], rd.in(kprompt));
    }
    m.makeden = lcmden(dens, m.nmake);
    for (int k = 1; k <= m.nmake; ++k) {
        m.coef[k] = li2i(int32{nums[k]} * m.makeden / dens[k]);
    }
}

// Sets td[18] and td[19] to the two charges, or to 0 when no made species is charged. A charged
// compound must be exactly two charged species, in mean form and charge-balanced. For a solution
// end-member, 1/3 "Ca++" with 2/3 "Cl-" gives makeden 3 and coefficients 1 and 2. Their sum is 3,
// and 1·2 = 2·1.
void AxSetup::compoundcharges(const MakeFields& m, tdvector& td, bool purephase) {
    td[18] = 0;
    td[19] = 0;
    bool anycharged = false;
    for (int k = 1; k <= m.nmake; ++k) anycharged = anycharged || ischarged(m.names[k]);
    if (!anycharged) return;
    if (m.nmake != 2)
        bomb("setupphases", "must be just 2 charged species in a compound", yourfault);
    if (!ischarged(m.names[1]) || !ischarged(m.names[2])) {
        bomb("setupphases", "all species in a compound must be charged", yourfault);
    }
    const int32 z1 = charge(m.names[1]);
    const int32 z2 = charge(m.names[2]);
    const int32 c1 = m.coef[1];
    const int32 c2 = m.coef[2];
    // A solution end-member is one formula unit of the compound; a pure phase carries the two
    // species in equal amounts.
    const bool meanform = purephase ? c1 == c2 : c1 + c2 == m.makeden;
    if (!meanform) bomb("setupphases", "compound not in mean form", yourfault);
    // Charges are magnitudes from charge(), so balance compares c1·z1 with c2·z2 and ignores
    // signs. In a pure phase, where c1 equals c2, this requires equal charges.
    if (c1 * z1 != c2 * z2) bomb("setupphases", "compound not charged-balanced", yourfault);
    td[18] = static_cast<real>(z1);
    td[19] = static_cast<real>(z2);
}

// ---------------------------------------------------------------------------------------------
// End-members

void AxSetup::readendmember(ptype1& ph, int i) {
    // Reads one end-member in this order: its name, the ideal-activity constant, its site-fraction
    // terms, then option words until optioncode peeks a 0.
    ssemtype& em = ph.em[i];
    em.excluded = false;
    const std::string nprompt = "end-member name in " + ph.name;
    rd.nextitem(nprompt);
    getname(em.name, rd.wordtype, rd.word, nprompt);

    const std::string cprompt = "normalisation constant in tmf for " + em.name;
    rd.nextitem(cprompt);
    em.tmfconst = getsingle(rd.wordtype, rd.word, rd.in(cprompt));
    // Records whether the constant was written as a rational, alongside its value.
    em.tmfrational = rd.wordtype == valuetype::arational;
    checkinput(em.tmfconst > 0, label, "ideal-activity constant of " + em.name + " in " + ph.name,
               em.tmfconst, "must be above 0", run.ax.filename);

    const std::string tprompt = "no of sf terms in tmf for " + em.name;
    rd.nextitem(tprompt);
    em.ntmf = getinteger(rd.wordtype, rd.word, rd.in(tprompt));
    if (em.ntmf < 1) bomb(label, "too few terms in tmf for " + em.name, yourfault);
    if (em.ntmf > maxtmf) {
        bomb(label, "too many terms in tmf for " + em.name + maxtext(maxtmf), yourfault);
    }
    real maxp = 0;
    for (int k = 1; k <= em.ntmf; ++k) {
        tmftermtype& f = em.tmf[k];
        const std::string sprompt = "name for " + ord(k) + " sf term in tmf for " + em.name;
        rd.nextitem(sprompt);
        if (rd.wordtype != valuetype::astring)
            bomb(label, rd.word + " not a " + sprompt, yourfault);
        f.sf = 0;
        // The site-fraction name must already be in ph.sfname, which is why solutionbody reads
        // site fractions before end-members.
        for (int s = 1; s <= ph.nsf && f.sf == 0; ++s) {
            if (ph.sfname[s] == rd.word) f.sf = narrow16(s);
        }
        if (f.sf == 0) bomb(label, rd.word + " not a sf name: " + sprompt, yourfault);
        const std::string pprompt = "power for " + ord(k) + " sf term in tmf for " + em.name;
        rd.nextitem(pprompt);
        getrational(rd.wordtype, rd.word, f.pnum, f.pden, rd.in(pprompt));
        const real power = static_cast<real>(f.pnum) / static_cast<real>(f.pden);
        checkinput(power > 0, label, "site multiplicity (" + pprompt + ")", power,
                   "must be above 0", run.ax.filename);
        maxp = std::max(maxp, static_cast<real>(f.pnum) / static_cast<real>(f.pden));
    }
    // The site multiplicity the activity stands for: halves go to the even neighbour.
    const real rounded = std::nearbyint(maxp);
    // Under the default rounding mode, a largest power of 2.5 gives 2 and 1.5 gives 2. A lone 1/2
    // rounds to 0 and is raised to 1.
    em.maxpower = rounded < 1 ? int16{1} : static_cast<int16>(rounded);

    em.dqfkind = -1;
    em.dqfa = 0;
    em.dqfb = 0;
    em.dqfc = 0;
    em.dqfvaried.fill(false);
    em.nmake = 0;
    em.checkden = 0;
    // make holds references into em, so readmake and compoundcharges read and write the
    // end-member's own fields.
    const MakeFields make{em.nmake, em.makeden, em.makenames, em.makecoef, em.makeaction};
    int prevdqf = -1;
    const std::string oprompt = "code for additional end-member info for " + em.name;
    while (optioncode(oprompt) != 0) {
        int kindofword = -1;
        const int code = readoptionword(oprompt, kindofword);
        if (code == optdqf) {
            // A plain "3" takes the kind of a DQF keyword just before it.
            em.dqfkind = narrow16(kindofword >= 0 ? kindofword : std::max(prevdqf, 0));
            readdqf(DqfFields{em.dqfkind, em.dqfa, em.dqfb, em.dqfc}, em.nmake, em.name);
        } else if (code == optmake) {
            readmake(make, em.name, true);
        } else if (code == optcheck) {
            // The check option reads one rational per composition variable and stores them as
            // whole numbers over their common denominator, checkden.
            Fixed1<int16, maxssvars> nums;
            Fixed1<int16, maxssvars> dens;
            int32 l = 1;
            for (int k = 1; k <= ph.nvar; ++k) {
                const std::string xprompt = "coeffs in x defining pure end-members for " + em.name;
                rd.nextitem(xprompt);
                getrational(rd.wordtype, rd.word, nums[k], dens[k], rd.in(xprompt));
                l = lcm(l, dens[k]);
            }
            em.checkden = li2i(l);
            for (int k = 1; k <= ph.nvar; ++k) {
                em.checkcoef[k] = li2i(int32{nums[k]} * em.checkden / dens[k]);
            }
        } else if (code == optexclude) {
            em.excluded = true;
        } else {
            bomb(label, "wrong code in info for " + em.name, yourfault);
        }
        // prevdqf keeps the kind of the word just consumed. After a number or a non-DQF keyword it
        // is -1, so a following bare DQF code falls back to kind 0.
        prevdqf = kindofword;
    }

    // An end-member not made from others must be a dataset name and uncharged. A made one takes
    // its charges from the compound.
    if (em.nmake == 0) {
        checkdsname(run.dataset, em.name, run.ax.filename);
        if (ischarged(em.name)) {
            bomb("setupphases", "charged species not allowed as end-members", yourfault);
        }
        em.td[18] = 0;
        em.td[19] = 0;
    } else {
        compoundcharges(make, em.td, false);
    }
}

// ---------------------------------------------------------------------------------------------
// The whole body

void AxSetup::solutionbody(ptype1& ph, int16 n) {
    // Reading order matters. Variables come first because expressions name them; then proportions
    // and the mixing model; then site fractions, because end-member activities name them;
    // end-members come last.
    ph.hasorder = false;
    for (int i = 1; i <= ph.nvar; ++i) readvariable(ph, i);

    // propnames[i] is kept so namechecks can match it against end-member i.
    for (int i = 1; i <= n; ++i) {
        const std::string pprompt = "name of " + ord(i) + " p var";
        rd.nextitem(pprompt);
        getname(propnames[i], rd.wordtype, rd.word, pprompt);
        readexpr(ph.p[i], ph, " in " + propnames[i]);
    }

    readnonideal(ph, n);

    const std::string sprompt = "no of sf vars for " + ph.longname;
    rd.nextitem(sprompt);
    ph.nsf = getinteger(rd.wordtype, rd.word, rd.in(sprompt));
    // At least two site fractions are required.
    if (ph.nsf < 2) bomb(label, "less than 2 sf vars for " + ph.name, yourfault);
    if (ph.nsf > maxsf) bomb(label, "too many  sf vars for " + ph.name + maxtext(maxsf), yourfault);
    for (int k = 1; k <= ph.nsf; ++k) {
        const std::string nprompt = "name of " + ord(k) + " sf var";
        rd.nextitem(nprompt);
        getname(ph.sfname[k], rd.wordtype, rd.word, nprompt);
        readexpr(ph.sf[k], ph, " in " + ph.sfname[k]);
    }

    for (int i = 1; i <= n; ++i) readendmember(ph, i);

    // Unset W uncertainties scale with the sizes of the pair and the site multiplicity.
    real m = 0;
    // m is the mean site multiplicity, so maxpower 1 and 2 give 1.5. An unset sd of 2 with sizes 1
    // and 1 then becomes 0.5 × (1 + 1) × 2 × 1.5 = 3. This step needs maxpower, so it runs after
    // the end-members are read.
    for (int i = 1; i <= n; ++i) m += ph.em[i].maxpower;
    m /= n;
    int k = 0;
    for (int i = 1; i < n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            ++k;
            if (ph.wsddefault[k]) ph.wsd[k] = 0.5L * (ph.alphaa[i] + ph.alphaa[j]) * ph.wsd[k] * m;
        }
    }

    // Name matching is skipped when calibrating.
    if (!calib) namechecks(ph);

    // Each non-ideal pair gets a gterm recording its W index and its two end-members, in the same
    // pair order as the W terms. With n < 2 there are no pairs and the model falls back to ideal.
    ph.ngterm = 0;
    if (ph.model != axtype::ideal) {
        k = 0;
        for (int i = 1; i < n; ++i) {
            for (int j = i + 1; j <= n; ++j) {
                ++k;
                if (k > maxw) bomb("read", "too many gterms", yourfault);
                ph.gterm[k] = gtermtype{narrow16(k), narrow16(i), narrow16(j)};
            }
        }
        ph.ngterm = narrow16(k);
        if (ph.ngterm == 0) ph.model = axtype::ideal;
    }
}

// Checks that names written in the file agree with the end-members. Each proportion name must be
// p(name) of end-member i, and each van Laar size must be a(name). Each W name W(x,y) must name
// pair i, j in either order, with spaces around the names trimmed.
void AxSetup::namechecks(const ptype1& ph) {
    for (int i = 1; i <= ph.nvar; ++i) {
        const std::string& nm = ph.var[i].name;
        const std::size_t open = nm.find('(');
        if (open == std::string::npos || nm.back() != ')') {
            bomb("setupphases", "name in varname not of form xyz(min)", yourfault);
        }
    }
    for (int i = 1; i <= ph.nem; ++i) {
        const std::string& em = ph.em[i].name;
        if (inner(propnames[i], "p(", 2) != em) {
            bomb("setupphases",
                 "name in propname, \"" + propnames[i] + "\" does not match " + em + " in " +
                     ph.name,
                 yourfault);
        }
    }
    for (int i = 1; i <= ph.nem && ph.model == axtype::vanlaar; ++i) {
        const std::string& em = ph.em[i].name;
        if (inner(sizenames[i], "a(", 2) != em) {
            bomb("setupphases",
                 "name in alphaname, \"" + sizenames[i] + "\" does not match \"" + em + "\" in " +
                     ph.name,
                 yourfault);
        }
    }
    if (ph.model == axtype::ideal) return;
    int k = 0;
    for (int i = 1; i < ph.nem; ++i) {
        for (int j = i + 1; j <= ph.nem; ++j) {
            ++k;
            const std::string pair = inner(ph.wname[k], "W(", 1);
            const std::size_t comma = pair.find(',');
            if (comma == std::string::npos) bomb("setupphases", "W not strictsyntax", yourfault);
            const std::string a = trim(pair.substr(0, comma));
            const std::string b = trim(pair.substr(comma + 1));
            const std::string& ni = ph.em[i].name;
            const std::string& nj = ph.em[j].name;
            if (!((a == ni && b == nj) || (a == nj && b == ni))) {
                bomb("setupphases",
                     "names in  W name, \"" + ph.wname[k] + "\" do not match \"" + ni +
                         "\" and \"" + nj + "\" in " + ph.name,
                     yourfault);
            }
        }
    }
}

}  // namespace qv
