// Fonts in the page: the files the page registered, the native face table, and
// measurement from the files' tables.
#include "platform/web/gdi/web_fonts.h"

#include <emscripten.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <tuple>

#include "platform/web/gdi/face_table.h"

// clang-format off
// The page's file of (family, weight, slant), fetched when a face is first
// asked for (web/src/worker.js): its bytes in a block the caller frees, and
// the family the canvas knows it by. 0 when the page ships no such file.
EM_JS(int, qsx_fetch_font, (const char* family, int bold, int italic, uint8_t** bytes,
                            char* cssFamily, int cssCapacity), {
  return Module.qsxFonts.fetch(UTF8ToString(family), bold, italic, bytes, cssFamily, cssCapacity);
});
// clang-format on

namespace qsx::gdi {

namespace {

struct Files {
  // (family, bold, italic) -> file.
  std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<FaceSource>> registered;
  // Faces already asked of the page, found or not.
  std::set<std::tuple<std::string, bool, bool>> fetched;
};

Files& GetFiles() {
  static Files* files = new Files();
  return *files;
}

// The registered file of a face, fetched from the page the first time it is
// asked for; null when the page has none.
const FaceSource* FileOf(const std::string& family, bool bold, bool italic) {
  Files& f = GetFiles();
  const auto key = std::make_tuple(family, bold, italic);
  if (f.registered.count(key) == 0 && f.fetched.insert(key).second) {
    uint8_t* bytes = nullptr;
    char cssFamily[128] = {};
    const int length = qsx_fetch_font(family.c_str(), bold ? 1 : 0, italic ? 1 : 0, &bytes,
                                      cssFamily, sizeof cssFamily);
    if (length > 0 && bytes != nullptr)
      RegisterFontFile(family, bold, italic, cssFamily,
                       std::span<const uint8_t>(bytes, static_cast<size_t>(length)));
    std::free(bytes);
  }
  const auto file = f.registered.find(key);
  return file != f.registered.end() ? file->second.get() : nullptr;
}

// Measures from the file's tables as FreeType and cairo measure.
class TablesMeasure final : public GlyphMeasure {
 public:
  TablesMeasure(const FontTables& tables, double em, double xScale)
      : tables_(tables), em_(em), xScale_(xScale) {}
  bool Advance(uint8_t byte, double& pixels) override {
    pixels = GlyphAdvancePixels(tables_, byte, em_, xScale_);
    return true;
  }

 private:
  const FontTables& tables_;
  double em_;
  double xScale_;
};

}  // namespace

bool RegisterFontFile(std::string_view family, bool bold, bool italic, std::string_view cssFamily,
                      std::span<const uint8_t> file) {
  try {
    auto tables = FontTables::Read(file);
    if (!tables) return false;
    auto entry = std::make_unique<FaceSource>();
    entry->cssFamily = std::string(cssFamily);
    entry->tables = *tables;
    // Resolutions made before point at the file they found; a file given
    // twice keeps the first.
    GetFiles().registered.emplace(std::make_tuple(std::string(family), bold, italic),
                                  std::move(entry));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool FindFace(const std::string& name, bool bold, bool italic, Font::Resolved& face) {
  std::string family(ResolveFamily(name));
  const FaceSource* file = FileOf(family, bold, italic);
  if (file == nullptr) {
    family = std::string(kFallbackFamily);
    file = FileOf(family, bold, italic);
  }
  if (file == nullptr) return false;
  face.family = family;
  face.metrics = file->tables.metrics;
  face.source = file;
  return true;
}

std::unique_ptr<GlyphMeasure> MeasureFace(const Font::Resolved& face, double em, double xScale) {
  return std::make_unique<TablesMeasure>(face.source->tables, em, xScale);
}

}  // namespace qsx::gdi
