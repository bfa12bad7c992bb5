#pragma once

#include "platform/credential_store.h"

namespace vantorel::platform::linux_desktop {

// A credential store over libsecret: one generic password item per (service, user) pair, found by
// the attributes "service" and "user" of the schema "app.vantorel.Credential". Needs a session
// D-Bus with a Secret Service provider (gnome-keyring, KWallet's bridge, KeePassXC).
class SecretServiceStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> load(std::string_view service, std::string_view user) override;
  Result<void> store(std::string_view service, std::string_view user,
                     std::string_view secret) override;
  Result<void> remove(std::string_view service, std::string_view user) override;
};

}  // namespace vantorel::platform::linux_desktop
