// NPqsx32.dll as a browser and resource tools see it: its version resource
// carries the registration strings of the system's version data (a browser
// finds the MIME type, the extension and the open-dialog name there), and its
// dialog resource 130 is the Print Status template the print run builds its
// dialog from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/windows_api.h"
#include "resources/dialog_templates.h"
#include "resources/version_info.h"

namespace qsx {
namespace {

// The library beside this program (both sit at the top of the build).
std::string LibraryPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path);
  dir.resize(dir.find_last_of("\\/") + 1);
  return dir + "NPqsx32.dll";
}

TEST(LibraryResources, VersionResourceHoldsTheRegistrationStrings) {
  const std::string library = LibraryPath();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(library.c_str(), &handle);
  ASSERT_GT(size, 0u) << library;
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(library.c_str(), 0, size, block.data()));
  for (const VersionString& entry : VersionStrings()) {
    const std::string query =
        "\\StringFileInfo\\" + std::string(kVersionStringBlock) + "\\" + std::string(entry.key);
    char* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(
        VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
        << entry.key;
    EXPECT_EQ(std::string(value), entry.value) << entry.key;
  }
  WORD* translation = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], FixedVersion().translationLanguage);
  EXPECT_EQ(translation[1], FixedVersion().translationCodePage);
  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  const FixedVersionInfo& want = FixedVersion();
  EXPECT_EQ(fixed->dwFileVersionMS, (DWORD{want.fileVersion[0]} << 16) | want.fileVersion[1]);
  EXPECT_EQ(fixed->dwFileVersionLS, (DWORD{want.fileVersion[2]} << 16) | want.fileVersion[3]);
  EXPECT_EQ(fixed->dwFileOS, want.fileOs);
  EXPECT_EQ(fixed->dwFileType, want.fileType);
}

// A DLGTEMPLATE read field by field.
class TemplateReader {
 public:
  explicit TemplateReader(const uint8_t* p) : p_(p) {}
  uint16_t Word() {
    uint16_t v;
    std::memcpy(&v, p_, 2);
    p_ += 2;
    return v;
  }
  uint32_t Dword() { return Word() | (uint32_t{Word()} << 16); }
  int16_t Short() { return static_cast<int16_t>(Word()); }
  std::string Text() {
    std::string s;
    for (uint16_t c = Word(); c != 0; c = Word()) s += static_cast<char>(c);
    return s;
  }
  // A class or title: a string, or 0xFFFF and an atom.
  std::string NameOrAtom() {
    uint16_t first;
    std::memcpy(&first, p_, 2);
    if (first == 0xFFFF) {
      Word();
      return "#" + std::to_string(Word());
    }
    return Text();
  }
  void AlignDword(const uint8_t* base) {
    while ((p_ - base) % 4 != 0) ++p_;
  }

 private:
  const uint8_t* p_;
};

TEST(LibraryResources, DialogResourceIsThePrintStatusTemplate) {
  HMODULE library = LoadLibraryExA(LibraryPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(library, nullptr);
  HRSRC found = FindResourceA(library, MAKEINTRESOURCEA(resources::kPrintStatusDialog),
                              MAKEINTRESOURCEA(5));  // RT_DIALOG
  ASSERT_NE(found, nullptr);
  const auto* base = static_cast<const uint8_t*>(LockResource(LoadResource(library, found)));
  ASSERT_NE(base, nullptr);
  auto want = resources::LoadDialogTemplate(resources::kPrintStatusDialog);
  ASSERT_TRUE(want);
  TemplateReader r(base);
  EXPECT_EQ(r.Dword(), want->style);
  r.Dword();  // extended style
  const uint16_t items = r.Word();
  EXPECT_EQ(r.Short(), want->x);
  EXPECT_EQ(r.Short(), want->y);
  EXPECT_EQ(r.Short(), want->cx);
  EXPECT_EQ(r.Short(), want->cy);
  EXPECT_EQ(r.NameOrAtom(), "");  // no menu
  EXPECT_EQ(r.NameOrAtom(), "");  // the dialog class
  EXPECT_EQ(r.Text(), want->caption);
  EXPECT_EQ(r.Word(), want->pointSize);
  EXPECT_EQ(r.Text(), want->fontName);
  ASSERT_EQ(items, want->items.size());
  for (const ui::DialogItemTemplate& item : want->items) {
    r.AlignDword(base);
    const uint32_t style = r.Dword();
    EXPECT_EQ(style & 0xFFFF, item.style & 0xFFFF) << item.text;
    EXPECT_EQ(r.Dword(), item.exStyle) << item.text;
    EXPECT_EQ(r.Short(), item.x) << item.text;
    EXPECT_EQ(r.Short(), item.y) << item.text;
    EXPECT_EQ(r.Short(), item.cx) << item.text;
    EXPECT_EQ(r.Short(), item.cy) << item.text;
    EXPECT_EQ(r.Word(), item.id) << item.text;
    EXPECT_EQ(r.NameOrAtom(),
              item.kind == ui::ControlKind::kPushButton ? std::string("#128") : "#130");
    EXPECT_EQ(r.NameOrAtom(), item.text);
    r.Word();  // creation data
  }
  FreeLibrary(library);
}

}  // namespace
}  // namespace qsx
