// The places a printer device context prints to on Windows: the printers the
// spooler knows, by name.
#include <new>
#include <string>
#include <vector>

#include "platform/printing/print_destinations.h"
#include "platform/win32/printing/spooler.h"

namespace qsx::printing {

namespace {

// Asks twice: the first call has no buffer and only reports the size needed, with the terminator
// counted, and a size of 0 means there is no default printer. The name is then cut at its first
// NUL, so a printer called Lab gives size 4 and a string of 3 characters, which ListPrinters can
// compare with the listed names.
std::string DefaultPrinterName() {
  DWORD size = 0;
  GetDefaultPrinterA(nullptr, &size);
  if (size == 0) return {};
  std::string name(size, '\0');
  if (!GetDefaultPrinterA(name.data(), &size)) return {};
  name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
  return name;
}

}  // namespace

OpenedPrinter OpenPrinter(const std::string& destination) {
  OpenedPrinter opened;
  try {
    const std::string name = destination == "default" ? DefaultPrinterName() : destination;
    if (name.empty()) {
      opened.error = "there is no default printer";
      return opened;
    }
    HDC dc = CreateDCA("WINSPOOL", name.c_str(), nullptr, nullptr);
    if (dc == nullptr) {
      opened.error = "no printer \"" + name + "\": " + LastErrorText();
      return opened;
    }
    // Passing true hands the device context over: the print port deletes it at its end, and
    // MakeSpoolerPrinter deletes it itself when no port could be made, so it must not be deleted
    // here.
    opened.dc = MakeSpoolerPrinter(name, dc, true);
    if (!opened.dc) opened.error = "out of memory";
  } catch (const std::bad_alloc&) {
    opened.error = "out of memory";
  }
  return opened;
}

std::vector<DestinationChoice> ListPrinters() {
  std::vector<DestinationChoice> list;
  const std::string fallback = DefaultPrinterName();
  DWORD needed = 0, count = 0;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  EnumPrintersA(flags, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<uint8_t> buffer(needed);
  if (needed != 0 && EnumPrintersA(flags, nullptr, 2, buffer.data(), needed, &needed, &count)) {
    // The name and comment pointers lead into this same buffer, so the texts are copied into each
    // choice before it goes.
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
      DestinationChoice choice;
      choice.name = printers[i].pPrinterName ? printers[i].pPrinterName : "";
      choice.description = printers[i].pComment ? printers[i].pComment : "";
      choice.isDefault = choice.name == fallback;
      list.push_back(std::move(choice));
    }
  }
  return list;
}

}  // namespace qsx::printing
