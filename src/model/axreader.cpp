/*
 * Reads a run's a-x file into its phase records. AxWords turns the file into a stream of words
 * with one word of look-ahead, and switches to raw lines for header and verbatim blocks.
 * AxSetup::readfile loops over the phases and uses the word after each name to choose between a
 * pure phase and a solution phase. solutionhead then reads a solution phase's end-member count,
 * coding, full name, oxygens, same-coding list and verbatim block before solutionbody takes over.
 * setupphases runs the reading and the later passes in a fixed order over the shared run state.
 */
#include "model/axreader.hpp"

#include <algorithm>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "model/axchoices.hpp"
#include "model/axsetup.hpp"
#include "model/dataset.hpp"
#include "model/run.hpp"
#include "textio/channels.hpp"
#include "textio/files.hpp"
#include "textio/numfmt.hpp"

namespace qv {

namespace {

// Caps the count of phases read, pure and solution together; it is checked after the increment, so
// the 401st phase stops the run.
constexpr int maxphases = 400;
// Header lines are cut to 120 characters after readline has already cut them to 150.
constexpr std::size_t maxheaderlength = 120;
constexpr std::size_t maxrawlength = 150;
// Once the running column of printed names reaches 81, the line breaks and the next name is
// indented by 12 spaces.
constexpr int progresswidth = 81;  // names on one "reading ax:" line

bool beginswith(std::string_view s, std::string_view head) {
    return s.size() >= head.size() && s.substr(0, head.size()) == head;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Words of the a-x file

bool AxWords::readwordline() {
    // Once the end is reached, later calls return false without reading the file again.
    if (finished) return false;
    std::string line;
    while (file.readline(line)) {
        string2strings(line, static_cast<int>(line.size()), words, nwords);
        // A line left with no words after its comments are removed is skipped; a first word
        // beginning with '*' ends the input the same way the end of the file does.
        nwords = uncommented(words, nwords);
        if (nwords == 0) continue;
        if (words[1][0] == '*') break;
        // The words are 1-based, so refill's pre-increment takes words[1] first.
        pos = 0;
        return true;
    }
    finished = true;
    nwords = 0;
    pos = 0;
    return false;
}

// Once the current line's words are used up, the next line with words is read; at the end the
// look-ahead becomes the empty string that ended() tests for.
void AxWords::refill() {
    if (pos >= nwords && !readwordline()) {
        next.clear();
        nexttype = valuetype::anemptystring;
        return;
    }
    ++pos;
    next = words[pos];
    nexttype = whatis(next);
}

void AxWords::start() {
    if (!readwordline()) bomb("setup phases", "not enough in file", yourfault);
    refill();
}

void AxWords::nextitem(std::string_view what) {
    word = next;
    wordtype = nexttype;
    if (wordtype == valuetype::anemptystring) {
        bomb("reading", "unexpected end of input: " + std::string(what), yourfault);
    }
    refill();
}

// Reads straight from the file, bypassing the word stream, so the keyword that opened the block
// must be the last word on its line.
void AxWords::readline(std::string& line, bool& isend) {
    flushfiles(ses);
    // Shows the line as it stands, then stops the run.
    if (!file.readline(line)) {
        ses.console.write("\"" + line + "\"");
        bomb("readline", "problems reading for header/verbatim", yourfault);
    }
    line = trim(line);
    // Any line of at least 4 characters beginning "verb" or "head" closes the block, e.g.
    // "verbatim" or "header".
    isend = line.size() >= 4 && (beginswith(line, "verb") || beginswith(line, "head"));
    if (isend) {
        line.clear();
        return;
    }
    // A leading '%' is dropped, so a line written as a comment is kept as text inside a block.
    if (!line.empty() && line[0] == '%') line.erase(0, 1);
    if (line.size() > maxrawlength) line.resize(maxrawlength);
}

void getname(std::string& name, valuetype kind, std::string_view word, std::string_view what) {
    if (kind != valuetype::astring) {
        bomb("reading", "expecting a name; got: " + std::string(word) + " - " + std::string(what),
             yourfault);
    }
    name = std::string(word);
}

void checkdsname(const Dataset& ds, std::string_view name, std::string_view axfile) {
    int16 index = 0;
    if (!findemname(ds, name, index)) {
        bomb("reading",
             std::string(name) + " not in \"" + ds.dsfilename +
                 "\": an end-member name as read in the a-x file \"" + std::string(axfile) + "\"",
             yourfault);
    }
}

// ---------------------------------------------------------------------------------------------
// The outer grammar

AxSetup::AxSetup(Session& s, Run& r)
    : ses(s), run(r), rd(s, r.ax.file), calib(r.setup.calibration), ds190(r.dataset.ds190) {}

// The first entry and the closing entry are "#". For example, two text lines give header[1]="#",
// header[2] and header[3] the text, header[4]="#" and nheader=4.
void AxSetup::headerblock() {
    AxState& ax = run.ax;
    ax.header[1] = "#";
    int16 k = 1;
    for (;;) {
        ++k;
        if (k > maxaxheader) bomb("setupphases", "too many header lines", yourfault);
        std::string line;
        bool isend = false;
        rd.readline(line, isend);
        if (isend) {
            ax.header[k] = "#";
            break;
        }
        if (line.size() > maxheaderlength) line.resize(maxheaderlength);
        ax.header[k] = line;
    }
    ax.nheader = k;
    // Consumes the "header" keyword; the look-ahead then comes from the first word line after the
    // closing line.
    rd.nextitem("end of header");
}

void AxSetup::readfile() {
    AxState& ax = run.ax;
    resetphaserecords(run, calib);
    ax.nbuffers = 0;
    ax.nheader = 0;

    // A calibration prompts for its own a-x file with the "ds-" prefix and an "ax" suffix, and
    // prints no banner.
    if (calib) {
        std::string suffix = "ax" + ax.calibaxsuffix;
        promptdatafile(ses, ax.filename, "ds-", suffix, "a-x info", ax.file);
    } else {
        const std::string rule(60, '^');
        ax.runheader[1] = ses.programname + " running at " + ses.datetimeline;
        ax.runheader[2] = "using " + run.dataset.dstitle;
        putstr(ses, 2, rule, 1, screensummarylogmask);
        putstr(ses, 0, ax.runheader[1], 1, screensummarylogmask);
        putstr(ses, 0, ax.runheader[2], 0, screensummarylogmask);  // "with axfile" ends it
        promptdatafile(ses, ax.filename, "qv-", ses.prefs.axfilesuffix, "a-x info", ax.file);
        ax.runheader[3] = "with axfile " + ax.filename + " and scriptfile " + run.files.scriptname;
        putstr(ses, 2, ax.runheader[3], 1, screensummarylogmask);
    }
    ax.open = true;
    rd.start();

    // A negative script count is taken as 0; groups read from the file are numbered after the
    // script's own groups.
    ax.nscriptsamecoding = std::max<int16>(run.script.nsamecoding, 0);
    ax.nsamecoding = ax.nscriptsamecoding;
    run.nphread = 0;
    run.npure = 0;
    run.nss = 0;

    int column = 0;
    bool newline = false;
    while (!rd.ended()) {
        ++run.nphread;
        // A header is recognised only before the first phase.
        if (run.nphread == 1 && rd.nextis("header")) headerblock();
        if (run.nphread > maxphases) {
            bomb("setup phases", "too many phases" + maxtext(maxphases), yourfault);
        }
        rd.nextitem("name for " + ord(run.nphread) + " phase");
        std::string name;
        getname(name, rd.wordtype, rd.word, "name for " + ord(run.nphread) + " phase");

        if (calib) {
            putstr(ses, 0, "  " + realstr(run.nphread) + ")  " + name, 1, logmask);
        } else {
            if (run.nphread == 1) putstr(ses, 0, "reading ax: ", 0, screenlogmask);
            if (newline) putstr(ses, 0, spaces(12), 0, screenlogmask);
            column += static_cast<int>(name.size()) + 1;
            newline = column >= progresswidth;
            putstr(ses, 0, name + " ", newline ? 1 : 0, screenlogmask);
            if (newline) column = 0;
        }

        // An integer look-ahead other than 1 makes a solution phase (e.g. "gt 3"); a 1 or any
        // other word makes a pure phase, which purephase then interprets and a calibration
        // refuses.
        int16 n = 0;
        if (rd.nexttype == valuetype::aninteger) {
            std::string msg;
            // An integer that fails to convert counts as 0.
            if (!str2int(rd.next, n, msg)) n = 0;
        } else if (calib && numberword(rd.next)) {
            // a calibration has no pure phases: a number here is the end-member count
            const std::string prompt = "no of end-members in " + name;
            getinteger(rd.nexttype, rd.next, rd.in(prompt));
        }
        if (n == 1 || rd.nexttype != valuetype::aninteger) {
            if (calib) bomb("setup phases", "inappropriate ax info", yourfault);
            purephase(name);
        } else {
            ++run.nss;
            if (run.nss > maxss) {
                bomb("setup phases", "too many ss phases" + maxtext(maxss), yourfault);
            }
            ptype1& ph = ss(run.nss);
            solutionhead(name, ph);
            solutionbody(ph, ph.nem);
        }
    }
}

// The count must lie between 2 and maxssem; nvar is one fewer, so 4 end-members give 3 composition
// variables.
void AxSetup::solutionhead(const std::string& nameasread, ptype1& ph) {
    startsolutionphase(ph, nameasread);
    rd.nextitem("no of end-members in " + nameasread);
    const int16 n = getinteger(rd.wordtype, rd.word, rd.in("no of end-members in " + nameasread));
    // The record's capacity is checked before anything of the phase is stored.
    if (n < 2) bomb("setup phases", "less than 2 end-members in " + ph.name, yourfault);
    if (n > maxssem) {
        bomb("setup phases", "too many end-members in " + ph.name + maxtext(maxssem), yourfault);
    }
    ph.nem = n;
    ph.nvar = narrow16(n - 1);
    ph.coding = 0;
    ph.oxygens = 0;
    ph.noverbatim = true;

    // The 190-end-member layout has no coding, so an optional "0" after the count is consumed and
    // any other number stops the run.
    if (ds190) {
        if (rd.nexttype != valuetype::astring || numberword(rd.next)) {
            std::string msg;
            int16 zero = -1;
            if (rd.nexttype != valuetype::aninteger || !str2int(rd.next, zero, msg) || zero != 0) {
                bomb("setupphases",
                     "incorrect info after no of end-members for " + ph.name + ": " + rd.next +
                         rd.in(""),
                     yourfault);
            }
            rd.nextitem("no of end-members in " + nameasread);
        }
        return;
    }

    // The coding word is optional, but the 0 left in place when it is absent is rejected, so in
    // effect it is required.
    if (numberword(rd.next)) {
        rd.nextitem("coding for " + ph.longname);
        ph.coding = getinteger(rd.wordtype, rd.word, rd.in("coding for " + ph.longname));
    }
    if (ph.coding != 1 && ph.coding != 2) {
        bomb("setup phases", "bad encoding for " + ph.longname, yourfault);
    }
    if (ph.coding == 1 && !ph.suffix.empty()) {
        bomb("setup phases", "longpnames not implemented for coding = 1", yourfault);
    }
    // Coding 2 needs a full name and an oxygen count, followed by either "verbatim" or an
    // "also"/"samecoding" list.
    if (ph.coding == 2) {
        rd.nextitem("fullname for " + ph.longname);
        getname(ph.fullname, rd.wordtype, rd.word, "fullname for " + ph.longname);
        rd.nextitem("no of oxygens in (ref) formula for " + ph.longname);
        ph.oxygens = getsingle(rd.wordtype, rd.word,
                               rd.in("no of oxygens in (ref) formula for " + ph.longname));
        if (!rd.nextis("verbatim")) {
            if (rd.nextis("also") || rd.nextis("samecoding")) {
                samecodinglist(ph);
            } else {
                bomb("setup phases", "no verbatim", yourfault);
            }
        }
    }
    if (rd.nextis("verbatim")) verbatimblock(ph);
}

void AxSetup::samecodinglist(ptype1& ph) {
    AxState& ax = run.ax;
    const std::string prompt = "phases with same coding as " + ph.longname;
    // The first call consumes the keyword and the second makes the first name of the first pair
    // the current word; each entry is a pair of a first name and a long name.
    rd.nextitem(prompt);
    rd.nextitem(prompt);
    if (ax.nsamecoding >= maxsamegroups) {
        bomb("setup phases", "too many samecoding groups" + maxtext(maxsamegroups), yourfault);
    }
    ++ax.nsamecoding;
    SameCodingGroup& g = ax.samecoding[ax.nsamecoding];
    // The group refers to the phase being read by its solution index.
    g.base = run.nss;
    g.n = 0;
    ph.nalso = 0;
    constexpr int readlimit = 10;  // the reader's own stop; the record stops earlier
    for (;;) {
        std::string first;
        getname(first, rd.wordtype, rd.word, prompt);
        rd.nextitem(prompt);
        std::string longname;
        getname(longname, rd.wordtype, rd.word, prompt);
        std::string shortname;
        std::string suffix = ph.suffix;
        long2shortpname(longname, shortname, suffix);
        if (ph.nalso >= maxalso) {
            bomb("setup phases",
                 "too many phases with same coding as " + ph.name + maxtext(maxalso), yourfault);
        }
        ++g.n;
        g.first[g.n] = first;
        g.shortname[g.n] = shortname;
        g.longname[g.n] = longname;
        ++ph.nalso;
        ph.alsoshort[ph.nalso] = shortname;
        ph.alsofirst[ph.nalso] = first;
        // Unless "verbatim" follows, the first word of the next pair is taken.
        if (!rd.nextis("verbatim")) rd.nextitem(prompt);
        // The loop stops after 10 pairs even when no "verbatim" follows, and the check after the
        // loop then stops the run.
        if (rd.nextis("verbatim") || g.n >= readlimit) break;
    }
    if (!rd.nextis("verbatim")) bomb("setup phases", "verbatim missing for " + ph.name, yourfault);
}

// verbatim[1] is "#", with a start marker added when magemincb is yes; the closing line is stored
// as "#", and nverb counts both of these lines.
void AxSetup::verbatimblock(ptype1& ph) {
    ph.noverbatim = false;
    ph.nverb = 1;
    ph.verbatim[1] = "#";
    if (run.script.magemincb == controlboolean::yes) ph.verbatim[1] += " start x-eos: " + ph.name;
    for (;;) {
        ++ph.nverb;
        if (ph.nverb > maxverb) {
            bomb("setupphases", "too many info lines for " + ph.name, yourfault);
        }
        std::string line;
        bool isend = false;
        rd.readline(line, isend);
        if (isend) {
            ph.verbatim[ph.nverb] = "#";
            break;
        }
        ph.verbatim[ph.nverb] = line;
    }
    // Consumes the "verbatim" keyword, so the look-ahead comes from the line after the block.
    rd.nextitem("end of verbatim for " + ph.name);
}

void readaxphases(Session& ses, Run& run) {
    AxSetup setup(ses, run);
    setup.readfile();
}

// Fluid and aqueous set-up runs after the script's phase choices and before its other choices; the
// file is marked closed before a closing failure stops the run.
void setupphases(Session& ses, Run& run) {
    readaxphases(ses, run);
    applyscriptphases(ses, run);
    setupfluidaq(ses, run);
    applyscriptchoices(ses, run);
    finalaxchecks(ses, run);
    const bool closed = run.ax.file.close();
    run.ax.open = false;
    if (!closed) bomb("setupphases", "problems closing datafile", yourfault);
}

}  // namespace qv
