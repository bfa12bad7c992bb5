#pragma once

#include <QRasterWindow>

namespace vantorel::ui {

class Window;

// The Qt surface of a window: forwards paint, pointer, key, focus, input-method, resize and
// close events to the Window, and tells the platform's input method when the focused field
// changes.
class QtWindow final : public QRasterWindow {
 public:
  explicit QtWindow(ui::Window& owner);

  // The focused text field changed (or none has the focus now): the input method asks again
  // whether it is wanted and where.
  void input_focus_changed();
  // The caret, selection or text of the focused field changed.
  void input_state_changed();
  // Drops whatever the input method was composing.
  void reset_input_method();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool is_input_focus() const;
  ui::Window& owner_;
};

}  // namespace vantorel::ui
