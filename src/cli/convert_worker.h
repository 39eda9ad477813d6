// The worker side of `qsx convert`: one show loaded and written in the asked
// formats into its folder, every file under a temporary name until it is
// complete, and the report line on standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "cli/convert/worker_report.h"
#include "platform/gdi/types.h"

namespace qsx::cli {

enum class ConvertFormat { kPng, kJpeg, kSvg, kPdf, kTxt, kJson };

// "png,pdf,txt" in any case (jpg for jpeg too); nullopt with `error` set for
// an unknown name.
std::optional<std::set<ConvertFormat>> ParseFormats(std::string_view text, std::string* error);
std::string FormatNames(const std::set<ConvertFormat>& formats);  // "png,pdf"

// How slides are drawn: the options `qsx render` takes. PNG, JPEG and SVG
// images are the slide's size at 96 ppi scaled by imageDpi / 96; PDF pages are
// drawn on a printing device of printDpi.
struct RenderSettings {
  gdi::Size size{1024, 768};
  int32_t imageDpi = 96;
  int32_t printDpi = 300;
  int jpegQuality = 90;
  bool antialias = true;
  std::string pages;  // a slide list; empty: every slide

  gdi::Size ImageSize() const;
};

struct ConvertRequest {
  std::string input;
  std::string folder;  // exists and holds nothing of an earlier conversion
  std::set<ConvertFormat> formats;
  RenderSettings render;
};

// The worker's test hooks (convert_test_hooks.cpp): in the test build of the
// command (qsx-test-hooks) the worker of a show named in the environment hangs
// or aborts before it converts it; in qsx itself this does nothing.
void RunWorkerTestHooks(const std::string& input);

// Converts the show; the report says what came of it, and of a failure to
// write an output whether it may pass (a full disk, an I/O error).
WorkerReport ConvertShow(const ConvertRequest& request);

// The worker's whole run: the test hooks, ConvertShow, the report line on
// stdout. Answers the exit status (0 converted, 1 failed,
// kWorkerExitOutOfMemory when an allocation failed).
int RunConvertWorker(const ConvertRequest& request);

}  // namespace qsx::cli
