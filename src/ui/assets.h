#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::ui {

// Where "icons/…" paths are read from: the program embeds its icons; tests use a map.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual std::optional<std::vector<unsigned char>> load(std::string_view path) const = 0;
};

class MapAssetSource final : public AssetSource {
 public:
  void add(std::string path, std::string_view bytes) {
    files_[std::move(path)] = std::vector<unsigned char>(bytes.begin(), bytes.end());
  }
  std::optional<std::vector<unsigned char>> load(std::string_view path) const override {
    auto it = files_.find(std::string(path));
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::vector<unsigned char>, std::less<>> files_;
};

// Reads paths below a folder; refuses absolute paths and "..".
class DirectoryAssetSource final : public AssetSource {
 public:
  explicit DirectoryAssetSource(std::string root) : root_(std::move(root)) {}
  std::optional<std::vector<unsigned char>> load(std::string_view path) const override;

 private:
  std::string root_;
};

}  // namespace vantorel::ui
