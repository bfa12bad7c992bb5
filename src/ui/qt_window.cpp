#include "ui/qt_window.h"

#include "ui/window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

namespace vantorel::ui {

namespace {
Modifiers modifiers_of(Qt::KeyboardModifiers m) {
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
    default:
      return std::nullopt;
  }
}
Point point_of(const QPointF& p) { return {static_cast<float>(p.x()), static_cast<float>(p.y())}; }
}  // namespace

QtWindow::QtWindow(ui::Window& owner) : owner_(owner) {}

void QtWindow::paintEvent(QPaintEvent*) {
  owner_.set_scale_factor(static_cast<float>(devicePixelRatio()));
  owner_.prepare_frame();
  QPainter p(this);
  if (owner_.options().background == WindowBackground::transparent) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(QPoint(0, 0), size()), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  } else {
    p.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
  }
  owner_.paint(p);
}

void QtWindow::mouseMoveEvent(QMouseEvent* e) {
  owner_.dispatch_mouse_move(point_of(e->position()), modifiers_of(e->modifiers()));
}

void QtWindow::mousePressEvent(QMouseEvent* e) {
  if (auto b = button_of(e->button())) {
    owner_.dispatch_mouse_down(point_of(e->position()), *b, modifiers_of(e->modifiers()));
    if (owner_.pressed_area_ == WindowControlArea::drag) startSystemMove();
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
  if (delta.isNull()) delta = QPointF(e->angleDelta()) / 120.0 * 40.0;
  // Qt reports a wheel turned away from the user as positive: that scrolls content up.
  owner_.dispatch_scroll_wheel(point_of(e->position()),
                               {static_cast<float>(-delta.x()), static_cast<float>(-delta.y())},
                               modifiers_of(e->modifiers()));
}

void QtWindow::resizeEvent(QResizeEvent* e) {
  owner_.set_viewport_size(
      {static_cast<float>(e->size().width()), static_cast<float>(e->size().height())});
}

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
    default:
      break;
  }
  return QRasterWindow::event(e);
}

}  // namespace vantorel::ui
