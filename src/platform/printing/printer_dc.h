// A printer device context: a gdi::DeviceContext that reports the printable area
// of its destination and the spooler calls around it. Every document (StartDoc to
// EndDoc) becomes one print job of its own. What the spooler calls do is a print
// port's: the platform's spooler (the Windows backend), or the neutral one that
// draws each document into a file of the format the destination takes (PDF,
// PostScript or PWG raster) and hands it to a job sink (a CUPS printer, or a
// numbered PDF file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/device_context.h"

namespace qsx::gdi {
class Image;
}

namespace qsx::printing {

// What StartDoc is given (DOCINFO). Only the document name is used: it becomes
// the job's title.
struct DocInfo {
  int32_t size = 20;
  std::string docName;
  std::string output;    // an output file; empty: none
  std::string dataType;  // empty: none
  uint32_t type = 0;
};

// How a page lies: portrait is taller than wide, landscape wider than tall.
enum class Orientation { kPortrait, kLandscape };

// Results of the spooler calls: > 0 success, kSpoolError failure.
constexpr int32_t kSpoolError = -1;

// The printable area of a destination's default media, at its resolution.
struct PageFormat {
  int32_t widthPx = 0;   // HORZRES
  int32_t heightPx = 0;  // VERTRES
  int32_t dpi = 300;     // LOGPIXELSX and LOGPIXELSY
  double widthPt = 0;    // the same area in points: the size of each PDF page
  double heightPt = 0;
  Orientation orientation = Orientation::kPortrait;
};

// `format` turned to lie as `orientation` says (its sides exchanged when they
// lie the other way).
PageFormat Oriented(const PageFormat& format, Orientation orientation);

// The printable area of `mediaWidth` x `mediaLength` (hundredths of a millimetre)
// less the margins, at `dpi`.
PageFormat MakePageFormat(int32_t mediaWidth, int32_t mediaLength, int32_t left, int32_t right,
                          int32_t top, int32_t bottom, int32_t dpi);

// The spooler's side of a printer device context: the device its pages are
// drawn on and what makes documents and pages of them. A document is started
// by its first page, so that one without pages is no job.
class PrintPort {
 public:
  virtual ~PrintPort() = default;
  // The printable area the pages are drawn on now.
  virtual PageFormat Format() const = 0;
  // The device the pages are drawn on; asked once, when the device context
  // is made. Null when there is no memory for it.
  virtual std::unique_ptr<gdi::Device> CreateDevice() = 0;
  // Lays the pages of the documents from now on out as `orientation` says
  // (only between documents); false when the printer refuses.
  virtual bool Turn(Orientation orientation) = 0;
  // Each false with `error` set when it fails. EndDocument hands the document
  // over as a job; AbortDocument drops it.
  virtual bool StartDocument(int32_t number, const DocInfo& info, std::string& error) = 0;
  virtual bool StartPage(std::string& error) = 0;
  virtual bool EndPage(std::string& error) = 0;
  virtual bool EndDocument(std::string& error) = 0;
  virtual void AbortDocument() = 0;
};

// The formats a document can be drawn in for a job sink.
enum class DocumentFormat {
  kPdf,
  kPostScript,
  kPwgRaster,  // pages of pixels, which the sink writes itself
};

// Where a finished document goes: a printer queue or a numbered PDF file.
class JobSink {
 public:
  virtual ~JobSink() = default;
  virtual DocumentFormat Format() const { return DocumentFormat::kPdf; }
  // The file the document with this number (1, 2, ...) is drawn into; empty
  // with `error` set when there is none.
  virtual std::string DocumentPath(int32_t number, std::string& error) = 0;
  // A page of a raster document, as drawn on the printable area lying as
  // `format` says: the sink adds it to the document at `path`. False with
  // `error` set when it cannot.
  virtual bool AddRasterPage(const std::string& path, const gdi::Image& page,
                             const PageFormat& format, std::string& error);
  // Hands the finished file over as a job titled `title`, its pages lying as
  // `orientation` says. False with `error` set when the destination refuses
  // it. The sink removes what it no longer needs.
  virtual bool Finish(const std::string& title, const std::string& path, Orientation orientation,
                      std::string& error) = 0;
  // The document was not finished: its file is not wanted.
  virtual void Abandon(const std::string& path) = 0;
};

// The neutral print port: draws each document into a file of the sink's
// format at `format`'s size and resolution and hands it to `sink`.
std::unique_ptr<PrintPort> MakeFilePort(const PageFormat& format, std::unique_ptr<JobSink> sink);

class PrinterDC {
 public:
  PrinterDC(std::string destination, std::unique_ptr<PrintPort> port);
  // Documents drawn into files for `sink` (MakeFilePort).
  PrinterDC(std::string destination, const PageFormat& format, std::unique_ptr<JobSink> sink);
  ~PrinterDC();  // a document still open is abandoned
  PrinterDC(const PrinterDC&) = delete;
  PrinterDC& operator=(const PrinterDC&) = delete;

  // The device context to draw on. Drawing outside StartPage/EndPage goes
  // nowhere; text is measured all the same.
  gdi::DeviceContext& Dc() { return *dc_; }
  const std::string& Destination() const { return destination_; }
  const PageFormat& Format() const { return format_; }
  // The orientation of the pages of the documents started from now on (as a
  // printer's settings are changed between jobs): the printable area turns
  // with it. False while a document is open, or when the printer refuses.
  bool SetOrientation(Orientation orientation);

  // StartDoc answers the document's number (1, 2, ...); the others 1. Each
  // answers kSpoolError on failure, with the reason in LastError().
  int32_t StartDoc(const DocInfo& info);
  int32_t StartPage();
  int32_t EndPage();
  int32_t EndDoc();    // ends an open page first; a document without pages sends no job
  int32_t AbortDoc();  // drops the open document; nothing is sent

  // Reason of the last failed call; and of the first one since this device
  // context was made (callers that do not look at each result report this).
  const std::string& LastError() const { return lastError_; }
  const std::string& FirstError() const { return firstError_; }
  // Jobs handed to the destination so far.
  int32_t JobsSent() const { return jobsSent_; }
  // The jobs that failed, each with the first reason: job k is the one the
  // k-th StartDoc began (a print run's page k), whether or not it started.
  struct JobError {
    int32_t job = 0;
    std::string reason;
  };
  const std::vector<JobError>& JobErrors() const { return jobErrors_; }
  int32_t JobsBegun() const { return jobsBegun_; }

 private:
  int32_t Fail(std::string reason);

  struct OpenDocument {
    int32_t number = 0;
    DocInfo info;
    bool started = false;  // its first page has started it
    bool pageOpen = false;
  };

  std::string destination_;
  std::unique_ptr<PrintPort> port_;
  PageFormat format_;
  std::unique_ptr<gdi::DeviceContext> dc_;
  std::unique_ptr<OpenDocument> document_;
  int32_t jobsSent_ = 0;
  int32_t jobsBegun_ = 0;  // StartDoc calls
  bool inJob_ = false;     // from StartDoc to EndDoc or AbortDoc
  std::vector<JobError> jobErrors_;
  std::string lastError_;
  std::string firstError_;
};

}  // namespace qsx::printing
