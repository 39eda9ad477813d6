/*
 * Builds the bytes of a two-slide show in memory for tests of text drawing. Each slide gets a
 * figure of its own, filled by a different builder: the first by Format2Figure, where text is a
 * child record of a positioned object, the second by Format1Figure, where it is a byte run drawn
 * between two corners. Both figures must be ended before their records are handed to the show, and
 * the slides refer to them by the position AddFigure returns.
 */
#include "support/text_show.h"

#include <cmath>

#include "support/record_builder.h"
#include "support/text_data.h"

namespace qsx::test {

Bytes TextShow() {
  using namespace test;  // NOLINT: the data writers read like the codes they write
  Format2Figure f2;
  f2.Header({0, 0, 1000, 750});
  const Bytes kLineEnd{0xCC};
  // The two points are opposite corners of the text's box. Two line ends in a row leave the blank
  // line, and the size goes to 200 for each tab alone, then back to 100 for the next word.
  f2.Add(Rec(29).Object(Obj()).Point(60, 90).Point(940, 720).Child(
      Rec(15).Bytes(Cat({Typeface("Times New Roman"),
                         FontSize(250),
                         Words("Large words"),
                         kLineEnd,
                         FontSize(100),
                         Words("Normal text of a slide"),
                         kLineEnd,
                         FontSize(60),
                         Words("and small text below it"),
                         kLineEnd,
                         kLineEnd,
                         FontSize(100),
                         Words("Name"),
                         FontSize(200),
                         Tab(0),
                         FontSize(100),
                         Words("Value"),
                         FontSize(200),
                         Tab(0),
                         FontSize(100),
                         Words("Unit"),
                         kLineEnd,
                         Tab(0x80),
                         Words("right-aligned"),
                         kLineEnd,
                         Tab(0x40),
                         Words("centred"),
                         kLineEnd,
                         Typeface("Arial"),
                         FontSize(140),
                         Words("Arial at 140")}))));
  f2.Add(Rec(28)
             .Object(Obj().Translate(120, 120))
             .U16(0)
             .Point(0, 0)
             .Zeros(6)
             .Child(Rec(15).Bytes(Cat({FontSize(120), Words("at an anchor")}))));
  // The angle is given twice, as 15 degrees and as its cosines and sines: 15 * pi / 180 = 0.2618
  // radians. The two forms have to change together.
  f2.Add(Rec(28)
             .Object(Obj()
                         .Rotate(15, std::cos(0.2618), std::cos(0.2618), -std::sin(0.2618),
                                 std::sin(0.2618))
                         .Translate(620, 160))
             .U16(0)
             .Point(0, 0)
             .Zeros(6)
             .Child(Rec(15).Bytes(Cat({FontSize(150), Words("turned by 15")}))));
  f2.End();

  // The length field has to stay 35, since the format-1 reader draws nothing for a font function
  // of another length. Size 110 comes out at 26 points at scale 1 (110 / 4.1667, truncated).
  const auto font = [](uint16_t size) {
    ByteWriter w;
    w.U8(0xD1).U8(0x01).U16(35).U8(0).U16(size).U16(0).U32(0).U32(0).U8(0xD1);
    return w.Bytes();
  };
  Format1Figure f1;
  f1.Extent(1000, 750);
  ByteWriter lines;
  lines.Append(font(200)).Text("Format-1 large").U8(0x0D);
  lines.Append(font(110)).Text("and a normal line").U8(0x0D);
  lines.Append(font(70)).Text("with a small one under it");
  f1.Text({60, 700}, {940, 300}, lines.Bytes());
  ByteWriter turned;
  turned.Append(font(120)).Text("turned");
  // Set between the two texts, so that the lines above stay upright.
  f1.Angle(10);
  f1.Text({600, 250}, {990, 60}, turned.Bytes());
  f1.End();

  ShowBuilder show;
  show.AddSlide(Slide().Figure7(
      static_cast<int16_t>(show.AddFigure(ShowTableId::kFigures7, Figure(f2.Records())))));
  // Format-1 records go into the same table as the others, so the figure has to be told which kind
  // it holds.
  show.AddSlide(Slide().Figure7(static_cast<int16_t>(
      show.AddFigure(ShowTableId::kFigures7, Figure(f1.Records(), kFormat1Records)))));
  return show.Build();
}

}  // namespace qsx::test
