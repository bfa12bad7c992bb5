/*
 * Opens the panel and strip windows and wraps each in a view object that passes the controller's
 * calls on to the entity inside. The entity is created while its window opens and becomes the
 * window's root; the view object keeps only a weak reference and a window handle, so it can
 * outlive the window. Content travels from the controller through the view object into an entity
 * update, and the window's scale is published just before each such update. Panel commands travel
 * the other way, through a subscription that the panel's view object holds.
 */
#include "console/overlay_views.h"

#include <typeindex>
#include <utility>

#include "ai_overlay/ai_strip_view.h"
#include "panel/panel_view.h"
#include "ui/app.h"
#include "ui/window.h"

namespace vantorel::console {

namespace {

// What both views share: the window, its native id and the scale the overlay thread reads.
class OverlayWindow {
 public:
  // The app is kept by reference and must outlive this object. The scale is published once here,
  // so a thread given the pointer before the first content update already reads the window's own
  // value.
  OverlayWindow(ui::App& app, ui::WindowHandle window)
      : app_(app), window_(window), scale_(std::make_shared<platform::OverlayScale>()) {
    publish_scale();
  }

  ui::WindowHandle handle() const { return window_; }
  std::optional<platform::WindowId> native_handle() const {
    // The window is looked up by handle on every call instead of keeping a pointer, because it can
    // be closed while this object is still held. The lookup then gives null and there is no id to
    // report.
    ui::Window* w = app_.window(window_);
    if (!w) return std::nullopt;
    const std::uint64_t id = w->native_handle();
    if (id == 0) return std::nullopt;  // headless: no window of the window system
    return id;
  }
  // Shared ownership lets a thread go on reading the scale after the view is released; the const
  // type leaves publishing to this class.
  std::shared_ptr<const platform::OverlayScale> scale() const { return scale_; }
  // Qt tells the window its scale when it moves to a screen of another density; the overlay
  // thread hears of it at the next thing the controller hands over.
  void publish_scale() {
    // Once the window is closed nothing is published, and readers keep the last value.
    if (ui::Window* w = app_.window(window_)) scale_->publish(w->scale_factor());
  }
  void set_shown(bool shown) {
    if (ui::Window* w = app_.window(window_)) w->set_shown(shown);
  }
  ui::App& app() const { return app_; }

 private:
  ui::App& app_;
  ui::WindowHandle window_;
  std::shared_ptr<platform::OverlayScale> scale_;
};

class AppPanelView final : public PanelView {
 public:
  AppPanelView(ui::App& app, ui::WindowHandle window, ui::WeakEntity<panel::Panel> panel,
               ui::Subscription commands)
      : window_(app, window), panel_(std::move(panel)), commands_(std::move(commands)) {}

  ui::WindowHandle window() const override { return window_.handle(); }
  std::optional<platform::WindowId> native_handle() const override {
    return window_.native_handle();
  }
  std::shared_ptr<const platform::OverlayScale> overlay_scale() const override {
    return window_.scale();
  }
  void apply_model(panel::PanelModel model) override {
    update([&](panel::Panel& p, ui::Context<panel::Panel>& cx) {
      p.apply_model(std::move(model), cx);
    });
  }
  void set_layout(panel::PanelStyle mode, bool flip) override {
    update([&](panel::Panel& p, ui::Context<panel::Panel>& cx) { p.set_layout(mode, flip, cx); });
  }
  void set_collapsed(bool collapsed) override {
    update([&](panel::Panel& p, ui::Context<panel::Panel>& cx) { p.set_collapsed(collapsed, cx); });
  }
  void apply_dock_event(const panel::DockEvent& event) override {
    update([&](panel::Panel& p, ui::Context<panel::Panel>& cx) { p.apply_dock_event(event, cx); });
  }
  void set_window_shown(bool shown) override { window_.set_shown(shown); }

 private:
  // All panel updates go through here, so none can skip publishing the scale. The callbacks passed
  // in capture their caller's arguments by reference and therefore have to run before this
  // returns; they must not be stored for later. If the panel is gone, the callback is not run.
  template <class F>
  void update(F&& f) {
    window_.publish_scale();
    panel_.update(window_.app(), std::forward<F>(f));
  }

  OverlayWindow window_;
  ui::WeakEntity<panel::Panel> panel_;
  // Holding the subscription is what keeps commands flowing. It is declared last and so destroyed
  // first, which stops delivery before the other members go.
  ui::Subscription commands_;
};

class AppStripView final : public StripView {
 public:
  AppStripView(ui::App& app, ui::WindowHandle window, ui::WeakEntity<ai_overlay::AiStrip> strip)
      : window_(app, window), strip_(std::move(strip)) {}

  ui::WindowHandle window() const override { return window_.handle(); }
  std::optional<platform::WindowId> native_handle() const override {
    return window_.native_handle();
  }
  std::shared_ptr<const platform::OverlayScale> overlay_scale() const override {
    return window_.scale();
  }
  void set_state(tracking::AiAdviceState state, bool compact) override {
    // Same order as for the panel: scale first, then content, so the follow thread learns of a new
    // density with the next state.
    window_.publish_scale();
    strip_.update(window_.app(), [&](ai_overlay::AiStrip& s, ui::Context<ai_overlay::AiStrip>& cx) {
      s.set_state(std::move(state), compact, cx);
    });
  }
  void set_window_shown(bool shown) override { window_.set_shown(shown); }

 private:
  OverlayWindow window_;
  ui::WeakEntity<ai_overlay::AiStrip> strip_;
};

class AppOverlayViews final : public OverlayViews {
 public:
  Result<std::unique_ptr<PanelView>> open_panel(
      ui::App& app, PanelOpening opening, std::function<void(PanelCommand)> on_command) override {
    // Declared outside the callback to carry the entity reference out of it, since opening the
    // window yields only a handle. It stays weak so that the window alone decides how long the
    // panel lives.
    ui::WeakEntity<panel::Panel> weak;
    auto window = app.open_window(opening.options, [&](ui::Window&, ui::App& a) {
      auto entity = a.new_entity<panel::Panel>([&](ui::Context<panel::Panel>&) {
        return panel::Panel(opening.mode, opening.flip, std::move(opening.seats), std::nullopt, 0,
                            std::move(opening.title));
      });
      weak = entity.downgrade();
      return entity;
    });
    // Checked before the weak reference is used: when opening fails, the builder may not have run
    // and the reference may still be empty.
    if (!window) return fail(window.error());
    auto strong = weak.upgrade();
    // The panel can already be gone although opening succeeded. The strong reference is needed
    // only to read the entity's id for the subscription, and it is dropped when this function
    // returns.
    if (!strong) return fail("记牌面板已关闭");
    // Commands arrive after the panel's update has ended, so the controller is never in one.
    ui::Subscription commands =
        app.subscribe_raw(strong->id(), std::type_index(typeid(PanelCommand)),
                          [on_command = std::move(on_command)](const void* event) {
                            // The cast relies on the type index given to the subscription. Both
                            // must name the same type, because the event arrives as an untyped
                            // pointer.
                            on_command(*static_cast<const PanelCommand*>(event));
                          });
    return std::make_unique<AppPanelView>(app, *window, std::move(weak), std::move(commands));
  }

  Result<std::unique_ptr<StripView>> open_strip(ui::App& app, StripOpening opening) override {
    ui::WeakEntity<ai_overlay::AiStrip> weak;
    // The strip reports nothing back, so unlike the panel it needs no entity id, no upgrade and no
    // subscription after opening.
    auto window = app.open_window(opening.options, [&](ui::Window&, ui::App& a) {
      auto entity =
          a.new_entity_value(ai_overlay::AiStrip(std::move(opening.state), opening.compact));
      weak = entity.downgrade();
      return entity;
    });
    if (!window) return fail(window.error());
    return std::make_unique<AppStripView>(app, *window, std::move(weak));
  }
};

}  // namespace

std::shared_ptr<OverlayViews> make_overlay_views() { return std::make_shared<AppOverlayViews>(); }

}  // namespace vantorel::console
