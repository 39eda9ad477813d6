// Batches run by a stand-in worker (a shell script that does what the input
// file says), so that every way a show can end is at hand.
#include "cli/convert/batch.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "support/show_builder.h"

namespace qsx::cli {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// $1 the input, $2 its folder. Every start is logged, so that a test sees
// which shows were converted and how often.
constexpr const char* kWorker = R"sh(
echo "$1" >> "$LOG"
out() { printf 'slide' > "$2/.slide-$1.png.part" && mv "$2/.slide-$1.png.part" "$2/slide-$1.png"; }
case "$(cat "$1")" in
  ok) out 1; out 2; echo '{"status":"ok","slides":2,"problems":0,"outputs":["slide-1.png","slide-2.png"]}' ;;
  damaged) out 1; echo '{"status":"problems","slides":1,"problems":4,"outputs":["slide-1.png"],"error":"4 problems"}' ;;
  foreign) echo "qsx: $1: not a show file" >&2; echo '{"status":"failed","error":"not a show file"}'; exit 1 ;;
  hang) printf half > "$2/.slide-1.png.part"; exec sleep 30 ;;
  abort) printf half > "$2/.slide-1.png.part"; echo "qsx: aborting on purpose" >&2; kill -ABRT $$ ;;
  stop) kill -USR1 $PPID; exec sleep 30 ;;
  full) echo '{"status":"failed","error":"slide-1.png: No space left on device","retry":true}'; exit 1 ;;
  *) exit 9 ;;
esac
)sh";

// Each test gets its own temporary tree: shows go into in/, results and the manifest into out/,
// and the worker logs its starts in starts.log. A test writes inputs, runs the batch in-process
// with the shell worker, then compares the manifest, the log and the files left behind.
class ConvertBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The worker finds its log through the environment it inherits, so this has to be set before a
    // batch starts.
    setenv("LOG", dir.File("starts.log").c_str(), 1);
    mkdir(dir.File("in").c_str(), 0755);
  }

  // The content is the word the worker's case statement matches, so it picks how the show ends.
  // Writing the same name again replaces the content, which is how tests make a show "changed".
  // The path returned is also its key in the manifest.
  std::string Input(const std::string& name, const std::string& says) {
    return dir.Write("in/" + name, std::vector<uint8_t>(says.begin(), says.end()));
  }

  BatchOptions Options(bool resume = false) {
    BatchOptions options;
    options.outDir = dir.File("out");
    // The result is ignored on purpose: on a second call in one test the folder exists already,
    // and its manifest and slides must stay for a resumed run.
    mkdir(options.outDir.c_str(), 0755);
    options.manifestPath = options.outDir + "/manifest.jsonl";
    options.jobs = 3;
    // Long enough for the workers that just print, and far below the 30 seconds a hanging one
    // sleeps.
    options.timeout = 300ms;
    options.resume = resume;
    options.workerCommand = [](const ConvertInput& input, const std::string& folder) {
      // After -c and the script, sh takes the next word as $0. Without the filler "worker" the
      // input path would land there instead of in $1, and the folder in $1 instead of $2.
      return std::vector<std::string>{"/bin/sh", "-c", kWorker, "worker", input.path, folder};
    };
    return options;
  }

  std::vector<ConvertInput> Inputs() {
    std::vector<std::string> warnings;
    return CollectInputs({dir.File("in")}, {}, nullptr, &warnings);
  }

  std::map<std::string, ManifestEntry> Manifest(size_t* lines = nullptr) {
    std::map<std::string, ManifestEntry> byPath;
    const auto entries = ReadManifest(dir.File("out/manifest.jsonl"));
    // A later line for the same path replaces the earlier one in the map, so the map hides
    // duplicates. The count of lines is taken before that folding, and tests compare it to notice
    // a path written twice.
    for (const ManifestEntry& e : entries) byPath[e.path] = e;
    if (lines) *lines = entries.size();
    return byPath;
  }

  // One path per worker start, in the order logged. The log is not emptied between batches of a
  // test, so the counts add up over the runs.
  std::vector<std::string> Starts() {
    std::ifstream in(dir.File("starts.log"));
    std::vector<std::string> starts;
    for (std::string line; std::getline(in, line);) starts.push_back(line);
    return starts;
  }

  // Files under the output folder whose name is temporary.
  std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> found;
    DIR* d = opendir(folder.c_str());
    // A folder that cannot be opened counts as holding nothing.
    if (!d) return found;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // Just these two names are skipped, since descending into them would never end. Other names
      // with a leading dot must be looked at, because the worker's half files are called
      // .slide-1.png.part.
      if (name == "." || name == "..") continue;
      if (e->d_type == DT_DIR) {
        for (const std::string& inner : Temporaries(folder + "/" + name)) found.push_back(inner);
      } else if (name.ends_with(".part")) {
        found.push_back(folder + "/" + name);
      }
    }
    closedir(d);
    return found;
  }

  TempDir dir;
};

TEST_F(ConvertBatch, OneLinePerInputWithTheStatusOfHowItEnded) {
  const std::map<std::string, std::pair<ShowStatus, std::string>> expected = {
      {Input("good.qsx", "ok"), {ShowStatus::kOk, ""}},
      {Input("damaged.qsx", "damaged"), {ShowStatus::kProblems, "4 problems"}},
      {Input("foreign.qsx", "foreign"), {ShowStatus::kFailed, "not a show file"}},
      {Input("hangs.qsx", "hang"), {ShowStatus::kTimeout, "stopped after 0.3 s (--timeout)"}},
      {Input("aborts.qsx", "abort"),
       {ShowStatus::kCrashed, "the worker ended by signal 6 (Aborted): qsx: aborting on purpose"}},
  };
  std::vector<ConvertInput> inputs = Inputs();
  // A search of the folder cannot find a file that does not exist, so this one is added by hand,
  // as a name given directly would be.
  inputs.push_back({dir.File("in/missing.qsx"), "missing"});
  const BatchSummary summary = RunBatch(inputs, Options());
  EXPECT_TRUE(summary.error.empty()) << summary.error;
  EXPECT_FALSE(summary.interrupted);
  EXPECT_TRUE(summary.AnyFailed());

  size_t lines = 0;
  const auto manifest = Manifest(&lines);
  EXPECT_EQ(lines, inputs.size());
  for (const auto& [path, verdict] : expected) {
    ASSERT_TRUE(manifest.count(path)) << path;
    const ManifestEntry& e = manifest.at(path);
    EXPECT_EQ(e.status, verdict.first) << path;
    EXPECT_EQ(e.error, verdict.second) << path;
    // A SHA-256 is 32 bytes, so 64 hex digits; it is expected even for shows that hung or crashed.
    EXPECT_EQ(e.sha256.size(), 64u) << path;
    EXPECT_GT(e.size, 0u) << path;
  }
  const ManifestEntry& missing = manifest.at(dir.File("in/missing.qsx"));
  EXPECT_EQ(missing.status, ShowStatus::kFailed);
  EXPECT_EQ(missing.error, "No such file or directory");
  EXPECT_EQ(manifest.at(dir.File("in/good.qsx")).outputs,
            (std::vector<std::string>{"good/slide-1.png", "good/slide-2.png"}));
  EXPECT_EQ(manifest.at(dir.File("in/good.qsx")).slides, 2);
  EXPECT_EQ(manifest.at(dir.File("in/damaged.qsx")).problems, 4);

  // The killed workers' half files are gone.
  EXPECT_TRUE(Temporaries(dir.File("out")).empty());
  // Two failed are the foreign show and the missing one. The comparison stops after 69 characters,
  // inside "done before", so the elapsed time, which differs from run to run, plays no part.
  EXPECT_EQ(SummaryLine(summary).substr(0, 69),
            "6 shows: 1 ok, 1 problems, 2 failed, 1 timeout, 1 crashed, 0 done bef");
}

TEST_F(ConvertBatch, ResumeSkipsDoneShowsAndConvertsChangedOnesAgain) {
  const std::string a = Input("a.qsx", "ok");
  const std::string b = Input("b.qsx", "ok");
  const std::string c = Input("c.qsx", "foreign");
  ASSERT_TRUE(RunBatch(Inputs(), Options()).error.empty());
  ASSERT_EQ(Starts().size(), 3u);

  Input("b.qsx", "damaged");                   // changed since
  const std::string d = Input("d.qsx", "ok");  // new
  const BatchSummary summary = RunBatch(Inputs(), Options(true));
  // a and c: a show that failed for good counts as done as long as its content is the same.
  EXPECT_EQ(summary.skipped, 2u);
  const std::vector<std::string> starts = Starts();
  // The first three starts belong to the first run. With three jobs the order of the later ones is
  // not fixed, hence a set, and a multiset so that a show started twice would be noticed.
  const std::multiset<std::string> again(starts.begin() + 3, starts.end());
  EXPECT_EQ(again, (std::multiset<std::string>{b, d}));

  size_t lines = 0;
  const auto manifest = Manifest(&lines);
  EXPECT_EQ(lines, 4u);  // the line of b's old content is gone
  EXPECT_EQ(manifest.at(b).status, ShowStatus::kProblems);
  EXPECT_EQ(manifest.at(a).status, ShowStatus::kOk);
  EXPECT_EQ(manifest.at(c).status, ShowStatus::kFailed);
  EXPECT_EQ(manifest.at(d).status, ShowStatus::kOk);
  // b's second slide came from its old content and is not left beside the new one.
  EXPECT_NE(access(dir.File("out/b/slide-2.png").c_str(), F_OK), 0);

  // Without --resume the manifest starts again.
  RunBatch(Inputs(), Options());
  Manifest(&lines);
  EXPECT_EQ(lines, 4u);
  // Three starts in the first run, two in the resumed one (b and d), and four now that nothing is
  // skipped: 3 + 2 + 4 = 9.
  EXPECT_EQ(Starts().size(), 9u);
}

// A signal handler may portably write to this type, and volatile makes the running batch see the
// change.
volatile std::sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

TEST_F(ConvertBatch, AStoppedBatchLeavesNoHalfFileAndResumeFinishesIt) {
  for (int i = 0; i < 6; ++i) Input("ok-" + std::to_string(i) + ".qsx", "ok");
  Input("slow-1.qsx", "hang");
  Input("slow-2.qsx", "hang");
  // The names sort as ok, slow, stop, so this show comes last. Both slow ones may still hold a job
  // then, which is why the batch needs at least three jobs to reach it promptly.
  const std::string stopper = Input("stop.qsx", "stop");
  gStop = 0;
  struct sigaction action = {}, old = {};
  action.sa_handler = OnStop;
  // The worker signals its parent, which is this test process. Without a handler SIGUSR1 would end
  // the process, so it is installed before the batch and the old one put back after it.
  sigaction(SIGUSR1, &action, &old);
  BatchOptions options = Options();
  options.timeout = 0ms;  // the slow ones run until the stop
  const BatchSummary first = RunBatch(Inputs(), options, &gStop);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_TRUE(first.interrupted);
  EXPECT_TRUE(Temporaries(dir.File("out")).empty());
  size_t lines = 0;
  const auto done = Manifest(&lines);
  // Nine inputs, of which at most the six ok ones can finish before the stop. The shows that were
  // cut off get no line, so a resumed run takes them up again.
  EXPECT_LT(lines, 9u);
  for (const auto& [path, entry] : done) EXPECT_EQ(entry.status, ShowStatus::kOk) << path;

  Input("stop.qsx", "ok");
  Input("slow-1.qsx", "ok");
  Input("slow-2.qsx", "ok");
  const size_t before = Starts().size();
  const BatchSummary second = RunBatch(Inputs(), Options(true));
  EXPECT_FALSE(second.interrupted);
  EXPECT_EQ(second.skipped, lines);
  const std::vector<std::string> starts = Starts();
  for (size_t i = before; i < starts.size(); ++i) {
    EXPECT_FALSE(done.count(starts[i])) << starts[i] << " was converted twice";
  }
  size_t total = 0;
  const auto all = Manifest(&total);
  // Nine lines and nine different paths together show that no show was recorded twice over the two
  // runs.
  EXPECT_EQ(total, 9u);
  EXPECT_EQ(all.size(), 9u);
  EXPECT_EQ(all.at(stopper).status, ShowStatus::kOk);
}

// The numbers of a summary line, which must add up to its first.
size_t SummaryAddsUp(const std::string& line) {
  std::vector<size_t> numbers;
  size_t at = 0;
  // Numbers after " in " belong to the elapsed time and are left out. The search below answers
  // npos when no digit is left, which also ends the loop.
  const size_t end = line.find(" in ");
  while ((at = line.find_first_of("0123456789", at)) < end) {
    size_t next = line.find_first_not_of("0123456789", at);
    // "(4 of them failed)" is part of "done before", not beside it.
    if (line.compare(next, 9, " of them ") != 0)
      numbers.push_back(std::stoul(line.substr(at, next - at)));
    at = next;
  }
  size_t sum = 0;
  // The first number is the total and the others are its parts, as in 6 shows: 2 ok, 1 to retry, 3
  // not started, where 2 + 1 + 3 = 6.
  for (size_t i = 1; i < numbers.size(); ++i) sum += numbers[i];
  EXPECT_EQ(sum, numbers.empty() ? 0 : numbers[0]) << line;
  return numbers.empty() ? 0 : numbers[0];
}

// A failure that may pass gets its show no line and starts no show after it;
// the ones running finish. --resume converts what it left.
TEST_F(ConvertBatch, AFailureThatMayPassStopsTheBatchAndResumeGoesOn) {
  struct Run {
    const char* name;
    const char* says;  // what the input says in the first run
    bool retryTimeouts;
  };
  // The two ways to a passing failure: the worker itself reports "retry":true, or a timeout is
  // declared worth retrying by the option.
  for (const Run& run : {Run{"full disk", "full", false}, Run{"timeout", "hang", true}}) {
    SCOPED_TRACE(run.name);
    TempDir files;
    setenv("LOG", files.File("starts.log").c_str(), 1);
    for (const char* name : {"a.qsx", "b.qsx", "d.qsx", "e.qsx", "f.qsx"}) {
      files.Write(name, std::vector<uint8_t>{'o', 'k'});
    }
    // Both words, "full" and "hang", have four letters; a word of another length would need this
    // bound changed.
    const std::string stopper = files.Write("c.qsx", std::vector<uint8_t>(run.says, run.says + 4));
    std::vector<std::string> warnings;
    const std::vector<ConvertInput> inputs = CollectInputs({files.Path()}, {}, nullptr, &warnings);
    BatchOptions options = Options();
    // With one job the shows run strictly in list order: a and b finish, c stops the batch, and d,
    // e and f are never started. More jobs would make the counts below vary.
    options.jobs = 1;
    options.retryTimeouts = run.retryTimeouts;
    const BatchSummary first = RunBatch(inputs, options);
    EXPECT_TRUE(first.mayPass);
    EXPECT_EQ(first.toRetry, 1u);
    EXPECT_EQ(first.NotStarted(), 3u);
    EXPECT_EQ(first.counts.at(ShowStatus::kOk), 2u);
    ASSERT_EQ(first.retried.size(), 1u);
    EXPECT_EQ(first.retried[0].rfind(stopper + ": ", 0), 0u) << first.retried[0];
    EXPECT_EQ(SummaryAddsUp(SummaryLine(first)), 6u);
    EXPECT_NE(SummaryLine(first).find(", 1 to retry, 3 not started in "), std::string::npos)
        << SummaryLine(first);
    size_t lines = 0;
    EXPECT_FALSE(Manifest(&lines).count(stopper));
    EXPECT_EQ(lines, 2u);

    files.Write("c.qsx", std::vector<uint8_t>{'o', 'k'});
    // The same list serves again, as content is read when the batch runs. a and b are skipped, and
    // c, d, e and f bring the manifest from two lines to six.
    const BatchSummary second = RunBatch(inputs, Options(true));
    EXPECT_FALSE(second.mayPass);
    EXPECT_EQ(second.skipped, 2u);
    EXPECT_EQ(SummaryAddsUp(SummaryLine(second)), 6u);
    const auto manifest = Manifest(&lines);
    EXPECT_EQ(lines, 6u);
    EXPECT_EQ(manifest.at(stopper).status, ShowStatus::kOk);
    EXPECT_TRUE(Temporaries(dir.File("out")).empty());
  }
}

}  // namespace
}  // namespace qsx::cli
