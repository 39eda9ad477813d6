// Characters of the maker's character sets: each set has a typeface of its own
// (string resource 6 + set), into which the character is mapped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "text/text_run.h"

namespace qsx::text {

// A one-character run for `character` of the maker's character set `charSet`,
// in that set's typeface; none when it cannot be made. The caller sets its
// colour and size.
std::unique_ptr<TextRun> MakeCharacterRun(uint8_t charSet, uint8_t character);

// The typeface a character set's characters are drawn in, before the A/B
// suffix that some sets add; empty for a set without one.
std::string CharacterSetFace(uint8_t charSet);

// Removes a style word ("BoldItalic", "Regular", "Bold", "Italic", the first of
// these found anywhere in the name) and the character before it from a typeface
// name, and sets the flags it names. Both flags are cleared first; false for an
// empty name.
bool SplitStyleSuffix(std::string& name, uint32_t& bold, uint32_t& italic);

}  // namespace qsx::text
