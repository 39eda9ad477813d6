// JSON written as it is made, laid out as nlohmann's dump(2) lays out the same
// value: a command's output can be as long as its show is large, and nothing
// of it is kept. Names and strings from the file that are not UTF-8 are
// replaced, not fatal.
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
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qsx::cli {

class JsonStream {
 public:
  using Json = nlohmann::ordered_json;

  explicit JsonStream(std::FILE* out) : out_(out) {}

  void BeginObject() { Begin('{'); }
  void EndObject() { End('}'); }
  void BeginArray() { Begin('['); }
  void EndArray() { End(']'); }
  // The name of the next member of the object being written.
  void Key(std::string_view key);
  // A whole value: a member's after Key, or the next item of an array.
  void Value(const Json& value);
  // The same for a value already written out as dump(2) writes it (for the
  // many small objects of a long listing, faster than making each a Json).
  void Dumped(std::string_view text);
  // `text` as a JSON string: quoted, escaped, bytes that are not UTF-8
  // replaced.
  static std::string Quoted(std::string_view text);

 private:
  void Begin(char open);
  void End(char close);
  // Starts the next item of the array being written, or the value after a
  // key.
  void NextItem();
  void Indent(size_t depth);

  std::FILE* out_;
  struct Level {
    size_t items = 0;
  };
  std::vector<Level> levels_;
  bool afterKey_ = false;
  std::string buffer_;  // of Dumped
};

}  // namespace qsx::cli
