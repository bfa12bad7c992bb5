// vantorel-sample-viewer: shows one picture in a window titled like a mini-game table, so that
// the program's window search can find it. Space toggles between the picture and a blank table.
//
//   vantorel-sample-viewer <picture>
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class SampleView final : public QWidget {
 public:
  explicit SampleView(QImage picture) : picture_(std::move(picture)) {
    setWindowTitle(QString::fromUtf8("微信小游戏 · 验收样图"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    resize(960, 444);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!shown_ || picture_.isNull()) return;
    // Fitted inside the window with its aspect kept, centred on black.
    QSize size = picture_.size().scaled(this->size(), Qt::KeepAspectRatio);
    QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture_);
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space) {
      shown_ = !shown_;
      update();
      event->accept();  // swallowed
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  QImage picture_;
  bool shown_ = true;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("用法：vantorel-sample-viewer 图片\n", stderr);
    return 1;
  }
  // The path is taken literally (relative to the current folder), its bytes as given: the file
  // is read here rather than through a text path, so names that are not valid in the locale's
  // encoding open as well.
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const std::string contents{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
  QByteArray bytes(contents.data(), static_cast<qsizetype>(contents.size()));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  QImage picture = reader.read();
  if (picture.isNull()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], reader.errorString().toLocal8Bit().constData());
    return 1;
  }
  SampleView view(std::move(picture));
  view.show();
  return app.exec();
}
