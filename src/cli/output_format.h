// The formats the commands write (PNG, JPEG, SVG, PDF), what this build
// writes of them, and how a command chooses one: from -F or from the name of
// its output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace qsx::cli {

// The formats of an output: images (PNG, JPEG) and documents (SVG, PDF).
enum class OutputFormat { kPng, kJpeg, kSvg, kPdf };
// What -F takes for it ("jpeg"), and what messages call it ("JPEG").
const char* FormatName(OutputFormat format);
const char* FormatTitle(OutputFormat format);
// Whether this build writes it (the Windows build writes PNG alone).
bool BuildWrites(OutputFormat format);
// From -F, in any case: png, jpeg or jpg, svg, pdf.
std::optional<OutputFormat> FormatNamed(std::string_view name);
// The extension of the last part of `path`, as written ("PNG" of "out/a.PNG");
// "" when it has none ("out/slide", "out/.hidden", "x.").
std::string ExtensionOf(std::string_view path);
// The format the extension of `path` names, in any case (.jpg and .jpeg alike).
std::optional<OutputFormat> FormatOfPath(std::string_view path);
// Of `formats`, the ones this build writes, as -F's value name: "png|jpeg|svg|pdf".
std::string FormatChoices(const std::vector<OutputFormat>& formats);

// How a command names its output and what it may write, for ChooseFormat.
struct OutputChoice {
  std::string command;                // "render", for usage errors
  std::string label;                  // "-o" or "OUT": what messages call the output
  std::string out;                    // the name given; "-": standard output
  std::string format;                 // -F as given; "" when not
  std::vector<OutputFormat> allowed;  // what the command writes, in the order help lists them
  // The format of a name without an extension and of standard output without
  // -F (a thumbnailer's temporary name); none: they need -F.
  std::optional<OutputFormat> plain;
};
// The format to write: -F when given, else the extension of the name. A
// usage error (nullopt, its line printed, `*status` set) for an unknown -F, a
// format the command or the build does not write, a name whose extension
// names another format than -F, and, without -F, a name whose extension is no
// format the command writes (refused by its extension: "x.webp" is not filled
// with PNG bytes) or that has none.
std::optional<OutputFormat> ChooseFormat(const OutputChoice& choice, int* status);

// A usage error when `format` is bytes of an image or a PDF (not SVG's text)
// and standard output, which `out` names, is a terminal: they would garble it.
std::optional<int> RefuseTerminal(const std::string& command, const std::string& out,
                                  OutputFormat format);

// JPEG quality: --jpeg-quality Q, 1 to 100.
constexpr int kDefaultJpegQuality = 90;
CLI::Option* AddJpegQuality(CLI::App& app, std::string* quality);
// The quality given (the default for ""); nullopt after the usage error.
std::optional<int> ParseJpegQuality(const std::string& command, const std::string& text,
                                    int* status);

}  // namespace qsx::cli
