/*
 * Writes JSON to a stdio stream piece by piece, remembering just a stack of open levels and
 * whether a key awaits its value. Key, Begin and Dumped call NextItem first, which uses the top
 * level's item count to place the comma, line end and indentation. Value turns a Json into text
 * and hands it to Dumped. The caller must pair each Begin with its End and write a key before each
 * object member, as nothing here checks it.
 */
#include "cli/json_stream.h"

#include <algorithm>
#include <string>

namespace qsx::cli {

namespace {

constexpr int kIndent = 2;

std::string DumpedText(const JsonStream::Json& value) {
  // The replacing handler is needed because dump's default one throws on bytes that are not UTF-8.
  return value.dump(kIndent, ' ', false, JsonStream::Json::error_handler_t::replace);
}

}  // namespace

void JsonStream::Indent(size_t depth) {
  static const std::string spaces(64, ' ');
  // Depth 40 means 80 spaces, written as 64 and then 16.
  for (size_t left = depth * kIndent; left > 0;) {
    const size_t n = std::min(left, spaces.size());
    std::fwrite(spaces.data(), 1, n, out_);
    left -= n;
  }
}

void JsonStream::NextItem() {
  // Key has already placed the comma and indentation and counted the member, so its value adds
  // neither.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  if (levels_.back().items++ > 0) std::fputc(',', out_);
  std::fputc('\n', out_);
  Indent(levels_.size());
}

void JsonStream::Key(std::string_view key) {
  NextItem();
  std::fputs(DumpedText(Json(std::string(key))).c_str(), out_);
  std::fputs(": ", out_);
  afterKey_ = true;
}

void JsonStream::Value(const Json& value) { Dumped(DumpedText(value)); }

std::string JsonStream::Quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c >= 0x80) {
      // A whole UTF-8 sequence is kept; anything else becomes U+FFFD, as
      // dump's replacing handler does.
      int length = 0;
      if (c >= 0xC2 && c < 0xE0) {
        length = 2;
      } else if (c >= 0xE0 && c < 0xF0) {
        length = 3;
      } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
      }
      // The length is tested before p[i] is read, so a sequence cut off at the end of the text
      // reads nothing past it.
      bool whole = length > 0 && end - p >= length;
      for (int i = 1; whole && i < length; ++i) whole = (p[i] & 0xC0) == 0x80;
      if (whole && length == 3) {
        // E0 followed by less than A0 is an overlong form; ED followed by A0 or more is a
        // surrogate (ED A0 80 would be U+D800).
        whole = !(c == 0xE0 && p[1] < 0xA0) && !(c == 0xED && p[1] >= 0xA0);
      }
      if (whole && length == 4) whole = !(c == 0xF0 && p[1] < 0x90) && !(c == 0xF4 && p[1] >= 0x90);
      if (whole) {
        out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
        p += length;
      } else {
        out += "\xEF\xBF\xBD";
        ++p;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++p;
  }
  out += '"';
  return out;
}

void JsonStream::Dumped(std::string_view text) {
  NextItem();
  // The value's own lines move in to the depth it is written at; written in
  // one piece, as listings are made of millions of small values.
  const size_t indent = levels_.size() * kIndent;
  buffer_.clear();
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string_view::npos; from = at + 1) {
    buffer_.append(text.substr(from, at + 1 - from));
    buffer_.append(indent, ' ');
  }
  buffer_.append(text.substr(from));
  if (levels_.empty()) buffer_ += '\n';
  std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
}

void JsonStream::Begin(char open) {
  NextItem();
  std::fputc(open, out_);
  levels_.push_back(Level{});
}

void JsonStream::End(char close) {
  if (levels_.empty()) return;
  // An empty container closes on the line that opened it, as in [].
  const bool empty = levels_.back().items == 0;
  levels_.pop_back();
  if (!empty) {
    std::fputc('\n', out_);
    Indent(levels_.size());
  }
  std::fputc(close, out_);
  if (levels_.empty()) std::fputc('\n', out_);
}

}  // namespace qsx::cli
