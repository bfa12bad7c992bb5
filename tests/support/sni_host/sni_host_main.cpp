// A notification-area host of the StatusNotifierItem kind, for tests: it owns
// org.kde.StatusNotifierWatcher on the session bus (saying a host is registered), takes the items
// that register with it, and, as a desktop panel would, reads their tooltip, icon and exported
// menu (com.canonical.dbusmenu) and clicks them. It prints "ready" once the watcher is on the
// bus, then obeys one command per line on standard input:
//   wait-item <ms>   answers "item <service> <path>" once a registered item answers, or "none"
//   wait-gone <ms>   answers "gone" once no registered item answers any more, or "present"
//   tooltip          answers "tooltip <hex of the UTF-8 title>" (or "error <text>")
//   icon             answers "icon <n>" with the number of pixmaps of IconPixmap
//   layout           answers one line per menu entry,
//                    "entry <id> <separator|standard> <enabled 0|1> <toggle-state or -1> <hex
//                    label>", then "end"
//   click <id>       sends the menu event "clicked" for entry <id>; answers "ok"
//   activate         calls Activate(0, 0) (a left click); answers "ok"
//   context-menu     calls ContextMenu(0, 0) (a right click); answers "ok"
//   exit
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Limit for one blocking call, so an item that never answers costs up to 3 s. The time given to
// `wait-item` or `wait-gone` is checked only between such calls.
constexpr int kCallTimeoutMs = 3000;

// Standard output is fully buffered when it is not a terminal, so without the flush an answer
// would stay here while the test waits for it.
void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Hex keeps spaces and line breaks in a text from splitting the answer: "Hi" becomes "4869", and
// an empty text leaves nothing after the last space.
std::string hex(const QString& text) { return text.toUtf8().toHex().toStdString(); }

// A bus name and an object path on it; menu() uses the same pair for the item's menu object.
struct Item {
  QString service;
  QString path;
};

// Answers the watcher's D-Bus calls by hand, from the raw messages. Registration only appends to
// `items`, and entries stay when their program ends, so Host::live_item() asks the bus which of
// them still answer.
class Watcher final : public QDBusVirtualObject {
 public:
  QList<Item> items;

  // Only describes the interface to callers who ask; the calls are served in handleMessage() and
  // property(), so a change there needs one here too.
  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.kde.StatusNotifierWatcher\">"
        "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
        "direction=\"in\"/></method>"
        "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
        "direction=\"in\"/></method>"
        "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
        "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
        "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
        "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
        "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
        "<signal name=\"StatusNotifierHostRegistered\"/>"
        "</interface>");
  }

  // Returns true once a reply has been sent, and false to leave the message to Qt.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    if (message.interface() == kWatcherService && member == "RegisterStatusNotifierItem") {
      const QString given = message.arguments().value(0).toString();
      Item item;
      // The argument may be an object path or a bus name. "/Foo" sent by ":1.7" gives {":1.7",
      // "/Foo"}; "org.example.App" gives that name with the default path; an empty one gives the
      // sender with the default path.
      if (given.startsWith('/')) {
        item = {message.service(), given};
      } else {
        item = {given.isEmpty() ? message.service() : given, QStringLiteral("/StatusNotifierItem")};
      }
      items.append(item);
      connection.send(message.createReply());
      QDBusMessage signal =
          QDBusMessage::createSignal(kWatcherPath, kWatcherService, "StatusNotifierItemRegistered");
      // No separator is needed, as the path brings its own slash: ":1.7/StatusNotifierItem".
      signal << item.service + item.path;
      connection.send(signal);
      return true;
    }
    if (message.interface() == kWatcherService && member == "RegisterStatusNotifierHost") {
      connection.send(message.createReply());
      return true;
    }
    if (message.interface() == kProperties && member == "Get") {
      const QString name = message.arguments().value(1).toString();
      const std::optional<QVariant> value = property(name);
      if (!value) {
        connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
      } else {
        // Get returns a D-Bus variant, hence the QDBusVariant inside the QVariant; without it the
        // reply would carry a bare boolean, integer or list.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(*value))));
      }
      return true;
    }
    if (message.interface() == kProperties && member == "GetAll") {
      QVariantMap all;
      for (const QString& name :
           {QStringLiteral("RegisteredStatusNotifierItems"),
            QStringLiteral("IsStatusNotifierHostRegistered"), QStringLiteral("ProtocolVersion")}) {
        // Dereferenced without a check, so each name in this list must be one that property()
        // knows.
        all.insert(name, *property(name));
      }
      connection.send(message.createReply(QVariant::fromValue(all)));
      return true;
    }
    return false;
  }

 private:
  std::optional<QVariant> property(const QString& name) const {
    if (name == "IsStatusNotifierHostRegistered") return QVariant(true);
    if (name == "ProtocolVersion") return QVariant(0);
    if (name == "RegisteredStatusNotifierItems") {
      QStringList list;
      for (const Item& item : items) list << item.service + item.path;
      return QVariant(list);
    }
    return std::nullopt;
  }
};

// Plays the panel: each command looks up the live item afresh and calls it over the bus, so no
// state about an item is kept between commands beyond the watcher's list.
class Host {
 public:
  explicit Host(QDBusConnection bus) : bus_(std::move(bus)) {}

  Watcher watcher;

  // Blocks without running the event loop, so registrations arriving meanwhile are handled only
  // when wait() or the main loop turns again. A timeout or refusal comes back as an error message,
  // which callers tell by its type.
  QDBusMessage call(const Item& item, const QString& interface, const QString& member,
                    const QVariantList& args) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(item.service, item.path, interface, member);
    message.setArguments(args);
    return bus_.call(message, QDBus::Block, kCallTimeoutMs);
  }

  // Nothing when the call fails, so callers treat an item that is gone like one without the
  // property. The value arrives as a variant and is unwrapped once here.
  std::optional<QVariant> item_property(const Item& item, const QString& name) {
    const QDBusMessage reply = call(item, kProperties, "Get", {kItemInterface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      return std::nullopt;
    }
    return reply.arguments().at(0).value<QDBusVariant>().variant();
  }

  // The earliest registered item that still answers; with two alive, the commands go to the older.
  // The owner check comes first to spare a call to a name nobody holds, and reading "Id" then
  // shows that the object itself responds.
  std::optional<Item> live_item() {
    for (const Item& item : watcher.items) {
      if (!bus_.interface()->isServiceRegistered(item.service).value()) continue;
      if (item_property(item, "Id")) return item;
    }
    return std::nullopt;
  }

  // Handles events until `done` holds or `ms` have passed.
  template <class F>
  bool wait(int ms, F done) {
    // The condition is tested before the deadline, so a wait of 0 ms still looks once. Handling
    // events is what lets new registrations reach the watcher, and the sleep keeps the loop from
    // spinning.
    QDeadlineTimer deadline(ms);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(10);
    }
    return true;
  }

  // Splits at the first space: "click 12" gives "click" and "12". Without a space, substr() takes
  // the whole line as the name and `rest` is empty. The wait commands and `click` must come with a
  // number for std::stoi.
  void command(const std::string& line) {
    const auto space = line.find(' ');
    const std::string name = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (name == "wait-item") {
      std::optional<Item> found;
      // The condition also stores the item it found, so the answer names that very item without a
      // second lookup.
      wait(std::stoi(rest), [&] { return (found = live_item()).has_value(); });
      say(found ? "item " + found->service.toStdString() + " " + found->path.toStdString()
                : "none");
    } else if (name == "wait-gone") {
      say(wait(std::stoi(rest), [&] { return !live_item(); }) ? "gone" : "present");
    } else if (name == "tooltip") {
      tooltip();
    } else if (name == "icon") {
      icon();
    } else if (name == "layout") {
      layout();
    } else if (name == "click") {
      menu_event(std::stoi(rest));
    } else if (name == "activate" || name == "context-menu") {
      if (auto item = live_item()) {
        // The reply is not read here, so "ok" means that a live item was found and the call was
        // made.
        call(*item, kItemInterface, name == "activate" ? "Activate" : "ContextMenu", {0, 0});
        say("ok");
      } else {
        say("error no item");
      }
    } else if (name == "exit") {
      QCoreApplication::exit(0);
    } else {
      say("error unknown command " + name);
    }
  }

 private:
  void tooltip() {
    auto item = live_item();
    std::optional<QVariant> value;
    if (item) value = item_property(*item, "ToolTip");
    if (!value) return say("error no tooltip");
    // Kept const because QDBusArgument's const overloads of beginStructure() and beginArray()
    // read, while the others write. Reading only moves forward, so the icon name and each pixmap
    // must be taken out before the title can be reached.
    const QDBusArgument arg = value->value<QDBusArgument>();
    QString icon_name, title, text;
    arg.beginStructure();
    arg >> icon_name;
    arg.beginArray();
    while (!arg.atEnd()) {
      int w = 0, h = 0;
      QByteArray pixels;
      arg.beginStructure();
      arg >> w >> h >> pixels;
      arg.endStructure();
    }
    arg.endArray();
    arg >> title >> text;
    arg.endStructure();
    say("tooltip " + hex(title));
  }

  void icon() {
    auto item = live_item();
    std::optional<QVariant> value;
    if (item) value = item_property(*item, "IconPixmap");
    if (!value) return say("error no icon");
    const QDBusArgument arg = value->value<QDBusArgument>();
    int count = 0;
    arg.beginArray();
    while (!arg.atEnd()) {
      int w = 0, h = 0;
      QByteArray pixels;
      arg.beginStructure();
      arg >> w >> h >> pixels;
      arg.endStructure();
      // Counts only pixmaps whose data fits their size at four bytes a pixel: 22 x 22 needs 1936
      // bytes. An array with none of these gives "icon 0".
      if (w > 0 && h > 0 && pixels.size() == w * h * 4) ++count;
    }
    arg.endArray();
    say("icon " + std::to_string(count));
  }

  // The item's "Menu" property holds only a path; the menu object sits on the same bus name as the
  // item.
  std::optional<Item> menu() {
    auto item = live_item();
    if (!item) return std::nullopt;
    auto path = item_property(*item, "Menu");
    if (!path) return std::nullopt;
    return Item{item->service, path->value<QDBusObjectPath>().path()};
  }

  // Reads one menu node: id, properties, then an array of child nodes wrapped in variants. The
  // root prints nothing itself and passes its children on with `top` false, so only the first
  // level is printed. An enabled plain entry 3 labelled "Quit" gives "entry 3 standard 1 -1
  // 51756974".
  static void print_entries(const QDBusArgument& arg, bool top) {
    arg.beginStructure();
    int id = 0;
    QVariantMap properties;
    arg >> id >> properties;
    if (!top) {
      const bool separator = properties.value("type").toString() == "separator";
      // A menu may leave out properties that have their default value, so a missing "enabled"
      // means true and a missing "type" a standard entry.
      const bool enabled = properties.value("enabled", true).toBool();
      const int toggle =
          properties.contains("toggle-type") ? properties.value("toggle-state").toInt() : -1;
      say("entry " + std::to_string(id) + (separator ? " separator " : " standard ") +
          (enabled ? "1 " : "0 ") + std::to_string(toggle) + " " +
          hex(properties.value("label").toString()));
    }
    arg.beginArray();
    while (!arg.atEnd()) {
      QDBusVariant child;
      // Taken out even below the first level, since the loop ends only when the array has been
      // read through.
      arg >> child;
      if (top) print_entries(child.variant().value<QDBusArgument>(), false);
    }
    arg.endArray();
    arg.endStructure();
  }

  void layout() {
    auto where = menu();
    if (!where) return say("error no menu");
    // Asks from the root (0), to any depth (-1), for all properties (empty list). The reply holds
    // a revision number and then the layout, hence the size check and at(1) below.
    const QDBusMessage reply = call(*where, kMenuInterface, "GetLayout", {0, -1, QStringList()});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
      return say("error " + reply.errorMessage().toStdString());
    }
    print_entries(reply.arguments().at(1).value<QDBusArgument>(), true);
    say("end");
  }

  void menu_event(int id) {
    auto where = menu();
    if (!where) return say("error no menu");
    // The argument types must match the method's signature: the event data is a variant and the
    // timestamp unsigned, so a plain 0 would not do for the last. The call returns nothing, so
    // only an error reply counts as failure.
    const QDBusMessage reply =
        call(*where, kMenuInterface, "Event",
             {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    if (reply.type() == QDBusMessage::ErrorMessage) {
      return say("error " + reply.errorMessage().toStdString());
    }
    say("ok");
  }

  QDBusConnection bus_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    // Takes the place of "ready", so a test that reads the first line learns why the host did not
    // start.
    say("error no session bus");
    return 1;
  }
  Host host(bus);
  // The object goes on the bus before the name is claimed, so a program that sees the name appear
  // finds the watcher already there.
  if (!bus.registerVirtualObject(kWatcherPath, &host.watcher) ||
      !bus.registerService(kWatcherService)) {
    say("error cannot own " + kWatcherService.toStdString());
    return 1;
  }
  // Items that come and go are not announced here: `wait-item` and `wait-gone` ask the bus.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  // Keeps an unfinished line between reads, as one read may bring part of a command or several:
  // "tooltip\nic" runs `tooltip` and leaves "ic" for the next read.
  std::string pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[512];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input means the test has closed its side, so the host quits with it.
    if (got <= 0) {
      QCoreApplication::exit(0);
      return;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      // Commands wait on the bus, handling events meanwhile; no second one may start then.
      input.setEnabled(false);
      host.command(line);
      input.setEnabled(true);
    }
  });
  say("ready");
  return app.exec();
}
