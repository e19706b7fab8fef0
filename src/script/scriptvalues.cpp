/*
 * Turns the words of one script line into typed values and checks them for the keyword readers.
 * `scriptvalues` fills the 1-based slots of `r.v` (word, type, integer and real) for the words
 * after the keyword. The single-value, list and range readers then check those slots and report
 * through `scriptmessage`. A failed single or list check goes through `failed`, which stops the
 * run under "strictscripting" and otherwise counts the problem. Range problems are always only
 * counted, and the reader falls back to defaults.
 */
#include <string>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "script/scriptreader.hpp"
#include "textio/channels.hpp"
#include "textio/inputcheck.hpp"
#include "textio/numfmt.hpp"

namespace qv {
namespace {

// Pressures print with 4 decimals below 0.1 kbar so that pminimum (0.0009) stays visible.
std::string pstr(real p) {
    return realfixstr(p < 0.1L ? 4 : 1, true, p);
}

// Builds a temperature label: the number from `realstr`, then a one-byte mark, then "C".
std::string degc(real t) {
    return realstr(t) +
           "\xA1"
           "C";
}

// A limit of the T range in degrees C as the script reader takes it when written out: the
// limit itself, written in a script, is within the range.
real limitasread(std::string_view text) {
    // The limits are parsed from text with the same `str2real` that parses script values, so a
    // limit written in a script compares equal to the stored one.
    real x = 0;
    std::string msg;
    // A failure here can only come from the literal text below, so it is reported as `myfault`.
    if (!str2real(text, x, msg)) bomb("limitasread", msg, myfault);
    return x;
}

const real tlowc = limitasread("9.85");      // 283 K
const real thighc = limitasread("2726.85");  // 3000 K

// After a reader's message: stop under "strictscripting", else count the problem and say what
// happens next.
bool failed(ScriptReader& r, const char* strictmessage, const char* followup) {
    // The strict case calls `bomb` before anything is counted. Otherwise the problem count goes up
    // and the follow-up line is printed. The result is always false, so a reader can write `return
    // failed(...)`.
    if (r.s.strictscriptingon) bomb("reading script for " + r.keyword, strictmessage, yourfault);
    ++r.ses.prefs.scriptproblems;
    putstr(r.ses, 0, followup, 1, screenlogmask);
    return false;
}

// A range reader's message: always counted, never strict.
void rangeproblem(ScriptReader& r, const std::string& text) {
    // Unlike `failed`, this never consults "strictscripting", so a bad range never stops the run.
    scriptmessage(r, text);
    ++r.ses.prefs.scriptproblems;
}

const char* const correctit = "info in the script needs to be corrected";

}  // namespace

std::string inquotes(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

std::string scriptfilename(const ScriptSettings& s) {
    return "qv-" + s.scriptsuffix + ".txt";
}

// An amount of exactly zero gives the rule unchanged. Any other amount appends the note about
// amounts below 1e-8 being taken as zero.
std::string zerobulkrule(real amount, const std::string& rule) {
    if (amount == 0) return rule;
    return rule + ": an amount below 1e-8 in the bulk scaled to a total of 100 is taken as zero";
}

std::string scriptfilename(const ScriptReader& r) {
    return scriptfilename(r.s);
}

void checkscriptp(const ScriptReader& r, const std::string& what, real p) {
    checkpressure("reading scripts", what, p, scriptfilename(r));
}

void checkscriptt(const ScriptReader& r, const std::string& what, real tc) {
    checktemperature("reading scripts", what, tc, scriptfilename(r));
}

std::string oxidename(const std::string& w) {
    // Both "FeOt" and "FeOtot" become "FeO". Every other name passes through unchanged.
    return w == "FeOt" || w == "FeOtot" ? std::string("FeO") : w;
}

void scriptmessage(ScriptReader& r, const std::string& text) {
    // The text normally starts with ", ", giving a line such as "for bulk, no info given: ...".
    putstr(r.ses, 1, "for " + r.keyword + text, 1, screenlogmask);
}

bool scriptisnumeric(valuetype t) {
    return isnumeric(t);
}

bool iskeyword(const ScriptReader& r, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) {
        // The match is exact and case-sensitive.
        if (r.keyword == n) return true;
    }
    return false;
}

bool isword(const ScriptValues& v, int i) {
    // Slots are numbered from 1, so `i` up to `nscriptvalues` is a given value. Above the count
    // this is false whatever the slot holds.
    return i <= v.nscriptvalues && v.scriptvaltype[i] == valuetype::astring;
}

bool isnumber(const ScriptValues& v, int i) {
    return i <= v.nscriptvalues && isnumeric(v.scriptvaltype[i]);
}

bool isinteger(const ScriptValues& v, int i) {
    return i <= v.nscriptvalues && v.scriptvaltype[i] == valuetype::aninteger;
}

void scriptvalues(ScriptReader& r, const strings& words, int16 nwords, int16 nused) {
    ScriptValues& v = r.v;
    // Every slot is reset first, so values left from the previous line never leak into a shorter
    // one.
    v.scriptvaltype.fill(valuetype::anemptystring);
    v.scriptvalword.fill(std::string());
    v.scriptvalint.fill(0);
    v.scriptvalreal.fill(0);
    // The count is the words after the first `nused`. With 5 words and `nused` = 2, the values are
    // `words[3]` to `words[5]`. A zero or negative count leaves all slots empty.
    v.nscriptvalues = narrow16(nwords - nused);
    if (v.nscriptvalues <= 0) {
        v.nscriptvalues = 0;
        return;
    }
    if (v.nscriptvalues > maxvalues) {
        bomb("reading script for " + r.keyword, "too much info", yourfault);
    }
    const std::string where = "reading script for " + r.keyword;
    for (int i = 1; i <= v.nscriptvalues; ++i) {
        // Words are indexed from 1, like the slots. With `nused` = 1 the first value is
        // `words[2]`.
        const std::string& w = words[nused + i];
        v.scriptvalword[i] = w;
        valuetype t = whatis(w);
        v.scriptvaltype[i] = t;
        std::string msg;
        bool ok = true;
        if (t == valuetype::aninteger) {
            int16 k = 0;
            if (str2int(w, k, msg)) {
                v.scriptvalint[i] = k;
                // An integer also fills its real slot, so the real readers accept integers.
                v.scriptvalreal[i] = k;
            } else {
                // too large for 16 bits: still a good real
                v.scriptvaltype[i] = valuetype::areal;
                ok = str2real(w, v.scriptvalreal[i], msg);
            }
        } else if (t == valuetype::areal) {
            ok = str2real(w, v.scriptvalreal[i], msg);
        } else if (t == valuetype::arational) {
            int16 num = 0;
            int16 den = 1;
            if (str2rational(w, num, den, msg)) {
                v.scriptvalreal[i] = static_cast<real>(num) / static_cast<real>(den);
            } else {
                // a ratio no value can take ("1/0", "0/5", "40000/2"): a word where a number
                // should stand, which the keyword's reader names among the script's problems
                v.scriptvaltype[i] = valuetype::astring;
            }
        }
        // `whatis` already called the word a number. A parse failure here is a disagreement
        // between the two routines, hence `myfault`.
        if (!ok) bomb(where, "number is not a number", myfault);
    }
}

void dropvalues(ScriptValues& v, int n) {
    // Nothing happens if `n` is zero or negative, or if it would drop every value. With 3 values,
    // `dropvalues(v, 3)` leaves all three.
    if (n <= 0 || v.nscriptvalues <= n) return;
    for (int i = n + 1; i <= v.nscriptvalues; ++i) {
        // Each value `i` moves to `i - n`. With 5 values and `n` = 2, values 3 to 5 become 1 to 3.
        v.scriptvaltype[i - n] = v.scriptvaltype[i];
        v.scriptvalword[i - n] = v.scriptvalword[i];
        v.scriptvalint[i - n] = v.scriptvalint[i];
        v.scriptvalreal[i - n] = v.scriptvalreal[i];
    }
    // Every slot from the new count + 1 up to `maxvalues` is cleared, so the moved-from tail reads
    // as empty.
    for (int i = v.nscriptvalues - n + 1; i <= maxvalues; ++i) {
        v.scriptvaltype[i] = valuetype::anemptystring;
        v.scriptvalword[i].clear();
        v.scriptvalint[i] = 0;
        v.scriptvalreal[i] = 0;
    }
    v.nscriptvalues = narrow16(v.nscriptvalues - n);
}

bool scriptreal(ScriptReader& r, real low, real high) {
    const ScriptValues& v = r.v;
    const char* const next = "a real will be prompted for";
    if (v.nscriptvalues < 1) {
        scriptmessage(r, ", no info given: one real expected");
        return failed(r, "real expected", next);
    }
    // Only value 1 is checked. Any further values on the line are left for the caller.
    if (!scriptisnumeric(v.scriptvaltype[1])) {
        scriptmessage(r, ", info given is " + inquotes(v.scriptvalword[1]));
        return failed(r, "real expected", next);
    }
    const real x = v.scriptvalreal[1];
    // Equal limits mean there is no range check. `scriptreal(r, 0, 0)` accepts any number.
    if (low != high && (x < low || x > high)) {
        scriptmessage(r, ", info given is " + inquotes(v.scriptvalword[1]) + ", but limits are " +
                             realfixstr(3, true, low) + " to " + realfixstr(3, true, high));
        return failed(r, "real inappropriate", next);
    }
    return true;
}

bool scriptinteger(ScriptReader& r, int16 low, int16 high) {
    const ScriptValues& v = r.v;
    const char* const next = "an integer will be prompted for";
    if (v.nscriptvalues < 1) {
        scriptmessage(r, ", no info given: one integer expected");
        return failed(r, "integer expected", next);
    }
    // A number too large for 16 bits was stored as a real, so it is refused here as not an
    // integer.
    if (v.scriptvaltype[1] != valuetype::aninteger) {
        scriptmessage(r, ", info given is " + inquotes(v.scriptvalword[1]));
        return failed(r, "integer expected", next);
    }
    const int16 k = v.scriptvalint[1];
    // As with reals, equal limits switch the range check off.
    if (low != high && (k < low || k > high)) {
        scriptmessage(r, ", info given is " + inquotes(v.scriptvalword[1]) + ", but limits are " +
                             realstr(low) + " to " + realstr(high));
        return failed(r, "integer inappropriate", next);
    }
    return true;
}

namespace {

// The words of a list of reals or of integers, and which value types they accept.
struct ListKind {
    const char* plural;   // "reals", "integers"
    const char* counted;  // what the count message calls the values
    const char* notjust;  // the tail of the message for a word of another kind
    bool integersonly;
};

// A list of n values (n = 0: as many as the line gives); n becomes the count taken.
bool scriptlist(ScriptReader& r, int16& n, const ListKind& kind) {
    const ScriptValues& v = r.v;
    const std::string expected = std::string(kind.plural) + " expected";
    if (v.nscriptvalues < 1) {
        scriptmessage(r, ", no info given: one or more " + std::string(kind.plural) + " expected");
        return failed(r, expected.c_str(), correctit);
    }
    if (n > v.nscriptvalues) {
        scriptmessage(r, ", only " + realstr(v.nscriptvalues) + " " + kind.counted +
                             " in a line, but " + realstr(n) + " needed");
        return failed(r, expected.c_str(), correctit);
    }
    const int16 m = n == 0 ? v.nscriptvalues : n;
    for (int i = 1; i <= m; ++i) {
        const valuetype t = v.scriptvaltype[i];
        // An integer list accepts only `aninteger`. A real list accepts any numeric type, integers
        // included.
        const bool ok = kind.integersonly ? t == valuetype::aninteger : scriptisnumeric(t);
        if (!ok) {
            scriptmessage(r, ", info includes " + inquotes(v.scriptvalword[i]) + kind.notjust);
            return failed(r, expected.c_str(), correctit);
        }
    }
    // `n` is written only on success, so on failure the caller still holds its request.
    n = m;
    return true;
}

}  // namespace

bool scriptreals(ScriptReader& r, int16& n) {
    return scriptlist(r, n, {"reals", "numbers", ", not just reals", false});
}

bool scriptintegers(ScriptReader& r, int16& n) {
    return scriptlist(r, n, {"integers", "integers", " not just integers", true});
}

bool scriptstring(ScriptReader& r) {
    // Any word counts as a string, numbers included.
    if (r.v.nscriptvalues >= 1) return true;
    scriptmessage(r, ", no info given: one string expected");
    return failed(r, "string expected", "a string is needed (or will be prompted for)");
}

bool scriptstrings(ScriptReader& r, int16& n) {
    const ScriptValues& v = r.v;
    if (v.nscriptvalues < 1) {
        scriptmessage(r, ", no info given: one or more strings expected");
        return failed(r, "strings expected", correctit);
    }
    if (n > v.nscriptvalues) {
        scriptmessage(r, ", only " + realstr(v.nscriptvalues) + "numbers in line but " +
                             realstr(n) + " needed");
        return failed(r, "strings expected", correctit);
    }
    // No value's type is checked. Numbers are accepted as strings.
    if (n == 0) n = v.nscriptvalues;
    return true;
}

controlboolean scriptprange(ScriptReader& r, real& plow, real& phigh, int k, real pmin, real pmax) {
    // The range is values `k` and `k + 1`. The caller must ensure both exist and are numeric.
    real lo = r.v.scriptvalreal[k];
    real hi = r.v.scriptvalreal[k + 1];
    controlboolean result = controlboolean::yes;
    // A reversed range is swapped and still used, but the result becomes `no`. For example, 10
    // then 5 gives `plow` = 5 and `phigh` = 10.
    if (hi < lo) {
        rangeproblem(r, ", the 2nd P in the P range must be larger than the 1st P");
        std::swap(lo, hi);
        result = controlboolean::no;
    }
    // With both ends out, neither output is written, so the caller's defaults stay.
    if (lo < pmin && hi > pmax) {
        rangeproblem(r, ", the P range needs to be within " + pstr(r.w.scaling.pminimum) +
                            " kbar to " + pstr(pmax) + " kbar; default used");
        return controlboolean::no;
    }
    if (lo < pmin) {
        rangeproblem(r, ", the bottom of the P range needs to be greater than " + pstr(pmin) +
                            " kbar; default used");
        // Only the end that passed is stored. The failed end keeps the caller's default.
        phigh = hi;
        return controlboolean::no;
    }
    if (hi > pmax) {
        rangeproblem(r, ", the top of the P range needs to be less than " + pstr(pmax) +
                            " kbar; default used");
        plow = lo;
        return controlboolean::no;
    }
    plow = lo;
    phigh = hi;
    return result;
}

controlboolean scripttrange(ScriptReader& r, real& tlow, real& thigh, int k) {
    // Values are read in degrees C and stored in K. For example, 500 to 700 gives `tlow` = 773.15
    // and `thigh` = 973.15.
    real lo = r.v.scriptvalreal[k];
    real hi = r.v.scriptvalreal[k + 1];
    controlboolean result = controlboolean::yes;
    if (hi < lo) {
        rangeproblem(r, ", the 2nd T in the T range must be larger than the 1st T");
        std::swap(lo, hi);
        result = controlboolean::no;
    }
    // The checks use degrees C against `tlowc` and `thighc`, before the conversion to K.
    if (lo < tlowc && hi > thighc) {
        rangeproblem(r, ", the T range needs to be within " + degc(tlowc) + " to " + degc(thighc) +
                            "; default used");
        return controlboolean::no;
    }
    if (lo < tlowc) {
        rangeproblem(r, ", the bottom of the T range needs to be greater than " + realstr(tlowc) +
                            " \xA1"
                            "C; default used");
        // As with P, only the end within the limits is converted and stored.
        thigh = hi + 273.15L;
        return controlboolean::no;
    }
    if (hi > thighc) {
        rangeproblem(r, ", the top of the T range needs to be less than " + realstr(thighc) +
                            " \xA1"
                            "C; default used");
        tlow = lo + 273.15L;
        return controlboolean::no;
    }
    tlow = lo + 273.15L;
    thigh = hi + 273.15L;
    return result;
}

controlboolean scriptonep(ScriptReader& r, real& p, int k, real pmin, real pmax) {
    const real x = r.v.scriptvalreal[k];
    // Out of range, `p` is set to a fixed end: `pminimum` below, 1500 above. It is not clamped to
    // `pmin` or `pmax`.
    if (x < pmin) {
        rangeproblem(r,
                     ", the one P needs to be greater than " + pstr(pmin) + " kbar; default used");
        p = r.w.scaling.pminimum;
        return controlboolean::no;
    }
    if (x > pmax) {
        rangeproblem(r, ", the one P needs to be less than " + pstr(pmax) + " kbar; default used");
        p = 1500;  // the highest pressure of any window
        return controlboolean::no;
    }
    p = x;
    return controlboolean::yes;
}

controlboolean scriptonet(ScriptReader& r, real& t, int k) {
    // The conversion to K comes first. The bounds 283 and 3000 are `tlowc` and `thighc` plus
    // 273.15, and an out-of-range T is clamped to the nearer bound.
    const real tk = r.v.scriptvalreal[k] + 273.15L;
    if (tk < 283) {
        rangeproblem(r, ", the one T needs to be greater than " + degc(tlowc) + "; default used");
        t = 283;
        return controlboolean::no;
    }
    if (tk > 3000) {
        rangeproblem(r, ", the one T needs to be less than " + degc(thighc) + "; default used");
        t = 3000;
        return controlboolean::no;
    }
    t = tk;
    return controlboolean::yes;
}

}  // namespace qv
