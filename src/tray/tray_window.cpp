#include "tray/tray_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMetaObject>
#include <QString>
#include <QSystemTrayIcon>

#include <cstdio>

#include "tray/tray_mark.h"
#include "tray/tray_menu.h"

namespace vantorel::tray {

using platform::TrayCommand;

namespace {

QString to_qstring(std::string_view utf8) { return QString::fromStdU16String(utf8_to_utf16(utf8)); }

// A menu text as QMenu takes it: '&' would mark a mnemonic and a tab would start a key hint, and
// the title is the controller's text (a window's name may hold either).
QString title_text(const std::string& text) {
  QString title = to_qstring(text);
  title.replace(QLatin1Char('&'), QStringLiteral("&&"));
  title.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return title;
}

}  // namespace

TrayWindow::TrayWindow(std::shared_ptr<TrayShared> shared, const HotkeyStarter& start_hotkeys)
    : QObject(QCoreApplication::instance()), shared_(std::move(shared)) {
  setObjectName(QString::fromUtf8("VantorelTray"));

  menu_ = std::make_unique<QMenu>();
  menu_->setObjectName(QString::fromUtf8("VantorelTray"));
  for (const TrayMenuEntry& entry : tray_menu_entries(shared_->status())) {
    if (entry.separator()) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(QString());
    action->setCheckable(entry.checkable);
    const int id = entry.id;
    connect(action, &QAction::triggered, this, [this, id] { choose(id); });
    actions_.emplace_back(id, action);
  }

  icon_ = new QSystemTrayIcon(tray_mark_icon(), this);
  icon_->setContextMenu(menu_.get());
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (!quit_ && why == QSystemTrayIcon::Trigger) shared_->send(TrayCommand::ShowConsole);
  });
  refresh();
  host_available_ = QSystemTrayIcon::isSystemTrayAvailable();
  // Without a host now the icon still counts as shown: Qt docks it in an XEmbed tray that starts
  // later, and again in a tray that replaces the first.
  icon_->show();

  if (start_hotkeys) {
    auto started = start_hotkeys(tray_hotkeys(),
                                 [shared = shared_](int id) { shared->send(hotkey_command(id)); });
    if (started) {
      hotkeys_ = std::move(*started);
    } else {
      std::fprintf(stderr, "vantorel: %s\n", started.error().full_text().c_str());
    }
  }

  if (QCoreApplication* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { quit(); });
  }
}

TrayWindow::~TrayWindow() {
  shared_->detach(this);
  hotkeys_.reset();
  delete icon_;
  icon_ = nullptr;
}

void TrayWindow::post(std::uint32_t message, std::uintptr_t wparam) {
  // Queued: the controller's order "store, release the lock, post" holds, and a call to an object
  // that is deleted before its turn is dropped.
  QMetaObject::invokeMethod(
      this, [this, message, wparam] { handle(message, wparam); }, Qt::QueuedConnection);
}

void TrayWindow::handle(std::uint32_t message, std::uintptr_t wparam) {
  if (quit_) return;
  switch (message) {
    case platform::WM_TRAY_HOTKEYS:
      if (hotkeys_) hotkeys_->set_registered(wparam == 1);
      return;
    case platform::WM_TRAY_QUIT:
      quit();
      return;
    case platform::WM_TRAY_TOOLTIP:
      refresh();
      return;
    default:
      // WM_TRAY_ICON carries the icon's own clicks on other systems; here they come from the icon.
      return;
  }
}

void TrayWindow::apply_status() {
  if (quit_) return;
  refresh();
  if (hotkeys_ && shared_->status().active) hotkeys_->set_registered(true);
}

void TrayWindow::refresh() {
  const platform::TrayStatus status = shared_->status();
  icon_->setToolTip(QString::fromStdU16String(tray_tooltip(status.tooltip)));
  // Kept current on every change, not only when the menu opens: a StatusNotifierItem host reads
  // the menu over D-Bus and shows it itself.
  for (const TrayMenuEntry& entry : tray_menu_entries(status)) {
    for (auto& [id, action] : actions_) {
      if (id != entry.id) continue;
      action->setText(entry.id == 0 ? title_text(entry.text) : to_qstring(entry.text));
      action->setEnabled(entry.enabled);
      action->setChecked(entry.checked);
    }
  }
}

void TrayWindow::choose(int item) {
  if (quit_) return;
  // The menu may show an older status than the stored one (its refresh is a turn away): an item
  // that is grayed now does nothing.
  const platform::TrayStatus status = shared_->status();
  for (const TrayMenuEntry& entry : tray_menu_entries(status)) {
    if (entry.id == item && !entry.enabled) return;
  }
  // Choosing a docking item toggles its mark in the menu; the next status sets it right, but
  // until then the menu must not show a style the controller has not taken.
  refresh();
  if (auto command = menu_item_command(item)) shared_->send(*command);
}

void TrayWindow::quit() {
  if (quit_) return;
  quit_ = true;
  shared_->detach(this);
  hotkeys_.reset();
  delete icon_;
  icon_ = nullptr;
  menu_.reset();
  actions_.clear();
  deleteLater();
}

}  // namespace vantorel::tray
