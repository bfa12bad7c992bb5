#pragma once

// Runs what the update flow decides: release checks and downloads through the update services,
// their progress and results brought back to the UI thread by foreground tasks that reach the
// flow only through its owner's weak handle, and the installer's start. The console calls it from
// its own updates: `Console::check_update`, `Console::download_update`, `Console::install_update`.
//
//   update::UpdateDriver driver(app, update::flow_access(cx, [](Console& c) -> update::UpdateFlow&
//   {
//                                 return c.update; }), update::runtime_update_services(), build);
//   if (driver.check_update(c.update, forced, c.api)) cx.notify();

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "control/api_client.h"
#include "ui/app.h"
#include "ui/entity.h"
#include "update/update_flow.h"
#include "update/update_services.h"

namespace vantorel::update {

// Runs `f` on the owner's flow inside an update of the owner, redrawing the owner when `f` says
// the flow changed. False once the owner is gone (then `f` does not run).
using FlowAccess = std::function<bool(const std::function<bool(UpdateFlow&)>& f)>;

// The access for a flow kept in an entity's state: `get` picks the flow out of the owner.
template <class Owner, class Get>
FlowAccess flow_access(ui::Context<Owner>& cx, Get get) {
  ui::App* app = &cx.app();
  return [app, weak = cx.weak_entity(), get](const std::function<bool(UpdateFlow&)>& f) {
    return weak.update(*app, [&](Owner& owner, ui::Context<Owner>& owner_cx) {
      if (f(get(owner))) owner_cx.notify();
    });
  };
}

struct InstallStep {
  bool changed = false;            // redraw
  bool installer_started = false;  // close the panel, update the tray and quit
};

class UpdateDriver {
 public:
  UpdateDriver(ui::App& app, FlowAccess access, std::shared_ptr<UpdateServices> services,
               std::int64_t build_number);

  // Each runs inside the owner's update with the owner's flow; true when the flow changed.
  bool check_update(UpdateFlow& flow, bool forced,
                    const std::optional<control::ApiClient>& api) const;
  bool download_update(UpdateFlow& flow, UpdateOffer offer, bool mandatory,
                       const std::optional<control::ApiClient>& api) const;
  InstallStep install_update(UpdateFlow& flow, bool round_running,
                             const std::optional<control::ApiClient>& api) const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace vantorel::update
