// The PDF file destination: each document becomes a numbered PDF file.
#include <unistd.h>

#include <new>
#include <string>
#include <utility>

#include "platform/printing/print_destinations.h"

namespace qsx::printing {
namespace {

constexpr int32_t kPdfFileDpi = 300;

// Keeps each finished document as a numbered PDF file.
class PdfFileSink final : public JobSink {
 public:
  explicit PdfFileSink(std::string pattern) : pattern_(std::move(pattern)) {}

  std::string DocumentPath(int32_t number, std::string& error) override {
    std::string path = PdfFileName(pattern_, number);
    if (path.empty()) error = "bad file name pattern";
    return path;
  }
  bool Finish(const std::string&, const std::string&, std::string&) override { return true; }
  void Abandon(const std::string& path) override { unlink(path.c_str()); }

 private:
  std::string pattern_;
};

}  // namespace

std::string PdfFileName(const std::string& pattern, int32_t number) {
  std::string out;
  bool numbered = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    if (i + 1 >= pattern.size()) return {};
    const char c = pattern[++i];
    if (c == 'd') {
      out += std::to_string(number);
      numbered = true;
    } else if (c == '%') {
      out += '%';
    } else {
      return {};
    }
  }
  if (out.empty()) return {};
  if (!numbered) {
    const size_t slash = out.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = out.rfind('.');
    const std::string suffix = "-" + std::to_string(number);
    if (dot != std::string::npos && dot > base)
      out.insert(dot, suffix);
    else
      out += suffix;
  }
  return out;
}

OpenedPrinter OpenPdfFilePrinter(const std::string& pattern) {
  try {
    if (PdfFileName(pattern, 1).empty())
      return OpenedPrinter{nullptr, "bad file name pattern (only %d and %% may follow a %)"};
    const PageFormat format = MakePageFormat(kA4Width, kA4Length, 0, 0, 0, 0, kPdfFileDpi);
    return OpenedPrinter{
        std::make_unique<PrinterDC>(pattern, format, std::make_unique<PdfFileSink>(pattern)), {}};
  } catch (const std::bad_alloc&) {
    return OpenedPrinter{nullptr, "out of memory"};
  }
}

}  // namespace qsx::printing
