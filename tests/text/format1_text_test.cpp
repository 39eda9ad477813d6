#include "text/format1_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"
#include "support/text_data.h"
#include "text/print_scale.h"

namespace qsx::text {
namespace {

using test::Bytes;
using test::Cat;
using test::KeepingSink;
using test::PutWord;
using test::SeenRun;

// A font function of the given length field, size and width value.
Bytes FontFunction(uint16_t length, uint16_t size, uint16_t width = 0) {
  Bytes b{0xD1, 0x01};
  PutWord(b, length);
  b.push_back(0x00);
  PutWord(b, size);
  PutWord(b, width);
  for (int i = 0; i < 8; ++i) b.push_back(0);
  b.push_back(0xD1);  // closing code
  return b;
}

// A colour function (flag 0) whose mask selects only the colour group.
Bytes ColorFunction(uint32_t color) {
  Bytes b{0xD1, 0x05};
  PutWord(b, 0);   // length, not used with flag 0
  b.push_back(0);  // flag
  PutWord(b, 0);   // count of skipped bytes
  b.push_back(0);  // one byte
  PutWord(b, 0x0008);
  PutWord(b, 1);  // one colour
  PutWord(b, static_cast<uint16_t>(color & 0xFFFF));
  PutWord(b, static_cast<uint16_t>(color >> 16));
  for (int i = 0; i < 4; ++i) b.push_back(0);  // closing bytes
  return b;
}

struct Decoded {
  std::vector<std::vector<std::string>> lines;  // empty: nothing drawn
  std::vector<SeenRun> runs;                    // of every line
  size_t used = 0;
};

Decoded Decode(const Bytes& text, TextState& state, float scale = 1.0f, float angle = 0.0f,
               bool shadow = false) {
  KeepingSink sink;
  TextContext context{nullptr, scale, 0, 1, state, &sink, angle, shadow};
  Decoded d;
  d.used = DrawFormat1Text(context, text, gdi::Rect{0, 0, 100, 100});
  if (!sink.records.empty()) {
    d.lines = sink.records[0].Texts();
    for (const auto& l : sink.records[0].lines)
      for (const auto& r : l.runs) d.runs.push_back(r);
  }
  return d;
}

using Lines = std::vector<std::vector<std::string>>;

TEST(Format1TextTest, ItemsMakeRunsAndLines) {
  struct Case {
    const char* name;
    Bytes text;
    Lines lines;
  };
  const Case cases[] = {
      {"characters", {'H', 'i'}, {{"Hi"}}},
      {"carriage return ends a line", {'H', 0x0D, 'i'}, {{"H"}, {"i"}}},
      {"line feed ends a line", {'H', 0x0A, 'i'}, {{"H"}, {"i"}}},
      {"codes inside characters are characters",
       {'A', 0xC3, 0x0C, 0xC3, 'B'},
       {{std::string{'A', '\xC3', '\x0C', '\xC3', 'B'}}}},
      {"skipped function", {0xC0, 'A', 0x01, 0xC0, 'B'}, {{"B"}}},
      {"two-byte skipped function", {0xD4, 0xD4, 'B'}, {{"B"}}},
      {"ignored codes", {0x83, 0x90, 'B'}, {{"B"}}},
      {"attribute off splits a stretch", {'A', 0xC4, 0x0C, 0xC4, 'B'}, {{"A", "B"}}},
      {"empty function", {'A', 0xD1, 0xD1, 'B'}, {{"A", "B"}}},
      {"other function skipped to its end", {0xD1, 0x09, 1, 2, 3, 0xD1, 'B'}, {{"B"}}},
      {"line end as a code is a character", {0x0D, 'A'}, {{std::string{'\x0D', 'A'}}}},
      // Items whose closing code never comes end the text.
      {"unclosed skipped function", {'A', 0xD1, 0xD1, 0xC0, 'B', 'C'}, {{"A"}}},
      {"unclosed attribute list", {'A', 0xC4, 0x0C, 0xC3, 0x0C}, {{"A"}}},
      {"unclosed other function", {'A', 0xD1, 0x09, 1}, {{"A"}}},
      {"function cut after its code", {'A', 0xD1}, {{"A"}}},
      {"font function cut in its fields", {'A', 0xD1, 0x01, 0x23, 0x00, 0x00}, {{"A"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextState state;
    const Decoded d = Decode(c.text, state);
    EXPECT_EQ(d.lines, c.lines);
  }
}

TEST(Format1TextTest, AttributesLastForOneRecord) {
  TextState state;
  const Decoded d = Decode({0xC3, 0x0C, 0x08, 0x0E, 0xC3, 'A', 0xC4, 0x08, 0xC4, 'B'}, state);
  ASSERT_EQ(d.runs.size(), 2u);
  EXPECT_TRUE(d.runs[0].bold);
  EXPECT_TRUE(d.runs[0].italic);
  EXPECT_TRUE(d.runs[0].underline);
  EXPECT_TRUE(d.runs[1].bold);
  EXPECT_FALSE(d.runs[1].italic);
  EXPECT_EQ(state.textBold, 0u);
  EXPECT_EQ(state.textUnderline, 0u);
}

TEST(Format1TextTest, FontFunctionSetsSizeAndWidth) {
  TextState state;
  Decoded d = Decode(Cat({FontFunction(35, 100, 40), {'A'}}), state);
  ASSERT_EQ(d.runs.size(), 1u);
  EXPECT_EQ(d.runs[0].pointSize, 23);  // 100 / 4.1667, truncated
  EXPECT_EQ(state.textSize, 100);
  // The size stays for the next record; the scale divides it.
  d = Decode({'B'}, state, 2.0f);
  ASSERT_EQ(d.runs.size(), 1u);
  EXPECT_EQ(d.runs[0].pointSize, 11);
}

TEST(Format1TextTest, PrintedSizesKeepTheViewsProportions) {
  // On paper of D dots per inch the slide is the view's enlarged D / 96 times
  // (the figure's scale D / 96 times smaller): the runs keep the view's point
  // size, and their widths (device units already) grow with the slide.
  TextState screenState;
  const Bytes text = Cat({FontFunction(35, 700, 40), {'A'}});
  const Decoded screen = Decode(text, screenState);
  ASSERT_EQ(screen.runs.size(), 1u);
  ASSERT_EQ(screen.runs[0].pointSize, 167);  // 700 / 4.1667
  for (const int32_t dpi : {72, 96, 150, 300, 600, 1200}) {
    gdi::TraceLog log;
    gdi::TraceOptions options;
    options.dpi = dpi;
    options.printing = true;
    const auto printer = gdi::CreateTraceDC(log, options);
    TextState state;
    KeepingSink sink;
    const float scale = static_cast<float>(96.0 / dpi);
    TextContext context{printer.get(), scale, 0, 1, state, &sink};
    context.page = PrintScale::Of(*printer);
    DrawFormat1Text(context, text, gdi::Rect{0, 0, 100, 100});
    ASSERT_EQ(sink.records.size(), 1u) << dpi;
    const SeenRun& run = sink.records[0].lines[0].runs[0];
    EXPECT_EQ(run.pointSize, screen.runs[0].pointSize) << dpi;
    EXPECT_NEAR(run.width, screen.runs[0].width * dpi / 96.0, 1.0) << dpi;
  }
}

TEST(Format1TextTest, FontFunctionOfAnotherLengthDrawsNothing) {
  TextState state;
  const Bytes text = Cat({{0xC3, 0x0C, 0xC3, 'A'}, FontFunction(34, 100), {'B'}});
  const Decoded d = Decode(text, state);
  EXPECT_TRUE(d.lines.empty());
  EXPECT_EQ(d.used, text.size());
  EXPECT_EQ(state.textBold, 1u);  // flags keep their values
}

TEST(Format1TextTest, ColourAngleAndShadow) {
  TextState state;
  const Bytes text = Cat({ColorFunction(0x00123456), {'A'}});
  Decoded d = Decode(text, state, 1.0f, 45.0f);
  ASSERT_EQ(d.runs.size(), 1u);
  EXPECT_EQ(d.runs[0].color, 0x00123456u);
  EXPECT_EQ(d.runs[0].escapement, 450);
  EXPECT_EQ(d.runs[0].orientation, 450);
  // The shadow pass leaves the colour to the device context.
  d = Decode(text, state, 1.0f, 0.0f, true);
  ASSERT_EQ(d.runs.size(), 1u);
  EXPECT_EQ(d.runs[0].color, 0u);
}

TEST(Format1TextTest, FrameMovesInwardOutsideGroups) {
  std::array<uint8_t, kFormat1TextHeadSize> raw{};
  raw[6] = 2;      // text length
  raw[8] = 100;    // x1
  raw[12] = 0xE8;  // x2 = 1000
  raw[13] = 0x03;
  raw[20] = 2;  // kind without text
  const Format1TextHead head = ParseFormat1TextHead(raw);
  EXPECT_EQ(head.textLength, 2);
  EXPECT_FALSE(head.HasText());
  gdi::Point a;
  gdi::Point b;
  Format1FrameCorners(head, 0, 1.0f, a, b);
  EXPECT_EQ(a.x, 180);
  EXPECT_EQ(b.x, 920);
  Format1FrameCorners(head, 1, 1.0f, a, b);
  EXPECT_EQ(a.x, 100);
  EXPECT_EQ(b.x, 1000);
  Format1FrameCorners(head, 0, 2.0f, a, b);
  EXPECT_EQ(a.x, 90);
  EXPECT_EQ(b.x, 460);
}

}  // namespace
}  // namespace qsx::text
