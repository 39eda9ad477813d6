// The text of runs and lines as UTF-8, for output that shows what a show says.
#pragma once

#include <string>

#include "text/text_line.h"
#include "text/text_run.h"

namespace qsx::text {

// Ordinary runs are Windows-1252. A run made for a character of the maker's
// character sets is that character only where its set is drawn in a Windows
// text face (sets 0 and 12, in "Times New Roman"), and then only when the byte
// drawn is a printable character; the maker's own faces ("QX ...") have no
// known Unicode layout, so their characters are U+FFFD.
std::string RunTextUtf8(const TextRun& run);

// The runs of a line one after the other, a gap as a tab.
std::string LineTextUtf8(const TextLine& line);

}  // namespace qsx::text
