#include "module/generic_viewer_app.h"

#include <algorithm>
#include <array>
#include <new>

#include "module/generic_viewer_view.h"
#include "module/host_block.h"

namespace qsx {
namespace {

constexpr std::array<uint16_t, 2> kGenericFormatCodes{0x0710, 0x0713};
// The count field is 16 bits wide.
constexpr int32_t kMaxFormatCount = 0xFFFF;

}  // namespace

GenericViewerApp::GenericViewerApp() : ui::Application() {}

GenericViewerApp::~GenericViewerApp() = default;

uint16_t GenericViewerApp::Identify(const void* request, void* info) {
  if (request == nullptr || info == nullptr) return kNotIdentified;
  const HostBlock in(request, ModuleRequest::kSize);
  // A name without its NUL inside the field matches nothing: the comparison
  // never reads past the field.
  const auto name = in.FieldText(ModuleRequest::kInterfaceName, ModuleRequest::kInterfaceNameSize);
  if (!name || *name != ModuleRequest::kExpectedInterface ||
      in.U16(ModuleRequest::kVersion) != ModuleRequest::kExpectedVersion) {
    return kNotIdentified;
  }
  try {
    // Everything is gathered first, so that a failure writes nothing.
    std::string product;
    std::string company;
    GetProductName(product);
    GetCompanyName(company);
    const uint16_t infoWord = GetInfoWord();
    int32_t count = 0;
    const uint16_t* codes = GetFormatCodes(count);
    if (codes == nullptr) count = 0;
    count = std::clamp(count, 0, kMaxFormatCount);

    HostBlock out(info, ModuleInfo::SizeFor(static_cast<size_t>(count)));
    out.CopyText(ModuleInfo::kProductName, ModuleInfo::kNameSize, product);
    out.CopyText(ModuleInfo::kCompanyName, ModuleInfo::kNameSize, company);
    out.SetU16(ModuleInfo::kInfoWord, infoWord);
    out.SetU32(ModuleInfo::kReserved, 0);
    out.SetU16(ModuleInfo::kFormatCount, static_cast<uint16_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const size_t entry =
          ModuleInfo::kFormats + ModuleInfo::kFormatEntrySize * static_cast<size_t>(i);
      out.SetU16(entry, codes[i]);
      out.SetU16(entry + 2, ModuleInfo::kFormatEntryValue);
    }
  } catch (const std::bad_alloc&) {
    return kNotIdentified;
  }
  return kIdentified;
}

ui::Hwnd GenericViewerApp::OpenView(const void* params) {
  GenericViewerView* view = CreateView();
  if (view == nullptr) return 0;
  // A view whose window came to exist deletes itself with that window, even
  // when the creation fails afterwards; one that never had a window is ours to
  // delete, or nothing would.
  bool deleted = false;
  view->deletedFlag = &deleted;
  const ui::Hwnd hwnd = view->CreateViewWindow(params);
  if (deleted) return 0;
  view->deletedFlag = nullptr;
  if (hwnd == 0 && view->Handle() == 0) delete view;
  return hwnd;
}

void GenericViewerApp::GetProductName(std::string& name) { name = "Generic Viewer"; }

void GenericViewerApp::GetCompanyName(std::string& name) { name = "Ondrix Corp."; }

const uint16_t* GenericViewerApp::GetFormatCodes(int32_t& count) {
  count = static_cast<int32_t>(kGenericFormatCodes.size());
  return kGenericFormatCodes.data();
}

GenericViewerView* GenericViewerApp::CreateView() {
  try {
    return new (std::nothrow) GenericViewerView();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qsx
