// qsx trace FILE [-s WxH] [-p PAGES]: the device calls that drawing each slide
// makes, one line per call, as the trace device writes them. Each slide is
// drawn alone into a W x H screen device context, as `qsx render` draws PNGs.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "document/show_document.h"
#include "platform/gdi/devices.h"

namespace qsx::cli {
namespace {

constexpr gdi::Size kDefaultSize{1024, 768};
constexpr int32_t kScreenDpi = 96;

const Command& TraceCommand();

int RunTrace(const CommandArgs& args) {
  const Command& command = TraceCommand();
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, {"-s", "-p"}, {}, &parsed, &error)) return UsageError(command, error);
  if (parsed.positional.size() != 1) return UsageError(command, "give one show file");
  const std::string file = parsed.positional[0];

  const auto size = SizeOption(parsed, kDefaultSize, &error);
  if (!size) return UsageError(command, error);

  ShowDocument document;
  int exitCode = kExitOk;
  const auto pages = LoadShowPages(command, parsed, file, document, &exitCode);
  if (!pages) return exitCode;

  for (int32_t page : *pages) {
    gdi::TraceLog log;
    {
      std::unique_ptr<gdi::DeviceContext> dc =
          gdi::CreateTraceDC(log, {size->cx, size->cy, kScreenDpi, gdi::kRcStretchBlt});
      document.DrawSlide(*dc, page - 1, gdi::Rect{0, 0, size->cx, size->cy});
    }
    std::printf("# slide %d\n", page);
    for (const std::string& line : log.Lines()) std::printf("%s\n", line.c_str());
  }
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

const CommandRegistrar registrar({"trace", "trace FILE [-s WxH] [-p PAGES]",
                                  "the drawing calls of slides, one line per call", RunTrace});

const Command& TraceCommand() { return *FindCommand("trace"); }

}  // namespace
}  // namespace qsx::cli
