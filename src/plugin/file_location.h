// The location of the stored show file as the browser hands it over, turned into
// a path: "%XX" escapes are decoded and the bar after a drive letter becomes a colon.
#pragma once

#include <optional>
#include <string>

namespace qsx {

// Decodes `location` (a modifiable NUL-terminated byte string of the caller) in
// place and answers the decoded text, which the location then holds as well.
//
// - Each "%" starts an escape of the (at most two) bytes after it, read as a
//   hexadecimal number after leading white space; no digit reads as 0, a sign is
//   not a digit. A value from 1 to 255 becomes that byte, 0 makes the escape
//   vanish. After every escape the search starts again from the beginning, so a
//   "%" that decoding produced starts an escape of its own ("a%2541b" -> "aAb").
// - A "%" with fewer than two bytes before the NUL decodes the digits that are
//   there; nothing past the NUL is ever read.
// - When at least one escape was decoded, the first "|" becomes ":"; a location
//   without "%" keeps its bars.
//
// Answers nullopt, leaving the location undecoded, when memory for the result
// cannot be had (the caller goes on with the location) or the location is null.
std::optional<std::string> DecodeFileLocation(char* location) noexcept;

}  // namespace qsx
