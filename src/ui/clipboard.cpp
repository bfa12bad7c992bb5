/*
 * Passes plain text between UTF-8 strings and the desktop clipboard, which is looked up again on
 * each call; when there is none, a read gives nothing and a write does nothing.
 */
#include "ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vantorel::ui {

std::optional<std::string> QtClipboard::read_text() {
  QClipboard* board = QGuiApplication::clipboard();
  const QMimeData* data = board ? board->mimeData(QClipboard::Clipboard) : nullptr;
  if (!data || !data->hasText()) return std::nullopt;
  return data->text().toStdString();
}

void QtClipboard::write_text(std::string_view text) {
  if (QClipboard* board = QGuiApplication::clipboard())
    board->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                   QClipboard::Clipboard);
}

}  // namespace vantorel::ui
