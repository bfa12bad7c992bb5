// Loading prefs.json from arbitrary bytes: never crashes, whatever loads writes back to a file
// that loads to the same record, and a record saved without normalising loads too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "prefs/prefs_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A record as read, before normalising (infinities included), as a save that skips normalising
  // writes it: the file written always loads.
  if (auto raw = vantorel::prefs::parse_prefs(text)) {
    if (!vantorel::prefs::read_prefs(vantorel::prefs::serialize_prefs(*raw))) std::abort();
  }
  auto prefs = vantorel::prefs::read_prefs(text);
  if (!prefs) return 0;
  const std::string saved = vantorel::prefs::serialize_prefs(*prefs);
  auto again = vantorel::prefs::read_prefs(saved);
  if (!again || !(*again == *prefs) || vantorel::prefs::serialize_prefs(*again) != saved) {
    std::abort();
  }
  return 0;
}
