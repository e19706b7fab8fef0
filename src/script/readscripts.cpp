/*
 * Reads a run's script file entry by entry into ScriptSettings and Windows, then reconciles the
 * settings. readscripts first resets everything through scriptdefaults. It then joins each entry's
 * continuation lines with readentry, stops at an entry whose first word starts with '*', splits
 * off any yes/no switch word, stores the values with scriptvalues, and passes the entry to the
 * keyword handlers in dispatch. After the loop, closingchecks explains missing mandatory keywords,
 * closes the file, and applies the overrides of Gibbs minimisation, the batch closing and the
 * in-excess phase merge, in that order. The problem counters in ses.prefs are set to 0 at the
 * start and counted up along the way.
 */
#include "script/readscripts.hpp"

#include <memory>
#include <string>
#include <utility>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "base/fresh.hpp"
#include "script/scriptreader.hpp"
#include "textio/channels.hpp"
#include "textio/files.hpp"
#include "textio/numfmt.hpp"
#include "textio/prefs.hpp"
#include "textio/prompts.hpp"
#include "textio/words.hpp"

namespace qv {
namespace {

// The check runs after a line has been taken, on lines >= this, so an entry may span at most 49
// physical lines; the 50th stops the run even when it ends the entry.
constexpr int maxentrylines = 50;  // the 50th physical line of one entry is one too many

// One entry: physical lines joined while they end with "\" (after their comment is dropped).
// `entry` is left as a fresh table holding the entry's words (every word beyond them empty);
// `words` is the scratch of one line.
void readentry(Session& ses, InFile& f, strings& entry, int16& nentry, strings& words) {
    nentry = 0;
    int lines = 0;
    for (;;) {
        // End of file is tested before each read, so an entry whose last line ends with "\" simply
        // ends with the words read so far.
        if (f.eof()) break;
        int16 n = 0;
        readstrings(ses, f, words, n, true);
        ++lines;
        // Only a "\" standing as the last separate word continues the entry, and it is not kept:
        // "a b \" reads as n = 3, continued, and two words are copied.
        const bool continued = n > 0 && words[n] == "\\";
        if (continued) --n;
        // Tested before copying, so the entry never overruns its table; a total of exactly
        // maxwords is still accepted.
        if (nentry + n > maxwords)
            bomb("readcontrol", "too many strings in a multiline", yourfault);
        for (int i = 1; i <= n; ++i) entry[nentry + i] = words[i];
        nentry = narrow16(nentry + n);
        if (lines >= maxentrylines) bomb("readcontrol", "multiline gone berko", yourfault);
        // A line holding only "\" (n becomes 0) ends the entry just as a line without the marker
        // does.
        if (!continued || n == 0) break;
    }
    // Words beyond nentry are emptied so that a longer earlier entry leaves nothing behind in the
    // shared table.
    clearwordsafter(entry, nentry);
}

void unrecognised(ScriptReader& r) {
    ++r.ses.prefs.scriptproblems;
    putstr(r.ses, 1, "the script, " + inquotes(r.keyword) + ", is unrecognised (or discontinued)",
           1, screensummarylogmask);
}

void dispatch(ScriptReader& r) {
    // Evaluation stops at the first handler that returns true, so a keyword claimed by an earlier
    // handler never reaches a later one. Only a keyword that no handler claims is counted and
    // reported.
    if (runkeyword(r) || diagramkeyword(r) || guesskeyword(r) || batchkeyword(r) ||
        convertkeyword(r)) {
        return;
    }
    unrecognised(r);
}

// A mandatory keyword's explanation: its number opens the first line.
void explainmissing(Session& ses, std::initializer_list<const char*> text) {
    ++ses.prefs.missingscripts;
    eestrtype lines;
    int k = 0;
    // The table is filled from index 1. Each fragment after the first becomes its own line.
    for (const char* line : text) lines[++k] = line;
    // The counter is raised before the prefix is added, so the first missing keyword reads "1) new
    // in ...", the second "2) ...".
    lines[1] = realstr(ses.prefs.missingscripts) + lines[1];
    formattext(ses, lines);
}

void mandatorychecks(Session& ses, const ScriptSettings& s, const ScriptOptions& opt) {
    // Reset even when the checks are skipped, so the count never carries over from an earlier run.
    ses.prefs.missingscripts = 0;
    if (!opt.mandatorychecks || s.utilityconvertrun) return;
    if (ses.prefs.axfilesuffix.empty()) {
        explainmissing(ses, {") new in ro350, the \"axfile\" script is mandatory, followed by the "
                             "suffix to the name ",
                             "of the axfile. So, if the axfile is called \"qv-blahblah\", the "
                             "script to use is \"axfile blahblah\""});
    }
    // Utility runs may leave out the "with" list.
    if (!opt.utilityrun && s.nwithphases == 0) {
        explainmissing(
            ses,
            {") new in ro350, the \"with\" script is mandatory, followed by the list of phases "
             "for this run (or a set of runs). ",
             "If the list is for a set of runs, the current run being a subset of this list, "
             "then use the script, \"with someof\" ",
             "followed by the list of phases. ro350 will prompt you for which phases in the "
             "list to use in this run"});
    }
    if (s.diagramptcb != controlboolean::yes) {
        explainmissing(
            ses,
            {") new in ro350, the \"diagramPT\" script is mandatory, followed by 4 values "
             "separated by spaces, ",
             "Plow, Phigh, Tlow, Thigh, in kbar and \xA1"
             "C. In the case of a PT grid or PT "
             "pseudosection the values are simply the bounds ",
             "diagram. In the case of a Tx diagram, the P values need to be a range around the "
             "P of the diagram, given that",
             "of the effective invariants are calculated in terms of a line in PTx. Ditto for "
             "Px diagrams"});
    }
    if (!s.pseudogiven && opt.pseudosectionmandatory) {
        explainmissing(
            ses,
            {") new in ro350, the \"pseudosection\" script is mandatory, either just \"pseudo- "
             "section\", meaning ",
             "pseudosection calculations intended, or \"pseudosection no\", meaning for "
             "example grid calculations (no bulk composition used)."});
    }
}

// A Gibbs energy minimisation run calculates assemblages itself: isopleths, projections and
// uncertainties make no sense there.
void dogminsettings(Session& ses, ScriptSettings& s) {
    if (!s.dogminon) {
        s.dogminlevel = -1;
        return;
    }
    // An out-of-range level falls back to 2. For example, 5 becomes 2, which also turns printxyz
    // on.
    if (s.dogminlevel < 0 || s.dogminlevel > 2) s.dogminlevel = 2;
    s.inexcess0cb = controlboolean::no;
    s.ninexcess0 = 0;
    s.printxyzcb = s.dogminlevel > 0 ? controlboolean::yes : controlboolean::no;
    // At level 1, an explicit "no" for the bulk information is kept; any other value becomes yes.
    if (s.dogminlevel == 1 && s.printbulkinfocb != controlboolean::no) {
        s.printbulkinfocb = controlboolean::yes;
    }
    s.modeisoplethcb = controlboolean::no;
    s.zeromodeisoplethcb = controlboolean::no;
    s.isoplethcb = controlboolean::no;
    s.projectioncb = controlboolean::no;
    s.c8cb = controlboolean::no;
    s.modeboxcb = controlboolean::no;
    s.uncertaintiescb = controlboolean::no;
    s.calcsdlevel = 0;
    s.outputlevel = 0;
    // Forced on, so the bulk check in closingchecks, which runs after this, applies to every Gibbs
    // minimisation run.
    s.pseudoon = true;
    // With two bulks, the run stops only if onebulk was explicitly set to no; otherwise onebulk is
    // switched on.
    if (s.nbulk == 2) {
        if (s.onebulkcb == controlboolean::no) {
            putstr(ses, 0, "with a bulk range, use the onebulk script", 1, screenlogmask);
            bomb("read scripts", "dogmin works on one bulk", yourfault);
        }
        s.onebulkcb = controlboolean::yes;
    }
}

// Zero-amount in-excess phases are in excess too, and every in-excess phase takes part.
void mergephaselists(ScriptSettings& s, bool utilityrun) {
    int16 pos = 0;
    for (int i = 1; i <= s.ninexcess0; ++i) {
        const std::string& name = s.inexcess0list[i];
        // Names already in the in-excess list are skipped, so a phase given in both lists appears
        // once.
        if (s.ninexcess > 0 && posinlist(name, s.inexcesslist, s.ninexcess, pos)) continue;
        s.inexcesslist[++s.ninexcess] = name;
    }
    if (utilityrun) return;
    // The "with" list is extended only when it holds 1 to 99 phases.
    if (s.nwithphases <= 0 || s.nwithphases >= 100) return;
    for (int i = 1; i <= s.ninexcess; ++i) {
        const std::string& name = s.inexcesslist[i];
        if (posinlist(name, s.withlist, s.nwithphases, pos)) continue;
        ++s.nwithphases;
        // Each added phase goes into both withlist and withfull at the same position, keeping the
        // two lists aligned.
        s.withlist[s.nwithphases] = name;
        s.withfull[s.nwithphases] = name;
    }
}

void closingchecks(ScriptReader& r, InFile& scriptfile, bool ds190) {
    Session& ses = r.ses;
    ScriptSettings& s = r.s;
    // Set before mandatorychecks, which skips everything for a conversion run.
    s.utilityconvertrun = r.opt.utilityrun && s.utilitycode == 1;
    mandatorychecks(ses, s, r.opt);
    reportproblems(ses, "add mandatory scripts to scriptfile");
    scriptfile.close();
    s.scriptopen = false;
    // Any level outside 0..1 becomes 1; dogminsettings may then lower it to 0.
    if (s.outputlevel < 0 || s.outputlevel > 1) s.outputlevel = 1;
    // This must come before mergephaselists: it empties the zero-amount in-excess list of a Gibbs
    // minimisation run, so none of those phases gets merged.
    dogminsettings(ses, s);
    closebatches(r, ds190);
    // A run with at most one Monte Carlo trial and at most one batch gets debug level 1 when none
    // was set.
    if (s.nmc <= 1 && s.nbatch <= 1 && s.debuglev == 0) s.debuglev = 1;
    mergephaselists(s, r.opt.utilityrun);
    if (s.pseudoon) {
        if (s.nbulk < 1) bomb("reading scripts", "no bulk for pseudosection calcs", yourfault);
        if (s.nrbi > 0) {
            real sum = 0;
            for (int i = 1; i <= s.nrbi; ++i) sum += s.tables->rbimode[i];
            // Only an exact zero sum stops the run. Modes of 1 and -1 would also sum to zero and
            // stop it.
            if (sum == 0) bomb("reading scripts", "the rbi modes sum to zero", yourfault);
        }
    }
    // In a pseudosection run without Gibbs minimisation, setvar is turned into acceptvar.
    if (!s.dogminon && s.setvarcb == controlboolean::yes && s.pseudoon) {
        s.setvarcb = controlboolean::no;
        s.acceptvarcb = controlboolean::yes;
    }
    if (s.compatibilitycb == controlboolean::yes || s.modeboxcb == controlboolean::yes) {
        s.vexlatcb = controlboolean::no;
    }
    if (s.lsqdscb == controlboolean::yes) s.projectioncb = controlboolean::no;
    s.xco2figure = s.figuretype == 1 || s.figuretype == 2;
}

}  // namespace

void resetwindow(RunSetupSettings& s, Windows& w) {
    if (s.calctcb != controlboolean::yes) {
        s.calctcb = controlboolean::yes;
        w.twinlow = w.tminall;
        w.twinhigh = w.tmaxall;
    }
    if (s.calcpcb != controlboolean::yes) {
        s.calcpcb = controlboolean::yes;
        w.pwinlow = w.pminall;
        w.pwinhigh = w.pmaxall;
    }
}

void scriptdefaults(Session& ses, ScriptSettings& s, Windows& w, bool ds190) {
    // Only the file's identity and the utility's recalculation code outlive a read.
    std::string suffix = std::move(s.scriptsuffix);
    const bool open = s.scriptopen;
    const int16 recalccode = s.recalccode;
    // Made anew in place (no second record of some 60 kB to build and copy from), with the tables
    // in their default state in the memory they hold (some 70 kB that a new set would take and
    // first touch).
    freshvalue(s.tables);
    std::unique_ptr<ScriptTables> tables = std::move(s.tables);
    // The tables were moved out first, so destroying s does not free them. They are handed back to
    // the new settings record.
    std::destroy_at(&s);
    std::construct_at(&s, std::move(tables));
    s.scriptsuffix = std::move(suffix);
    s.scriptopen = open;
    s.recalccode = recalccode;
    s.ds190 = ds190;

    ses.prefs.scriptproblems = 0;
    ses.prefs.missingscripts = 0;
    ses.autoexiton = false;

    // Must be set before setptscaling, which works from w.scaling; the lowest pressure of the
    // windows is then taken from it.
    w.scaling.pminimum = 0.0009L;
    setptscaling(w.scaling);
    w.tminall = 283;
    w.tmaxall = 3000;
    w.pminall = w.scaling.pminimum;
    w.pmaxall = 1500;
    w.twinlow = w.tminall;
    w.twinhigh = w.tmaxall;
    w.pwinlow = w.pminall;
    w.pwinhigh = w.pmaxall;
    // Increments of 0 mean no step has been set.
    w.tinc = 0;
    w.pinc = 0;
}

void getscriptfile(Session& ses, RunFiles& files, ScriptSettings& s) {
    if (ses.prefs.scriptfilesuffix.empty()) {
        strings words;
        int16 n = 0;
        promptstrings(ses, "use same script file?", words, n);
        // An empty answer, "y", "1" or "=" keeps the previous suffix; any other answer clears it,
        // so the prompt below starts with no default.
        const bool same = n == 0 || words[1] == "y" || words[1] == "1" || words[1] == "=";
        if (!same) s.scriptsuffix.clear();
    } else {
        s.scriptsuffix = ses.prefs.scriptfilesuffix;
    }
    promptdatafile(ses, files.scriptname, "qv-", s.scriptsuffix, "script info",
                   files.scriptfilevar);
    // Reached when the prompt leaves the suffix empty; the run stops instead of reading with no
    // script file.
    if (s.scriptsuffix.empty()) bomb("getscriptfile", "no script file specified", yourfault);
    s.scriptopen = true;
}

void readscripts(Session& ses, RunFiles& files, ScriptSettings& s, Windows& w, bool ds190,
                 const ScriptOptions& opt) {
    ses.prefs.scriptproblems = 0;
    // Later passes choose the file again; the first pass uses the one already open.
    if (ses.runcount > 1) {
        getscriptfile(ses, files, s);
    } else {
        // the first pass reads the file that `startout` opened
        s.scriptsuffix = ses.prefs.scriptfilesuffix;
        s.scriptopen = files.scriptfilevar.is_open();
    }
    scriptdefaults(ses, s, w, ds190);
    ScriptReader r{ses, s, w, {}, controlboolean::yes, 1, {}, {}, opt};
    InFile& f = files.scriptfilevar;
    // Made once for the whole file (each is 400 words): `readentry` leaves them as fresh.
    strings entry;
    strings words;
    while (!f.eof()) {
        int16 nentry = 0;
        readentry(ses, f, entry, nentry, words);
        // Blank entries are skipped. The loop ends at end of file or at a '*' entry, and nothing
        // after a '*' entry is read.
        if (nentry == 0) continue;
        if (entry[1][0] == '*') break;
        r.keyword = entry[1];
        int16 used = 1;
        // yesnoask may move `used` to 2 when the second word is a yes/no switch. That word is then
        // kept as switchword, and the values start after it.
        yesnoask(entry, nentry, r.cb, used);
        r.used = used;
        r.switchword = used == 2 ? entry[2] : std::string();
        // The values are stored before dispatch, so every handler sees them already parsed.
        scriptvalues(r, entry, nentry, used);
        dispatch(r);
    }
    closingchecks(r, files.scriptfilevar, ds190);
}

}  // namespace qv
