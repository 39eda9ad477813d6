#include "support/carry_show.h"

#include "support/record_builder.h"

namespace qsx::test {

Bytes ImageBoxCarryShow() {
  Format2Figure box;
  box.Header({0, 0, 1000, 1000});
  box.Add(Rec(player::kRecImageBox).Object(Obj()).Point(0, 0).Point(100, 100));
  Format2Figure bitmap;
  bitmap.Header({0, 0, 1000, 1000});
  // Two rows of two 8-bit pixels, each row padded to four bytes.
  bitmap.Add(Rec(player::kRecBitmap).U16(2).U16(2).U8(4).U8(0).Bytes({1, 2, 0, 0, 3, 4, 0, 0}));
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(box.Records()));
  show.AddFigure(ShowTableId::kFigures7, Figure(bitmap.Records()));
  show.AddSlide(Slide().Figure7(0)).AddSlide(Slide().Figure7(1));
  return show.Build();
}

}  // namespace qsx::test
