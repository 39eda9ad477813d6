// The text data of format-2 text objects: characters interleaved with function
// codes for typefaces, sizes, attributes, colours, tabs, justification and line
// ends, decoded into lines of runs and drawn into the text object's frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "text/text_context.h"
#include "text/text_run.h"

namespace qsx::text {

// The longest text data record decoded. Its lines and runs take some tens of
// bytes for each byte of text, so what a file can make the decoder hold is
// bounded here rather than by the size of the show.
constexpr size_t kMaxTextRecordSize = size_t{1} << 20;  // 1 MiB

// Decodes one text data record, draws its lines into `state.textFrame` (or hands
// them to the sink) and frees them. The text state it changes (face, size,
// attributes, colour) carries over to the next record. False when memory runs
// out or the record is longer than kMaxTextRecordSize; nothing is drawn then. Damaged data ends the
// decoding where it starts: what came before it is drawn.
bool PlayTextRecord(TextContext& context, std::span<const uint8_t> data);

// A run of the first `count` characters gathered in `state.textBuffer`, in the
// current face, size, attributes, colour and rotation.
std::unique_ptr<TextRun> MakeTextRun(const TextContext& context, size_t count);

}  // namespace qsx::text
