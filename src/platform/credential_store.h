#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantorel::platform {

// The desktop's store of secrets, one entry per (service name, user name). Every call blocks (it
// may wait for the store's daemon or an unlock prompt): run it off the UI thread and off the
// runtime's workers where possible.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The stored secret; nullopt when no entry exists; an error for any other failure.
  virtual Result<std::optional<std::string>> load(std::string_view service,
                                                  std::string_view user) = 0;
  // Creates the entry or replaces its secret.
  virtual Result<void> store(std::string_view service, std::string_view user,
                             std::string_view secret) = 0;
  // Removes the entry; a missing entry counts as success.
  virtual Result<void> remove(std::string_view service, std::string_view user) = 0;
};

// The platform's store (on Linux the Secret Service). Never a plain file.
std::shared_ptr<CredentialStore> system_credential_store();

}  // namespace vantorel::platform
