// The stack probe the plug-in host checks the entry points with must tell the
// two calling conventions apart, or the host's check proves nothing.
#include <cstdint>
#include <cstdio>

extern "C" int32_t CallAsStdcall(const void* fn, const uint32_t* args, uint32_t argc,
                                 int32_t* espDelta);

namespace {

int16_t __stdcall TakesItsArgument(void* table) { return table != nullptr ? 0 : 3; }
int16_t __cdecl LeavesItsArgument(void* table) { return table != nullptr ? 0 : 3; }
int16_t __stdcall TakesNothing() { return 0; }

}  // namespace

int main() {
  const uint32_t args[1] = {0};
  int32_t stdcallDelta = 1, cdeclDelta = 1, noneDelta = 1;
  const int32_t a =
      CallAsStdcall(reinterpret_cast<const void*>(&TakesItsArgument), args, 1, &stdcallDelta);
  const int32_t b =
      CallAsStdcall(reinterpret_cast<const void*>(&LeavesItsArgument), args, 1, &cdeclDelta);
  CallAsStdcall(reinterpret_cast<const void*>(&TakesNothing), nullptr, 0, &noneDelta);
  const bool ok = stdcallDelta == 0 && cdeclDelta == -4 && noneDelta == 0 && (a & 0xFFFF) == 3 &&
                  (b & 0xFFFF) == 3;
  std::printf("%s stack probe: stdcall %d, cdecl %d, no arguments %d (results %d %d)\n",
              ok ? "ok" : "FAIL", stdcallDelta, cdeclDelta, noneDelta, a & 0xFFFF, b & 0xFFFF);
  return ok ? 0 : 1;
}
