// A browser for NPqsx32.dll on Windows, as the test of the plug-in library on
// the platform itself: it loads the library with LoadLibrary, finds the three
// entry points by name and calls them with the stack checked (they must be
// stdcall), gives an instance a real window, streams a show to it as a browser
// hands over a download, scrolls the view slide by slide and captures the
// window after each step, resizes it, prints, destroys the instance and
// unloads the library, then loads it once more.
//
//   npqsx_host DLL SHOW OUTDIR [--url] [--print]
//
// The show's location is handed over as a local path, as browsers hand over a
// download; with --url in the file-URL form (drive bar, %20 for blanks), which
// the plug-in decodes.
// Captures: OUTDIR/view-K.png (the view's client area with slide K in it) and
// OUTDIR/window-K.png (the browser window's client area: the page with the
// view and its scroll bar). One line
// per check on stdout ("ok ..." or "FAIL ..."); the exit code is the number of
// failed checks. With --print the instance's print request runs, printing to
// the printer the environment names (QSX_PRINTER), and the Print Status
// dialog's lines are read while it runs.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/npapi/types.h"

using namespace qsx::npapi;

// Calls fn with argc 32-bit arguments and reports in espDelta how far the stack pointer is off
// afterwards; 0 means the callee removed its own arguments.
extern "C" int32_t CallAsStdcall(const void* fn, const uint32_t* args, uint32_t argc,
                                 int32_t* espDelta);

namespace {

// Counts over the whole process and becomes the exit code, so Run returns it instead of a count of
// its own.
int failures = 0;

// Flushed line by line, so the results so far are still out if the plug-in brings the process
// down. A failed check is counted and the run goes on.
void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

std::string Num(int64_t v) { return std::to_string(v); }

// --- the browser's services ------------------------------------------------------

int64_t liveBlocks = 0;
// Counts requests and does not go down again, while liveBlocks follows the blocks still held. The
// last check needs both: no live blocks means little if none were asked for.
int32_t allocations = 0;

// malloc(0) may answer null, which the plug-in would take for a lack of memory, so at least one
// byte is asked for.
void* MemAlloc(uint32_t size) {
  ++allocations;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) ++liveBlocks;
  return p;
}

// Null is turned away before the count, or liveBlocks would drop below the number of blocks really
// held.
void MemFree(void* p) {
  if (p == nullptr) return;
  --liveBlocks;
  std::free(p);
}

JRIEnv* GetJavaEnv() { return nullptr; }

// --- the library -------------------------------------------------------------------

struct Library {
  // These stay null until Load fills them, and the entry points are valid only until FreeLibrary
  // unloads the module.
  HMODULE module = nullptr;
  FARPROC getEntryPoints = nullptr;
  FARPROC initialize = nullptr;
  FARPROC shutdown = nullptr;
};

// Calls an entry point with the stack checked; answers its NPError.
NPError CallEntry(FARPROC fn, const char* name, std::vector<uint32_t> args) {
  // Starts at 1 so that the check fails if the helper does not write it.
  int32_t delta = 1;
  const int32_t result = CallAsStdcall(reinterpret_cast<const void*>(fn), args.data(),
                                       static_cast<uint32_t>(args.size()), &delta);
  // Each argument is one 32-bit word: NP_Initialize has to remove 4 bytes, NP_Shutdown none.
  Check(delta == 0, std::string(name) + " takes its " + Num(args.size() * 4) +
                        " bytes of arguments off the stack (stdcall): stack pointer moved by " +
                        Num(delta));
  // The error is a 16-bit value, and the upper half of the return register may hold anything.
  return static_cast<NPError>(result & 0xFFFF);
}

// Keeps the whole address only in a 32-bit process, which is also where stdcall differs from the C
// convention.
uint32_t Arg(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Answers true only when the module and its three entry points were found, since Run calls them
// without testing again.
bool Load(const std::string& path, Library& lib) {
  lib.module = LoadLibraryA(path.c_str());
  Check(lib.module != nullptr, "LoadLibrary " + path);
  if (lib.module == nullptr) return false;
  lib.getEntryPoints = GetProcAddress(lib.module, "NP_GetEntryPoints");
  lib.initialize = GetProcAddress(lib.module, "NP_Initialize");
  lib.shutdown = GetProcAddress(lib.module, "NP_Shutdown");
  Check(lib.getEntryPoints && lib.initialize && lib.shutdown,
        "the entry points are exported under their plain names");
  // A 32-bit stdcall function with one argument is decorated with @4 by default, so finding such a
  // name would mean the exports were not given plain names.
  Check(GetProcAddress(lib.module, "NP_GetEntryPoints@4") == nullptr &&
            GetProcAddress(lib.module, "_NP_Initialize@4") == nullptr,
        "no decorated names are exported");
  Check(GetProcAddress(lib.module, "NP_GetMIMEDescription") == nullptr &&
            GetProcAddress(lib.module, "NP_GetValue") == nullptr,
        "only the three Windows entry points are exported");
  return lib.getEntryPoints && lib.initialize && lib.shutdown;
}

// --- the page ----------------------------------------------------------------------

constexpr COLORREF kPageColor = RGB(192, 192, 192);

// Default handling is enough: it erases the page with the class brush, which gives the captures
// their grey around the view.
LRESULT CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Width and height are those of the client area; AdjustWindowRect adds the frame and title bar
// around it. That can make left and top negative, so the outer size is taken as a difference. The
// class is registered once, because a second registration under the same name fails.
HWND MakeBrowserWindow(int width, int height) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &PageProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = CreateSolidBrush(kPageColor);
    wc.lpszClassName = "QsxTestBrowser";
    registered = RegisterClassA(&wc) != 0;
  }
  RECT r{0, 0, width, height};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  // WS_CLIPCHILDREN keeps the page's own erasing from painting over the plug-in's view.
  return CreateWindowExA(0, "QsxTestBrowser", "qsx test browser",
                         WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Empties the queue and returns, where GetMessage would wait for more. Paint messages come after
// the posted ones, so pending drawing is done by the time this returns and a capture can follow.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// --- PNG of a window's pixels --------------------------------------------------------

uint32_t Crc(const uint8_t* p, size_t n, uint32_t crc = 0) {
  // Inverting here and again at the end lets a result be passed back in as crc to continue over
  // more bytes.
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the CRC-32
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// PNG stores its numbers with the high byte first: 500 becomes 00 00 01 F4.
void Be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The length counts the data alone, but the CRC covers the type and the data, so it starts 4 bytes
// in. A chunk without data, such as IEND, is 12 bytes long.
void Chunk(std::FILE* f, const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c;
  Be32(c, static_cast<uint32_t>(data.size()));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  Be32(c, Crc(c.data() + 4, c.size() - 4));
  std::fwrite(c.data(), 1, c.size(), f);
}

// A PNG of stored (uncompressed) deflate blocks: the host needs no library.
bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels, int w, int h) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < h; ++y) {
    // Each row starts with its filter type, 0 for unfiltered. A 500 x 300 picture thus takes 300 x
    // (1 + 1500) = 450300 bytes.
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
      raw.push_back(static_cast<uint8_t>(p >> 16));
      raw.push_back(static_cast<uint8_t>(p >> 8));
      raw.push_back(static_cast<uint8_t>(p));
    }
  }
  // The zlib header: deflate with a 32 KB window. Read as one number, 0x7801 is a multiple of 31,
  // as the format demands.
  std::vector<uint8_t> z = {0x78, 0x01};
  // Adler-32 over the uncompressed bytes, which zlib wants after the last block.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block's length field has 16 bits, so 65535 bytes is the most it can hold: 450300
  // bytes need six full blocks and one of 57090. The test for at == 0 lets an empty picture still
  // get its one final block.
  for (size_t at = 0; at < raw.size() || at == 0;) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + n >= raw.size();
    // The low bit marks the last block, and the zero bits above it mean stored. The length follows
    // low byte first, then its complement: 57090 is 0xDF02, written 02 DF FD 20.
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
    if (last) break;
  }
  // High byte first, unlike the block lengths.
  Be32(z, (b << 16) | a);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::fwrite(kSignature, 1, 8, f);
  std::vector<uint8_t> header;
  Be32(header, static_cast<uint32_t>(w));
  Be32(header, static_cast<uint32_t>(h));
  // 8 bits a channel, colour type 2 (RGB without alpha), the standard compression and filter
  // methods, no interlacing.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(f, "IHDR", header);
  Chunk(f, "IDAT", z);
  Chunk(f, "IEND", {});
  // Buffered bytes may reach the disk only now, so a failure to write them shows here.
  return std::fclose(f) == 0;
}

// The pixels of `hwnd` (its client area, or with `whole` the whole window),
// copied from the window's device context.
bool Capture(HWND hwnd, bool whole, const std::string& path) {
  RECT r;
  if (whole) {
    GetWindowRect(hwnd, &r);
    // GetWindowRect answers in screen coordinates; moved to the origin, right and bottom are the
    // width and height, as they already are for a client rectangle.
    OffsetRect(&r, -r.left, -r.top);
  } else {
    GetClientRect(hwnd, &r);
  }
  const int w = r.right, h = r.bottom;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // A negative height makes the rows run from the top down, the order WritePng expects; a positive
  // one would turn the picture upside down.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  // With 32 bits a pixel the rows need no padding, so the w x h values can be copied in one piece.
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, dib);
  HDC from = whole ? GetWindowDC(hwnd) : GetDC(hwnd);
  const bool copied = BitBlt(mem, 0, 0, w, h, from, 0, 0, SRCCOPY) != FALSE;
  ReleaseDC(hwnd, from);
  // GDI may hold calls back in a batch; the copy has to be finished before the bits are read
  // straight from memory.
  GdiFlush();
  // Copied now because deleting the bitmap below frees the memory behind bits.
  std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                               static_cast<const uint32_t*>(bits) + static_cast<size_t>(w) * h);
  // A bitmap cannot be deleted properly while it is selected, so the old one goes back first.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  return copied && WritePng(path, pixels, w, h);
}

// The location of a local file as a browser hands it over in file-URL form:
// the drive's colon as a bar, blanks as %20, forward slashes.
std::string FileUrlLocation(const std::string& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    // Only a colon in second place is the drive's: C:\My Shows\a.qsx becomes C|/My%20Shows/a.qsx.
    if (c == ':' && i == 1) {
      out += '|';
    } else if (c == '\\') {
      out += '/';
    } else if (c == ' ') {
      out += "%20";
    } else {
      out += c;
    }
  }
  return out;
}

SCROLLINFO ScrollOf(HWND view) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  GetScrollInfo(view, SB_VERT, &si);
  return si;
}

// --- the Print Status dialog, watched while it runs -----------------------------------

std::set<std::string> statusLines;
// Kept apart from statusLines, since the dialog may be found while its line is still empty.
bool dialogSeen = false;

// Runs as a timer callback from whatever message loop is turning while the plug-in prints. #32770
// is the window class of system dialogs, and control 1000 holds the status line. The same line is
// met on several ticks; the set keeps it once.
void CALLBACK WatchDialog(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = FindWindowA("#32770", "Print Status");
  if (dialog == nullptr) return;
  dialogSeen = true;
  char text[256] = {};
  GetDlgItemTextA(dialog, 1000, text, sizeof text);
  if (text[0] != '\0') statusLines.insert(text);
}

// --- one instance from start to end -----------------------------------------------------

struct Browser {
  NPNetscapeFuncs funcs{};
  NPPluginFuncs plugin{};
};

// Most failed checks let the run go on. It ends early only when the library cannot be loaded or
// the view is not found, because the later steps need their handles.
int Run(const std::string& dllPath, const std::string& show, const std::string& out, bool url,
        bool print) {
  Library lib;
  if (!Load(dllPath, lib)) return failures;

  Browser browser;
  // Both sizes are filled in before the first call, so the plug-in can tell how much of each table
  // there is.
  browser.plugin.size = sizeof(NPPluginFuncs);
  browser.funcs.size = sizeof(NPNetscapeFuncs);
  // The major version is in the high byte and the minor in the low one, so this is 0.19.
  browser.funcs.version = (0 << 8) | 19;
  browser.funcs.memalloc = &MemAlloc;
  browser.funcs.memfree = &MemFree;
  browser.funcs.getJavaEnv = &GetJavaEnv;

  // A null table has to be refused with an error, and the stack is checked on this path as well.
  Check(CallEntry(lib.getEntryPoints, "NP_GetEntryPoints", {0}) == NPERR_INVALID_FUNCTABLE_ERROR,
        "NP_GetEntryPoints(null) answers NPERR_INVALID_FUNCTABLE_ERROR");
  Check(
      CallEntry(lib.getEntryPoints, "NP_GetEntryPoints", {Arg(&browser.plugin)}) == NPERR_NO_ERROR,
      "NP_GetEntryPoints fills the plug-in table");
  Check(browser.plugin.version == 9 && browser.plugin.newp && browser.plugin.setwindow &&
            browser.plugin.asfile && browser.plugin.print && browser.plugin.event == nullptr,
        "the plug-in table: version 9, the slots from new to print, no event slot");
  // This call gets just the browser's table, yet the next check looks for slots it wrote in the
  // plug-in's table. So NP_GetEntryPoints has to come first, and that table has to stay where it
  // is.
  Check(CallEntry(lib.initialize, "NP_Initialize", {Arg(&browser.funcs)}) == NPERR_NO_ERROR,
        "NP_Initialize takes a browser of version 0.19");
  Check(browser.plugin.urlnotify != nullptr && browser.plugin.javaClass == nullptr,
        "NP_Initialize wrote the URL-notify slot and a null Java class");

  const int width = 500, height = 300;
  HWND page = MakeBrowserWindow(width, height);
  Check(page != nullptr, "the browser window");
  Pump();

  // An array, not a literal, because the plug-in's functions take a pointer to non-const
  // characters.
  char mime[] = "application/x-QSX-viewer";
  NPP_t npp{};
  Check(browser.plugin.newp(mime, &npp, NP_EMBED, 0, nullptr, nullptr, nullptr) == NPERR_NO_ERROR &&
            npp.pdata != nullptr,
        "NPP_New");
  NPWindow window{};
  window.window = page;
  window.width = width;
  window.height = height;
  // The order is top, left, bottom, right, so the height comes before the width.
  window.clipRect = NPRect{0, 0, static_cast<uint16_t>(height), static_cast<uint16_t>(width)};
  window.type = NPWindowTypeWindow;
  Check(browser.plugin.setwindow(&npp, &window) == NPERR_NO_ERROR, "NPP_SetWindow");

  // The download: a stream, its bytes, the local file.
  NPStream stream{};
  // stream.url points into this string, and the stream is used again after the reload, so the
  // string has to live until the end of Run.
  const std::string streamUrl = "file:///" + FileUrlLocation(show);
  stream.url = streamUrl.c_str();
  // Goes in as NP_NORMAL, so NP_ASFILE afterwards shows that the plug-in made the request.
  uint16_t type = NP_NORMAL;
  Check(browser.plugin.newstream(&npp, mime, &stream, 0, &type) == NPERR_NO_ERROR &&
            type == NP_ASFILE,
        "NPP_NewStream asks for the file (NP_ASFILE)");
  if (std::FILE* f = std::fopen(show.c_str(), "rb")) {
    std::vector<uint8_t> block(8192);
    int32_t offset = 0;
    // A file of 20000 bytes arrives as 8192, 8192 and 3616 bytes at the offsets 0, 8192 and 16384.
    // The host does not fit its blocks to the answer of writeready; the plug-in has to take each
    // one whole.
    while (const size_t n = std::fread(block.data(), 1, block.size(), f)) {
      const int32_t ready = browser.plugin.writeready(&npp, &stream);
      const int32_t taken =
          browser.plugin.write(&npp, &stream, offset, static_cast<int32_t>(n), block.data());
      Check(ready == 0x0FFFFFFF && taken == static_cast<int32_t>(n),
            "NPP_Write takes a block of " + Num(n) + " bytes");
      offset += static_cast<int32_t>(n);
    }
    std::fclose(f);
  }
  const std::string location = url ? FileUrlLocation(show) : show;
  std::printf("location %s\n", location.c_str());
  // Handed over while the stream is still open; destroystream ends it afterwards.
  browser.plugin.asfile(&npp, &stream, location.c_str());
  Check(browser.plugin.destroystream(&npp, &stream, NPRES_DONE) == NPERR_NO_ERROR,
        "NPP_DestroyStream");
  Pump();

  HWND view = FindWindowExA(page, nullptr, nullptr, "QX_NETSCAPE");
  Check(view != nullptr, "the view \"QX_NETSCAPE\" is a child of the browser window");
  if (view == nullptr) return failures;
  const LONG style = GetWindowLongA(view, GWL_STYLE);
  // Comparing with the whole mask demands each of its bits and lets the view have other styles
  // besides.
  Check((style & 0x50200000) == 0x50200000, "the view is WS_CHILD | WS_VISIBLE | WS_VSCROLL");
  RECT client;
  GetClientRect(view, &client);
  const int viewHeight = client.bottom;
  Check(viewHeight == height, "the view covers the page's height");
  SCROLLINFO si = ScrollOf(view);
  // nMax is the last position inside the range, so one is added: four slides of 300 pixels have
  // nMax = 1199, and 1200 / 300 = 4.
  const int slides = (si.nMax + 1) / viewHeight;
  Check(si.nMin == 0 && (si.nMax + 1) % viewHeight == 0 && slides > 1 &&
            si.nPage == static_cast<UINT>(viewHeight),
        "the scroll range covers " + Num(slides) + " slides of the client height (" +
            Num(si.nMax + 1) + " = " + Num(slides) + " x " + Num(viewHeight) + ")");
  std::printf("view %ld x %ld, %d slides\n", client.right, client.bottom, slides);

  for (int k = 1; k <= slides; ++k) {
    // The first slide is already in view after loading, so scrolling starts with the second.
    if (k > 1) {
      SendMessageA(view, WM_VSCROLL, SB_LINEDOWN, 0);
      Pump();
    }
    si = ScrollOf(view);
    // Slide k starts at (k - 1) client heights: at a height of 300, slide 3 is at 600.
    Check(si.nPos == (k - 1) * viewHeight,
          "a line down shows slide " + Num(k) + " (position " + Num(si.nPos) + ")");
    Check(Capture(view, false, out + "\\view-" + Num(k) + ".png") &&
              Capture(page, false, out + "\\window-" + Num(k) + ".png"),
          "captured slide " + Num(k));
  }
  // One line further than the last slide; the position has to stay where it was.
  SendMessageA(view, WM_VSCROLL, SB_LINEDOWN, 0);
  Pump();
  Check(ScrollOf(view).nPos == (slides - 1) * viewHeight, "no scrolling past the last slide");
  SendMessageA(view, WM_VSCROLL, SB_TOP, 0);
  Pump();
  Check(ScrollOf(view).nPos == 0, "back at the top");

  // A taller window: the same handle, so the view is moved, not made again.
  const int taller = 400;
  RECT r{0, 0, width, taller};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  // SWP_NOMOVE makes the two zeros count for nothing, so just the size changes. Windows does not
  // tell the plug-in on its own here; the setwindow call below passes on the new height.
  SetWindowPos(page, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  window.height = taller;
  Check(browser.plugin.setwindow(&npp, &window) == NPERR_NO_ERROR, "NPP_SetWindow, taller");
  Pump();
  Check(FindWindowExA(page, nullptr, nullptr, "QX_NETSCAPE") == view,
        "the same view after the resize");
  si = ScrollOf(view);
  // The number of slides stays and their height follows the view: four slides now make 4 x 400 =
  // 1600.
  Check(si.nPage == static_cast<UINT>(taller) && si.nMax + 1 == slides * taller,
        "the scroll range follows the new height (" + Num(si.nMax + 1) + ")");

  if (print) {
    const DWORD start = GetTickCount();
    // The timer belongs to no window, so its callback runs when this thread dispatches messages,
    // which has to happen inside the print call. At 50 ms it looks about ten times during the half
    // second a page is expected to last.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &WatchDialog);
    NPPrint request{};
    // NP_FULL leaves the whole print job to the plug-in, as opposed to drawing itself into a page
    // the browser prints.
    request.mode = NP_FULL;
    browser.plugin.print(&npp, &request);
    KillTimer(nullptr, timer);
    // Unsigned subtraction stays right even if the tick count wraps round to zero in between.
    const DWORD took = GetTickCount() - start;
    Check(dialogSeen, "a \"Print Status\" dialog ran during the print request");
    bool allPages = true;
    for (int k = 1; k <= slides; ++k) {
      // Compared as a whole, leading blank included, so the wording of the dialog's line and this
      // one have to change together.
      const std::string line = " Now Printing Page " + Num(k) + " of " + Num(slides);
      if (statusLines.count(line) == 0) allPages = false;
    }
    Check(allPages,
          "its status line named every page (" + Num(statusLines.size()) + " lines seen)");
    // Four slides have to take at least 2000 ms.
    Check(took >= static_cast<DWORD>(slides) * 500,
          "each page waited half a second: " + Num(took) + " ms for " + Num(slides) + " pages");
  }

  Check(browser.plugin.destroy(&npp, nullptr) == NPERR_NO_ERROR && npp.pdata == nullptr,
        "NPP_Destroy");
  Check(!IsWindow(view), "the view went with the instance");
  // Counted after the instance is gone, when its blocks have to be back.
  Check(liveBlocks == 0 && allocations > 0,
        "every block the plug-in took from the browser was given back (" + Num(allocations) +
            " taken)");
  Check(CallEntry(lib.shutdown, "NP_Shutdown", {}) == NPERR_NO_ERROR, "NP_Shutdown");
  Check(FreeLibrary(lib.module) != FALSE, "FreeLibrary");

  // Loaded again, the library makes its windows again (its window class went
  // with it).
  Library again;
  // If the second load fails, Load has already counted it and this round is left out.
  if (Load(dllPath, again)) {
    NPPluginFuncs table{};
    table.size = sizeof table;
    // The returned errors are not looked at in this round, though CallEntry still checks the
    // stack; the view and its scroll range decide.
    CallEntry(again.getEntryPoints, "NP_GetEntryPoints", {Arg(&table)});
    CallEntry(again.initialize, "NP_Initialize", {Arg(&browser.funcs)});
    NPP_t second{};
    table.newp(mime, &second, NP_EMBED, 0, nullptr, nullptr, nullptr);
    window.height = taller;
    table.setwindow(&second, &window);
    // No stream is opened or written this time: the location alone has to be enough to load the
    // show.
    table.asfile(&second, &stream, location.c_str());
    Pump();
    HWND again_view = FindWindowExA(page, nullptr, nullptr, "QX_NETSCAPE");
    Check(again_view != nullptr && ScrollOf(again_view).nMax + 1 == slides * taller,
          "after a reload the library shows the show again");
    table.destroy(&second, nullptr);
    CallEntry(again.shutdown, "NP_Shutdown", {});
    FreeLibrary(again.module);
  }
  // The page outlives both loads of the library, since each instance puts its view into it.
  DestroyWindow(page);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: npqsx_host DLL SHOW OUTDIR [--url] [--print]\n");
    return 2;
  }
  bool url = false, print = false;
  // The options may come in either order, and words that match neither are passed over.
  for (int i = 4; i < argc; ++i) {
    url = url || std::strcmp(argv[i], "--url") == 0;
    print = print || std::strcmp(argv[i], "--print") == 0;
  }
  const int failed = Run(argv[1], argv[2], argv[3], url, print);
  std::printf("%d failed\n", failed);
  return failed;
}
