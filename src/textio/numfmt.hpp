#pragma once
// Text of numbers: the program's own decimal conversion, so that every printed digit is fixed.

#include <optional>
#include <string>
#include <string_view>

#include "base/real.hpp"
#include "textio/words.hpp"

namespace qv {

inline constexpr int significantmode = 0;
inline constexpr int fixedmode = 1;

// The text of one number as `realfixstr` and `realstr` write it (at most 22 characters), held
// without a heap string so that a table line can take it directly.
class NumberText {
public:
    static constexpr std::size_t capacity = 24;
    std::string_view view() const {
        return {chars_ + first_, capacity - static_cast<std::size_t>(first_)};
    }
    void assign(std::string_view s);
    // The text is written from its end back to its first character.
    char* end() { return chars_ + capacity; }
    void setfirst(const char* first) { first_ = static_cast<int>(first - chars_); }

private:
    char chars_[capacity];
    int first_ = static_cast<int>(capacity);
};

decimalrec real2digits(int mode, int p, real x);
std::string digits2text(int mode, int w, const decimalrec& rec);
// x with d decimals (fixed) or d significant digits, in fixed or exponent form.
std::string realfixstr(int d, bool fixed, real x);
void realfixtext(int d, bool fixed, real x, NumberText& out);
// The text of x that the program's reader (`str2real`, a word of at most 22 characters) takes
// back to a value strictly between `lower` and `upper`, for output made to be pasted into a
// script: `d` digits (decimals when `fixed`, else significant ones, as `realfixstr`) when they
// do, else as few more as do, up to 15, and with `fixed` and no such decimals the fewest
// significant digits that do; none when no such text is found (a value outside the bounds, or
// one that no digits part from a bound).
std::optional<std::string> readbacktext(int d, bool fixed, real x, real lower, real upper);
// The text of x that the program's reader takes back as x itself, for files written to be read
// again: as above, but with the fewest digits that do where the `d` digits do not, fewer than d
// too ("2.84" where "2.8400" is read a unit off).
std::optional<std::string> readbacktext(int d, bool fixed, real x);
// x rounded to a whole number, halves to even.
std::string realstr(real x);
void realtext(real x, NumberText& out);
int16 ndecimals(real x);
std::string digits22(std::string_view s);
// The ending of limit messages: " (max = n) ".
std::string maxtext(int n);

}  // namespace qv
