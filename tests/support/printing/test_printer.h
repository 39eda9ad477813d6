// A real IPP printer for the printing tests: ippeveprinter on a loopback port,
// keeping every job it receives in a spool folder of its own. It needs a D-Bus
// system bus to start its DNS-SD client, so a private bus is started beside it
// (advertising is off). Both processes end with the object.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qsx::test {

class TestPrinter {
 public:
  // `formats`: the document formats the printer accepts (ippeveprinter -f).
  explicit TestPrinter(const std::string& formats = "application/pdf");
  // A PDF printer of `dpi` dots per inch (ippeveprinter knows only 600 of its
  // own): Letter with quarter-inch margins, the four orientations.
  static TestPrinter WithResolution(int dpi);
  TestPrinter(TestPrinter&& other) noexcept;
  ~TestPrinter();
  TestPrinter(const TestPrinter&) = delete;
  TestPrinter& operator=(const TestPrinter&) = delete;

  // Whether the printer is listening; otherwise Error() says why not.
  bool Ok() const { return printerPid_ > 0; }
  const std::string& Error() const { return error_; }
  std::string Uri() const;
  const std::string& SpoolDir() const { return spoolDir_; }

  struct Job {
    int id = 0;
    std::string name;
    std::string state;
    std::string orientation;  // orientation-requested as asked ("landscape"), empty: none
    std::string file;         // the spooled document, empty when none was kept
  };
  // The jobs the printer has received, in the order it received them.
  std::vector<Job> Jobs() const;

 private:
  struct NotStarted {};
  explicit TestPrinter(NotStarted) {}
  // Starts ippeveprinter with `options` (-f FORMATS, or -a ATTRIBUTES).
  bool Start(const std::vector<std::string>& options);
  void Stop();

  std::string dir_;
  std::string spoolDir_;
  std::string bus_;
  int port_ = 0;
  pid_t busPid_ = -1;
  pid_t printerPid_ = -1;
  std::string error_;
};

// Points this process's CUPS at a scheduler that is not there (a loopback port
// nothing listens on) and forgets the user's default printer (PRINTER,
// LPDEST), so that "the default destination" is none: a test never prints on
// the machine's own printers. Call it before anything asks CUPS (the library
// keeps the server it found first): a file-scope constant of the test file,
//   const bool kOffTheScheduler = test::KeepOffThePrintScheduler();
bool KeepOffThePrintScheduler();

// Sets an environment variable (null: unsets it) for a scope and puts the old
// value back at its end.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// What a PDF file holds, as far as the printing tests look: its pages in order,
// each with its media box and its content stream (inflated).
struct PdfImage {
  int width = 0;
  int height = 0;
  std::string pixels;  // inflated samples (RGB, 8 bits each, as cairo writes them)
  // The colour of pixel (0, 0) as "#rrggbb"; empty when there is none.
  std::string FirstPixel() const;
};
struct PdfPage {
  double width = 0;  // points
  double height = 0;
  std::string content;
  std::vector<PdfImage> images;  // the image XObjects of its resources
};
// Empty when the file cannot be read.
std::vector<PdfPage> ReadPdfPages(const std::string& path);

// The colour operator cairo writes for a fill of this colour ("1 0 0 rg").
std::string PdfFillColor(int red, int green, int blue);

// The pages of a PWG raster file (the "RaS2" stream printers take), each
// decoded from its run-length lines: its header's values and its pixels, a
// line of bytesPerLine bytes after another.
struct RasterPage {
  int width = 0;  // pixels
  int height = 0;
  int dpiX = 0;
  int dpiY = 0;
  int bitsPerPixel = 0;  // 24 (srgb_8), 8 (sgray_8), 1 (black_1)
  int colorSpace = 0;    // 19 sRGB, 18 sGray, 3 black
  int bytesPerLine = 0;
  std::vector<uint8_t> pixels;
  // The colour at (x, y) as "#rrggbb" (grey and black as the same greys);
  // empty outside the page.
  std::string ColourAt(int x, int y) const;
};
// Empty when the file is no PWG raster or a page is cut short.
std::vector<RasterPage> ReadPwgRaster(const std::string& path);

}  // namespace qsx::test
