// Wraps a show file as the stream "Quillsuite_MAIN" of a compound file, with
// the compound-file writer of the build it is part of: libgsf in the native
// build, the platform's structured storage in the Windows build. `make
// win-test` has each build read what the other wrote.
//
//   wrap_compound IN OUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/show_builder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wrap_compound IN OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const qsx::test::Bytes show((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
  if (!in.is_open() || show.empty()) {
    std::fprintf(stderr, "wrap_compound: cannot read %s\n", argv[1]);
    return 1;
  }
  const qsx::test::Bytes file = qsx::test::WrapInCompoundFile(show);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return out ? 0 : 1;
}
