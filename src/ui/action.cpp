/*
 * Keeps a table from action names to builders, so that a name and its JSON data can be turned into
 * an action object. Unknown names and failed builds come back as errors that carry the name.
 */
#include "ui/action.h"

namespace vantorel::ui {

Result<void> ActionRegistry::add_builder(std::string_view name, std::type_index type,
                                         Builder build) {
  auto it = entries_.find(name);
  if (it != entries_.end()) {
    // The first builder stays in place; the new one is discarded.
    if (it->second.type == type) return {};
    return fail("action \"" + std::string(name) + "\" is already registered for another type");
  }
  entries_.emplace(std::string(name), Entry{type, std::move(build)});
  return {};
}

Result<std::unique_ptr<Action>> ActionRegistry::build(std::string_view name,
                                                      const json::Value& data) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return fail("no action is registered as \"" + std::string(name) + "\"");
  auto built = it->second.build(data);
  if (!built) return fail(built.error().context("action \"" + std::string(name) + "\""));
  return built;
}

std::vector<std::string> ActionRegistry::names() const {
  std::vector<std::string> out;
  // The map is ordered by key, so the names come out sorted, not in order of registration.
  for (const auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

}  // namespace vantorel::ui
