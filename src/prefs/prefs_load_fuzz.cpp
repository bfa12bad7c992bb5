// Loading prefs.json from arbitrary bytes: never crashes, and whatever loads writes back to a file
// that loads to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "prefs/prefs_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto prefs = vantorel::prefs::read_prefs(text);
  if (!prefs) return 0;
  const std::string saved = vantorel::prefs::serialize_prefs(*prefs);
  auto again = vantorel::prefs::read_prefs(saved);
  if (!again || !(*again == *prefs) || vantorel::prefs::serialize_prefs(*again) != saved) {
    std::abort();
  }
  return 0;
}
