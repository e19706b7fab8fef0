/*
 * Reads a drawing's data file into a Drawing: a header giving the variable count, the system size
 * and the x and y columns, with an optional interpolation section. Then come point and line
 * entries up to a "*", shaded areas up to a second "*", and script lines of settings. A WordStream
 * gives the parser one word of lookahead across lines, and a Reader walks the sections in order,
 * filling d's point, line and area tables from index 1 and raising each count only once its entry
 * is complete. When an interpolation column is set, coordinate rows pass through interpolateline,
 * so points and lines are cut where the section i = a + b y crosses them. Any bad or missing input
 * stops the run through bomb.
 */
#include "utilities/drawdata.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "textio/channels.hpp"
#include "textio/files.hpp"
#include "textio/heap.hpp"
#include "textio/numfmt.hpp"
#include "textio/prefs.hpp"
#include "textio/words.hpp"

namespace qv {
namespace {

// Only string words count as names; peekname also rules out string words that are written as
// numbers.
bool isname(valuetype t) {
    return t == valuetype::astring;
}

// What a word was to be, and the file it is read in.
std::string infile(std::string_view what, const InFile& f) {
    return std::string(what) + " in \"" + f.name() + "\"";
}

// The words of the data file as one stream across lines, with one word of lookahead; comments
// and empty lines are skipped.
class WordStream {
public:
    WordStream(Session& ses, InFile& f) : ses_(ses), f_(f) {}

    // The next word without taking it; empty at the end of the file.
    const std::string& peek() {
        load();
        return next_;
    }
    valuetype peekkind() {
        load();
        return kind_;
    }
    // Whether the next word stands as a number: it is one, or it is written as one and is a
    // number given wrongly, never a name.
    bool peeknumber() {
        load();
        return numberword(next_);
    }
    // Whether the next word is a name: no number, nor written as one.
    bool peekname() {
        load();
        return isname(kind_) && !numberword(next_);
    }
    // Takes the next word; the end of the file stops the run naming `label`.
    std::string readnext(std::string_view label, valuetype& kind) {
        load();
        // An empty kind marks the end of the file, as set by load.
        if (kind_ == valuetype::anemptystring) {
            bomb("reading", "unexpected end of input: " + std::string(label), yourfault);
        }
        // Marks the word as used, so the next peek or read loads the one after it.
        taken_ = true;
        kind = kind_;
        return next_;
    }
    std::string readname(std::string_view label) {
        valuetype kind = valuetype::anemptystring;
        std::string w = readnext(label, kind);
        if (!isname(kind)) {
            bomb("reading", "expecting a name; got: " + w + " - " + std::string(label), yourfault);
        }
        return w;
    }
    int16 readinteger(std::string_view label) {
        valuetype kind = valuetype::anemptystring;
        const std::string w = readnext(label, kind);
        return getinteger(kind, w, infile(label, f_));
    }
    real readnumber(std::string_view label) {
        valuetype kind = valuetype::anemptystring;
        const std::string w = readnext(label, kind);
        return getsingle(kind, w, infile(label, f_));
    }

private:
    // Keeps the held word until it is taken; otherwise moves to the next index and reads further
    // lines while the current one is used up. A line giving no words leaves pos_ = 1 above n_ = 0,
    // so the loop reads on. At the end of the file the held word becomes empty and stays so for
    // every later peek.
    void load() {
        if (loaded_ && !taken_) return;
        loaded_ = true;
        taken_ = false;
        ++pos_;
        while (pos_ > n_) {
            if (f_.eof()) {
                next_.clear();
                kind_ = valuetype::anemptystring;
                return;
            }
            readstrings(ses_, f_, words_, n_, true);
            pos_ = 1;
        }
        next_ = words_[pos_];
        kind_ = whatis(next_);
    }

    Session& ses_;
    InFile& f_;
    // The words of the current line, from index 1, with n_ of them; pos_ is the index of next_ in
    // words_.
    strings words_{};
    int16 n_ = 0;
    int16 pos_ = 0;
    // loaded_ says next_ holds a word; taken_ says it has been read, so the next load moves on.
    bool loaded_ = false;
    bool taken_ = false;
    std::string next_;
    valuetype kind_ = valuetype::anemptystring;
};

// A point name in a line entry: "i" not followed by "l".
bool ispointname(const std::string& w) {
    // For example "i3" and "i" are point names, while "ilx" is not.
    return !w.empty() && w[0] == 'i' && (w.size() < 2 || w[1] != 'l');
}

bool islimitword(const std::string& w) {
    return ispointname(w) || w == "begin" || w == "end";
}

void addphase(phasenames& phases, int16& n, const std::string& name, const std::string& label) {
    // Phases are stored from index 1, and n is raised before the store, so at most maxdrawphases
    // fit.
    if (n >= maxdrawphases) {
        bomb("readdata", "too many phases in header in " + label, yourfault);
    }
    phases[++n] = name;
}

// The header's column choices, each 1-based into a row of nvar numbers; a and b give the section i
// = a + b y used to interpolate, with b = 0 meaning the fixed value i = a.
struct Header {
    int16 xcol = 0;
    int16 ycol = 0;
    int16 icol = 0;  // 0: no interpolation
    real a = 0;
    real b = 0;
};

// Holds the parse state for one file: the drawing being filled, the word stream, and the header,
// which is read first because the entry readers need its columns.
struct Reader {
    Session& ses;
    Drawing& d;
    WordStream& ws;
    Header h;

    void header();
    void entries();
    void pointentry(const std::string& name);
    void lineentry(const std::string& name, bool marked);
    void lineoptions(linetype& l);
    void linecoords(linetype& l);
    void areas();

    // One row of nvar numbers into `row`.
    void readrow(rrvector& row, const std::string& label) {
        for (int k = 1; k <= d.nvar; ++k) row[k] = ws.readnumber(label);
    }
    // Coordinate rows for one entry end at a "*", at the next name (the next entry or a keyword)
    // or at the end of the file; a number always continues them.
    bool rowsend() {
        return ws.peek() == "*" || ws.peekname() || ws.peekkind() == valuetype::anemptystring;
    }
};

void Reader::header() {
    // The header words come in fixed order: nvar, system size, x column, y column, then optionally
    // "x", the interpolation column, a and b.
    d.nvar = ws.readinteger("no of variables in each point");
    if (d.nvar > maxnvar) {
        bomb("readdata", "too many variables in each line of input: max = " + realstr(maxnvar),
             yourfault);
    }
    d.systemsize = ws.readinteger("size of system");
    h.xcol = ws.readinteger("column of x coordinate");
    if (h.xcol < 1 || h.xcol > d.nvar) {
        bomb("readdata", "xcol not in range: must be 1 <=> " + realstr(d.nvar), yourfault);
    }
    h.ycol = ws.readinteger("column of y coordinate");
    if (h.ycol < 1 || h.ycol > d.nvar) {
        bomb("readdata", "ycol not in range: must be 1 <=> " + realstr(d.nvar), yourfault);
    }
    if (ws.peek() == "x") {
        valuetype kind = valuetype::anemptystring;
        ws.readnext("interpolation coordinate", kind);
        h.icol = ws.readinteger("interpolation coordinate");
        if (h.icol < 1 || h.icol > d.nvar) {
            bomb("readdata", "icol not in range: must be 1 <=> " + realstr(d.nvar), yourfault);
        }
        // The interpolation column must differ from both drawing columns.
        if (h.icol == h.xcol || h.icol == h.ycol) {
            bomb("readdata", "icol same as xcol or ycol", yourfault);
        }
        h.a = ws.readnumber("interpolation value");
        // b is optional: when the next word is not written as a number it stays 0, so the section
        // is i = a.
        h.b = ws.peeknumber() ? ws.readnumber("interpolation value") : 0;
    }
}

// Reads one point after its name. A kind word (invariant, point or crossover) may come first, or
// after nonzero-mode phase names, or after "-" and up to two zero-mode phases. Then come either
// two crossover line names or the coordinate rows.
void Reader::pointentry(const std::string& name) {
    if (d.npoint >= maxpoints) {
        bomb("read data", "too many points: max = " + realstr(maxpoints), yourfault);
    }
    // The slot past the last point is cleared and filled, but npoint is raised only at the end.
    pointtype& p = d.pt(d.npoint + 1);
    p = pointtype{};
    p.name = name;
    valuetype kind = valuetype::anemptystring;
    // w refers to the lookahead word, which changes once a word is taken; it is only tested before
    // anything is read.
    const std::string& w = ws.peek();
    // A number straight after the name means a plain point with no phases.
    if (ws.peeknumber()) {
        p.plain = true;
    } else if (w == "invariant" || w == "point") {
        ws.readnext("", kind);
        p.plain = true;
    } else if (w == "crossover") {
        ws.readnext("", kind);
        p.crossover = true;
    } else {
        const std::string label = "nonzero-mode phases for " + name;
        // Phase names run until "-", a kind word, or a word that is not a name (a coordinate or
        // the end of the file).
        auto endsphases = [&] {
            const std::string& n = ws.peek();
            return n == "-" || n == "invariant" || n == "point" || n == "crossover" ||
                   !ws.peekname();
        };
        while (!endsphases()) addphase(p.phases, p.nphases, ws.readname(label), label);
        const std::string& after = ws.peek();
        if (after == "crossover") {
            ws.readnext("", kind);
            p.crossover = true;
        } else if (after == "invariant") {
            ws.readnext("", kind);
            p.invariant = true;
        } else if (after == "point") {
            ws.readnext("", kind);
            p.plain = true;
            // An explicit "point" after phase names makes the point plain and drops the phases
            // already read.
            p.nphases = 0;
        } else if (after == "-") {
            ws.readnext("", kind);
            const std::string zlabel = "zero-mode phases for " + name;
            // Each zero-mode slot takes a name when one is next and is not a kind word, else
            // "none"; so "- a" gives a and none, and "- invariant" gives none twice.
            auto zeroname = [&] {
                const std::string& n = ws.peek();
                if (ws.peekname() && n != "invariant" && n != "point" && n != "crossover") {
                    return ws.readname(zlabel);
                }
                return std::string("none");
            };
            p.zeromode1 = zeroname();
            p.zeromode2 = zeroname();
            if (ws.peek() == "invariant" || ws.peek() == "point") ws.readnext("", kind);
        } else {
            // a number (or the end of the file): the label was no label
            p.plain = true;
            p.nphases = 0;
        }
    }
    // Crossover may also follow the phase part, for example after a zero-mode list.
    if (!p.crossover && ws.peek() == "crossover") {
        ws.readnext("", kind);
        p.crossover = true;
    }
    // A crossover point has no coordinate rows; it is placed by its two line names instead.
    if (p.crossover) {
        p.crossline1 = ws.readname("reading crossover lines" + name);
        p.crossline2 = ws.readname("reading crossover lines" + name);
    } else if (h.icol == 0) {
        rrvector row{};
        readrow(row, "reading coordinates for " + name);
        p.x = row[h.xcol];
        p.y = row[h.ycol];
    } else {
        // Rows are read until rowsend, and the point is where they cross the section; for example
        // xcol 1, ycol 2, icol 3, a = 0.5, b = 0 and rows "1 2 0" and "3 4 1" give x = 2, y = 3.
        linevector xs{};
        linevector ys{};
        linevector is{};
        int16 n = 0;
        const std::string label = "interpolating coordinates for " + name;
        do {
            // Checked before the row is stored, so n never passes maxlinecoords.
            if (n >= maxlinecoords) {
                bomb("read data", "too much data for line: max = " + realstr(maxlinecoords),
                     yourfault);
            }
            rrvector row{};
            readrow(row, label);
            ++n;
            xs[n] = row[h.xcol];
            ys[n] = row[h.ycol];
            is[n] = row[h.icol];
        } while (!rowsend());
        const Interpolated at = interpolateline(xs, ys, is, n, h.a, h.b);
        if (!at.found) bomb("read data", "interpolation failed for " + name, yourfault);
        p.x = at.x;
        p.y = at.y;
    }
    ++d.npoint;
    showentry(1, d.npoint);
}

// Options are taken in this fixed order, each at most once: connect, rgb with three values, one
// colour name, thick, dashed. A word given out of order is left in the stream.
void Reader::lineoptions(linetype& l) {
    valuetype kind = valuetype::anemptystring;
    if (ws.peek() == "connect") {
        ws.readnext("", kind);
        l.connect = true;
        // A connected line gets no coordinate rows, since lineentry skips linecoords for it.
        l.ncoords = 0;
    }
    if (ws.peek() == "rgb") {
        ws.readnext("", kind);
        for (int k = 1; k <= 3; ++k) {
            // rounded half to even, and held to the colour range so the SVG stays valid
            const real v = std::nearbyint(ws.readnumber("rgb values for " + l.name));
            // For example 128.5 rounds to 128, 300 becomes 255 and -4 becomes 0.
            l.rgb[k] = static_cast<int16>(std::clamp(v, 0.0L, 255.0L));
        }
        l.coloured = true;
    }
    struct Named {
        const char* word;
        int16 r, g, b;
    };
    static const Named colours[] = {
        {"red", 255, 0, 0}, {"blue", 0, 0, 255}, {"green", 0, 170, 0}, {"magenta", 255, 0, 255}};
    // Only the first matching name is taken, and it overrides any rgb values given before it.
    for (const Named& c : colours) {
        if (ws.peek() != c.word) continue;
        ws.readnext("", kind);
        l.rgb[1] = c.r;
        l.rgb[2] = c.g;
        l.rgb[3] = c.b;
        l.coloured = true;
        break;
    }
    if (ws.peek() == "thick") {
        ws.readnext("", kind);
        l.thick = true;
    }
    if (ws.peek() == "dashed") {
        ws.readnext("", kind);
        l.dashed = true;
    }
}

// Where rows of a line with slope b share x (or y) in a run, the run gives one point of the
// section i = a + b y.
void cutruns(linetype& l, const linevector& xs, const linevector& ys, const linevector& is, int16 n,
             real a, real b) {
    // Each pass finds the first pair of neighbouring rows from k on that share x or y, extends the
    // run while later rows keep that same value, and interpolates over that run alone. For example
    // xs 1 1 1 2 with ys 0 1 2 3 give one run of rows 1 to 3, after which k = 4 ends the loop.
    int16 k = 1;
    while (k < n) {
        int16 j = k;
        while (j < n && xs[j] != xs[j + 1] && ys[j] != ys[j + 1]) ++j;
        // No further run: the rows left over add no point.
        if (j >= n) return;
        const bool xrun = xs[j] == xs[j + 1];
        int16 e = j + 1;
        while (e < n && (xrun ? xs[e + 1] == xs[j] : ys[e + 1] == ys[j])) ++e;
        linevector rx{};
        linevector ry{};
        linevector ri{};
        int16 m = 0;
        for (int r = j; r <= e; ++r) {
            ++m;
            rx[m] = xs[r];
            ry[m] = ys[r];
            ri[m] = is[r];
        }
        // A run that the section misses adds nothing.
        const Interpolated at = interpolateline(rx, ry, ri, m, a, b);
        if (at.found) {
            ++l.ncoords;
            l.x[l.ncoords] = at.x;
            l.y[l.ncoords] = at.y;
        }
        if (e >= n) return;
        k = narrow16(e + 1);
    }
}

// Each row goes straight into the line when there is no interpolation, or when b = 0 and its i
// equals a exactly. It is kept for cutruns when b is nonzero, and dropped when b = 0 and its i
// differs.
void Reader::linecoords(linetype& l) {
    const std::string label = "reading coordinates for " + l.name;
    linevector xs{};
    linevector ys{};
    linevector is{};
    int16 collected = 0;
    do {
        // Both the line's point count and the kept rows are held to maxlinecoords.
        if (l.ncoords >= maxlinecoords || collected >= maxlinecoords) {
            bomb("readdata", "too much data for line in " + label, yourfault);
        }
        rrvector row{};
        readrow(row, label);
        if (h.icol == 0 || (h.b == 0 && row[h.icol] == h.a)) {
            ++l.ncoords;
            l.x[l.ncoords] = row[h.xcol];
            l.y[l.ncoords] = row[h.ycol];
        } else if (h.b != 0) {
            ++collected;
            xs[collected] = row[h.xcol];
            ys[collected] = row[h.ycol];
            is[collected] = row[h.icol];
        }
    } while (!rowsend());
    // Points from runs are added after all direct points.
    if (collected > 1) cutruns(l, xs, ys, is, collected, h.a, h.b);
    // With no points the line becomes connected, which needs real end names; with one point, at
    // least one end must be something other than begin or end.
    if (l.ncoords >= 2) return;
    const auto beginend = [](const std::string& w) { return w == "begin" || w == "end"; };
    if (l.ncoords == 0) {
        l.connect = true;
        if (beginend(l.beginname) || beginend(l.endname)) {
            bomb("readdata", "default connect with begin/end: " + label, yourfault);
        }
    } else if (beginend(l.beginname) && beginend(l.endname)) {
        bomb("readdata", "one point with begin end: " + label, yourfault);
    }
}

// Reads one line after its name: an optional phase part like a point's, with univariant or line as
// its kind words and at most one zero-mode phase. Then come the begin and end names, the options
// and the coordinates.
void Reader::lineentry(const std::string& name, bool marked) {
    if (d.nline >= maxlines) {
        bomb("readdata", "too many lines: max = " + realstr(maxlines), yourfault);
    }
    linetype& l = d.ln(d.nline + 1);
    l = linetype{};
    l.name = name;
    valuetype kind = valuetype::anemptystring;
    const std::string& w = ws.peek();
    // A limit word right after the name means there is no phase part; this test comes first so a
    // point name is not read as a phase.
    if (isname(ws.peekkind()) && islimitword(w)) {
        l.plain = true;
    } else if (w == "line" || w == "univariant") {
        ws.readnext("", kind);
        l.plain = true;
    } else {
        const std::string label = "nonzero-mode phases for " + name;
        // Phases end at "-", a kind word or a limit word; a number here stops the run in readname.
        auto endsphases = [&] {
            const std::string& n = ws.peek();
            return n == "-" || n == "univariant" || n == "line" || islimitword(n);
        };
        while (!endsphases()) addphase(l.phases, l.nphases, ws.readname(label), label);
        const std::string& after = ws.peek();
        if (after == "univariant") {
            ws.readnext("", kind);
            l.univariant = true;
        } else if (after == "line") {
            ws.readnext("", kind);
            l.plain = true;
            l.nphases = 0;
        } else if (after == "-") {
            ws.readnext("", kind);
            const std::string& z = ws.peek();
            if (z == "univariant" || z == "line" || islimitword(z)) {
                l.zeromode = "none";
            } else {
                l.zeromode = ws.readname("zero-mode phase for " + name);
            }
            if (ws.peek() == "univariant" || ws.peek() == "line") ws.readnext("", kind);
        } else {
            // Phases followed straight by a limit word are dropped, and the line is plain.
            l.plain = true;
            l.nphases = 0;
        }
    }
    const std::string limits = "line limit names for " + name;
    l.beginname = ws.readname(limits);
    l.endname = ws.readname(limits);
    lineoptions(l);
    if (!l.connect) linecoords(l);
    ++d.nline;
    showentry(2, d.nline);
    // A marked line is read and shown, but its count is taken back, so the next line overwrites
    // its slot and the duplicate check never sees it.
    if (marked) --d.nline;
}

void Reader::entries() {
    const std::string label = "point/line name";
    // Entries run until the next word is "*"; reaching the end of the file first stops the run in
    // readname.
    do {
        std::string name = ws.readname(label);
        bool marked = false;
        // Any word starting with "#" marks the entry, and the rest of that word is not used.
        if (name[0] == '#') {
            // a marked entry: its name is the next word
            marked = true;
            name = ws.readname(label);
        }
        if (name.size() > 1 && name[1] == '<') {
            bomb("read data", "< in name: line/point name unassigned?", yourfault);
        }
        // The first letter picks the entry type, "i" for a point and "u" for a line; a mark only
        // affects lines.
        if (name[0] == 'i') {
            pointentry(name);
        } else if (name[0] == 'u') {
            lineentry(name, marked);
        } else {
            bomb("read data", "point/line name must start with i/u but this name is " + name,
                 yourfault);
        }
    } while (ws.peek() != "*");
}

// Each area is a grey value and then at least one name. Its names end at "*" or at a number, which
// starts the next area's grey value. A second "*" ends the section.
void Reader::areas() {
    valuetype kind = valuetype::anemptystring;
    ws.readnext("", kind);  // the "*" that ends the entries
    while (ws.peek() != "*") {
        if (d.narea >= maxareas) {
            bomb("readdata", "too many areas: max = " + realstr(maxareas), yourfault);
        }
        atype& ar = d.area(d.narea + 1);
        ar = atype{};
        ar.grey = static_cast<double>(ws.readnumber("grayscale for area"));
        do {
            if (ar.nnames >= maxareanames) {
                bomb("readdata", "too many points in area: max = " + realstr(maxareanames),
                     yourfault);
            }
            ar.names[++ar.nnames] = ws.readname("points for area");
        } while (ws.peek() != "*" && ws.peekname());
        ++d.narea;
        showentry(3, d.narea);
    }
    ws.readnext("", kind);  // the closing "*"; the rest of its line is not read
}

// Names given twice are listed on the console and stop the run.
template <class Table>
void duplicates(Session& ses, const Table& table, int16 n, const char* one, const char* several) {
    int count = 0;
    for (int i = 1; i <= n; ++i) {
        bool twice = false;
        for (int j = i + 1; j <= n && !twice; ++j) twice = table[i].name == table[j].name;
        if (!twice) continue;
        if (count == 0) ses.console.write("duplication of: ");
        ses.console.write(table[i].name + " ");
        ++count;
    }
    if (count == 0) return;
    ses.console.write("\n");
    bomb("readdata", count == 1 ? one : several, yourfault);
}

void checkduplicates(Session& ses, Drawing& d) {
    // Points and lines are checked separately; areas are not checked.
    duplicates(ses, *d.point, d.npoint, "remove the duplication for this point",
               "remove the duplication for these points");
    duplicates(ses, *d.line, d.nline, "remove the duplication for this line",
               "remove the duplication for these lines");
}

// The integer a setting may give at word k: absent, or a name, leaves the fallback; a word written
// as a number must be an integer.
int16 optionalinteger(const strings& words, int16 n, int16 k, int16 fallback,
                      const std::string& context) {
    // For example a missing word, or one not written as a number, gives the fallback, while "5"
    // gives 5.
    if (k > n || !numberword(words[k])) return fallback;
    return getinteger(whatis(words[k]), words[k], context);
}

// The first `count` values of a setting after word `used` that are written as numbers must be
// numbers: the first name ends them, and the setting is then read as before.
void refusebadvalues(const strings& words, int16 n, int16 used, int16 count,
                     const std::string& context) {
    // Only the check made by getsingle matters here; its value is discarded, and str2value reads
    // the values afterwards.
    for (int k = used + 1; k <= n && k <= used + count && numberword(words[k]); ++k) {
        getsingle(whatis(words[k]), words[k], context);
    }
}

// A switch that asks counts as yes for the drawing steps that ask nothing.
controlboolean askasyes(controlboolean cb) {
    return cb == controlboolean::ask ? controlboolean::yes : cb;
}

}  // namespace

void showentry(int16 /*kind*/, int16 /*index*/) {}

// Finds the first segment between consecutive rows that meets the section and interpolates x along
// it; found stays false when no segment does.
Interpolated interpolateline(const linevector& xs, const linevector& ys, const linevector& is,
                             int16 n, real a, real b) {
    Interpolated r;
    auto along = [&](int k, real f, real y) {
        r.found = true;
        r.x = xs[k] + f * (xs[k + 1] - xs[k]);
        r.y = y;
    };
    auto between = [](real v, real e1, real e2) {
        return (v >= e1 && v <= e2) || (v >= e2 && v <= e1);
    };
    // With b = 0 the section is i = a. A single row must match exactly. Otherwise a is sought in
    // each segment's half-open range, which holds the first row's i but not the second's.
    if (b == 0) {
        if (n == 1) {
            if (is[1] == a) r = {true, xs[1], ys[1]};
            return r;
        }
        for (int k = 1; k <= n - 1; ++k) {
            if ((is[k] <= a && a < is[k + 1]) || (a <= is[k] && is[k + 1] < a)) {
                // Example: i going from 0 to 1 with a = 0.25 gives f = 0.25, a quarter of the way
                // along.
                const real f = (a - is[k]) / (is[k + 1] - is[k]);
                along(k, f, ys[k] + f * (ys[k + 1] - ys[k]));
                return r;
            }
        }
        return r;
    }
    for (int k = 1; k <= n - 1; ++k) {
        const real y1 = ys[k];
        const real y2 = ys[k + 1];
        const real i1 = is[k];
        const real i2 = is[k + 1];
        // Flat in y: the section's i at that y is a + b y1, and x follows from where that value
        // lies between the segment's i values.
        if (y2 == y1) {
            const real t = a + b * y1;
            if (between(t, i1, i2)) {
                along(k, (t - i1) / (i2 - i1), y1);
                return r;
            }
        } else if (i2 == i1) {
            // Flat in i: the section reaches i1 at y = (i1 - a) / b.
            const real yy = (i1 - a) / b;
            if (between(yy, y1, y2)) {
                along(k, (yy - y1) / (y2 - y1), yy);
                return r;
            }
        } else {
            // Otherwise the segment is i = m y + c and meets the section at y = (a - c) / (m - b),
            // and parallel segments are skipped. Example: a = 0, b = 1 and (y, i) from (0, 1) to
            // (2, -1) give m = -1, c = 1 and y = 0.5, a quarter of the way along.
            const real m = (i2 - i1) / (y2 - y1);
            const real c = (y2 * i1 - i2 * y1) / (y2 - y1);
            if (b == m) continue;
            const real yy = (a - c) / (m - b);
            if (between(yy, y1, y2)) {
                along(k, (yy - y1) / (y2 - y1), yy);
                return r;
            }
        }
    }
    return r;
}

// Writes the run time to the log and creates the point and line tables, passing their byte sizes
// to allocspace; checkduplicates dereferences d.point and d.line, so these tables must exist
// before readdata.
void drawlogheader(Session& ses, Drawing& d) {
    putstr(ses, 0, "running at " + ses.datetimeline, 1, logmask);
    d.point = std::make_unique<Fixed1<pointtype, maxpoints>>();
    allocspace(ses, "point", static_cast<int32>(sizeof(Fixed1<pointtype, maxpoints>)));
    d.line = std::make_unique<Fixed1<linetype, maxlines>>();
    allocspace(ses, "line", static_cast<int32>(sizeof(Fixed1<linetype, maxlines>)));
}

void readdata(Session& ses, Drawing& d) {
    // Counts and settings are reset first, so a second read starts from an empty drawing.
    d.npoint = 0;
    d.nline = 0;
    d.narea = 0;
    d.set = DrawSettings{};
    InFile f;
    std::string filename;
    promptdatafile(ses, filename, "vx-", ses.prefs.scriptfilesuffix, "", f);
    WordStream ws(ses, f);
    // An empty file, or one whose first word starts with "*", has no header; the empty test comes
    // first so peek()[0] is never taken on an empty word.
    if (ws.peekkind() == valuetype::anemptystring || ws.peek()[0] == '*') {
        bomb("readdata", "not enough in file", yourfault);
    }
    Reader r{ses, d, ws, {}};
    r.header();
    r.entries();
    // Duplicates are checked before the areas are read, so a duplicate stops the run before any
    // area is parsed.
    checkduplicates(ses, d);
    r.areas();
    // The script goes on from the file's next line: any words left on the line of the closing "*"
    // stay held in ws and are never read.
    readscript(ses, d, f);
    showentry(4, 0);
}

// Reads one setting per line, keyed by its first word, until a line starting with "*" or the end
// of the file; unknown keys are ignored. The window and bigticks settings must each appear.
void readscript(Session& ses, Drawing& d, InFile& f) {
    DrawSettings& s = d.set;
    while (!f.eof()) {
        strings words{};
        int16 n = 0;
        readstrings(ses, f, words, n, true);
        if (n == 0) continue;
        if (words[1][0] == '*') break;
        const std::string& key = words[1];
        // A line with no switch word counts as yes; used is the index of the last word taken,
        // which yesnoask may move on, and the values start after it.
        controlboolean cb = controlboolean::yes;
        int16 used = 1;
        yesnoask(words, n, cb, used);
        // "ask" counts as on here too.
        const bool on = cb != controlboolean::no;
        rrvector v{};
        auto numbers = [&](int16 count) {
            refusebadvalues(words, n, used, count, infile(key, f));
            int16 c = count;
            return str2value(words, n, used, v, c);
        };
        if (key == "analyse") {
            s.analysecb = cb;
        } else if (key == "doareas" || key == "areas") {
            s.doareascb = cb;
        } else if (key == "numbering") {
            s.numberingcb = askasyes(cb);
            if (on) {
                // The number size comes from the next word, 4 when absent, and is held to 4 to 14.
                s.numbersize = std::clamp<int16>(
                    optionalinteger(words, n, used + 1, 4, infile("number size", f)), 4, 14);
            }
        } else if (key == "docircles" || key == "circles") {
            s.docirclescb = askasyes(cb);
            if (on) {
                // The default radius is half the number size as set so far, rounded half to even:
                // 4 gives 2 and 7 gives 4. It therefore depends on whether numbering came earlier.
                const int16 fallback =
                    s.numbersize < 1
                        ? int16{1}
                        : static_cast<int16>(std::nearbyint(static_cast<real>(s.numbersize) / 2));
                const int16 radius =
                    optionalinteger(words, n, used + 1, fallback, infile("circle radius", f));
                s.circleradius = std::clamp<int16>(radius, 1, 7);
            }
        } else if (key == "info") {
            if (s.ninfo >= maxinfo) bomb("script", "too much info!!", yourfault);
            std::string text;
            // Each remaining word is added with a leading space.
            for (int k = used + 1; k <= n; ++k) text += " " + words[k];
            s.info[++s.ninfo] = text;
        } else if (key == "darkcolour") {
            // Without three good values the colour is left as it was.
            if (numbers(3)) s.darkcolour = {v[1], v[2], v[3]};
        } else if (key == "window") {
            // Window and bigticks are read whatever their switch says.
            if (!numbers(4)) {
                bomb("readdata", "window bad in script (xlow, xhigh, ylow, yhigh needed)",
                     yourfault);
            }
            s.xlow = v[1];
            s.xhigh = v[2];
            s.ylow = v[3];
            s.yhigh = v[4];
            if (s.xlow >= s.xhigh) bomb("readdata", "xhigh must be greater than xlow", yourfault);
            if (s.ylow >= s.yhigh) bomb("readdata", "yhigh must be greater than ylow", yourfault);
            s.windowgiven = true;
        } else if (key == "bigticks") {
            const char* bad =
                "bigticks bad in script (xtick gap, xstart, ytick gap, ystart needed)";
            if (!numbers(4)) bomb("readdata", bad, yourfault);
            s.xgap = v[1];
            s.xstart = v[2];
            s.ygap = v[3];
            s.ystart = v[4];
            // each default on its own; a gap that stays at or below zero would never end the
            // tick loops
            if (s.xgap == 0) s.xgap = (s.xhigh - s.xlow) / 10;
            if (s.ygap == 0) s.ygap = (s.yhigh - s.ylow) / 10;
            // Defaults use the window as set so far; a start outside [low, high) falls back to
            // low, and window 0 100 with a gap of 0 gives a gap of 10.
            if (s.xstart < s.xlow || s.xstart >= s.xhigh) s.xstart = s.xlow;
            if (s.ystart < s.ylow || s.ystart >= s.yhigh) s.ystart = s.ylow;
            if (s.xgap <= 0 || s.ygap <= 0) bomb("readdata", bad, yourfault);
            s.bigticksgiven = true;
        } else if (key == "smallticks") {
            if (on) {
                const char* bad = "small ticks bad in script (xtick gap, ytick gap)";
                if (!numbers(2)) bomb("readdata", bad, yourfault);
                // A zero small gap becomes a fifth of the big gap as set so far, so a big gap of
                // 10 gives 2.
                s.xsmallgap = v[1] == 0 ? s.xgap / 5 : v[1];
                s.ysmallgap = v[2] == 0 ? s.ygap / 5 : v[2];
                if (s.xsmallgap <= 0 || s.ysmallgap <= 0) bomb("readdata", bad, yourfault);
                s.smallticks = true;
            }
        } else if (key == "phaseorder" || key == "inexcess") {
            const bool order = key == "phaseorder";
            // Each such line replaces the earlier list and echoes the new one on the console.
            strings& names = order ? s.phaseorder : s.inexcessnames;
            int16& count = order ? s.nphaseorder : s.ninexcess;
            count = 0;
            std::string shown = order ? "order: " : "in excess: ";
            for (int k = used + 1; k <= n; ++k) {
                names[++count] = words[k];
                shown += words[k] + " ";
            }
            ses.console.write(shown + "\n");
        }
    }
    // Both required settings are checked only after all lines are read.
    if (!s.windowgiven) {
        bomb("readdata", "window script needed (xlow, xhigh, ylow, yhigh)", yourfault);
    }
    if (!s.bigticksgiven) {
        bomb("readdata", "bigticks script needed (xtick gap, xstart, ytick gap, ystart)",
             yourfault);
    }
    f.close();
}

}  // namespace qv
