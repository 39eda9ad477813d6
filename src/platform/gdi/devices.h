// The devices behind a DeviceContext: cairo over an image, a PDF document or an
// SVG document (native backend); a canvas of the page (web backend); the trace
// device; the measuring device; the recording device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/device_context.h"

namespace qsx::gdi {

// Where the bytes of a PNG, PDF or SVG go when they are not written to a path
// (standard output, a file the caller opened): each block in order. False
// stops the writing; the writer then answers failure.
using ByteSink = std::function<bool(const uint8_t* data, size_t size)>;

// Runs task(0) to task(count - 1), each once and in any order, on the threads
// it has, and returns when all have run: how a caller lends its threads to
// the PNG writer. An empty one: the writer runs the tasks in turn itself.
using TaskRunner = std::function<void(size_t count, const std::function<void(size_t)>& task)>;

// An RGB image owned by the layer (a cairo image surface underneath). White
// where nothing is drawn.
class Image {
 public:
  // Null when the size is refused (over kPixelBudget or kMaxSurfaceSide).
  // `tasks` lends threads to whiten a large image's rows (its first touch of
  // every page) at once.
  static std::unique_ptr<Image> Create(int32_t width, int32_t height,
                                       const TaskRunner& tasks = {});
  ~Image();
  int32_t Width() const;
  int32_t Height() const;
  ColorRef PixelAt(int32_t x, int32_t y) const;  // 0x00BBGGRR; 0 outside
  void Fill(ColorRef color);
  // The bytes are the same whatever `tasks` is.
  bool WritePng(const std::string& path, const TaskRunner& tasks = {}) const;
  bool WritePng(const ByteSink& sink, const TaskRunner& tasks = {}) const;
  // A baseline JPEG of `quality` (1 to 100) handed to `sink`; false when it
  // cannot be made or written, and always on a backend that writes no JPEG.
  bool WriteJpeg(const ByteSink& sink, int quality) const;
  // Whether this backend writes JPEG (the native one does; the Windows one,
  // whose images are the platform's, does not).
  static bool WritesJpeg();
  // A PNG file as an image (what the file leaves transparent is white); null
  // when it cannot be read or its size is refused.
  static std::unique_ptr<Image> ReadPng(const std::string& path);
  // Copies `src` (whole) to (x, y) of this image.
  void Blit(const Image& src, int32_t x, int32_t y);

  struct Impl;
  Impl& GetImpl() const { return *impl_; }

 private:
  Image();
  std::unique_ptr<Impl> impl_;
};

struct CairoOptions {
  bool antialias = true;  // false: pixel-exact output everywhere
  int32_t dpi = 96;       // LOGPIXELSX/Y
  bool printing = false;  // device contexts made for printing (DeviceContextOptions)
};

// A device context drawing into `image` (not owned; it must outlive the device
// context). `origin` is where device (0,0) lies in the image; `clip` limits the
// drawing (an empty Rect: the whole image). HORZRES/VERTRES are the clip's size.
std::unique_ptr<DeviceContext> CreateImageDC(Image& image, const CairoOptions& options = {},
                                             Point origin = {}, Rect clip = {});

// A PDF, SVG or PostScript document of pages. Each page is `width` x `height`
// device units of `options.dpi` per inch; the page's physical size is width/dpi
// by height/dpi inches unless pageWidthPt / pageHeightPt (points) are given.
class VectorDocument {
 public:
  enum class Kind { kPdf, kSvg, kPostScript };
  // Null when the file cannot be made.
  static std::unique_ptr<VectorDocument> Create(Kind kind, const std::string& path, int32_t width,
                                                int32_t height, const CairoOptions& options = {},
                                                double pageWidthPt = 0, double pageHeightPt = 0);
  // The same, its bytes handed to `sink` as they are made (and at Close).
  static std::unique_ptr<VectorDocument> Create(Kind kind, ByteSink sink, int32_t width,
                                                int32_t height, const CairoOptions& options = {},
                                                double pageWidthPt = 0, double pageHeightPt = 0);
  ~VectorDocument();
  // A device context for the next page (SVG: only one page). The page is
  // finished by EndPage; at most one page is open at a time.
  DeviceContext* StartPage();
  void EndPage();
  // The document's title, and the program that made it (PDF: its Title and
  // Creator; cairo names itself the Producer and adds the creation date.
  // PostScript: its Title and Creator comments, given before the first page).
  // UTF-8.
  void SetMetadata(const std::string& title, const std::string& creator = {});
  // PDF: the page being drawn (after StartPage) is labelled `label`, what
  // viewers show for its number, and the document's outline gets an entry
  // `outline` that leads to it (none when empty). UTF-8.
  void MarkPage(const std::string& label, const std::string& outline);
  // Finishes the file; answers whether it was written. When it was not,
  // Error() names the cause: what the surface refused first ("the PDF surface
  // refused an image of 32692 x 2 (...)"), or "cannot write the file".
  bool Close();
  const std::string& Error() const;
  // Why the document can no longer be written, in the words of the library
  // that writes it: something drawn was refused, and nothing drawn from then
  // on reaches the file. Empty while it can.
  std::string Failure() const;

  struct Impl;
  // "PDF", "SVG", "PostScript": how messages name the kind.
  static const char* KindName(Kind kind) {
    return kind == Kind::kPdf ? "PDF" : kind == Kind::kSvg ? "SVG" : "PostScript";
  }

 private:
  VectorDocument();
  static std::unique_ptr<VectorDocument> CreateDocument(Kind kind, const std::string& path,
                                                        ByteSink* sink, int32_t width,
                                                        int32_t height, const CairoOptions& options,
                                                        double pageWidthPt, double pageHeightPt);
  std::unique_ptr<Impl> impl_;
};

// One traced call: its name, its integer arguments, the text it draws (if any)
// and the line the trace prints for it, which also names the objects in force:
//   Rectangle 10 20 110 70 | pen 0 1 #000000 brush #ffffff
//   FillRect 0 0 10 1 | brush #ff0000 clip 5 5 20 20
//   TextOut 10 20 "Hello" | font "Times New Roman"->"Liberation Serif" -24 w400 i0 u0 s0 e0 align
//   24 color #000000 bk 1
struct TraceRecord {
  std::string call;
  std::vector<int64_t> args;
  std::string text;
  std::string line;
  // Prefix of memory device contexts ("mem1: ...") so a bitmap's drawing can be
  // told from the screen's.
  std::string context;
};

class TraceLog {
 public:
  const std::vector<TraceRecord>& Records() const { return records_; }
  std::vector<std::string> Lines() const;
  // Records whose call is `call`.
  std::vector<TraceRecord> Calls(const std::string& call) const;
  void Clear() { records_.clear(); }
  void Add(TraceRecord r) {
    if (stream_) {
      stream_(r);
      return;
    }
    records_.push_back(std::move(r));
  }
  // From now on each record goes to `write` as it is made and is not kept:
  // a trace as long as a slide's drawing in flat memory.
  void StreamTo(std::function<void(const TraceRecord&)> write) { stream_ = std::move(write); }
  // Numbers of memory contexts and bitmaps, counted per log so that a trace
  // does not depend on what ran before it.
  int NewContextNumber() { return ++contexts_; }
  int NewBitmapNumber() { return ++bitmaps_; }

 private:
  std::vector<TraceRecord> records_;
  std::function<void(const TraceRecord&)> stream_;
  int contexts_ = 0;
  int bitmaps_ = 0;
};

struct TraceOptions {
  int32_t width = 1024;  // HORZRES
  int32_t height = 768;  // VERTRES
  int32_t dpi = 96;
  int32_t rasterCaps = kRcStretchBlt;
  bool printing = false;       // a printer's trace (DeviceContextOptions)
  int32_t shadeBlendCaps = 0;  // kSbGradRect: a vector device's trace
};

// A device context whose calls are written to `log` (not owned). Text extents
// come from the same fonts the cairo devices use.
std::unique_ptr<DeviceContext> CreateTraceDC(TraceLog& log, const TraceOptions& options = {});

// A device context that draws nothing and measures text as the other devices
// do: for laying text out without drawing it (the text of a slide). Null when
// memory runs out.
std::unique_ptr<DeviceContext> CreateMeasuringDC(const DeviceCaps& caps);

// The web backend's device: Canvas 2D on a canvas of the page (in the worker
// that runs the viewer, an OffscreenCanvas). The calls go straight to the
// canvas through small JavaScript functions: the canvas lives in the thread
// that runs the system, so batching them into a buffer to replay would only
// add a copy, and nothing a call asks of the canvas needs an answer except
// the ids of new bitmaps.
struct CanvasOptions {
  int32_t canvas = 0;  // the canvas, by the number the page gave it (0: the viewer's)
  int32_t width = 0;   // HORZRES / VERTRES
  int32_t height = 0;
  int32_t dpi = 96;
  bool antialias = true;
  bool printing = false;  // a printed page (DeviceContextOptions)
};
std::unique_ptr<DeviceContext> CreateCanvasDC(const CanvasOptions& options);

// The recording device keeps the calls made on it and can replay them on another
// device context; used to measure what interpretation costs over drawing.
class Recording {
 public:
  Recording();
  ~Recording();
  std::unique_ptr<DeviceContext> CreateDC(const DeviceCaps& caps);
  void ReplayOn(DeviceContext& target) const;
  size_t CallCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Memory device contexts of PDF and SVG pages: their bitmaps keep the calls
// drawn into them, and a page replays those calls where such a bitmap is
// blitted, so that what goes through a bitmap (a slide's background) stays
// vectors at any resolution. A new bitmap is black, as one of pixels is.
std::unique_ptr<Device> CreateRecordingMemoryDevice(const DeviceCaps& caps);
std::unique_ptr<Bitmap> CreateRecordingBitmap(int32_t width, int32_t height);
// Plays the calls drawn into `bitmap` (one CreateRecordingBitmap made) on
// `device`, in the bitmap's coordinates; false when it is not such a bitmap.
bool ReplayRecordedBitmap(const Bitmap& bitmap, Device& device);

// Windows-1252 to UTF-8 (the five undefined bytes map to the code points of the
// same value).
std::string Cp1252ToUtf8(std::string_view bytes);

}  // namespace qsx::gdi
