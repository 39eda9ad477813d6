// `qsx convert` once its options are parsed: the inputs, the batch of
// workers, the manifest, the summary and the exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/convert/inputs.h"
#include "cli/convert_worker.h"

namespace qsx::cli {

struct ConvertOptions {
  std::vector<std::string> names;  // files and directories
  std::vector<std::string> lists;  // --from FILE ("-": standard input)
  bool nulSeparated = false;       // -0: --list writes, --from reads, names ended by NUL
  std::string outDir;              // -O
  std::set<ConvertFormat> formats{ConvertFormat::kPng};
  RenderSettings render;
  int jobs = 0;               // 0: the cores
  double timeoutSeconds = 0;  // per show; 0: none
  uint64_t memoryBytes = 0;   // per worker; 0: none
  bool resume = false;
  bool retryTimeouts = false;  // a timeout may pass: it stops the batch, --resume retries it
  std::optional<Shard> shard;
  bool listOnly = false;  // --list: print the inputs, convert nothing
  bool quiet = false;     // no progress line; the summary only when a show failed
  bool strict = false;    // a show with problems makes the exit status kExitStrict
  std::string self;       // the qsx binary that workers run; empty: this one
};

// The manifest's name in the output folder: manifest.jsonl, or for share K of
// N manifest-K-of-N.jsonl, so that the machines of a sharded batch writing into
// one folder each have their own.
std::string ManifestName(const std::optional<Shard>& shard);

// The worker's command line for one show (`qsx convert --worker ...`).
std::vector<std::string> WorkerArguments(const ConvertOptions& options, const std::string& self,
                                         const ConvertInput& input, const std::string& folder);

// Exit status: 0 every show converted (some may have problems), 1 some show
// failed, timed out or crashed, or the manifest could not be written; 3 with
// --strict when none failed but some had problems; 4 (kExitMayPass) when the
// batch stopped on a failure that may pass (a full disk, an I/O error on the
// output, a timeout under --retry-timeouts), whose shows --resume converts
// again; 130 or 143 when stopped by SIGINT or SIGTERM. --list: 0, or 1 when a
// name holds a line break and -0 was not given (the name is left out).
int RunConvert(const ConvertOptions& options);

}  // namespace qsx::cli
