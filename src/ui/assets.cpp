/*
 * Turns a relative asset path into the file's raw bytes; a refused path and a file that cannot be
 * opened give the same empty result.
 */
#include "ui/assets.h"

#include <fstream>
#include <iterator>

namespace vantorel::ui {

std::optional<std::vector<unsigned char>> DirectoryAssetSource::load(std::string_view path) const {
  // Two dots match anywhere, so a name like "a..b.svg" is refused as well.
  if (path.empty() || path.front() == '/' || path.find("..") != std::string_view::npos)
    return std::nullopt;
  std::ifstream in(root_ + "/" + std::string(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vantorel::ui
