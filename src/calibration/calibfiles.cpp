#include "calibration/calibfiles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/fatal.hpp"
#include "textio/inputcheck.hpp"
#include "textio/numfmt.hpp"
#include "textio/words.hpp"

namespace qv {

bool CalibReader::nextline() {
    std::string s;
    if (!f_.readline(s)) return false;
    cuttext(s);
    text_ = s;
    pos_ = 0;
    return true;
}

bool CalibReader::line(strings& words, int16& n) {
    droprest();
    for (;;) {
        if (!nextline()) return false;
        const std::string t = trim(text_);
        text_.clear();
        if (t.empty() || t[0] == '%') continue;
        string2strings(t, static_cast<int>(t.size()), words, n);
        n = uncommented(words, n);
        if (n > 0) return true;
    }
}

bool CalibReader::rawline(strings& words, int16& n) {
    droprest();
    if (!nextline()) return false;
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
    const std::string& name = filename_.empty() ? f_.name() : filename_;
    return std::string(context) + " in \"" + name + "\"";
}

int16 CalibReader::integer(std::string_view context) {
    const std::string w = word(context);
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

// The decimal number a text of the number text stands for ("-0.0400", "1.e-10"): its sign, its
// digits without leading and trailing zeros, and the power of ten of the last of them; a zero has
// no digits, no sign and the power 0.
struct DecimalNumber {
    bool negative = false;
    std::string digits;
    long exponent = 0;
    bool operator==(const DecimalNumber&) const = default;
};

std::optional<DecimalNumber> decimalnumber(std::string_view text) {
    decimalrec rec;
    bool ok = false;
    text2digits(text, rec, ok);
    if (!ok) return std::nullopt;
    DecimalNumber n{rec.negative, rec.digits, rec.exponent};
    while (!n.digits.empty() && n.digits.back() == '0') {
        n.digits.pop_back();
        ++n.exponent;
    }
    if (n.digits.empty()) n = DecimalNumber{};
    return n;
}

// Whether the readers take `text` as a number (of at most a word's length) that is x.
bool readsas(const std::string& text, real x) {
    if (text.size() > static_cast<std::size_t>(maxwordlength)) return false;
    const valuetype t = whatis(text);
    real back = 0;
    std::string msg;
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
        return v >= -std::numeric_limits<int16>::max() && v <= std::numeric_limits<int16>::max();
    };
    if (den <= 1 || !fits(num) || !fits(den)) return std::nullopt;
    if (static_cast<real>(num) / static_cast<real>(den) != x) return std::nullopt;
    return std::to_string(num) + "/" + std::to_string(den);
}

}  // namespace

std::optional<std::string> readbackfield(real x, int d, bool ratio) {
    if (!std::isfinite(x)) return std::nullopt;
    const std::string fixed = trim(fixfield(x, 0, d));
    if (readsas(fixed, x)) return fixed;
    // beyond 15 the number text gives no more digits of its own, nor a fixed form beyond 18
    // decimals
    constexpr int mostdigits = 15;
    constexpr long mostdecimals = 18;
    for (int k = 1; k <= mostdigits; ++k) {
        const std::string text = realfixstr(k, false, x);
        if (!readsas(text, x)) continue;
        // The fewest digits that read back as x stand for the decimal number read: the d
        // decimals stand for it too where they are that number with zeros after it. Else the
        // digits in fixed form where it reads back as well (it has as many decimals as they
        // need), in exponent form where not.
        const std::optional<DecimalNumber> digits = decimalnumber(text);
        if (!digits) continue;
        if (decimalnumber(fixed) == digits) return fixed;
        const long decimals = std::max(0L, -digits->exponent);
        if (decimals <= mostdecimals) {
            const std::string fixedform = realfixstr(static_cast<int>(decimals), true, x);
            if (readsas(fixedform, x) && decimalnumber(fixedform) == digits) return fixedform;
        }
        return text;
    }
    return ratio ? ratiofield(x) : std::nullopt;
}

std::string exactfield(real x, int w, int d, bool ratio) {
    std::string fixed = fixfield(x, w, d);
    const std::optional<std::string> text = readbackfield(x, d, ratio);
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
    if (fieldstouch(text_, field)) text_ += ' ';
    text_ += field;
    return *this;
}

}  // namespace qv
