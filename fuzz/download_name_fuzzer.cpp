// Fuzzes the name a download is saved under: the suggested name comes from a web server.
//
// Input: the suggested name, as bytes. Besides the sanitizers it checks that the saved name,
// and each of its numbered names, stays one visible, well-formed file name inside the
// Downloads folder: not empty, no path separator, no leading dot, no control character,
// valid UTF-8, short enough for a file system's 255-byte limit with room for its number.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/download_response.h"
#include "services/download_names.h"
#include "support/utf8.h"

namespace {

using dovra::fuzz::check;

void checkName(const std::string& name, std::string_view what) {
  check(!name.empty(), what, "empty");
  check(name.find_first_of("/\\") == std::string::npos, what, name);
  check(!name.starts_with('.'), what, name);
  check(dovra::utf8::isValid(name), what, "ill-formed UTF-8");
  for (unsigned char c : name) check(c >= 0x20 && c != 0x7F, what, "a control character");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string_view suggested(reinterpret_cast<const char*>(data), size);
  std::string name = dovra::safeDownloadName(suggested);
  checkName(name, "saved name");
  check(name.size() <= dovra::kLongestDownloadName, "saved name", "too long");
  check(name != "." && name != "..", "saved name", name);
  check(dovra::safeDownloadName(name) == name, "saving the saved name changes it", name);
  for (unsigned number : {1u, 9999u}) {
    std::string numbered = dovra::numberedName(name, number);
    checkName(numbered, "numbered name");
    check(numbered.size() <= 255, "numbered name", "too long");
  }
  // The same bytes as a Content-Disposition header: read, never trusted to crash.
  (void)dovra::platform::isDownloadResponse(true, suggested);
  return 0;
}
