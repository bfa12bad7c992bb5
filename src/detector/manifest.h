#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json_value.h"

namespace vantorel::detector {

// What the detector reads of its manifest; every other key documents the model and is skipped.
struct Contract {
  std::string sha256;  // the model's digest, 64 hexadecimal digits
  float confidence_threshold = 0.0f;
  std::vector<std::string> class_names;  // index = class id
};

struct Manifest {
  Contract detector;
};

Result<void> read_json(const json::Value& v, Contract& out);
Result<void> read_json(const json::Value& v, Manifest& out);

// Reads a manifest text; errors are the JSON reader's ("... expected struct Manifest").
Result<Manifest> parse_manifest(std::string_view text);

// The manifest built into the program (from the file the build names).
std::string_view embedded_manifest_text();

}  // namespace vantorel::detector
