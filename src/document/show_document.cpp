#include "document/show_document.h"

#include <algorithm>
#include <limits>
#include <new>

namespace qsx {

ShowDocument::ShowDocument() = default;

ShowDocument::~ShowDocument() {
  Clear();
  figureDrawn = 0;
  namedFlags = 0;
}

uint16_t ShowDocument::Load(const std::string& path) {
  Clear();
  // The stream is closed on every way out: nothing after the read needs it,
  // and a failed load should not keep the file open.
  if (showStream.Open(path.c_str(), kShowStreamName) == 0) {
    showStream.Close();
    return kStatusCannotOpen;
  }
  uint64_t size = 0;
  if (showStream.GetSize(&size) == 0 || size < kMinimumShowSize) {
    showStream.Close();
    return kStatusNotAShow;
  }
  if (const uint16_t status = AllocateData(size); status != kStatusLoaded) {
    showStream.Close();
    return status;
  }
  // A read that fails or delivers fewer bytes than the size leaves bytes of the
  // buffer that were never written: the show cannot be read.
  uint32_t delivered = 0;
  const int32_t read = showStream.Read(showData.get(), dataSize, &delivered);
  showStream.Close();
  if (read == 0 || delivered != dataSize) {
    showData.reset();
    dataSize = 0;
    return kStatusCannotOpen;
  }
  return IndexShowData();
}

uint16_t ShowDocument::LoadFromMemory(const uint8_t* source, size_t size) {
  Clear();
  if (source == nullptr) return kStatusNoData;
  if (size < kMinimumShowSize) return kStatusNotAShow;
  if (const uint16_t status = AllocateData(size); status != kStatusLoaded) return status;
  std::copy(source, source + dataSize, showData.get());
  return IndexShowData();
}

uint16_t ShowDocument::AllocateData(uint64_t size) {
  if (size > dataBudget || size > std::numeric_limits<uint32_t>::max()) return kStatusNoMemory;
  try {
    // Left uninitialised: the read fills it. (A plain new[]: not every
    // standard library the system is built with has make_unique_for_overwrite.)
    showData.reset(new uint8_t[static_cast<size_t>(size)]);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  dataSize = static_cast<uint32_t>(size);
  return kStatusLoaded;
}

uint16_t ShowDocument::IndexShowData() {
  if (const uint16_t status = CheckFilePrefix(); status != kStatusLoaded) {
    // A document that is not shown keeps nothing of the data.
    showData.reset();
    dataSize = 0;
    return status;
  }
  // Without the index no table can be found: the show has no slides.
  if (ReadIndex() != 1) return kStatusLoaded;
  namedFigures = BuildNamedFigureTable();
  figures7 = BuildFigureTable(ShowTableId::kFigures7);
  figures8 = BuildFigureTable(ShowTableId::kFigures8);
  figures11 = BuildFigureTable(ShowTableId::kFigures11);
  BuildSlideList();
  return kStatusLoaded;
}

void ShowDocument::Clear() {
  player.reset();
  showData.reset();
  dataSize = 0;
  index.reset();
  std::vector<SlideRecord>().swap(slides);
  namedFigures.reset();
  figures7.reset();
  figures8.reset();
  figures11.reset();
  // The table pointers would point into the released data.
  slideTable = namedFigureTable = figureTable11 = figureTable7 = figureTable8 = ShowTable{};
  std::vector<ShowProblem>().swap(problems);
  problemsNotKept = 0;
}

int32_t ShowDocument::GetPageCount(gdi::DeviceContext* dc) {
  (void)dc;
  return static_cast<int32_t>(slides.size());
}

const FigureList* ShowDocument::Figures(ShowTableId table) const {
  switch (table) {
    case ShowTableId::kNamedFigures:
      return namedFigures.get();
    case ShowTableId::kFigures7:
      return figures7.get();
    case ShowTableId::kFigures8:
      return figures8.get();
    case ShowTableId::kFigures11:
      return figures11.get();
    case ShowTableId::kSlides:
      break;
  }
  return nullptr;
}

const FigureEntry* ShowDocument::FigureAt(ShowTableId table, int32_t position) const {
  const FigureList* list = Figures(table);
  if (list == nullptr || position < 0 || static_cast<size_t>(position) >= list->size()) {
    return nullptr;
  }
  const FigureEntry& entry = (*list)[static_cast<size_t>(position)];
  return entry.Present() ? &entry : nullptr;
}

const ShowTable& ShowDocument::Table(ShowTableId table) const {
  return *const_cast<ShowDocument*>(this)->TableField(table);
}

ShowTable* ShowDocument::TableField(ShowTableId id) {
  switch (id) {
    case ShowTableId::kSlides:
      return &slideTable;
    case ShowTableId::kNamedFigures:
      return &namedFigureTable;
    case ShowTableId::kFigures7:
      return &figureTable7;
    case ShowTableId::kFigures8:
      return &figureTable8;
    case ShowTableId::kFigures11:
      return &figureTable11;
  }
  return &slideTable;
}

}  // namespace qsx
