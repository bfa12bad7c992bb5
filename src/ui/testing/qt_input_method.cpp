/*
 * Plays the part of the platform's input method against a real window: one function turns an event
 * of the UI layer into a Qt event, the other sends a single query and unpacks the answers into
 * plain types. Both deliver with sendEvent, so the window's handler has run before the call
 * returns. Without a Qt window nothing is sent, and the result says so.
 */
#include "ui/testing/qt_input_method.h"

#include "ui/qt_window.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QTextCharFormat>

namespace vantorel::ui::testing {

bool send_qt_input_method_event(Window& window, const InputMethodEvent& event) {
  QtWindow* qt = window.qt_window();
  if (!qt) return false;
  const QString preedit = QString::fromStdString(event.preedit);
  QList<QInputMethodEvent::Attribute> attributes;
  // The length of 1 makes the cursor visible; Qt reads a length of 0 as a hidden cursor.
  if (event.preedit_cursor)
    attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, *event.preedit_cursor, 1,
                                               QVariant());
  if (!preedit.isEmpty()) {
    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    // The size comes from the QString, so the format spans UTF-16 units, not the UTF-8 bytes of
    // the event.
    attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0,
                                               static_cast<int>(preedit.size()), underline);
  }
  QInputMethodEvent qt_event(preedit, attributes);
  // An empty commit text with a nonzero replacement still counts, since that is how an input
  // method deletes surrounding text.
  if (!event.commit.empty() || event.replacement_start != 0 || event.replacement_length != 0)
    qt_event.setCommitString(QString::fromStdString(event.commit), event.replacement_start,
                             event.replacement_length);
  QCoreApplication::sendEvent(qt, &qt_event);
  return true;
}

std::optional<QtInputMethodAnswers> query_qt_input_method(Window& window) {
  QtWindow* qt = window.qt_window();
  if (!qt) return std::nullopt;
  QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImSurroundingText |
                               Qt::ImCursorPosition | Qt::ImAnchorPosition |
                               Qt::ImCurrentSelection | Qt::ImMaximumTextLength | Qt::ImHints);
  QCoreApplication::sendEvent(qt, &query);
  QtInputMethodAnswers a;
  a.enabled = query.value(Qt::ImEnabled).toBool();
  QRectF r = query.value(Qt::ImCursorRectangle).toRectF();
  a.cursor_rectangle = {{static_cast<float>(r.x()), static_cast<float>(r.y())},
                        {static_cast<float>(r.width()), static_cast<float>(r.height())}};
  a.surrounding = query.value(Qt::ImSurroundingText).toString().toStdString();
  a.cursor_position = query.value(Qt::ImCursorPosition).toInt();
  a.anchor_position = query.value(Qt::ImAnchorPosition).toInt();
  a.current_selection = query.value(Qt::ImCurrentSelection).toString().toStdString();
  // An invalid variant means the window gave no limit, which stays distinct from a limit of 0.
  if (QVariant max = query.value(Qt::ImMaximumTextLength); max.isValid())
    a.maximum_length = max.toInt();
  a.digits_only = (query.value(Qt::ImHints).toInt() & Qt::ImhDigitsOnly) != 0;
  return a;
}

}  // namespace vantorel::ui::testing
