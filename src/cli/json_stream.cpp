/*
 * Gathers JSON text in a buffer and hands it to the file in blocks. NextItem writes the comma,
 * line end and indent due before an item, guided by levels_, the stack of open containers, and by
 * afterKey_, which keeps a value on its key's line. Once the outermost value ends, a line end is
 * added and the buffer flushed.
 */
#include "cli/json_stream.h"

#include <string>

namespace qsx::cli {

namespace {

constexpr unsigned kIndent = 2;
// Gathered output goes to the file when it grows past this.
constexpr size_t kFlushSize = 1 << 16;

// Where the serializer writes: the stream's buffer.
class BufferOutput final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit BufferOutput(std::string& buffer) : buffer_(buffer) {}
  void write_character(char c) override { buffer_ += c; }
  void write_characters(const char* s, std::size_t length) override { buffer_.append(s, length); }

 private:
  std::string& buffer_;
};

}  // namespace

// The serializer writes through a reference to buffer_, which is declared before it and so
// outlives it.
JsonStream::JsonStream(std::FILE* out)
    : out_(out),
      serializer_(std::make_unique<nlohmann::detail::serializer<Json>>(
          std::make_shared<BufferOutput>(buffer_), ' ', Json::error_handler_t::replace)) {}

JsonStream::~JsonStream() { Flush(); }

void JsonStream::Flush() {
  if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
  buffer_.clear();
}

void JsonStream::Indent(size_t depth) { buffer_.append(depth * kIndent, ' '); }

void JsonStream::NextItem() {
  // The key has already been counted and indented as the item, so its value needs no separator.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  if (levels_.back().items++ > 0) buffer_ += ',';
  buffer_ += '\n';
  Indent(levels_.size());
}

void JsonStream::Key(std::string_view key) {
  NextItem();
  serializer_->dump(Json(key), false, false, 0);
  buffer_ += ": ";
  afterKey_ = true;
}

void JsonStream::Value(const Json& value) {
  NextItem();
  // The value's own lines are indented from the depth it is written at.
  serializer_->dump(value, true, false, kIndent, static_cast<unsigned>(levels_.size() * kIndent));
  if (levels_.empty()) {
    buffer_ += '\n';
    Flush();
  } else if (buffer_.size() >= kFlushSize) {
    Flush();
  }
}

void JsonStream::Begin(char open) {
  // Counts the container in its parent, before its own level is opened.
  NextItem();
  buffer_ += open;
  levels_.push_back(Level{});
}

void JsonStream::End(char close) {
  if (levels_.empty()) return;
  // An empty container closes on the line it was opened on, as [] or {}.
  const bool empty = levels_.back().items == 0;
  levels_.pop_back();
  if (!empty) {
    buffer_ += '\n';
    Indent(levels_.size());
  }
  buffer_ += close;
  if (levels_.empty()) {
    buffer_ += '\n';
    Flush();
  }
}

}  // namespace qsx::cli
