/*
 * Console questions are built in layers. readanswer flushes the files, reads one line and cuts it
 * to the length of a text; prstrings applies backspaces and splits the line into words;
 * promptstrings adds the prompt, the log echo and the "kill" check. The number readers sit on
 * promptstrings and ask again, with the refusal message as the new prompt, until a word converts.
 * The yes/no readers take the line unsplit, count an empty answer as yes and echo the verdict to
 * the log. An open TE channel is fatal where the screen channel is closed, and in query whenever
 * it is open.
 */
#include "textio/prompts.hpp"

#include "textio/channels.hpp"
#include "textio/numfmt.hpp"
#include "textio/stops.hpp"

namespace qv {
namespace {

// True when the channel of `mask` is open.
bool active(const Session& ses, int32 mask) {
    return (ses.ch.activechannels & mask) != 0;
}

[[noreturn]] void readfault() {
    bomb("read in prstrings", "problems reading", yourfault);
}

// One raw keyboard line after flushing the files, cut to the 255 characters of a text; the end
// of input is a read error.
std::string readanswer(Session& ses) {
    flushfiles(ses);
    std::string line;
    if (!ses.console.readline(line)) readfault();
    cuttext(line);
    return line;
}

void echo_yesno(Session& ses, bool yes) {
    if (active(ses, logmask)) putstr(ses, 0, yes ? "yes" : "no", 1, logmask);
}

}  // namespace

// Each backspace removes the character kept before it, and one at the start is dropped: "ab\bc"
// gives "ac", "\bx" gives "x".
void prstrings(Session& ses, strings& words, int16& n) {
    const std::string raw = readanswer(ses);
    std::string line;
    for (char c : raw) {
        if (c == '\b') {
            if (!line.empty()) line.pop_back();
        } else {
            line.push_back(c);
        }
    }
    string2strings(line, static_cast<int>(line.size()), words, n);
}

void promptstrings(Session& ses, std::string_view prompt, strings& words, int16& n) {
    if (active(ses, screenmask)) {
        putstr(ses, 0, std::string(prompt) + " : ", 0, screenlogmask);
        prstrings(ses, words, n);
        if (active(ses, logmask)) {
            std::string echo;
            // The log gets the answer back: no words as "(nothing input)", one word as it stands,
            // several each after a space with one more at the end (" a b ").
            if (n == 0) {
                echo = "(nothing input)";
            } else if (n == 1) {
                echo = words[1];
            } else {
                for (int i = 1; i <= n; ++i) echo += " " + words[i];
                echo += " ";
            }
            putstr(ses, 0, echo, 1, logmask);
        }
    } else if (active(ses, temask)) {
        bomb("promptstrings", "TE not impemented yet", yourfault);
    }
    // Only a line of the single word "kill" ends the run here; the number readers also check words
    // of longer lines.
    if (n == 1 && iskill(words[1])) killrun();
}

void promptstring(Session& ses, std::string_view prompt, std::string& w) {
    strings words;
    int16 n = 0;
    promptstrings(ses, prompt, words, n);
    w = n > 0 ? words[1] : std::string();
}

namespace {

// Asks until the first word of the answer converts; `convert` leaves its message in `msg`.
template <class Convert>
void prompt_until(Session& ses, std::string_view prompt, Convert convert) {
    strings words;
    int16 n = 0;
    std::string msg;
    bool first = true;
    bool hadwords = false;
    for (;;) {
        // The first round shows the caller's prompt; later rounds show the refusal message when
        // the last answer had words, else a blank prompt: "abc" is followed by "abc not a real:
        // replace with".
        if (first) {
            promptstrings(ses, prompt, words, n);
        } else {
            promptstrings(ses, hadwords ? std::string_view(msg) : std::string_view(" "), words, n);
        }
        first = false;
        hadwords = n > 0;
        if (n > 0) {
            if (iskill(words[1])) killrun();
            if (convert(words[1], msg)) return;
        }
    }
}

}  // namespace

void promptreal(Session& ses, std::string_view prompt, real& x) {
    prompt_until(ses, prompt,
                 [&](const std::string& w, std::string& msg) { return str2real(w, x, msg); });
}

void promptinteger(Session& ses, std::string_view prompt, int16& i) {
    prompt_until(ses, prompt,
                 [&](const std::string& w, std::string& msg) { return str2int(w, i, msg); });
}

bool promptoptionalinteger(Session& ses, std::string_view prompt, int16& i) {
    std::string w;
    std::string msg;
    promptstring(ses, prompt, w);
    // An empty answer at any round ends with false; a refused one is asked again with str2int's
    // message as the prompt.
    while (!w.empty()) {
        if (str2int(w, i, msg)) return true;
        promptstring(ses, msg, w);
    }
    return false;
}

void promptreals(Session& ses, std::string_view prompt, rrvector& xs, int16& n) {
    // A request for more than maxvalues values is fatal before anything is asked.
    if (n > maxvalues) bomb("promptreals", "too many values" + maxtext(maxvalues), myfault);
    const int16 wanted = n;
    strings words;
    int16 m = 0;
    for (;;) {
        promptstrings(ses, prompt, words, m);
        // With a count given, the first line is taken whatever its length; with n = 0, a line of
        // more than maxvalues words is refused and asked again.
        if (wanted != 0 || m <= maxvalues) break;
        putstr(ses, 0, "too many values" + maxtext(maxvalues), 1, screenlogmask);
    }
    if (wanted == 0) n = m;
    int16 total = m;
    // Too few words: further lines, each under a blank prompt, are appended until n words stand,
    // words past maxwords dropped; n = 3 with "1 2" then "3 4" keeps 1, 2, 3 and ignores 4.
    while (n > total) {
        strings more;
        int16 k = 0;
        promptstrings(ses, " ", more, k);
        for (int i = 1; i <= k && total < maxwords; ++i) words[++total] = more[i];
    }
    if (n == 0) return;
    // Any word of the lines being "kill" ends the run before any is converted.
    for (int i = 1; i <= total; ++i) {
        if (iskill(words[i])) killrun();
    }
    for (int i = 1; i <= n; ++i) {
        real x = 0;
        std::string msg;
        std::string w = words[i];
        // A refused word is asked for again alone, with its message as prompt, or with a blank
        // prompt after an empty answer.
        while (!str2real(w, x, msg)) {
            strings again;
            int16 k = 0;
            promptstrings(ses, w.empty() ? std::string_view(" ") : std::string_view(msg), again, k);
            w = k > 0 ? again[1] : std::string();
            if (k > 0 && iskill(w)) killrun();
        }
        xs[i] = x;
    }
}

bool query(Session& ses, std::string_view prompt, bool lastwait) {
    std::string answer;
    if (active(ses, screenmask)) {
        const std::string question = std::string(prompt) + " ? ";
        // A first answer "?" prints a notice and asks once more; a second "?" is taken as it
        // stands and counts as no.
        for (int round = 0; round < 2; ++round) {
            putstr(ses, 0, question, 0, screenlogmask);
            flushfiles(ses);
            if (!ses.console.readline(answer)) {
                // End of input is fatal, except at the final wait, where it reads as an empty
                // answer and so as yes.
                if (!lastwait) readfault();
                answer.clear();
            }
            if (answer.size() > maxtextlength) answer.resize(maxtextlength);
            if (round == 0 && answer == "?") {
                putstr(ses, 1, "sorry, you are on your own...", 2, screenlogmask);
            } else {
                break;
            }
        }
    }
    answer = trim(answer);
    // With the screen closed, the answer stays empty and counts as yes.
    const bool yes =
        answer.empty() || answer == "1" || answer == "yes" || answer == "y" || answer == "Y";
    echo_yesno(ses, yes);
    if (active(ses, temask)) bomb("query", "TE not impemented yet", yourfault);
    if (answer == "kill") killrun();
    return yes;
}

void promptcontrol(Session& ses, std::string_view prompt, controlboolean& cb) {
    // Only a switch set to ask is resolved; yes or no stays as it is.
    if (cb != controlboolean::ask) return;
    std::string answer;
    if (active(ses, screenmask)) {
        putstr(ses, 0, std::string(prompt) + " ? ", 0, screenlogmask);
        answer = trim(readanswer(ses));
    } else if (active(ses, temask)) {
        bomb("promptcontrol", "TE not impemented yet", yourfault);
    }
    // Unlike query, "ok" is yes here and "Y" is not; the match is case-sensitive.
    const bool yes =
        answer.empty() || answer == "yes" || answer == "y" || answer == "1" || answer == "ok";
    echo_yesno(ses, yes);
    if (answer == "kill") killrun();
    cb = yes ? controlboolean::yes : controlboolean::no;
}

}  // namespace qv
