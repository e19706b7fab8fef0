/*
 * Reads the calibration's text files through CalibReader, which keeps the current line and a
 * position in it so that numbers run across line ends. line, rawline and skipline first drop
 * whatever is left of that line. The writing helpers produce fields whose text the readers take
 * back as exactly the value read: fixed decimals first, then fewest digits, then, for element
 * amounts, a 16-bit ratio. FieldLine joins fields with a blank where they would otherwise touch.
 */
#include "calibration/calibfiles.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include "base/fatal.hpp"
#include "textio/inputcheck.hpp"
#include "textio/numfmt.hpp"
#include "textio/words.hpp"

namespace qv {

// Each file line passes through cuttext before use, and the stream position restarts at its start.
bool CalibReader::nextline() {
    std::string s;
    if (!f_.readline(s)) return false;
    cuttext(s);
    text_ = s;
    pos_ = 0;
    return true;
}

bool CalibReader::line(strings& words, int16& n) {
    // Any rest of the stream's current line is thrown away first, so line reading and word reading
    // never share a line.
    droprest();
    for (;;) {
        if (!nextline()) return false;
        const std::string t = trim(text_);
        text_.clear();
        // Blank lines and lines whose first non-blank character is % are skipped; so is a line
        // whose words are all comment, since uncommented then leaves n at 0.
        if (t.empty() || t[0] == '%') continue;
        string2strings(t, static_cast<int>(t.size()), words, n);
        n = uncommented(words, n);
        if (n > 0) return true;
    }
}

bool CalibReader::rawline(strings& words, int16& n) {
    droprest();
    if (!nextline()) return false;
    // Unlike line, a blank or % line is returned as it stands, possibly with no words.
    string2strings(text_, static_cast<int>(text_.size()), words, n);
    text_.clear();
    return true;
}

std::string CalibReader::word(std::string_view context) {
    for (;;) {
        while (pos_ < text_.size() && isblankchar(text_[pos_])) ++pos_;
        if (pos_ < text_.size()) break;
        if (!nextline()) {
            bomb(procname_, "file ends while reading " + std::string(context), yourfault);
        }
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !isblankchar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
}

std::string CalibReader::in(std::string_view context) const {
    // The filename given at construction wins; without one the open file's own name is used.
    const std::string& name = filename_.empty() ? f_.name() : filename_;
    return std::string(context) + " in \"" + name + "\"";
}

int16 CalibReader::integer(std::string_view context) {
    const std::string w = word(context);
    // integer and number each take one word, possibly from a later line, and convert it according
    // to the type whatis finds.
    return getinteger(whatis(w), w, in(context));
}

real CalibReader::number(std::string_view context) {
    const std::string w = word(context);
    return getsingle(whatis(w), w, in(context));
}

bool CalibReader::moreonline() {
    while (pos_ < text_.size() && isblankchar(text_[pos_])) ++pos_;
    return pos_ < text_.size();
}

std::string CalibReader::resttext() {
    // The line is used up even when nothing is left on it.
    std::string s = pos_ < text_.size() ? trim(text_.substr(pos_)) : std::string();
    droprest();
    return s;
}

void CalibReader::skipline() {
    droprest();
    std::string s;
    (void)f_.readline(s);
}

}  // namespace qv

namespace qv {
namespace {

// Whether the readers take `text` as a number (of at most a word's length) that is x.
bool readsas(const std::string& text, real x) {
    // A text longer than a word is refused at once and never counts as reading back.
    if (text.size() > static_cast<std::size_t>(maxwordlength)) return false;
    const valuetype t = whatis(text);
    real back = 0;
    std::string msg;
    // Equality is exact: the parsed value is compared with x by ==.
    return (t == valuetype::aninteger || t == valuetype::areal) && str2real(text, back, msg) &&
           back == x;
}

// x as the ratio of two whole numbers of 16 bits ("1/181") that the readers of element amounts
// take back as x; none where there is no such ratio.
std::optional<std::string> ratiofield(real x) {
    int32 num = 0;
    int32 den = 1;
    real2rational(x, num, den);
    const auto fits = [](int32 v) {
        // The limits are ±32767, so -32768 is refused as well.
        return v >= -std::numeric_limits<int16>::max() && v <= std::numeric_limits<int16>::max();
    };
    // A whole number (den 1) is not written as a ratio; the division check refuses a ratio that
    // only comes near x.
    if (den <= 1 || !fits(num) || !fits(den)) return std::nullopt;
    if (static_cast<real>(num) / static_cast<real>(den) != x) return std::nullopt;
    return std::to_string(num) + "/" + std::to_string(den);
}

}  // namespace

std::optional<std::string> readbackfield(real x, int d, bool ratio) {
    if (!std::isfinite(x)) return std::nullopt;
    const std::string fixed = trim(fixfield(x, 0, d));
    // The fixed text with d decimals is preferred, then the fewest digits that read back, then the
    // ratio.
    if (readsas(fixed, x)) return fixed;
    if (std::optional<std::string> text = readbacktext(d, true, x)) return text;
    return ratio ? ratiofield(x) : std::nullopt;
}

std::string exactfield(real x, int w, int d, bool ratio) {
    std::string fixed = fixfield(x, w, d);
    const std::optional<std::string> text = readbackfield(x, d, ratio);
    // Where the fixed field reads back, or no text does, the fixed field stands: x 2.5 with d 2
    // gives "2.50", which reads back as 2.5.
    if (!text || *text == trim(fixed)) return fixed;
    std::string s = *text;
    if (static_cast<int>(s.size()) < w) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
    return s;
}

void checkwritable(std::string_view proc, std::string_view what, real x, std::string_view file,
                   bool ratio) {
    checkinput(readbackfield(x, 0, ratio).has_value(), proc, what, x,
               std::string("no number text of at most 15 significant digits") +
                   (ratio ? " or ratio of 16-bit whole numbers" : "") +
                   " reads back as it, so the dataset and end-member file the calibration writes "
                   "could not hold it",
               file);
}

std::string fixfield(real x, int w, int d) {
    if (!std::isfinite(x)) bomb("fixfield", "a value to write is not a finite number", yourfault);
    std::string s = digits2text(fixedmode, d, real2digits(fixedmode, d, x));
    // A value that rounds to nothing, or to a lone minus sign, is written as 0.
    if (s.empty() || s == "-") s = "0";
    // Too large for fixed form (no digits at all): exponent form, which the readers take back,
    // set off from the field before it.
    if (s.find_first_of("0123456789") == std::string::npos) s = " " + realfixstr(8, false, x);
    if (static_cast<int>(s.size()) < w) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
    return s;
}

std::string intfield(long v, int w) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < w) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
    return s;
}

FieldLine& FieldLine::operator<<(const std::string& field) {
    // fieldstouch decides whether a blank is needed; without it, two full-width fields would read
    // back as one word.
    if (fieldstouch(text_, field)) text_ += ' ';
    text_ += field;
    return *this;
}

}  // namespace qv
