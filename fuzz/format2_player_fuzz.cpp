// Format-2 records played on the trace device and on a small cairo image.
#include "play_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return PlayFuzzedRecords(data, size, qsx::player::kFormat2);
}
