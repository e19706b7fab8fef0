#pragma once
// Reading the calibration's text files: lines as words, and numbers as a free-format stream
// that runs across line ends, with the remark that follows the numbers of a data line.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/real.hpp"
#include "textio/infile.hpp"
#include "textio/words.hpp"

namespace qv {

class CalibReader {
public:
    // `procname` names the reading routine in the fatal stops of a short or malformed file.
    CalibReader(InFile& f, std::string_view procname, std::string_view filename = {})
        : f_(f), procname_(procname), filename_(filename) {}
    // The name of the file read, for input errors that name it.
    const std::string& filename() const { return filename_; }
    // `context` of an input error followed by the file it is read from: ` in "<file>"`.
    std::string in(std::string_view context) const;

    // The next line with words, comments dropped; lines starting with "%" are skipped.
    // False at the end of the file.
    bool line(strings& words, int16& n);
    // The next line as it stands (words of the whole line); false at the end of the file.
    bool rawline(strings& words, int16& n);
    // The next word of the free-format stream; the end of the file is fatal.
    std::string word(std::string_view context);
    int16 integer(std::string_view context);
    real number(std::string_view context);
    // True when a further word stands on the current line of the stream.
    bool moreonline();
    // The rest of the current line of the stream, trimmed; the line is then used up.
    std::string resttext();
    // Drops what is left of the current line of the stream.
    void droprest() { text_.clear(), pos_ = 0; }
    // Skips one whole line (the stream's current line must be used up).
    void skipline();

private:
    bool nextline();
    InFile& f_;
    std::string procname_;
    std::string filename_;
    std::string text_;
    std::size_t pos_ = 0;
};

}  // namespace qv

namespace qv {

// x fixed-point with d decimals, right-justified in w columns (wider when it needs more).
std::string fixfield(real x, int w, int d);
// The text of x, a value as read, that the readers take back as x: the text of d decimals where
// it does, else the fewest digits that do (`readbacktext`); with `ratio` (an element amount) and
// no such digits, the ratio of 16-bit whole numbers that reads back as x ("1/181"). None when
// there is no such text (a value below the zero threshold of the number text, or one that needs
// more digits).
std::optional<std::string> readbackfield(real x, int d, bool ratio);
// x, a value as read, in w columns: fixfield(x, w, d) where its d decimals read back as the value
// read, else the text that reads back as it (readbackfield), right-justified and wider when it
// needs more.
std::string exactfield(real x, int w, int d, bool ratio = false);
// A value as read that the calibration writes again (to its dataset or end-member file): it must
// have a text that reads back as it (readbackfield), or the input error names it and its file.
void checkwritable(std::string_view proc, std::string_view what, real x, std::string_view file,
                   bool ratio = false);
// An integer right-justified in w columns.
std::string intfield(long v, int w);
// Fields of a line written for reading again, read back as blank-separated words: a field that
// fills its width (or overflows it) and would touch the one before it gets one separating blank.
class FieldLine {
public:
    FieldLine() = default;
    explicit FieldLine(std::string start) : text_(std::move(start)) {}
    FieldLine& operator<<(const std::string& field);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace qv
