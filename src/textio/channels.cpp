/*
 * Sends text to the output channels (the console, and files chosen by bit masks) and builds
 * fixed-width table lines field by field. putstr frames a text with its line ends once and writes
 * it to each active channel in the mask, marking file channels from 4 on as used so that closing
 * keeps them; putrow writes bare rows to files only. addstr and the number adders grow a line up
 * to its limit, ending it with an overflow mark, and stop the run on a number that is not finite.
 * formattext reflows words into lines of about 78 characters.
 */
#include "textio/channels.hpp"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "base/fatal.hpp"
#include "textio/numfmt.hpp"
#include "textio/words.hpp"

namespace qv {
namespace {

std::string_view line_ends(int count) {
    // Any count other than 0 or 1, negative ones included, gives two line ends.
    if (count == 0) return "";
    return count == 1 ? "\n" : "\n\n";
}

// A text between its line ends, composed once for every channel it goes to.
class Framed {
public:
    Framed(int before, std::string_view s, int after) {
        const std::string_view b = line_ends(before);
        const std::string_view a = line_ends(after);
        size_ = b.size() + s.size() + a.size();
        // Two line ends on each side plus maxtextlength characters fit the local buffer, and only
        // longer text takes heap storage, so view() points into the object and is valid only while
        // it lives.
        char* o =
            size_ <= sizeof(local_) ? local_ : (heap_ = std::make_unique<char[]>(size_)).get();
        b.copy(o, b.size());
        s.copy(o + b.size(), s.size());
        a.copy(o + b.size() + s.size(), a.size());
        text_ = o;
    }
    std::string_view view() const { return {text_, size_}; }

private:
    char local_[2 + maxtextlength + 2];
    std::unique_ptr<char[]> heap_;
    const char* text_ = nullptr;
    std::size_t size_ = 0;
};

void putscreen(Session& ses, int before, std::string_view s, int after) {
    const int limit = ses.ch.pagewidth - 2;
    // With wrapping off, a text longer than the page width less 2 is cut to that many characters
    // and ends in '#'; a negative limit cuts it to nothing.
    if (ses.ch.dontwrapon && static_cast<int>(s.size()) > limit) {
        std::string text(s.substr(0, static_cast<std::size_t>(limit < 0 ? 0 : limit)));
        text.push_back('#');
        ses.console.write(Framed(before, text, after).view());
    } else {
        ses.console.write(Framed(before, s, after).view());
    }
    // With no line end after it the text stays on an open line, and flushing shows it at once.
    if (after == 0) ses.console.flush();
}

// The padding of a field: n blanks, none for a count outside 1 .. 249 (as `spaces` gives).
void appendblanks(int n, std::string& line) {
    if (n > 0 && n < 250) line.append(static_cast<std::size_t>(n), ' ');
}

}  // namespace

void writefile(OutFile& f, std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), f.f) != text.size() || std::ferror(f.f) != 0) {
        bomb("writefile", "problem writing " + f.name, yourfault);
    }
}

void putstr(Session& ses, int before, std::string_view s, int after, int32 mask) {
    const std::string_view text = s.substr(0, maxtextlength);
    const int32 set = mask & ses.ch.activechannels;
    // When the mask reaches only the screen, or nothing, the framed copy is never built.
    if ((set & ~screenmask) == 0) {
        if (set != 0) putscreen(ses, before, text, after);
        return;
    }
    const Framed framed(before, text, after);
    for (int i = 0; i < nchannels; ++i) {
        // Bit i of the mask selects channel i; a file channel that is not open is skipped without
        // error.
        if ((set & (int32{1} << i)) == 0) continue;
        if (i == 0) {
            putscreen(ses, before, text, after);
        } else if (i == 1) {
            bomb("putstr", "TE not impemented yet", yourfault);
        } else if (ses.ch.files[static_cast<std::size_t>(i)].f != nullptr) {
            // Marked used first: a file that failed keeps what it holds.
            if (i >= 4) ses.ch.used[static_cast<std::size_t>(i)] = true;
            writefile(ses.ch.files[static_cast<std::size_t>(i)], framed.view());
        }
    }
}

void putrow(Session& ses, std::string_view s, int32 mask) {
    // Rows go to files only: the screen and TE bits are masked out, and each row gets exactly one
    // line end.
    const int32 set = mask & ses.ch.activechannels & ~(screenmask | temask);
    if (set == 0) return;
    std::string text(s);
    text.push_back('\n');
    for (int i = 2; i < nchannels; ++i) {
        OutFile& f = ses.ch.files[static_cast<std::size_t>(i)];
        if ((set & (int32{1} << i)) == 0 || f.f == nullptr) continue;
        if (i >= 4) ses.ch.used[static_cast<std::size_t>(i)] = true;
        writefile(f, text);
    }
}

void addstr(std::string_view s, int width, std::string& line) {
    const auto length = static_cast<int>(line.size());
    const auto n = static_cast<int>(s.size());
    // Once a line ends in the overflow mark, nothing more is added to it.
    if (length > 0 && line.back() == overflowmark) return;
    // A table line is built field by field up to its full length: room for it at once.
    if (line.capacity() < maxtextlength + 1) line.reserve(maxtextlength + 1);
    int padded = n;
    // The field as it will stand is the larger of |width| and the text length; a positive width
    // right-aligns the text and a negative one left-aligns it.
    if (width != 0 && (width > 0 ? width : -width) > n) padded = width > 0 ? width : -width;
    // The limit is tested on the field as it will stand, blanks included.
    if (length > 0 && length + padded > 250) {
        // For example, a line of 245 characters and "12" in width 8 give 245 + 8 > 250, so only
        // the mark is appended. A field on an empty line is never refused.
        line.push_back(overflowmark);
    } else if (width > 0 && width != n) {
        appendblanks(width - n, line);
        line += s;
    } else if (width < 0 && -width != n) {
        line += s;
        appendblanks(-width - n, line);
    } else {
        line += s;
    }
    if (line.size() > maxtextlength) line.resize(maxtextlength);
}

// A table never shows a blank field for a number that overflowed or is undefined: the run stops
// and names the procedure whose table it was.
[[noreturn]] static void stop_unprintable(const CallSite& where, real x) {
    // The procedure name is cut from the call site's function name. Everything from '(' on is
    // dropped, then everything up to the last blank, then a leading "qv::" and a leading
    // "{anonymous}::". So "void qv::{anonymous}::f(int)" gives "f".
    std::string name(where.function_name());
    const auto paren = name.find('(');
    if (paren != std::string::npos) name.resize(paren);
    const auto space = name.rfind(' ');
    if (space != std::string::npos) name.erase(0, space + 1);
    for (const std::string_view scope : {"qv::", "{anonymous}::"}) {
        if (name.rfind(scope, 0) == 0) name.erase(0, scope.size());
    }
    bomb(name,
         std::string(std::isnan(x) ? "an undefined number (nan)"
                                   : "a number that overflowed to infinity") +
             " reached a printed table",
         yourfault);
}

void addreal(int decimals, bool fixed, int width, std::string& line, real x, CallSite where) {
    // Checked before formatting, because the formatter would otherwise write blanks for such a
    // value.
    if (!std::isfinite(x)) stop_unprintable(where, x);
    NumberText text;
    realfixtext(decimals, fixed, x, text);
    addstr(text.view(), width, line);
}

void addgreal(int width, std::string& line, real x, CallSite where) {
    if (!std::isfinite(x)) stop_unprintable(where, x);
    NumberText text;
    realtext(x, text);
    addstr(text.view(), width, line);
}

void addcsv(std::string_view s, int width, std::string& row) {
    const auto n = static_cast<int>(s.size());
    // CSV fields take padding but have no length limit and no overflow mark.
    if (width > n) appendblanks(width - n, row);
    row += s;
    if (-width > n) appendblanks(-width - n, row);
}

void addcsvreal(int decimals, bool fixed, int width, std::string& row, real x, CallSite where) {
    if (!std::isfinite(x)) stop_unprintable(where, x);
    NumberText text;
    realfixtext(decimals, fixed, x, text);
    addcsv(text.view(), width, row);
}

void flushfile(Session& ses, int channel) {
    // Channels 0 and 1 are not files, and asking for them is a program fault.
    if (channel < 2 || channel >= nchannels) bomb("flushfile", "not a file channel", myfault);
    const OutFile& f = ses.ch.files[static_cast<std::size_t>(channel)];
    if (f.f != nullptr && (std::fflush(f.f) != 0 || std::ferror(f.f) != 0)) {
        bomb("flushfiles", "problem writing " + f.name, yourfault);
    }
}

void flushfiles(Session& ses) {
    for (int i = 2; i < nchannels; ++i) flushfile(ses, i);
}

void formattext(Session& ses, const eestrtype& lines) {
    // The words of the lines as `string2strings` cuts them (a name or keyword to its first
    // `maxwordlength` characters, a word that begins as a number does kept whole; at most
    // `maxwords` in a line and in all), kept as pieces of the lines.
    std::vector<std::string_view> all;
    // Lines are taken up to the first empty one or up to the capacity.
    for (int k = 1; k <= eestrtype::capacity() && !lines[k].empty(); ++k) {
        const std::string_view line = lines[k];
        const std::size_t first = all.size();
        std::size_t i = 0;
        while (i < line.size()) {
            if (isblankchar(line[i])) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (i < line.size() && !isblankchar(line[i])) ++i;
            // A line with more than maxwords words stops the run on that line; the total over all
            // lines is checked after each line.
            if (all.size() - first >= static_cast<std::size_t>(maxwords)) {
                bomb("string2strings", "too many \"" + std::string(line) + "\"", yourfault);
            }
            const std::string_view word = line.substr(start, i - start);
            all.push_back(numberword(word) ? word : word.substr(0, maxwordlength));
        }
        if (all.size() > static_cast<std::size_t>(maxwords)) {
            bomb("format text", "too many words in lines", yourfault);
        }
    }
    putstr(ses, 0, "", 1, screenlogmask);
    std::string buffer;
    for (const std::string_view word : all) {
        // Each word is followed by one blank. A new line starts when the next word would pass 78
        // characters, but words are never split, so a longer word stands alone. The last line is
        // printed even when it is empty.
        if (!buffer.empty() && buffer.size() + word.size() > 78) {
            putstr(ses, 0, buffer, 1, screenlogmask);
            buffer.clear();
        }
        buffer += word;
        buffer += ' ';
    }
    putstr(ses, 0, buffer, 1, screenlogmask);
}

}  // namespace qv
