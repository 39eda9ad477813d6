// The PDF file destination: each document becomes a numbered PDF file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/output_pattern.h"
#include "platform/printing/print_destinations.h"

namespace qsx::printing {
namespace {

constexpr int32_t kPdfFileDpi = 300;

// Keeps each finished document as a numbered PDF file.
class PdfFileSink final : public JobSink {
 public:
  PdfFileSink(std::string pattern, PdfNumbering numbering)
      : pattern_(std::move(pattern)), numbering_(std::move(numbering)) {}

  std::string DocumentPath(int32_t number, std::string& error) override {
    std::string path = PdfFileName(pattern_, number, numbering_);
    if (path.empty()) error = "bad file name pattern";
    return path;
  }
  // The file's pages already lie as asked.
  bool Finish(const std::string&, const std::string&, Orientation, std::string&) override {
    return true;
  }
  void Abandon(const std::string& path) override { unlink(path.c_str()); }

 private:
  std::string pattern_;
  PdfNumbering numbering_;
};

}  // namespace

std::string PdfFileName(const std::string& pattern, int32_t number, const PdfNumbering& numbering) {
  const auto parsed = OutputPattern::Parse(pattern, nullptr);
  if (!parsed || pattern.empty()) return {};
  const int32_t named = numbering.NumberOf(number);
  if (parsed->Numbered()) return parsed->Name(named, numbering.last);
  std::string out = parsed->Plain();
  // One document: the name as given. More, or an unknown number: each gets its
  // number before the extension, so that none overwrites another.
  if (numbering.numbers.size() == 1) return out;
  const size_t slash = out.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = out.rfind('.');
  const std::string suffix = "-" + OutputPattern::Parse("%d", nullptr)->Name(named, numbering.last);
  if (dot != std::string::npos && dot > base) {
    out.insert(dot, suffix);
  } else {
    out += suffix;
  }
  return out;
}

OpenedPrinter OpenPdfFilePrinter(const std::string& pattern, const PdfNumbering& numbering) {
  try {
    std::string error;
    if (!OutputPattern::Parse(pattern, &error)) return OpenedPrinter{nullptr, error};
    const std::string first = PdfFileName(pattern, 1, numbering);
    if (first.empty()) return OpenedPrinter{nullptr, "no file name"};
    // The folder is checked now, so that a run into a folder that cannot be
    // written fails before its first page rather than after it.
    const size_t slash = first.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : first.substr(0, slash);
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
      return OpenedPrinter{nullptr, "cannot write into " + folder + ": " + std::strerror(errno)};
    }
    // access() answers yes to root for any folder of a writable file system,
    // /proc included: the first file is made (and removed) to be sure.
    if (const int fd = open(first.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644); fd >= 0) {
      close(fd);
      unlink(first.c_str());
    } else if (errno != EEXIST) {
      return OpenedPrinter{nullptr, "cannot write into " + folder + ": " + std::strerror(errno)};
    }
    const PageFormat format = MakePageFormat(kA4Width, kA4Length, 0, 0, 0, 0, kPdfFileDpi);
    return OpenedPrinter{std::make_unique<PrinterDC>(
                             pattern, format, std::make_unique<PdfFileSink>(pattern, numbering)),
                         {}};
  } catch (const std::bad_alloc&) {
    return OpenedPrinter{nullptr, "out of memory"};
  }
}

std::vector<DestinationChoice> ListDestinations() {
  std::vector<DestinationChoice> choices;
  try {
    choices = ListPrinters();
    std::stable_partition(choices.begin(), choices.end(),
                          [](const DestinationChoice& c) { return c.isDefault; });
    DestinationChoice pdf;
    pdf.name = "pdf";
    pdf.description = "PDF files, one per job";
    pdf.isPdfFile = true;
    choices.push_back(std::move(pdf));
  } catch (const std::bad_alloc&) {
  }
  return choices;
}

}  // namespace qsx::printing
