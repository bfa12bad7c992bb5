// A second X client for clipboard tests. It prints "ready", then obeys one command per line on
// standard input, answering on standard output:
//   own <hex>    owns CLIPBOARD with the UTF-8 text given in hex      -> "ok"
//   own-image    owns CLIPBOARD with a picture and no text             -> "ok"
//   read         reads CLIPBOARD as text                               -> "text <hex>" or "none"
//   exit         ends                                                  -> "ok"
// Texts travel in hex so that line breaks and any other bytes survive the line protocol. While
// it owns the selection, its event loop answers other clients' requests for it.
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSocketNotifier>

#include <unistd.h>
#include <cstdio>
#include <string>

namespace {

void answer(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QClipboard* board = QGuiApplication::clipboard();
  std::string pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      QGuiApplication::quit();
      return;
    }
    pending.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (line.rfind("own ", 0) == 0) {
        const QByteArray utf8 = QByteArray::fromHex(QByteArray::fromStdString(line.substr(4)));
        board->setText(QString::fromUtf8(utf8), QClipboard::Clipboard);
        answer("ok");
      } else if (line == "own-image") {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        auto* data = new QMimeData;
        data->setImageData(picture);
        board->setMimeData(data, QClipboard::Clipboard);
        answer("ok");
      } else if (line == "read") {
        const QMimeData* data = board->mimeData(QClipboard::Clipboard);
        if (!data || !data->hasText())
          answer("none");
        else
          answer("text " + data->text().toUtf8().toHex().toStdString());
      } else if (line == "exit") {
        answer("ok");
        QGuiApplication::quit();
      } else {
        answer("failed unknown command: " + line);
      }
    }
  });
  answer("ready");
  return app.exec();
}
