/*
 * Joins the build's site with two paths, adding the slash itself.
 */
#include "login/document_links.h"

namespace vantorel::login {

DocumentLinks default_document_links() {
  const std::string site = VANTOREL_DOCUMENT_SITE;
  return DocumentLinks{site + "/terms", site + "/privacy"};
}

}  // namespace vantorel::login
