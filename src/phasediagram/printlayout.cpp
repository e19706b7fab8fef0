/*
 * Splits the result table and the activity row into column blocks that fit a page width, and
 * supplies the rule lines and the temperature heading of the printed blocks. It also formats
 * amounts, range limits and starting guesses so that a line pasted into a script reads back field
 * by field. Each blocks function first asks its too-wide test and returns a single block when the
 * row fits. addrbiamount, addrange and guesstext build their text with readbacktext or realfixstr.
 * They append it through addapart, which adds a blank only where a full-width field would touch
 * the one before.
 */
#include "phasediagram/printlayout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/convert.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"
#include "textio/words.hpp"

namespace qv {

bool resulttabletoowide(int16 nlna, int16 nxvars, int16 pagewidth) {
    // Every column takes ten characters, plus two. For example, nlna 2 and nxvars 6 give 82, which
    // is too wide for an 80-character page.
    return (nlna + nxvars) * 10 + 2 > pagewidth;
}

std::vector<ColumnBlock> resultblocks(int16 nlna, int16 nxvars, int16 pagewidth) {
    std::vector<ColumnBlock> blocks;
    if (!resulttabletoowide(nlna, nxvars, pagewidth)) {
        blocks.push_back({3, nxvars});
        return blocks;
    }
    // The first line starts with P, T (18 characters) and the ln a columns; later lines with an
    // 18-character indent. Integer division truncates toward zero as the layout wants.
    const int firstroom = (pagewidth - 20 - 10 * nlna) / 10;
    // Worked example: pagewidth 80, nlna 2 and nxvars 12 give firstroom (80-20-20)/10 = 4 and
    // laterroom 6. The blocks are then 3..6 and 7..12.
    const int laterroom = (pagewidth - 20) / 10;
    int first = 3;
    // When firstroom is 0 or less, last is 2, so the first block is {3, 2} and holds no columns.
    // The loop then starts the later lines at variable 3.
    int last = first + (firstroom > 0 ? firstroom : 0) - 1;
    if (last > nxvars) last = nxvars;
    blocks.push_back({narrow16(first), narrow16(last)});
    while (last < nxvars) {
        first = last + 1;
        last = first + laterroom - 1;
        if (last > nxvars) last = nxvars;
        blocks.push_back({narrow16(first), narrow16(last)});
    }
    return blocks;
}

bool activityrowtoowide(int16 nem, int16 pagewidth) {
    // Each end-member column is 12 characters, with two more columns and two characters of margin.
    // For example, nem 5 needs 86 characters, so it is too wide for an 80-character page.
    return pagewidth < (nem + 2) * 12 + 2;
}

std::vector<ColumnBlock> activityblocks(int16 nem, int16 pagewidth) {
    std::vector<ColumnBlock> blocks;
    if (!activityrowtoowide(nem, pagewidth)) {
        blocks.push_back({1, nem});
        return blocks;
    }
    // Columns of 12 characters follow 20 characters of lead. For example, pagewidth 80 gives n =
    // 5, and nem 12 gives the blocks 1..5, 6..10 and then the tail 11..12.
    int n = (pagewidth - 20) / 12;
    // At least one column goes on each line, which also keeps nem / n from dividing by zero.
    if (n < 1) n = 1;
    int last = 0;
    for (int b = 1; b <= nem / n; ++b) {
        blocks.push_back({narrow16(last + 1), narrow16(last + n)});
        last += n;
    }
    if (last < nem) blocks.push_back({narrow16(last + 1), nem});
    return blocks;
}

std::string tempcheading() {
    return "T(\xA1"
           "C)";
}

std::string_view rule60() {
    return "% ----------------------------------------------------------";
}

std::string_view rule31() {
    return "% -----------------------------";
}

void addamount(int width, std::string& line, real x, real tol) {
    // With tol 0 this test is never true, so every value gets 6 decimals.
    if (std::fabs(x - std::round(x)) < tol) {
        addgreal(width, line, x);
    } else {
        addreal(6, true, width, line, x);
    }
}

void addapart(std::string_view text, int width, std::string& line) {
    // a text narrower than its width is padded with blanks, which keep it apart
    const bool touches = static_cast<int>(text.size()) >= width && fieldstouch(line, text);
    addstr(text, touches ? static_cast<int>(text.size()) + 1 : width, line);
}

void addrange(real lower, real upper, std::string& line, CallSite where) {
    line += "  range";
    // An exact 0 is written as literal text. Any other lower limit goes through addapart so that
    // it stays apart from "range".
    if (lower == 0) {
        line += "  0.000";
    } else {
        if (!std::isfinite(lower)) addreal(3, true, 7, line, lower, where);  // stops the run
        addapart(realfixstr(3, true, lower), 7, line);
    }
    if (!std::isfinite(upper)) addreal(3, true, 6, line, upper, where);  // stops the run
    addapart(realfixstr(3, true, upper), 6, line);
}

void addrbiamount(int width, std::string& line, real x, real tol, CallSite where) {
    if (!std::isfinite(x)) addreal(6, true, width, line, x, where);  // stops the run
    const bool whole = std::fabs(x - std::round(x)) < tol;
    std::string text = whole ? realstr(x) : realfixstr(6, true, x);
    // A whole number other than 0 reads back as itself; a 0 that is not is given its digits.
    if (x != 0 && !(whole && std::round(x) != 0)) {
        constexpr real inf = std::numeric_limits<real>::infinity();
        if (auto back = readbacktext(6, true, x, x > 0 ? 0 : -inf, x > 0 ? inf : 0)) {
            text = *back;
        }
    }
    addapart(text, width, line);
}

std::string guesstext(int d, bool fixed, real x, real lower, real upper) {
    // The first attempt is the plain d-digit text, accepted when it reads back inside (lower,
    // upper).
    if (auto text = readbacktext(d, fixed, x, lower, upper)) return *text;
    constexpr real nudge = 1e-10L;
    // The nudge is tried only for x strictly inside a range wider than 2e-10. The clamp moves x at
    // least 1e-10 away from each bound, and the text is tried again with one more digit.
    if (lower < x && x < upper && upper - lower > 2 * nudge) {
        const real inside = std::clamp(x, lower + nudge, upper - nudge);
        if (auto text = readbacktext(d + 1, fixed, inside, lower, upper)) return *text;
    }
    // When no attempt reads back inside the range, the d-digit text is used as it is.
    return realfixstr(d, fixed, x);
}

}  // namespace qv
