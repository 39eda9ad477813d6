// qsx text on format-1 figures, end to end on a generated show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/record_builder.h"
#include "support/run_command.h"
#include "support/show_builder.h"

namespace qsx {
namespace {

using test::ByteWriter;
using test::Format1Figure;
using test::ShowBuilder;
using test::Slide;
using test::TempDir;

TEST(QsxText, Format1TextOnceEachAlsoWithAShadow) {
  Format1Figure f;
  f.Extent(1000, 750);
  const std::string first = "Hi";
  // One text holding 0x0D and the run 0xC4 0x0C 0xC4. The expected output shows what becomes of
  // them: 0x0D turns into a line break, and the three bytes between B and C leave nothing behind,
  // so B and C stay on one line.
  const std::vector<uint8_t> two{'A', 0x0D, 'B', 0xC4, 0x0C, 0xC4, 'C'};
  f.Text({100, 700}, {900, 400}, std::vector<uint8_t>(first.begin(), first.end()));
  f.Shadow(10, 10, 0x808080);
  f.Text({100, 300}, {900, 100}, two);
  f.End();
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, test::Figure(f.Records(), kFormat1Records));
  show.AddSlide(Slide().Figure7(0));
  TempDir dir;
  const std::string path = dir.Write("format1.qsx", show.Build());
  const auto result = test::RunCommand(QSX_BINARY_DIR "/qsx", {"text", path});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Texts come in the order they were added, each ended by a newline. The second follows a shadow
  // setting and still appears only once.
  EXPECT_EQ(result.out, "Hi\nA\nBC\n");
}

}  // namespace
}  // namespace qsx
