/*
 * Translates Qt's window events into the toolkit's own types and passes them to the owning Window,
 * which prepares and paints frames and decides what input does. Helpers at the top convert
 * modifiers, buttons, points, keys and input-method data for the handlers below. Input-method
 * traffic runs both ways: queries and compositions come in through event(), while the notification
 * methods make Qt ask again or drop its composition. Those methods act only while this window has
 * the focus.
 */
#include "ui/qt_window.h"

#include "ui/window.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

namespace vantorel::ui {

namespace {
Modifiers modifiers_of(Qt::KeyboardModifiers m) {
  // Filled by position: control, alt, shift, meta must stay in the order of the fields of
  // Modifiers.
  return {m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier),
          m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::MetaModifier)};
}
std::optional<MouseButton> button_of(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return MouseButton::left;
    case Qt::RightButton:
      return MouseButton::right;
    case Qt::MiddleButton:
      return MouseButton::middle;
    // Any further button gives nothing, and the press and release handlers then drop the event.
    default:
      return std::nullopt;
  }
}
Point point_of(const QPointF& p) { return {static_cast<float>(p.x()), static_cast<float>(p.y())}; }

// Gives nothing when the key has no keystroke and its text is not typed text either; both key
// handlers then leave the event unaccepted.
std::optional<KeyDownEvent> key_event_of(QKeyEvent* e) {
  std::string text = e->text().toStdString();
  auto keystroke = keystroke_from_qt(e->key(), static_cast<int>(e->modifiers()));
  if (!keystroke) {
    // Some keyboard layouts deliver characters without a key code.
    if (!is_typed_text(text)) return std::nullopt;
    // The text serves as the key as well. A press with key code 0 and the text "中" gives a
    // keystroke for "中" that also types "中".
    keystroke = Keystroke{modifiers_of(e->modifiers()), text};
  }
  return KeyDownEvent{std::move(*keystroke), std::move(text), e->isAutoRepeat()};
}

QRectF rect_of(const Bounds& b) {
  return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height);
}

// Answers every property asked for from one state of the field. With no field enabled only
// ImEnabled and ImHints get a value, and the others stay unset.
void answer_query(QInputMethodQueryEvent* q, const InputMethodState& st) {
  const Qt::InputMethodQueries queries = q->queries();
  // The cursor and anchor index this UTF-16 string, so they must not be UTF-8 byte offsets: behind
  // "中字" the cursor is 2, not 6.
  const QString surrounding = QString::fromStdString(st.surrounding);
  for (unsigned bit = 0; bit < 32; ++bit) {
    // One event can ask for several properties, each a bit of its own. ImEnabled with
    // ImCursorRectangle is 0x3, so bits 0 and 1 reach the switch and the other passes are skipped.
    auto query = static_cast<Qt::InputMethodQuery>(static_cast<unsigned>(queries) & (1u << bit));
    if (!query) continue;
    switch (query) {
      case Qt::ImEnabled:
        q->setValue(query, st.enabled);
        break;
      case Qt::ImCursorRectangle:
      case Qt::ImAnchorRectangle:
        if (st.enabled) q->setValue(query, rect_of(st.cursor_rectangle));
        break;
      case Qt::ImSurroundingText:
        if (st.enabled) q->setValue(query, surrounding);
        break;
      case Qt::ImCursorPosition:
      case Qt::ImAbsolutePosition:
        if (st.enabled) q->setValue(query, static_cast<int>(st.cursor));
        break;
      case Qt::ImAnchorPosition:
        if (st.enabled) q->setValue(query, static_cast<int>(st.anchor));
        break;
      case Qt::ImCurrentSelection:
        if (st.enabled) q->setValue(query, QString::fromStdString(st.selection));
        break;
      case Qt::ImTextBeforeCursor:
        // With "中字" and the cursor at 1 this gives "中", and ImTextAfterCursor gives "字".
        if (st.enabled) q->setValue(query, surrounding.left(static_cast<qsizetype>(st.cursor)));
        break;
      case Qt::ImTextAfterCursor:
        if (st.enabled) q->setValue(query, surrounding.mid(static_cast<qsizetype>(st.cursor)));
        break;
      case Qt::ImMaximumTextLength:
        // A field without a limit leaves the value unset rather than reporting 0, which would read
        // as room for nothing.
        if (st.enabled && st.hints.max_length)
          q->setValue(query, static_cast<int>(*st.hints.max_length));
        break;
      case Qt::ImHints: {
        int hints = Qt::ImhNone;
        if (st.hints.digits_only) hints |= Qt::ImhDigitsOnly;
        q->setValue(query, hints);
        break;
      }
      default:
        break;
    }
  }
  q->accept();
}

InputMethodEvent input_method_event_of(const QInputMethodEvent* e) {
  InputMethodEvent ev;
  ev.commit = e->commitString().toStdString();
  // Counted from the caret, so it can be negative: start -1 with length 1 replaces the character
  // before the caret.
  ev.replacement_start = e->replacementStart();
  ev.replacement_length = e->replacementLength();
  ev.preedit = e->preeditString().toStdString();
  for (const QInputMethodEvent::Attribute& a : e->attributes())
    if (a.type == QInputMethodEvent::Cursor) ev.preedit_cursor = a.start;
  return ev;
}
}  // namespace

QtWindow::QtWindow(ui::Window& owner) : owner_(owner) {}

void QtWindow::paintEvent(QPaintEvent*) {
  // The ratio can change when the window moves to another screen, so it is read for each paint,
  // before the frame is prepared with it.
  owner_.set_scale_factor(static_cast<float>(devicePixelRatio()));
  owner_.prepare_frame();
  QPainter p(this);
  if (owner_.options().background == WindowBackground::transparent) {
    // Source mode overwrites the pixels together with their alpha. Filling with transparent in
    // SourceOver mode would change nothing, and the last frame would show through.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(QPoint(0, 0), size()), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  } else {
    p.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
  }
  owner_.paint(p);
  if (!owner_.after_screen_paint_.empty()) {
    // Queued: the backing store is flushed to the display once this handler returns.
    auto callbacks = std::move(owner_.after_screen_paint_);
    // A moved-from container may hold anything, so it is emptied explicitly.
    owner_.after_screen_paint_.clear();
    // The receiver is the application object, so the queued call is delivered even if this window
    // is destroyed first.
    QMetaObject::invokeMethod(
        QGuiApplication::instance(),
        [callbacks = std::move(callbacks)] {
          for (const auto& callback : callbacks) callback();
        },
        Qt::QueuedConnection);
  }
}

void QtWindow::mouseMoveEvent(QMouseEvent* e) {
  owner_.dispatch_mouse_move(point_of(e->position()), modifiers_of(e->modifiers()));
}

void QtWindow::mousePressEvent(QMouseEvent* e) {
  if (auto b = button_of(e->button())) {
    owner_.dispatch_mouse_down(point_of(e->position()), *b, modifiers_of(e->modifiers()));
    // Asked after the dispatch, because the press decides which control area counts as pressed. On
    // a drag area the window system carries out the move.
    if (owner_.pressed_control_area() == WindowControlArea::drag) startSystemMove();
  }
}

// Click counts are ours: a double click is delivered as a second press.
void QtWindow::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void QtWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (auto b = button_of(e->button()))
    owner_.dispatch_mouse_up(point_of(e->position()), *b, modifiers_of(e->modifiers()));
}

void QtWindow::wheelEvent(QWheelEvent* e) {
  QPointF delta = e->pixelDelta();
  // Devices without pixel deltas report angles, 120 for a usual wheel notch. One notch becomes 120
  // / 120 * 40 = 40 pixels, and a half notch of 60 becomes 20.
  if (delta.isNull()) delta = QPointF(e->angleDelta()) / 120.0 * 40.0;
  // Qt reports a wheel turned away from the user as positive: that scrolls content up.
  owner_.dispatch_scroll_wheel(point_of(e->position()),
                               {static_cast<float>(-delta.x()), static_cast<float>(-delta.y())},
                               modifiers_of(e->modifiers()));
}

void QtWindow::keyPressEvent(QKeyEvent* e) {
  auto ev = key_event_of(e);
  e->setAccepted(ev && owner_.dispatch_key_down(*ev));
}

void QtWindow::keyReleaseEvent(QKeyEvent* e) {
  // A held key can produce repeated releases though it is still down; only the real one is passed
  // on.
  if (e->isAutoRepeat()) return;
  auto ev = key_event_of(e);
  e->setAccepted(ev && owner_.dispatch_key_up(KeyUpEvent{ev->keystroke}));
}

void QtWindow::focusInEvent(QFocusEvent*) { owner_.set_active(true); }

void QtWindow::focusOutEvent(QFocusEvent*) { owner_.set_active(false); }

bool QtWindow::is_input_focus() const { return QGuiApplication::focusWindow() == this; }

void QtWindow::input_focus_changed() {
  if (!is_input_focus()) return;
  // Qt asks the focus object whether it takes input-method text when that object changes;
  // saying it changed makes Qt ask about the field that has the focus now.
  Q_EMIT focusObjectChanged(this);
  // Every property may differ in another field, so all are asked again here; a mere change inside
  // the field asks for ImQueryInput only.
  QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

void QtWindow::input_state_changed() {
  if (is_input_focus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

void QtWindow::reset_input_method() {
  // The application has a single input method, so resetting it from a window without the focus
  // would drop another window's composition.
  if (is_input_focus()) QGuiApplication::inputMethod()->reset();
}

void QtWindow::resizeEvent(QResizeEvent* e) {
  owner_.set_viewport_size(
      {static_cast<float>(e->size().width()), static_cast<float>(e->size().height())});
}

// Returning true ends the handling here. The cases that break go on to the base class, which also
// calls the separate handlers above.
bool QtWindow::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::Leave:
      owner_.dispatch_mouse_leave();
      break;
    case QEvent::Close:
      // The window manager's close goes through the view's should-close handler.
      e->ignore();
      owner_.request_close();
      return true;
    case QEvent::WindowStateChange:
      owner_.minimized_ = windowStates().testFlag(Qt::WindowMinimized);
      break;
    case QEvent::InputMethodQuery:
      answer_query(static_cast<QInputMethodQueryEvent*>(e), owner_.input_method_state());
      return true;
    case QEvent::InputMethod:
      owner_.dispatch_input_method(input_method_event_of(static_cast<QInputMethodEvent*>(e)));
      e->accept();
      return true;
    default:
      break;
  }
  return QRasterWindow::event(e);
}

}  // namespace vantorel::ui
