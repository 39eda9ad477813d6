// JSON written as it is made, laid out as nlohmann's dump(2) lays out the same
// value: a command's output can be as long as its show is large, and nothing
// of it is kept but the value being written. Every key and value is written
// by nlohmann-json's serializer (one for the whole stream, each value at the
// depth it is written at); names and strings from the file that are not UTF-8
// are replaced, not fatal.
//
//   JsonStream out(stdout);
//   out.BeginObject();
//   out.Key("slides");
//   out.BeginArray();
//   out.Value(Json{{"number", 1}});
//   out.EndArray();
//   out.EndObject();  // and a line end after the outermost value
#pragma once

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qsx::cli {

class JsonStream {
 public:
  using Json = nlohmann::ordered_json;

  explicit JsonStream(std::FILE* out);
  ~JsonStream();  // writes what is left of a value not ended
  JsonStream(const JsonStream&) = delete;
  JsonStream& operator=(const JsonStream&) = delete;

  void BeginObject() { Begin('{'); }
  void EndObject() { End('}'); }
  void BeginArray() { Begin('['); }
  void EndArray() { End(']'); }
  // The name of the next member of the object being written.
  void Key(std::string_view key);
  // A whole value: a member's after Key, or the next item of an array.
  void Value(const Json& value);

 private:
  void Begin(char open);
  void End(char close);
  // Starts the next item of the array being written, or the value after a
  // key.
  void NextItem();
  void Indent(size_t depth);

  // Writes what is gathered to the file.
  void Flush();

  std::FILE* out_;
  // What is written, gathered and handed to the file in large blocks: the
  // serializer writes a value in many small pieces.
  std::string buffer_;
  std::unique_ptr<nlohmann::detail::serializer<Json>> serializer_;
  struct Level {
    size_t items = 0;
  };
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

}  // namespace qsx::cli
