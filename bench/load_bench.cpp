// Loading a large show against reading its bytes into memory in one read.
// The show (about 200 MB, 10,000 slides, 50,000 figures) is generated into a
// temporary directory at start by a child process, so that the generator's
// memory does not count towards the peak measured here. Before the timed runs
// one Load is made and the peak resident size of this process reported.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "document/show_document.h"
#include "support/show_builder.h"

// Times a full ShowDocument load against a plain read of the same generated file, and reports how
// far one load raises the peak memory. The program plays two roles: main starts its own executable
// again with --generate, waits for that child to write the show, and then measures. g_showPath
// carries the file's path to the report and to both benchmarks, so it is set before they run. The
// memory report has to come before the benchmarks, because the peak it reads never falls and a
// timed run would already have raised it.
extern char** environ;

namespace {

using namespace qsx;
using test::Bytes;

constexpr int kSlides = 10000;
constexpr int kFigures = 50000;
constexpr size_t kTargetBytes = 200u * 1000 * 1000;

std::string g_showPath;

int Generate(const std::string& path) {
  test::ShowBuilder show;
  // Figures spread over the four tables; record bytes of varying sizes whose
  // total brings the show to the target size.
  const size_t perFigure = kTargetBytes / kFigures - 26 - 10;
  // Figures added so far to the named, 7, 8 and 11 tables, in that order. They end at 5000, 30000,
  // 10000 and 5000, so each index taken from them below fits in 16 bits.
  int32_t counts[4] = {};
  for (int i = 0; i < kFigures; ++i) {
    // perFigure is 4000 - 36 = 3964, so the sizes run from 3900 to 4028 bytes and average close to
    // 3964.
    Bytes records(perFigure - 64 + static_cast<size_t>(i % 129), static_cast<uint8_t>(i));
    const test::Figure figure(std::move(records), i % 3 == 0 ? 1 : 2);
    switch (i % 10) {
      case 0:
        show.AddNamedFigure(figure, static_cast<int16_t>(i % 7 == 0 ? 1 : 0));
        ++counts[0];
        break;
      case 1:
      case 2:
        show.AddFigure(ShowTableId::kFigures8, figure);
        ++counts[2];
        break;
      case 3:
        show.AddFigure(ShowTableId::kFigures11, figure);
        ++counts[3];
        break;
      default:
        show.AddFigure(ShowTableId::kFigures7, figure);
        ++counts[1];
        break;
    }
  }
  for (int k = 0; k < kSlides; ++k) {
    test::Slide slide;
    // Named figures are numbered from 1 here and the other tables from 0. The remainders keep
    // every reference within its table: slide 5000 uses named figure 1 again.
    slide.Named(static_cast<int16_t>(1 + k % counts[0]))
        .Figure7(static_cast<int16_t>(k % counts[1]))
        .Entry(kEntryKind3)
        .Figure8(static_cast<int16_t>(k % counts[2]))
        .Figure11(static_cast<int16_t>(k % counts[3]))
        .Figure7(static_cast<int16_t>((k * 7) % counts[1]));
    show.AddSlide(slide);
  }
  const Bytes bytes = show.Build();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}

bool SpawnGenerator(const std::string& path) {
  char self[4096];
  // readlink adds no terminating zero, so one byte of the buffer is kept back for it.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  self[n] = '\0';
  std::string flag = "--generate";
  std::string target = path;
  char* argv[] = {self, flag.data(), target.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  // Only a normal exit with code 0 counts; a child ended by a signal is a failure too.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives this high-water mark in KiB, and it stays up after memory is freed.
  return usage.ru_maxrss;
}

void ReportPeakMemory() {
  struct stat info {};
  stat(g_showPath.c_str(), &info);
  const long before = PeakKiB();
  {
    ShowDocument document;
    const uint16_t status = document.Load(g_showPath);
    std::fprintf(stderr, "show: %lld bytes, status %u, %d slides, %zu+%zu+%zu+%zu figures\n",
                 static_cast<long long>(info.st_size), status, document.GetPageCount(nullptr),
                 document.Figures(ShowTableId::kNamedFigures)->size(),
                 document.Figures(ShowTableId::kFigures7)->size(),
                 document.Figures(ShowTableId::kFigures8)->size(),
                 document.Figures(ShowTableId::kFigures11)->size());
  }
  const long after = PeakKiB();
  std::fprintf(stderr,
               "peak resident size: %.1f MiB before the load, %.1f MiB after "
               "(file %.1f MiB; limit file + 64 MiB = %.1f MiB)\n",
               before / 1024.0, after / 1024.0, info.st_size / 1048576.0,
               info.st_size / 1048576.0 + 64);
}

void BM_ReadWholeFile(benchmark::State& state) {
  for (auto _ : state) {
    const int fd = open(g_showPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    fstat(fd, &info);
    const auto size = static_cast<size_t>(info.st_size);
    // Left uninitialised, so that the timing holds no pass that zeroes the buffer.
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size);
    size_t done = 0;
    // pread may return fewer bytes than asked for, so reading resumes at `done` until the file is
    // complete, or stops on an error or early end.
    while (done < size) {
      const ssize_t n = pread(fd, buffer.get() + done, size - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.get());
    // The setter replaces the total, so each iteration adds its bytes to the value already there.
    state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(done));
  }
}
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Load(benchmark::State& state) {
  for (auto _ : state) {
    ShowDocument document;
    const uint16_t status = document.Load(g_showPath);
    if (status != kStatusLoaded) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(document.GetPageCount(nullptr));
    state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(document.Data().size()));
  }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // The child's role is settled first; otherwise it would go on to spawn a generator of its own.
  if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) return Generate(argv[2]);
  test::TempDir dir;
  g_showPath = dir.File("large.qsx");
  if (!SpawnGenerator(g_showPath)) {
    std::fprintf(stderr, "cannot generate %s\n", g_showPath.c_str());
    return 1;
  }
  ReportPeakMemory();
  // Takes the library's own flags out of argv, so whatever is left over is reported as
  // unrecognised.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
