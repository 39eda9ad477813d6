#include <cups/cups.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include "platform/native/loading/shared_library.h"
#include "platform/printing/print_destinations.h"

namespace qsx::printing {
namespace {

// libcups is loaded when a destination is first opened or listed (see
// platform/native/loading): most runs of the command never print.
struct CupsLibrary {
  decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
  decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
  decltype(&::cupsFreeDestInfo) cupsFreeDestInfo = nullptr;
  decltype(&::httpClose) httpClose = nullptr;
  decltype(&::cupsConnectDest) cupsConnectDest = nullptr;
  decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
  decltype(&::cupsCreateDestJob) cupsCreateDestJob = nullptr;
  decltype(&::cupsStartDestDocument) cupsStartDestDocument = nullptr;
  decltype(&::cupsCancelDestJob) cupsCancelDestJob = nullptr;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
  decltype(&::cupsFinishDestDocument) cupsFinishDestDocument = nullptr;
  decltype(&::cupsFindDestDefault) cupsFindDestDefault = nullptr;
  decltype(&::ippGetValueTag) ippGetValueTag = nullptr;
  decltype(&::ippGetCount) ippGetCount = nullptr;
  decltype(&::ippGetResolution) ippGetResolution = nullptr;
  decltype(&::cupsGetDestMediaDefault) cupsGetDestMediaDefault = nullptr;
  decltype(&::cupsGetDestWithURI) cupsGetDestWithURI = nullptr;
  decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
  decltype(&::cupsCopyDestInfo) cupsCopyDestInfo = nullptr;
  decltype(&::cupsGetDests2) cupsGetDests2 = nullptr;
  decltype(&::cupsGetOption) cupsGetOption = nullptr;
  decltype(&::cupsAddOption) cupsAddOption = nullptr;
  decltype(&::cupsFreeOptions) cupsFreeOptions = nullptr;
  decltype(&::cupsLastError) cupsLastError = nullptr;
  decltype(&::ippNewRequest) ippNewRequest = nullptr;
  decltype(&::cupsDoRequest) cupsDoRequest = nullptr;
  decltype(&::ippDelete) ippDelete = nullptr;
};

struct LoadedCups {
  loading::SharedLibrary library{QSX_CUPS_SONAME};
  CupsLibrary functions;
  LoadedCups() {
    library.Find(functions.cupsLastErrorString, "cupsLastErrorString");
    library.Find(functions.cupsFreeDests, "cupsFreeDests");
    library.Find(functions.cupsFreeDestInfo, "cupsFreeDestInfo");
    library.Find(functions.httpClose, "httpClose");
    library.Find(functions.cupsConnectDest, "cupsConnectDest");
    library.Find(functions.httpSetTimeout, "httpSetTimeout");
    library.Find(functions.cupsCreateDestJob, "cupsCreateDestJob");
    library.Find(functions.cupsStartDestDocument, "cupsStartDestDocument");
    library.Find(functions.cupsCancelDestJob, "cupsCancelDestJob");
    library.Find(functions.cupsWriteRequestData, "cupsWriteRequestData");
    library.Find(functions.cupsFinishDestDocument, "cupsFinishDestDocument");
    library.Find(functions.cupsFindDestDefault, "cupsFindDestDefault");
    library.Find(functions.ippGetValueTag, "ippGetValueTag");
    library.Find(functions.ippGetCount, "ippGetCount");
    library.Find(functions.ippGetResolution, "ippGetResolution");
    library.Find(functions.cupsGetDestMediaDefault, "cupsGetDestMediaDefault");
    library.Find(functions.cupsGetDestWithURI, "cupsGetDestWithURI");
    library.Find(functions.cupsGetNamedDest, "cupsGetNamedDest");
    library.Find(functions.cupsCopyDestInfo, "cupsCopyDestInfo");
    library.Find(functions.cupsGetDests2, "cupsGetDests2");
    library.Find(functions.cupsGetOption, "cupsGetOption");
    library.Find(functions.cupsAddOption, "cupsAddOption");
    library.Find(functions.cupsFreeOptions, "cupsFreeOptions");
    library.Find(functions.cupsLastError, "cupsLastError");
    library.Find(functions.ippNewRequest, "ippNewRequest");
    library.Find(functions.cupsDoRequest, "cupsDoRequest");
    library.Find(functions.ippDelete, "ippDelete");
  }
};

LoadedCups& LoadCups() {
  static LoadedCups cups;
  return cups;
}

// The functions, once OpenPrinter or ListDestinations has found them all.
const CupsLibrary& Cups() { return LoadCups().functions; }

// How long opening a connection to a printer may take.
constexpr int kConnectTimeoutMs = 5000;
// How long one request may wait for the printer's answer.
constexpr double kRequestTimeoutSeconds = 30.0;
// A printer without a queue of its own answers "busy" while it prints the job
// before; the new job is offered again until it is taken or this time is up.
constexpr auto kBusyTimeout = std::chrono::seconds(120);
constexpr auto kBusyRetry = std::chrono::milliseconds(100);

// Resolutions outside this range are not believed; the page is laid out at
// kFallbackDpi instead.
constexpr int32_t kMinDpi = 72;
constexpr int32_t kMaxDpi = 1200;
constexpr int32_t kFallbackDpi = 300;

// Media larger than this (hundredths of a millimetre, 10 m) are not believed.
constexpr int32_t kMaxMediaSide = 1000000;

std::string LastCupsError(const char* fallback) {
  const char* s = Cups().cupsLastErrorString();
  if (s && *s) return s;
  return fallback;
}

std::string WithCupsReason(const std::string& what) {
  const char* s = Cups().cupsLastErrorString();
  if (s && *s) return what + ": " + s;
  return what;
}

// Whether a CUPS scheduler answers at all: a destination it does not know
// and a scheduler that is not there look alike to cupsGetNamedDest.
bool SchedulerAnswers() {
  Cups().ippDelete(
      Cups().cupsDoRequest(CUPS_HTTP_DEFAULT, Cups().ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
  return Cups().cupsLastError() != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

struct DestDeleter {
  void operator()(cups_dest_t* d) const { Cups().cupsFreeDests(1, d); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;

struct InfoDeleter {
  void operator()(cups_dinfo_t* i) const { Cups().cupsFreeDestInfo(i); }
};
using InfoPtr = std::unique_ptr<cups_dinfo_t, InfoDeleter>;

struct HttpDeleter {
  void operator()(http_t* h) const { Cups().httpClose(h); }
};
using HttpPtr = std::unique_ptr<http_t, HttpDeleter>;

HttpPtr Connect(cups_dest_t* dest, unsigned flags, std::string& error) {
  char resource[1024];
  http_t* http = Cups().cupsConnectDest(dest, flags, kConnectTimeoutMs, nullptr, resource,
                                        sizeof resource, nullptr, nullptr);
  if (!http) {
    error = WithCupsReason("cannot connect to the printer");
    return nullptr;
  }
  Cups().httpSetTimeout(http, kRequestTimeoutSeconds, nullptr, nullptr);
  return HttpPtr(http);
}

bool Refused(ipp_status_t status) { return status > IPP_STATUS_OK_CONFLICTING; }

// Sends each finished document to a CUPS destination as a PDF job of its own.
class CupsSink final : public JobSink {
 public:
  CupsSink(DestPtr dest, InfoPtr info, unsigned flags)
      : dest_(std::move(dest)), info_(std::move(info)), flags_(flags) {}

  std::string DocumentPath(int32_t number, std::string& error) override {
    (void)number;
    const char* dir = getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/qsx-print-XXXXXX.pdf";
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
      error = "cannot make a temporary file";
      return {};
    }
    close(fd);
    return name;
  }

  bool Finish(const std::string& title, const std::string& path, Orientation orientation,
              std::string& error) override {
    const bool sent = Send(title, path, orientation, error);
    unlink(path.c_str());
    return sent;
  }

  void Abandon(const std::string& path) override { unlink(path.c_str()); }

 private:
  bool Send(const std::string& title, const std::string& path, Orientation orientation,
            std::string& error) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
      error = "cannot read " + path;
      return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
    HttpPtr http = Connect(dest_.get(), flags_, error);
    if (!http) return false;
    // The pages lie as the PDF's pages do; the job says so too, for printers
    // that turn what they print by it.
    cups_option_t* options = nullptr;
    const int optionCount =
        Cups().cupsAddOption("orientation-requested",
                      std::to_string(orientation == Orientation::kLandscape ? IPP_ORIENT_LANDSCAPE
                                                                            : IPP_ORIENT_PORTRAIT)
                          .c_str(),
                      0, &options);
    struct Release {
      int count;
      cups_option_t* options;
      ~Release() { Cups().cupsFreeOptions(count, options); }
    } release{optionCount, options};
    int jobId = 0;
    ipp_status_t created = IPP_STATUS_OK;
    for (const auto deadline = std::chrono::steady_clock::now() + kBusyTimeout;;) {
      jobId = 0;
      created = Cups().cupsCreateDestJob(http.get(), dest_.get(), info_.get(), &jobId,
                                         title.c_str(), optionCount, options);
      if (created != IPP_STATUS_ERROR_BUSY || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(kBusyRetry);
    }
    if (Refused(created) || jobId <= 0) {
      error = LastCupsError("the printer refused the job");
      return false;
    }
    if (Cups().cupsStartDestDocument(http.get(), dest_.get(), info_.get(), jobId, title.c_str(),
                                     CUPS_FORMAT_PDF, 0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
      error = LastCupsError("the printer refused the document");
      Cups().cupsCancelDestJob(http.get(), dest_.get(), jobId);
      return false;
    }
    char buffer[65536];
    bool written = true;
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
      if (Cups().cupsWriteRequestData(http.get(), buffer, n) != HTTP_STATUS_CONTINUE) {
        written = false;
        break;
      }
    }
    // The request is finished in any case so that the printer's answer is read.
    const ipp_status_t status = Cups().cupsFinishDestDocument(http.get(), dest_.get(), info_.get());
    if (!written || Refused(status)) {
      error = LastCupsError("the printer refused the document");
      // A job left without its document would keep the printer busy.
      Cups().cupsCancelDestJob(http.get(), dest_.get(), jobId);
      return false;
    }
    return true;
  }

  DestPtr dest_;
  InfoPtr info_;
  unsigned flags_;
};

bool IsUri(const std::string& s) { return s.find("://") != std::string::npos; }

int32_t ResolutionOf(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  ipp_attribute_t* attr = Cups().cupsFindDestDefault(http, dest, info, "printer-resolution");
  if (!attr || Cups().ippGetValueTag(attr) != IPP_TAG_RESOLUTION || Cups().ippGetCount(attr) < 1)
    return kFallbackDpi;
  int yres = 0;
  ipp_res_t units = IPP_RES_PER_INCH;
  int xres = Cups().ippGetResolution(attr, 0, &yres, &units);
  if (units == IPP_RES_PER_CM) xres = static_cast<int>(xres * 254LL / 100);
  if (xres < kMinDpi || xres > kMaxDpi) return kFallbackDpi;
  return xres;
}

PageFormat DefaultMediaOf(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, int32_t dpi) {
  cups_size_t size{};
  const bool known =
      Cups().cupsGetDestMediaDefault(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size);
  const auto sane = [](int v) { return v >= 0 && v <= kMaxMediaSide; };
  if (!known || size.width <= 0 || size.length <= 0 || !sane(size.width) || !sane(size.length) ||
      !sane(size.left) || !sane(size.right) || !sane(size.top) || !sane(size.bottom)) {
    return MakePageFormat(kA4Width, kA4Length, 0, 0, 0, 0, dpi);
  }
  PageFormat f =
      MakePageFormat(size.width, size.length, size.left, size.right, size.top, size.bottom, dpi);
  // Margins that leave nothing: print on the whole sheet.
  if (f.widthPx <= 0 || f.heightPx <= 0)
    f = MakePageFormat(size.width, size.length, 0, 0, 0, 0, dpi);
  return f;
}

OpenedPrinter OpenCupsPrinter(const std::string& destination) {
  OpenedPrinter result;
  DestPtr dest;
  unsigned flags = CUPS_DEST_FLAGS_NONE;
  if (IsUri(destination)) {
    dest.reset(Cups().cupsGetDestWithURI(nullptr, destination.c_str()));
    flags = CUPS_DEST_FLAGS_DEVICE;
    if (!dest) {
      result.error = "not a printer URI";
      return result;
    }
  } else if (destination == "default") {
    dest.reset(Cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
    if (!dest) {
      result.error = SchedulerAnswers() ? "no default destination"
                                        : "no CUPS server is running; give -P or -o";
      return result;
    }
  } else {
    std::string name = destination;
    std::string instance;
    if (const size_t slash = name.find('/'); slash != std::string::npos) {
      instance = name.substr(slash + 1);
      name.resize(slash);
    }
    dest.reset(Cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(),
                                       instance.empty() ? nullptr : instance.c_str()));
    if (!dest) {
      result.error = SchedulerAnswers() ? "no such destination" : "no CUPS server is running";
      return result;
    }
  }

  HttpPtr http = Connect(dest.get(), flags, result.error);
  if (!http) return result;
  InfoPtr info(Cups().cupsCopyDestInfo(http.get(), dest.get()));
  if (!info) {
    result.error = WithCupsReason("the printer does not answer");
    return result;
  }
  const int32_t dpi = ResolutionOf(http.get(), dest.get(), info.get());
  const PageFormat format = DefaultMediaOf(http.get(), dest.get(), info.get(), dpi);
  http.reset();
  result.dc = std::make_unique<PrinterDC>(
      destination, format, std::make_unique<CupsSink>(std::move(dest), std::move(info), flags));
  return result;
}

}  // namespace

OpenedPrinter OpenPrinter(const std::string& destination) {
  try {
    if (destination.empty()) return OpenedPrinter{nullptr, "no destination"};
    if (!LoadCups().library.Ok()) {
      return OpenedPrinter{nullptr, "printing needs libcups: " + LoadCups().library.Error()};
    }
    return OpenCupsPrinter(destination);
  } catch (const std::bad_alloc&) {
    return OpenedPrinter{nullptr, "out of memory"};
  }
}

std::vector<DestinationChoice> ListDestinations() {
  std::vector<DestinationChoice> choices;
  try {
    cups_dest_t* dests = nullptr;
    // Without libcups there are no printers to list, only the PDF files below.
    const int count = LoadCups().library.Ok() ? Cups().cupsGetDests2(CUPS_HTTP_DEFAULT, &dests) : 0;
    struct Release {
      int count;
      cups_dest_t* dests;
      ~Release() {
        if (dests != nullptr) Cups().cupsFreeDests(count, dests);
      }
    } release{count, dests};
    for (int i = 0; i < count; ++i) {
      DestinationChoice c;
      c.name = dests[i].name ? dests[i].name : "";
      if (dests[i].instance) c.name += std::string("/") + dests[i].instance;
      if (const char* info =
              Cups().cupsGetOption("printer-info", dests[i].num_options, dests[i].options))
        c.description = info;
      c.isDefault = dests[i].is_default != 0;
      choices.push_back(std::move(c));
    }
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
