// Adds the printer the Windows tests print to, in the Wine prefix they run in:
// the Wine PostScript driver with the PPD of tests/win32, on a port that the
// caller registered (a file, or a command each job is piped into), and makes
// it the default printer.
//
//   add_test_printer NAME PORT PPD
#include <windows.h>
#include <winspool.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: add_test_printer NAME PORT PPD\n");
    return 2;
  }
  DRIVER_INFO_3A driver{};
  driver.cVersion = 3;
  driver.pName = const_cast<char*>("Wine PostScript Driver");
  driver.pDriverPath = const_cast<char*>("wineps.drv");
  driver.pConfigFile = const_cast<char*>("wineps.drv");
  driver.pDataFile = argv[3];
  if (!AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE*>(&driver)) &&
      GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED) {
    std::fprintf(stderr, "add_test_printer: driver: error %lu\n", GetLastError());
    return 1;
  }
  PRINTER_INFO_2A printer{};
  printer.pPrinterName = argv[1];
  printer.pPortName = argv[2];
  printer.pDriverName = driver.pName;
  printer.pPrintProcessor = const_cast<char*>("WinPrint");
  printer.pDatatype = const_cast<char*>("RAW");
  printer.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE added = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&printer));
  if (added == nullptr && GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) {
    std::fprintf(stderr, "add_test_printer: printer: error %lu\n", GetLastError());
    return 1;
  }
  if (added != nullptr) ClosePrinter(added);
  if (!SetDefaultPrinterA(argv[1])) {
    std::fprintf(stderr, "add_test_printer: default: error %lu\n", GetLastError());
    return 1;
  }
  HDC dc = CreateDCA("WINSPOOL", argv[1], nullptr, nullptr);
  if (dc == nullptr) {
    std::fprintf(stderr, "add_test_printer: no device context: error %lu\n", GetLastError());
    return 1;
  }
  std::printf("printer \"%s\" on \"%s\": %d x %d pixels at %d dpi\n", argv[1], argv[2],
              GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES),
              GetDeviceCaps(dc, LOGPIXELSX));
  DeleteDC(dc);
  return 0;
}
