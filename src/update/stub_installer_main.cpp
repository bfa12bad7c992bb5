// A stand-in installer for the updater's tests: it writes the arguments it was started with, one
// per line, to "<its own file>.argv" (first to a temporary name, then renamed, so a reader never
// sees half a list) and ends.

#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 2;
  const std::string record = std::string(self, static_cast<std::size_t>(length)) + ".argv";
  const std::string temporary = record + ".tmp";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) return 3;
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  if (std::fclose(out) != 0) return 4;
  return std::rename(temporary.c_str(), record.c_str()) == 0 ? 0 : 5;
}
