// PDF, SVG and PostScript documents are the native backend's (cairo); the
// platform's GDI writes none of them, so on Windows none can be made (its
// printers take PostScript through their own drivers). The command line does not
// offer them there.
#include "platform/gdi/devices.h"

namespace qsx::gdi {

struct VectorDocument::Impl {};

VectorDocument::VectorDocument() : impl_(std::make_unique<Impl>()) {}
VectorDocument::~VectorDocument() = default;

std::unique_ptr<VectorDocument> VectorDocument::Create(Kind, const std::string&, int32_t, int32_t,
                                                       const CairoOptions&, double, double) {
  return nullptr;
}

std::unique_ptr<VectorDocument> VectorDocument::Create(Kind, ByteSink, int32_t, int32_t,
                                                       const CairoOptions&, double, double) {
  return nullptr;
}

DeviceContext* VectorDocument::StartPage() { return nullptr; }
void VectorDocument::SetMetadata(const std::string&, const std::string&) {}
void VectorDocument::MarkPage(const std::string&, const std::string&) {}
void VectorDocument::EndPage() {}
bool VectorDocument::Close() { return false; }

const std::string& VectorDocument::Error() const {
  static const std::string error = "PDF and SVG are the native build's";
  return error;
}

std::string VectorDocument::Failure() const { return Error(); }

}  // namespace qsx::gdi
