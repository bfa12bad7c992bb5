#pragma once

#include "base/error.h"
#include "base/json_value.h"

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace vantorel::ui {

// A named command that key bindings trigger and elements handle (`on_action<A>`). Each action
// is a type of its own; key maps and configuration refer to it by its name
// ("console_view::FocusNext").
class Action {
 public:
  virtual ~Action() = default;
  virtual std::string_view name() const = 0;
  virtual std::type_index type() const = 0;
  // True for an action of the same type with the same data.
  virtual bool equals(const Action& other) const = 0;
  virtual std::unique_ptr<Action> boxed_clone() const = 0;

  template <class A>
  const A* as() const {
    return type() == std::type_index(typeid(A)) ? static_cast<const A*>(this) : nullptr;
  }
};

namespace detail {
template <class A>
concept ActionFromJson = requires(const json::Value& v) {
  { A::from_json(v) } -> std::same_as<Result<A>>;
};
}  // namespace detail

// The action interface for a type `Self` that names itself with
// `static constexpr std::string_view action_name = "module::Name";`.
// Equality uses Self's `operator==` when it has one (actions with data), else the type alone.
// Building from configuration data uses `static Result<Self> from_json(const json::Value&)`
// when Self has one; a unit action ignores the data.
template <class Self>
class ActionBase : public Action {
 public:
  std::string_view name() const override { return Self::action_name; }
  std::type_index type() const override { return typeid(Self); }
  bool equals(const Action& other) const override {
    const Self* o = other.as<Self>();
    if (!o) return false;
    if constexpr (std::equality_comparable<Self>)
      return static_cast<const Self&>(*this) == *o;
    else
      return true;
  }
  std::unique_ptr<Action> boxed_clone() const override {
    return std::make_unique<Self>(static_cast<const Self&>(*this));
  }
  static Result<std::unique_ptr<Action>> build(const json::Value& data) {
    if constexpr (detail::ActionFromJson<Self>) {
      auto built = Self::from_json(data);
      if (!built) return fail(built.error());
      return std::make_unique<Self>(std::move(*built));
    } else {
      (void)data;
      return std::make_unique<Self>();
    }
  }
};

// Declares a unit action (no data): `VANTOREL_UNIT_ACTION(Submit, "text_input::Submit");`
#define VANTOREL_UNIT_ACTION(Type, Name)                  \
  struct Type : ::vantorel::ui::ActionBase<Type> {        \
    static constexpr std::string_view action_name = Name; \
  }

// The actions known by name: what key maps written as data and configuration can build.
class ActionRegistry {
 public:
  using Builder = std::function<Result<std::unique_ptr<Action>>(const json::Value&)>;

  // Registering a name twice for the same type is harmless; for another type it is refused.
  template <class A>
  Result<void> add() {
    return add_builder(A::action_name, typeid(A), &A::build);
  }
  Result<void> add_builder(std::string_view name, std::type_index type, Builder build);
  // Builds the action registered under `name` from `data`.
  Result<std::unique_ptr<Action>> build(std::string_view name, const json::Value& data) const;
  bool contains(std::string_view name) const { return entries_.count(std::string(name)) != 0; }
  std::vector<std::string> names() const;

 private:
  struct Entry {
    std::type_index type;
    Builder build;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace vantorel::ui
