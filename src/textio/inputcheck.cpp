/*
 * Checks values read from files or typed at the keyboard against their rules. A failed file value
 * stops the run with a message naming the value, its file and the rule; a failed typed value is
 * reported and returned as false. valuetext writes the value with at most 6 significant digits and
 * no trailing zeros.
 */
#include "textio/inputcheck.hpp"

#include <string>

#include "base/fatal.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"

namespace qv {
namespace {

std::string valuetext(std::string_view what, real x) {
    // as few digits as show the value, up to 6 significant ones
    std::string text = realfixstr(6, false, x);
    // Trailing zeros are dropped only from a fixed form, so "2.50000" becomes "2.5" and "3.000"
    // becomes "3"; exponent forms are left whole.
    if (text.find('.') != std::string::npos && text.find('e') == std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // the formatters show a magnitude below 1e-12 as 0, which a value refused as too small is not
    if (x != 0 && (text == "0" || text == "-0")) {
        text = x > 0 ? "a number between 0 and 1e-12" : "a number between -1e-12 and 0";
    }
    return std::string(what) + " = " + text;
}

}  // namespace

void checkinput(bool sound, std::string_view proc, std::string_view what, real x,
                std::string_view rule, std::string_view file) {
    if (sound) return;
    bomb(proc, valuetext(what, x) + " in \"" + std::string(file) + "\": " + std::string(rule),
         yourfault);
}

void checkpressure(std::string_view proc, std::string_view what, real p, std::string_view file) {
    // A NaN fails this first test, since p > 0 is false for it, and is reported against that rule;
    // temperatures behave the same way.
    checkinput(p > 0, proc, what, p, "must be above 0 kbar", file);
    checkinput(p <= maxpressure, proc, what, p, "must be at most 1e6 kbar", file);
}

void checktemperature(std::string_view proc, std::string_view what, real tc,
                      std::string_view file) {
    checkinput(tc + 273.15L > 0, proc, what, tc, "must be above absolute zero", file);
    checkinput(tc <= maxcelsius, proc, what, tc, "must be at most 1e6 degrees C", file);
}

bool typedinputok(Session& ses, bool sound, std::string_view what, real x, std::string_view rule) {
    if (!sound)
        putstr(ses, 0, valuetext(what, x) + ": " + std::string(rule), 1, screenmask | logmask);
    return sound;
}

}  // namespace qv
