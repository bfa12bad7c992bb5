#pragma once

// The addresses of the terms and the privacy policy linked from the login form. They are fixed
// when the program is built (CMake cache VANTOREL_DOCUMENT_SITE, an https origin, plus "/terms"
// and "/privacy"), never read from the environment or a reply.

#include <string>

namespace vantorel::login {

struct DocumentLinks {
  std::string terms;
  std::string privacy;
};

DocumentLinks default_document_links();

}  // namespace vantorel::login
