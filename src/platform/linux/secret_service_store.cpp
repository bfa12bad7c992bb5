/*
 * Keeps credentials in the desktop's Secret Service through libsecret's blocking calls. Loading,
 * storing and removing pass the same schema and the same two attributes, which is how one call
 * finds the item another one wrote. A GError from any of them goes through take_error, which turns
 * it into an Error and frees it.
 */
#include "platform/linux/secret_service_store.h"

#include <libsecret/secret.h>

#include <string>

namespace vantorel::platform {
namespace linux_desktop {
namespace {

// The schema name and attribute names take part in the lookup, so changing them would leave items
// saved earlier unfound. The entry with a null name ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {"app.vantorel.Credential",
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

// The store's own message, as it is: callers that show only the outermost text (sign-out) must
// show this one.
Error take_error(GError* error, const char* fallback) {
  // The message belongs to the GError, so it is read before the error is freed. The fallback
  // serves a failure that came without a GError or without a message.
  Error out(error != nullptr && error->message != nullptr ? error->message : fallback);
  if (error != nullptr) g_error_free(error);
  return out;
}

}  // namespace

Result<std::optional<std::string>> SecretServiceStore::load(std::string_view service,
                                                            std::string_view user) {
  // A string_view need not end in a NUL, while libsecret takes C strings; the copies supply it.
  const std::string service_text(service);
  const std::string user_text(user);
  GError* error = nullptr;
  // The attributes are name and value pairs in a variable argument list, which the last nullptr
  // ends.
  gchar* secret =
      secret_password_lookup_sync(schema(), nullptr, &error, "service", service_text.c_str(),
                                  "user", user_text.c_str(), nullptr);
  if (error != nullptr) {
    if (secret != nullptr) secret_password_free(secret);
    return fail(take_error(error, "无法读取凭据"));
  }
  // Null without an error means that no item matched: a success holding an empty optional,
  // distinct from a failed lookup.
  if (secret == nullptr) return std::optional<std::string>();
  std::string value(secret);
  // libsecret's own free function is required here, since the secret may lie in its non-pageable
  // memory.
  secret_password_free(secret);
  return std::optional<std::string>(std::move(value));
}

Result<void> SecretServiceStore::store(std::string_view service, std::string_view user,
                                       std::string_view secret) {
  const std::string service_text(service);
  const std::string user_text(user);
  const std::string secret_text(secret);
  // The label is what keyring managers display; lookups go by the attributes, not by this text.
  const std::string label = "Vantorel login (" + user_text + ")";
  GError* error = nullptr;
  // An item with the same attributes is replaced, so storing again for a pair updates its secret.
  const gboolean ok = secret_password_store_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret_text.c_str(), nullptr, &error,
      "service", service_text.c_str(), "user", user_text.c_str(), nullptr);
  if (error != nullptr || !ok) return fail(take_error(error, "无法保存凭据"));
  return {};
}

Result<void> SecretServiceStore::remove(std::string_view service, std::string_view user) {
  const std::string service_text(service);
  const std::string user_text(user);
  GError* error = nullptr;
  // FALSE without an error means nothing matched, which is what removing wanted anyway.
  secret_password_clear_sync(schema(), nullptr, &error, "service", service_text.c_str(), "user",
                             user_text.c_str(), nullptr);
  if (error != nullptr) return fail(take_error(error, "无法删除凭据"));
  return {};
}

}  // namespace linux_desktop

std::shared_ptr<CredentialStore> system_credential_store() {
  // Created on the first call and shared by later ones; initialization of a local static is
  // thread-safe.
  static const std::shared_ptr<CredentialStore> store =
      std::make_shared<linux_desktop::SecretServiceStore>();
  return store;
}

}  // namespace vantorel::platform
