#include "textio/words.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base/convert.hpp"
#include "base/fatal.hpp"

namespace qv {

namespace {

bool isdigitchar(char c) {
    return c >= '0' && c <= '9';
}

// Bounds of the non-blank part of `s` as 0-based [first, last); first == last when empty.
void bounds0(std::string_view s, std::size_t& first, std::size_t& last) {
    first = 0;
    last = s.size();
    while (first < last && isblankchar(s[first])) ++first;
    while (last > first && isblankchar(s[last - 1])) --last;
}

// Round to nearest, halves away from zero (so that +-x.5 round alike by magnitude), into 64 bits
// with saturation.
int64 roundsat(long double y) {
    if (std::isnan(y)) return 0;
    const long double r = std::round(y);
    if (r >= 9.2e18L) return std::numeric_limits<int64>::max();
    if (r <= -9.2e18L) return std::numeric_limits<int64>::min();
    return static_cast<int64>(r);
}

// Whether `w` is all blanks.
bool blankword(std::string_view w) {
    std::size_t f = 0;
    std::size_t l = 0;
    bounds0(w, f, l);
    return f == l;
}

// Whether a word begins as a number does (a digit, or a minus sign and a digit): such a word is
// kept whole, whatever its length, so that it is read as written or refused as a whole.
bool numberlike(std::string_view w) {
    const std::size_t i = !w.empty() && w[0] == '-' ? 1 : 0;
    return i < w.size() && isdigitchar(w[i]);
}

// The grammar of number words, one for every reader: an integer "-?D+", a real
// "-?D+(.D+)?([eE][+-]?D+)?" (a point or an exponent, the sign of the exponent only right after
// its letter) and a rational "-?D+/D+", where D is a decimal digit. Anything else is a word
// (`astring`): "5.", ".5", "1.e5", "+5", "1e5-" and "1e" are no numbers. `s`[f, l) is the word
// without its blanks.
valuetype numbersyntax(std::string_view s, std::size_t f, std::size_t l) {
    if (f == l) return valuetype::anemptystring;
    std::size_t i = f;
    if (s[i] == '-') ++i;
    // the digits from `i` on; false when there are none
    const auto digitrun = [&]() {
        const std::size_t start = i;
        while (i < l && isdigitchar(s[i])) ++i;
        return i > start;
    };
    if (!digitrun()) return valuetype::astring;
    if (i == l) return valuetype::aninteger;
    if (s[i] == '/') {
        ++i;
        return digitrun() && i == l ? valuetype::arational : valuetype::astring;
    }
    if (s[i] == '.') {
        ++i;
        if (!digitrun()) return valuetype::astring;
    }
    if (i < l && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < l && (s[i] == '-' || s[i] == '+')) ++i;
        if (!digitrun()) return valuetype::astring;
    }
    return i == l ? valuetype::areal : valuetype::astring;
}

// The power of ten written after the mantissa of a number word of the grammar: `s`[i, l) is empty
// or the exponent letter, its sign and its digits. Far beyond any representable power it stays at
// a million.
int64 exponentpart(std::string_view s, std::size_t i, std::size_t l) {
    if (i == l) return 0;
    ++i;  // the exponent letter
    const bool negative = s[i] == '-';
    if (s[i] == '-' || s[i] == '+') ++i;
    int64 power = 0;
    for (; i < l; ++i) power = std::min<int64>(10 * power + (s[i] - '0'), 1000000);
    return negative ? -power : power;
}

// The value of `s`[f, l), an integer or a real of the number grammar. A word of at most 22
// characters has the value `digits2real` gives for the record `text2digits` makes of it, formed
// without the record: the same mantissa digits folded in the same order (leading zeros add
// nothing to the fold, so the count of 19 may include them), and the same power of ten. A longer
// word is rounded once to the nearest real.
real foldvalue(std::string_view s, std::size_t f, std::size_t l) {
    if (l - f > static_cast<std::size_t>(maxwordlength)) {
        // a number written by another program to 17 or more significant digits, say
        const std::string text(s.substr(f, l - f));
        return std::strtold(text.c_str(), nullptr);
    }
    std::size_t i = f;
    const bool negative = s[i] == '-';
    if (negative) ++i;
    // The fold 10 d + digit is exact in extended reals while d has at most 19 digits: it is kept
    // in an integer that long, then continued in reals.
    std::uint64_t whole = 0;
    int ndigits = 0;
    real d = 0.0L;
    bool nonzero = false;
    int decimals = 0;
    bool point = false;
    for (; i < l && s[i] != 'e' && s[i] != 'E'; ++i) {
        const char c = s[i];
        if (c == '.') {
            point = true;
            continue;
        }
        if (ndigits < 19) {
            whole = 10 * whole + static_cast<std::uint64_t>(c - '0');
            if (++ndigits == 19) d = static_cast<real>(whole);
        } else {
            d = 10.0L * d + static_cast<real>(c - '0');
        }
        nonzero = nonzero || c != '0';
        if (point) ++decimals;
    }
    if (ndigits < 19) d = static_cast<real>(whole);
    int64 e = exponentpart(s, i, l) - decimals;
    if (!nonzero) e = 0;  // the record of a zero is "0" with exponent 0
    e = std::clamp<int64>(e, std::numeric_limits<int16>::min(), std::numeric_limits<int16>::max());
    if (negative) d = -d;
    return d * powerof10(static_cast<int>(e));
}

int32 sat32(int64 v) {
    if (v > std::numeric_limits<int32>::max()) return std::numeric_limits<int32>::max();
    if (v < std::numeric_limits<int32>::min()) return std::numeric_limits<int32>::min();
    return static_cast<int32>(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Word layer

void blankbounds(std::string_view s, int16& first, int16& last) {
    // Positions are 1-based and 16-bit: only the first 32767 characters can be addressed.
    const std::string_view t = s.substr(0, std::min<std::size_t>(s.size(), 32767));
    std::size_t f = 0;
    std::size_t l = 0;
    bounds0(t, f, l);
    if (f == l) {
        first = 0;
        last = 0;
    } else {
        first = narrow16(f + 1);
        last = narrow16(l);
    }
}

void cuttext(std::string& line) {
    std::size_t end = maxtextlength;
    if (line.size() <= end) return;
    std::size_t start = end;
    while (start > 0 && !isblankchar(line[start - 1])) --start;
    if (start < end && numberlike(std::string_view(line).substr(start))) {
        while (end < line.size() && !isblankchar(line[end])) ++end;
    }
    line.resize(end);
}

std::string trim(std::string_view s) {
    std::size_t f = 0;
    std::size_t l = 0;
    bounds0(s, f, l);
    return std::string(s.substr(f, l - f));
}

std::string str22(std::string_view s) {
    return std::string(s.substr(0, maxwordlength));
}

std::string spaces(int n) {
    if (n > 0 && n < 250) return std::string(static_cast<std::size_t>(n), ' ');
    return {};
}

bool sameword(std::string_view a, std::string_view b) {
    return trim(a) == trim(b);
}

bool posinlist(std::string_view name, const strings& list, int n, int16& pos) {
    pos = 0;
    const std::string key = str22(name);
    const int m = std::min(n, strings::capacity());
    for (int i = 1; i <= m; ++i) {
        if (str22(list[i]) == key) {
            pos = narrow16(i);
            return true;
        }
    }
    return false;
}

void string2strings(std::string_view line, int len, strings& words, int16& n) {
    n = 0;
    const std::size_t end = len <= 0 ? 0 : std::min(line.size(), static_cast<std::size_t>(len));
    std::size_t i = 0;
    while (i < end) {
        if (isblankchar(line[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < end && !isblankchar(line[i])) ++i;
        if (n >= maxwords)
            bomb("string2strings", "too many \"" + std::string(line) + "\"", yourfault);
        ++n;
        const std::string_view word = line.substr(start, i - start);
        words[n] = std::string(numberlike(word) ? word : word.substr(0, maxwordlength));
    }
    clearwordsafter(words, n);
}

void clearwordsafter(strings& words, int n) {
    if (n < 0 || n > maxwords) index_fault();
    for (auto it = words.a.begin() + n; it != words.a.end(); ++it) {
        if (!it->empty()) it->clear();
    }
}

int16 uncommented(const strings& words, int16 n) {
    const int m = std::min<int>(n, maxwords);
    for (int i = 1; i <= m; ++i) {
        if (!words[i].empty() && words[i][0] == '%') return narrow16(i - 1);
    }
    return n;
}

// ---------------------------------------------------------------------------------------------
// Classification

namespace {

// `whatis`, with the value of an integer or real word of the grammar, even beyond the input range
// (`read` false when it reads none).
valuetype classify(std::string_view s, real& x, bool& read) {
    read = false;
    std::size_t f = 0;
    std::size_t l = 0;
    bounds0(s, f, l);
    const valuetype t = numbersyntax(s, f, l);
    if (t != valuetype::aninteger && t != valuetype::areal) return t;
    // A number beyond the range of input numbers ("1e4000") is not a value the program can use:
    // it is a word like any other, refused where a number is wanted.
    x = foldvalue(s, f, l);
    read = true;
    if (!withininputrange(x)) return valuetype::astring;
    return t;
}

// The value of the number word `s` (`foldvalue`), whatever its size: false where the word is no
// integer or real of the number grammar.
bool wordvalue(std::string_view s, real& x) {
    bool read = false;
    classify(s, x, read);
    return read;
}

}  // namespace

valuetype whatis(std::string_view w) {
    real x = 0.0L;
    bool read = false;
    return classify(w, x, read);
}

valuetype whatisreal(std::string_view w, real& x, bool& read) {
    x = 0.0L;
    const valuetype t = classify(w, x, read);
    // A number word within the input range is what `str2real` reads.
    if (t != valuetype::aninteger && t != valuetype::areal) read = false;
    if (!read) x = 0.0L;
    return t;
}

namespace {

// "nan", "inf" or "infinity" in any case, signed or not: what other programs write for values
// that are no numbers.
bool nonfinitename(std::string_view s, std::size_t f, std::size_t l) {
    if (f < l && (s[f] == '-' || s[f] == '+')) ++f;
    const auto is = [&](std::string_view name) {
        if (l - f != name.size()) return false;
        for (std::size_t k = 0; k < name.size(); ++k) {
            if (std::tolower(static_cast<unsigned char>(s[f + k])) != name[k]) return false;
        }
        return true;
    };
    return is("nan") || is("inf") || is("infinity");
}

}  // namespace

bool unusablenumber(std::string_view w) {
    real x = 0.0L;
    bool read = false;
    if (classify(w, x, read) == valuetype::astring && read && !withininputrange(x)) return true;
    std::size_t f = 0;
    std::size_t l = 0;
    bounds0(w, f, l);
    return nonfinitename(w, f, l);
}

bool numberword(std::string_view w) {
    // a number beyond the input range begins as a number does: no word needs reading
    std::size_t f = 0;
    std::size_t l = 0;
    bounds0(w, f, l);
    return numberlike(w.substr(f, l - f)) || nonfinitename(w, f, l);
}

bool isnumeric(valuetype t) {
    return t == valuetype::aninteger || t == valuetype::areal || t == valuetype::arational;
}

// ---------------------------------------------------------------------------------------------
// Conversion

void text2digits(std::string_view w, decimalrec& rec, bool& ok) {
    rec = decimalrec{};
    rec.digits = "0";
    ok = false;
    std::size_t f = 0;
    std::size_t l = 0;
    bounds0(w, f, l);
    const valuetype t = numbersyntax(w, f, l);
    if (t != valuetype::aninteger && t != valuetype::areal) return;

    std::size_t i = f;
    const bool negative = w[i] == '-';
    if (negative) ++i;
    std::string digits;
    int decimals = 0;
    bool point = false;
    for (; i < l && w[i] != 'e' && w[i] != 'E'; ++i) {
        if (w[i] == '.') {
            point = true;
            continue;
        }
        digits.push_back(w[i]);
        if (point) ++decimals;
    }
    const int64 power = exponentpart(w, i, l);

    std::size_t z = 0;
    while (z + 1 < digits.size() && digits[z] == '0') ++z;
    digits.erase(0, z);

    int64 e = power - decimals;
    if (digits == "0") e = 0;
    e = std::clamp<int64>(e, std::numeric_limits<int16>::min(), std::numeric_limits<int16>::max());

    rec.negative = negative;
    rec.exponent = narrow16(e);
    rec.digits = digits;
    ok = true;
}

namespace {

// 10^k by binary powers, 10^-k as the reciprocal of 10^k.
constexpr real powerof10bybits(int k) {
    // 10^(2^i) for i = 0 .. 12; 10^8192 is beyond the extended range.
    constexpr real factors[] = {1e1L,   1e2L,   1e4L,   1e8L,    1e16L,   1e32L,  1e64L,
                                1e128L, 1e256L, 1e512L, 1e1024L, 1e2048L, 1e4096L};
    constexpr int nfactors = static_cast<int>(sizeof(factors) / sizeof(factors[0]));
    long long m = k < 0 ? -static_cast<long long>(k) : static_cast<long long>(k);
    real r = 1.0L;
    for (int bit = 0; m != 0; ++bit, m >>= 1) {
        if ((m & 1) == 0) continue;
        if (bit >= nfactors) {
            r = std::numeric_limits<real>::infinity();
            break;
        }
        r = r * factors[bit];
    }
    return k < 0 ? 1.0L / r : r;
}

// The powers the number text asks for most, formed by the same products when the program is
// compiled (the compiler rounds each product and quotient to the extended format as the
// processor does).
constexpr int tabledpowers = 40;
struct PowerTable {
    real v[2 * tabledpowers + 1] = {};
    constexpr PowerTable() {
        for (int k = -tabledpowers; k <= tabledpowers; ++k)
            v[k + tabledpowers] = powerof10bybits(k);
    }
};
constexpr PowerTable powertable;

}  // namespace

real powerof10(int k) {
    if (k >= -tabledpowers && k <= tabledpowers) return powertable.v[k + tabledpowers];
    return powerof10bybits(k);
}

real digits2real(const decimalrec& rec) {
    real d = 0.0L;
    for (char c : rec.digits) {
        if (isdigitchar(c)) d = 10.0L * d + static_cast<real>(c - '0');
    }
    if (rec.negative) d = -d;
    return d * powerof10(rec.exponent);
}

bool str2real(std::string_view w, real& x, std::string& msg) {
    msg.clear();
    x = 0.0L;
    if (blankword(w)) return false;
    if (!wordvalue(w, x)) {
        x = 0.0L;
        msg = std::string(w) + " not a real: replace with";
        return false;
    }
    if (!withininputrange(x)) {
        // beyond the range of input numbers: refused like any other word that is not a number
        x = 0.0L;
        msg = std::string(w) + " not a real: replace with";
        return false;
    }
    return true;
}

bool str2int(std::string_view w, int16& i, std::string& msg) {
    msg.clear();
    i = 0;
    if (blankword(w)) return false;
    real value = 0.0L;
    if (!wordvalue(w, value)) {
        msg = std::string(w) + " not an integer: replace with";
        return false;
    }
    const double y = static_cast<double>(value);
    const double r = std::round(y);
    if (std::fabs(y - r) > 1e-8) {
        msg = std::string(w) + " not an integer: replace with";
        return false;
    }
    if (!(std::fabs(y) < 32767.0)) {
        msg = std::string(w) + " too large: replace with";
        return false;
    }
    i = static_cast<int16>(r);  // whole and within range: checked above
    return true;
}

bool str2rational(std::string_view w, int16& num, int16& den, std::string& msg) {
    msg.clear();
    num = 0;
    den = 0;
    const std::size_t slash = w.find('/');
    if (slash == std::string_view::npos) {
        msg = std::string(w) + " not a rational: replace with";
        return false;
    }
    std::string m;
    if (!str2int(w.substr(0, slash), num, m)) msg = m;
    if (msg.empty() && !str2int(w.substr(slash + 1), den, m)) msg = m;
    if (msg.empty() && (num == 0 || den == 0)) msg = "zero in rational";
    return msg.empty();
}

namespace {

// How many values of a list stand after words[start]: the words `accepts` takes, up to `count`
// of them when count > 0 (then all are needed) or else up to the list's `capacity` (then at least
// -count are needed and the number found goes back in count). -1 when too few stand there.
template <class Accepts>
int leadingvalues(const strings& words, int n, int start, int capacity, int16& count,
                  Accepts accepts) {
    const int c = count;
    const int last = c > 0 ? start + c : std::min(n, capacity);
    int found = 0;
    for (int j = start + 1; j <= last && j <= n; ++j) {
        if (!accepts(whatis(words[j]))) break;
        ++found;
    }
    if (c > 0) return found < c ? -1 : c;
    count = narrow16(found);
    return found < -c ? -1 : found;
}

}  // namespace

bool str2value(const strings& words, int n, int start, rrvector& values, int16& count) {
    if (!(std::abs(count) + start - 1 < n)) return false;
    const int m = leadingvalues(words, n, start, rrvector::capacity(), count, isnumeric);
    if (m < 0) return false;
    std::string msg;
    for (int k = 1; k <= m; ++k) {
        const std::string& w = words[start + k];
        if (whatis(w) == valuetype::arational) {
            int16 num = 0;
            int16 den = 0;
            if (!str2rational(w, num, den, msg)) return false;
            values[k] = doubleratio(num, den);
        } else {
            real x = 0.0L;
            if (!str2real(w, x, msg)) return false;
            values[k] = x;
        }
    }
    return true;
}

bool str2intvalue(const strings& words, int n, int start, irrvector& ints, int16& count) {
    const int c = count;
    if (c > 0) {
        if (!(c + start - 1 < n)) return false;
    } else if (c < 0) {
        if (!(-c + start - 1 < n)) return false;
    } else {
        if (!(n > start)) return false;
    }
    const int m = leadingvalues(words, n, start, irrvector::capacity(), count,
                                [](valuetype t) { return t == valuetype::aninteger; });
    if (m < 0) return false;
    std::string msg;
    for (int k = 1; k <= m; ++k) {
        int16 i = 0;
        if (!str2int(words[start + k], i, msg)) return false;
        ints[k] = i;
    }
    return true;
}

void real2rational(real x, int32& num, int32& den) {
    den = 1;
    if (!std::isfinite(x)) {
        // No rational stands for an infinite or undefined value: the largest one of the sign.
        num = std::isnan(x) ? 0
                            : (x < 0 ? std::numeric_limits<int32>::min() + 1
                                     : std::numeric_limits<int32>::max());
        return;
    }
    if (std::fabs(x - std::round(x)) < 0.001L) {
        num = sat32(roundsat(x));
        return;
    }
    // Continued fraction of |x|: at most 20 partial quotients.
    constexpr int maxquotients = 20;
    long double q[maxquotients];
    int m = 0;
    long double a = std::fabs(x);
    while (m < maxquotients) {
        const long double t = std::trunc(a);
        q[m++] = t;
        const long double r = a - t;
        if (std::fabs(r) < 0.001L) break;
        a = 1.0L / r;
    }
    // Fold the quotients into convergents h/k from the first outward (the same integers as the
    // fold from the last quotient back); keep the last convergent that fits 32 bits.
    const long double lim = 2147483647.0L;
    long double h1 = 1.0L, h0 = 0.0L;  // h(-1), h(-2)
    long double k1 = 0.0L, k0 = 1.0L;
    long double bh = -1.0L, bk = 1.0L;
    for (int i = 0; i < m; ++i) {
        const long double h = q[i] * h1 + h0;
        const long double k = q[i] * k1 + k0;
        if (h > lim || k > lim) break;
        bh = h;
        bk = k;
        h0 = h1;
        h1 = h;
        k0 = k1;
        k1 = k;
    }
    if (bh < 0.0L) {
        // Even the integer part does not fit 32 bits.
        num = x < 0 ? -std::numeric_limits<int32>::max() : std::numeric_limits<int32>::max();
        den = 1;
        return;
    }
    num = static_cast<int32>(bh);
    den = static_cast<int32>(bk);
    if (x < 0) num = -num;
}

// ---------------------------------------------------------------------------------------------
// Fatal forms

int16 getinteger(valuetype t, std::string_view w, std::string_view context) {
    const std::string tail = std::string(w) + " - " + std::string(context);
    if (t != valuetype::aninteger)
        bomb("getinteger", "expecting an integer (1); got: " + tail, yourfault);
    int16 i = 0;
    std::string msg;
    if (!str2int(w, i, msg))
        bomb("getinteger", "expecting an integer (2); got: " + tail, yourfault);
    return i;
}

void getrational(valuetype t, std::string_view w, int16& num, int16& den,
                 std::string_view context) {
    const std::string tail = std::string(w) + " - " + std::string(context);
    std::string msg;
    switch (t) {
        case valuetype::aninteger:
            if (!str2int(w, num, msg))
                bomb("reading", "expecting a rational (1); got: " + tail, yourfault);
            den = 1;
            return;
        case valuetype::areal: {
            real x = 0.0L;
            if (!str2real(w, x, msg))
                bomb("reading", "expecting a rational (2); got: " + tail, yourfault);
            int32 n32 = 0;
            int32 d32 = 1;
            real2rational(x, n32, d32);
            // a value whose parts need more than 16 bits ("1e20") is no rational the readers take
            if (n32 >= 32768 || n32 <= -32768 || d32 >= 32768 || d32 <= -32768)
                bomb("reading", "expecting a rational (2); got: " + tail, yourfault);
            num = li2i(n32);
            den = li2i(d32);
            return;
        }
        case valuetype::arational:
            if (!str2rational(w, num, den, msg))
                bomb("reading", "expecting a rational (3); got: " + tail, yourfault);
            return;
        default: bomb("reading", "expecting a rational (4); got: " + tail, yourfault);
    }
}

real getsingle(valuetype t, std::string_view w, std::string_view context) {
    const std::string tail = std::string(w) + " - " + std::string(context);
    std::string msg;
    switch (t) {
        case valuetype::aninteger:
        case valuetype::areal: {
            real x = 0.0L;
            if (!str2real(w, x, msg))
                bomb("reading", "expecting a single (2); got: " + tail, yourfault);
            return x;
        }
        case valuetype::arational: {
            int16 num = 0;
            int16 den = 0;
            if (!str2rational(w, num, den, msg))
                bomb("reading", "expecting a single (3); got: " + tail, yourfault);
            return static_cast<real>(num) / static_cast<real>(den);
        }
        default: bomb("reading", "expecting a single (1); got: " + tail, yourfault);
    }
}

int16 li2i(int32 v) {
    if (v >= 32768 || v <= -32768) bomb("li2i", "longint -> int conversion failed", yourfault);
    return static_cast<int16>(v);
}

}  // namespace qv
