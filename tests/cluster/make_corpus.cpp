// Writes a corpus for batch conversion: make_corpus FOLDER [SHOWS] [SEED] [--no-hooks]
// (--no-hooks: without the hanging and the crashing show) and FOLDER/expected.tsv, a line per file:
// its path below FOLDER, its kind, the statuses its manifest line may have ("-": not an input of a
// search).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/corpus.h"

int main(int argc, char** argv) {
  qsx::test::CorpusOptions options;
  if (argc > 1 && std::string(argv[argc - 1]) == "--no-hooks") {
    options.hooks = false;
    --argc;
  }
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: make_corpus FOLDER [SHOWS] [SEED] [--no-hooks]\n");
    return 2;
  }
  if (argc > 2) options.shows = std::atoi(argv[2]);
  if (argc > 3) options.seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  if (options.shows < 1 || options.shows > 1000000) {
    std::fprintf(stderr, "make_corpus: SHOWS from 1 to 1000000\n");
    return 2;
  }
  const std::string folder = argv[1];
  const auto files = qsx::test::WriteCorpus(folder, options);
  std::FILE* expected = std::fopen((folder + "/expected.tsv").c_str(), "w");
  if (expected == nullptr) {
    std::perror(folder.c_str());
    return 1;
  }
  for (const auto& file : files) {
    std::fprintf(expected, "%s\t%s\t%s\n", file.path.c_str(), file.kind.c_str(),
                 file.statuses.empty() ? "-" : file.statuses.c_str());
  }
  return std::fclose(expected) == 0 ? 0 : 1;
}
