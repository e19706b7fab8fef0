#pragma once
// Words of input lines and number text: blanks, splitting into words, comments, classing a word
// as integer, real, rational or text, and converting number words through a decimal record.

#include <string>
#include <string_view>

#include "base/families.hpp"
#include "base/real.hpp"

namespace qv {

inline constexpr int maxwordlength = 22;  // an `sstring`
inline constexpr int maxwords = 400;      // words of one line
inline constexpr int maxtextlength = 255;

using strings = Fixed1<std::string, maxwords>;  // the words of one line, or a list of names

// What one word of input holds.
enum class valuetype { anemptystring = 0, aninteger = 1, areal = 2, arational = 3, astring = 4 };

// A number as sign, decimal digits and a power of ten: value = +/- digits * 10^exponent.
struct decimalrec {
    bool negative = false;
    int16 exponent = 0;
    std::string digits;
};

// Blanks are tab, space and the byte 202.
inline bool isblankchar(char c) {
    return c == '\t' || c == ' ' || static_cast<unsigned char>(c) == 202;
}
// Whether `field` appended to `line` would run into the line's last word (neither side of the
// join a blank): a line written to be read again as words then needs a blank between them.
inline bool fieldstouch(std::string_view line, std::string_view field) {
    return !line.empty() && !field.empty() && !isblankchar(line.back()) &&
           !isblankchar(field.front());
}
void blankbounds(std::string_view s, int16& first, int16& last);
// A line of input cut to the 255 characters of a text: the rest of the line is lost, but a
// number word that runs over the cut is kept whole (never read as the number its first
// characters make).
void cuttext(std::string& line);
std::string trim(std::string_view s);
std::string str22(std::string_view s);
std::string spaces(int n);
bool sameword(std::string_view a, std::string_view b);
bool posinlist(std::string_view name, const strings& list, int n, int16& pos);
// Splits the first `len` characters of `line` into words. A name or keyword keeps its first 22
// characters; a word that begins as a number does (a digit, or "-" and a digit) is kept whole, so
// that it is read as written or refused, never read as the number its first 22 characters make.
void string2strings(std::string_view line, int len, strings& words, int16& n);
// Empties every word after the first n (most of them are empty already).
void clearwordsafter(strings& words, int n);
// Counts only the words before the first word that begins with "%".
int16 uncommented(const strings& words, int16 n);

// The largest magnitude of a number in any input: a value far beyond any physical quantity,
// whose first products in a calculation ("1e4000" squared) would overflow to infinity, is not a
// number the program takes.
inline constexpr real largestinput = 1e300L;
inline bool withininputrange(real x) {
    return x >= -largestinput && x <= largestinput;  // false for nan too
}
valuetype whatis(std::string_view w);
// `whatis`, and for an integer or a real whether `str2real` reads it (`read`) and the value it
// reads: one pass over the word for readers of long lists of numbers.
valuetype whatisreal(std::string_view w, real& x, bool& read);
// A word written as a number that the program cannot take ("1e5000", "nan", "inf", "-Inf"):
// `whatis` calls it a word, yet where a number may stand it is a number given wrongly, never a
// name.
bool unusablenumber(std::string_view w);
bool isnumeric(valuetype t);
// Whether a word that stands where a number may is written as one: it begins as a number does
// (a digit, or "-" and a digit), or `unusablenumber` calls it a number ("nan", "1e5000"). Such a
// word is that number or a number given wrongly ("3x", "1.0abc"), never a name.
bool numberword(std::string_view w);
void text2digits(std::string_view w, decimalrec& rec, bool& ok);
real digits2real(const decimalrec& rec);
real powerof10(int k);
bool str2real(std::string_view w, real& x, std::string& msg);
bool str2int(std::string_view w, int16& i, std::string& msg);
bool str2rational(std::string_view w, int16& num, int16& den, std::string& msg);
bool str2value(const strings& words, int n, int start, rrvector& values, int16& count);
bool str2intvalue(const strings& words, int n, int start, irrvector& ints, int16& count);
void real2rational(real x, int32& num, int32& den);

// Fatal forms for the file readers: they stop the run with the word and the caller's context.
int16 getinteger(valuetype t, std::string_view w, std::string_view context);
void getrational(valuetype t, std::string_view w, int16& num, int16& den, std::string_view context);
real getsingle(valuetype t, std::string_view w, std::string_view context);
int16 li2i(int32 v);

}  // namespace qv
