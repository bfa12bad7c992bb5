/*
 * Draws the tray icon afresh at six sizes: a rounded square in the accent colour on a transparent
 * ground, with the SVG mark painted over it, gathered into one QIcon. If the SVG does not load or
 * parse, the plain square is still delivered.
 */
#include "tray/tray_mark.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "assets/assets.h"
#include "widgets/palette.h"

namespace vantorel::tray {

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64};

QColor rgb(std::uint32_t value) {
  return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

}  // namespace

QIcon tray_mark_icon() {
  QByteArray svg;
  if (auto bytes = assets::Assets{}.load("icons/target.svg")) {
    svg = QByteArray(reinterpret_cast<const char*>(bytes->data()),
                     static_cast<qsizetype>(bytes->size()));
    // The icon strokes in the text colour of whatever shows it; here that is white.
    svg.replace("currentColor", "#FFFFFF");
  }
  QSvgRenderer renderer(svg);
  QIcon icon;
  for (const int size : kSizes) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgb(widgets::ACCENT));
    const qreal radius = size * 0.22;
    painter.drawRoundedRect(QRectF(0, 0, size, size), radius, radius);
    if (renderer.isValid()) {
      // At 16 pixels the inset is 1.92, which leaves the mark a square of 12.16 pixels.
      const qreal inset = size * 0.12;
      renderer.render(&painter, QRectF(inset, inset, size - 2 * inset, size - 2 * inset));
    }
    // The painter lets go of the image before it is converted to a pixmap.
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace vantorel::tray
