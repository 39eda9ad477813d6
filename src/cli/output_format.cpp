/*
 * Turns what the user typed, an -F value or an output name, into one of four formats, and refuses
 * those that the command or this build cannot write. One table supplies the lower-case names and
 * the display titles, and BuildWrites filters what is offered and accepted. ChooseFormat ties
 * these together: it settles the format or prints a usage error and sets the caller's status.
 * RefuseTerminal and ParseJpegQuality are separate checks that a command makes once the format is
 * known. Nothing here keeps state between calls.
 */
#include "cli/output_format.h"

#include <algorithm>
#include <cctype>

#include "cli/cli_common.h"
#include "cli/output_file.h"
#include "platform/gdi/devices.h"

namespace qsx::cli {
namespace {

// `name` must be lower case: FormatNamed lowers its input and compares exactly. `title` is for
// messages only.
struct FormatText {
  OutputFormat format;
  const char* name;
  const char* title;
};
constexpr FormatText kFormats[] = {{OutputFormat::kPng, "png", "PNG"},
                                   {OutputFormat::kJpeg, "jpeg", "JPEG"},
                                   {OutputFormat::kSvg, "svg", "SVG"},
                                   {OutputFormat::kPdf, "pdf", "PDF"}};

// Whether the platform's backend writes PDF and SVG documents (the Windows
// build draws with the platform's GDI, which writes neither).
constexpr bool kVectorDocuments = QSX_VECTOR_DOCUMENTS;

// The cast to unsigned char matters: std::tolower is undefined for negative values other than EOF,
// which bytes of UTF-8 are where char is signed.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// "PNG and JPEG", "PNG, JPEG, SVG and PDF".
std::string Titles(const std::vector<OutputFormat>& formats) {
  std::string out;
  for (size_t i = 0; i < formats.size(); ++i) {
    if (i > 0) out += i + 1 == formats.size() ? " and " : ", ";
    out += FormatTitle(formats[i]);
  }
  return out;
}

}  // namespace

const char* FormatName(OutputFormat format) {
  for (const FormatText& f : kFormats) {
    if (f.format == format) return f.name;
  }
  // Reached only by a value outside the table, which now holds each enumerator; a new format needs
  // a row there, or it would be called png.
  return "png";
}

const char* FormatTitle(OutputFormat format) {
  for (const FormatText& f : kFormats) {
    if (f.format == format) return f.title;
  }
  return "PNG";
}

// JPEG support is asked of the image backend, while SVG and PDF hang together on one build
// constant.
bool BuildWrites(OutputFormat format) {
  switch (format) {
    case OutputFormat::kPng:
      return true;
    case OutputFormat::kJpeg:
      return gdi::Image::WritesJpeg();
    case OutputFormat::kSvg:
    case OutputFormat::kPdf:
      return kVectorDocuments;
  }
  return false;
}

std::optional<OutputFormat> FormatNamed(std::string_view name) {
  const std::string lower = Lower(name);
  // The alias stays out of the table so that messages and help show "jpeg" alone.
  if (lower == "jpg") return OutputFormat::kJpeg;
  for (const FormatText& f : kFormats) {
    if (lower == f.name) return f.format;
  }
  return std::nullopt;
}

std::string ExtensionOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  // Cutting the folders off first keeps their dots out of it: "out.d/slide" has no extension.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A leading dot starts a hidden name, not an extension.
  const size_t start = name.find_first_not_of('.');
  // Nothing but dots, or nothing at all, as in ".." or "out/".
  if (start == std::string_view::npos) return "";
  name.remove_prefix(start);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  // For "x." the dot is the last character, so substr starts at the end and gives "", which
  // callers treat as no extension.
  return std::string(name.substr(dot + 1));
}

// Nullopt covers both a missing and an unknown extension; ChooseFormat must tell these apart, so
// it calls ExtensionOf itself.
std::optional<OutputFormat> FormatOfPath(std::string_view path) {
  const std::string extension = ExtensionOf(path);
  if (extension.empty()) return std::nullopt;
  return FormatNamed(extension);
}

std::string FormatChoices(const std::vector<OutputFormat>& formats) {
  std::string out;
  for (OutputFormat format : formats) {
    if (!BuildWrites(format)) continue;
    if (!out.empty()) out += '|';
    out += FormatName(format);
  }
  return out;
}

// `*status` is written only on a refusal; on success it keeps the caller's value.
std::optional<OutputFormat> ChooseFormat(const OutputChoice& c, int* status) {
  std::vector<OutputFormat> written;
  for (OutputFormat format : c.allowed) {
    if (BuildWrites(format)) written.push_back(format);
  }
  const auto usage = [&](const std::string& reason) -> std::optional<OutputFormat> {
    *status = UsageError(c.command, reason);
    return std::nullopt;
  };
  // Words the refusal by its cause: "render writes ..." when the command does not allow the
  // format, "this build writes ..." when only the build lacks it.
  const auto unwritten = [&](OutputFormat format) {
    const bool byCommand = std::find(c.allowed.begin(), c.allowed.end(), format) == c.allowed.end();
    return std::string(byCommand ? c.command : "this build") + " writes " + Titles(written) +
           (byCommand ? "" : std::string("; ") + FormatTitle(format) + " is the native build's");
  };
  const bool toStandardOutput = c.out == kStandardOutputName;
  const std::string extension = toStandardOutput ? "" : ExtensionOf(c.out);
  const std::optional<OutputFormat> named =
      extension.empty() ? std::nullopt : FormatNamed(extension);
  if (!c.format.empty()) {
    const std::optional<OutputFormat> format = FormatNamed(c.format);
    if (!format) {
      std::string names;
      for (OutputFormat f : written)
        names += (names.empty() ? "" : ", ") + std::string(FormatName(f));
      return usage("-F: unknown format '" + c.format + "' (" + names + ")");
    }
    if (std::find(written.begin(), written.end(), *format) == written.end()) {
      return usage("-F: " + unwritten(*format));
    }
    // Only a known extension can conflict: -F png with "x.webp" passes, as does -F jpeg with
    // "x.jpg", since both give kJpeg.
    if (named && *named != *format) {
      return usage(c.label + ": '" + c.out + "' names " + FormatTitle(*named) +
                   ", and -F asks for " + FormatTitle(*format));
    }
    return format;
  }
  if (named) {
    if (std::find(written.begin(), written.end(), *named) == written.end()) {
      return usage(c.label + ": " + unwritten(*named) + ", and '" + c.out + "' names " +
                   FormatTitle(*named));
    }
    return named;
  }
  // `named` is empty here, so an extension that is present is one FormatNamed does not know.
  if (!extension.empty()) {
    return usage(c.label + ": '" + c.out + "': " + c.command + " does not write ." + extension +
                 " (it writes " + Titles(written) +
                 "); give -F to write one of them under this name");
  }
  // Left are standard output and names without an extension.
  if (c.plain) return c.plain;
  if (toStandardOutput) {
    return usage("give the format of standard output with -F " + FormatChoices(c.allowed));
  }
  return usage("cannot tell the format of '" + c.out + "': give -F");
}

std::optional<int> RefuseTerminal(const std::string& command, const std::string& out,
                                  OutputFormat format) {
  // Nullopt means go on; a value is the exit status of the usage error already printed.
  if (out != kStandardOutputName || format == OutputFormat::kSvg || !StdoutIsTerminal()) {
    return std::nullopt;
  }
  return UsageError(command, "standard output is a terminal, which the bytes of a " +
                                 std::string(FormatTitle(format)) +
                                 " would garble: redirect it to a file or a program");
}

// The value stays text until ParseJpegQuality checks it; both take the default from
// kDefaultJpegQuality, so help and behaviour agree.
CLI::Option* AddJpegQuality(CLI::App& app, std::string* quality) {
  return AddValue(app, "--jpeg-quality", quality, "Q",
                  "JPEG: the quality, 1 to 100 (from 90 on, colours at full resolution)",
                  std::to_string(kDefaultJpegQuality));
}

std::optional<int> ParseJpegQuality(const std::string& command, const std::string& text,
                                    int* status) {
  // RunRender calls this for every format, with empty text unless JPEG is written, so empty must
  // succeed.
  if (text.empty()) return kDefaultJpegQuality;
  const auto quality = ParseInt(text, 1, 100);
  if (!quality) {
    *status = UsageError(command, "--jpeg-quality: bad quality '" + text + "' (1 to 100)");
    return std::nullopt;
  }
  return *quality;
}

}  // namespace qsx::cli
