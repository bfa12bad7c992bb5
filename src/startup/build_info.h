#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantorel::startup {

// The version of this build ("0.1.18"), fixed at build time.
std::string_view version_text();

// The build number of a version text: the part after its last "." as a signed 64-bit decimal
// (an optional sign, then digits only); 0 when that part does not parse or overflows.
std::int64_t build_number(std::string_view version);
// The build number of this build (18 for "0.1.18").
std::int64_t build_number();

// {"version":"0.1.18","version_code":18}, without a line end.
std::string build_line();

}  // namespace vantorel::startup
