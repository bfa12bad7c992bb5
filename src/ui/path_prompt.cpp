/*
 * Each request opens its own QFileDialog without blocking and turns the dialog's finished signal
 * into one answer. The dialogs still open are kept in a list that the prompt object and every
 * finished handler share through a shared_ptr. A handler first removes its own entry and then
 * calls the answer with the chosen paths, or with an empty optional for any result but Accepted.
 */
#include "ui/path_prompt.h"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <algorithm>

namespace vantorel::ui {

struct QtPathPrompt::Open {
  // Turns null when Qt deletes the dialog, so an entry never points at a dead one.
  QPointer<QFileDialog> dialog;
};

QtPathPrompt::QtPathPrompt() : open_(std::make_shared<std::vector<Open>>()) {}

QtPathPrompt::~QtPathPrompt() {
  for (auto& o : *open_)
    if (o.dialog) delete o.dialog.data();
}

void QtPathPrompt::prompt_for_paths(const PathPromptOptions& options,
                                    std::function<void(PathPromptAnswer)> answer) {
  auto* dialog = new QFileDialog();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QString::fromStdString(options.prompt));
  if (options.directories && !options.files) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  // Above the window the user works in, and modal to it alone.
  if (QWindow* active = QGuiApplication::focusWindow()) {
    // Asking for the id creates the native window; before that windowHandle() is null and no
    // transient parent could be set.
    dialog->winId();
    if (QWindow* handle = dialog->windowHandle()) handle->setTransientParent(active);
    dialog->setWindowModality(Qt::WindowModal);
  }
  // The handler holds the list itself, not this object.
  auto open = open_;
  open->push_back({dialog});
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [dialog, open, answer = std::move(answer)](int result) {
                     // Removed before the answer runs, so a callback that looks at open_dialogs()
                     // no longer finds this dialog.
                     std::erase_if(*open, [&](const Open& o) { return o.dialog == dialog; });
                     if (result != QDialog::Accepted) {
                       answer(std::optional<std::vector<std::string>>());
                       return;
                     }
                     std::vector<std::string> paths;
                     for (const QString& f : dialog->selectedFiles())
                       paths.push_back(QFile::encodeName(f).toStdString());
                     answer(std::optional<std::vector<std::string>>(std::move(paths)));
                   });
  dialog->show();
}

std::vector<QFileDialog*> QtPathPrompt::open_dialogs() const {
  std::vector<QFileDialog*> out;
  for (const auto& o : *open_)
    if (o.dialog) out.push_back(o.dialog.data());
  return out;
}

}  // namespace vantorel::ui
