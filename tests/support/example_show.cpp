/*
 * Runs the make_tour program from the build folder and keeps the bytes of the show it writes for
 * the tests.
 */
#include "support/example_show.h"

#include <fstream>
#include <iterator>
#include <string>

#include "support/run_command.h"

namespace qsx::test {

const Bytes& ExampleShow() {
  static const Bytes tour = [] {
    TempDir dir;
    const std::string path = dir.File("tour.qsx");
    const auto result = RunCommand(std::string(QSX_BINARY_DIR) + "/make_tour", {path});
    // The empty result is kept too, so later calls do not retry.
    if (result.exitCode != 0) return Bytes{};
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return tour;
}

}  // namespace qsx::test
