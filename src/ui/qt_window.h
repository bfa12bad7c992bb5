#pragma once

#include <QRasterWindow>

namespace vantorel::ui {

class Window;

// The Qt surface of a window: forwards paint, pointer, resize and close events to the Window.
class QtWindow final : public QRasterWindow {
 public:
  explicit QtWindow(ui::Window& owner);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  ui::Window& owner_;
};

}  // namespace vantorel::ui
