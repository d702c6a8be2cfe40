// The top-level window of a dialog: icon, keys, close button and file drops.
#include "qt/dialog_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMoveEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <string>
#include <vector>

#include "qt/control_widgets.h"
#include "qt/text.h"

namespace qtfront {

QImage ImageOfIcon(const plat::IconImage* icon) {
  if (!icon || icon->width <= 0 || icon->height <= 0) return {};
  QImage img(icon->width, icon->height, QImage::Format_ARGB32);
  for (int y = 0; y < icon->height; ++y)
    for (int x = 0; x < icon->width; ++x) {
      const std::size_t i =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(icon->width) + static_cast<std::size_t>(x);
      std::uint32_t argb = 0;  // transparent
      if (i < icon->pixels.size() && icon->pixels[i] < icon->palette.size()) {
        const std::uint32_t c = icon->palette[icon->pixels[i]];
        if (c != 0xFF000000u) argb = 0xFF000000u | (c & 0xFFFFFFu);
      }
      img.setPixel(x, y, argb);
    }
  return img;
}

DialogWindow::DialogWindow(plat::Window dlg, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), dlg_(dlg) {}

void DialogWindow::WatchKeys(const Control& control) {
  control.widget()->installEventFilter(this);
  watched_.emplace(control.widget(), &control);
}

void DialogWindow::ShowIcon(const plat::IconImage* icon) {
  const QImage img = ImageOfIcon(icon);
  setWindowIcon(img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)));
}

bool DialogWindow::HandleKey(const Control* control, QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  switch (e->key()) {
    case Qt::Key_Escape:
      if (mods != Qt::NoModifier) return false;
      plat::UserCommand(dlg_, plat::kIdCancel);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (mods != Qt::NoModifier && mods != Qt::ShiftModifier) return false;
      switch (control ? control->OnReturn() : Control::ReturnKey::Dialog) {
        case Control::ReturnKey::Click:
          plat::UserClick(control->ctl());
          return true;
        case Control::ReturnKey::LineBreak:
          return false;
        case Control::ReturnKey::Dialog:
          break;
      }
      plat::UserEnterKey(dlg_);
      return true;
    default:
      break;
  }
  if (control && control->DigitsOnly() && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    // A digits-only field refuses every typed character that is not a digit.
    const QString t = e->text();
    const bool printable = !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isPrint(); });
    if (printable && !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
      QApplication::beep();
      return true;
    }
  }
  return false;
}

void DialogWindow::ReserveKeys(const QList<QKeySequence>& keys) { reserved_ += keys; }

namespace {

// Whether a text field takes the undo or redo key for its own typing: while it has
// typing to take back (or to bring back), as every text field does; after that the
// key is the menu's, which undoes the table's changes.
bool FieldTakesKey(QObject* obj, const QKeyEvent* key) {
  const bool undo = key->matches(QKeySequence::Undo);
  const bool redo = key->matches(QKeySequence::Redo);
  if (!undo && !redo) return false;
  if (const auto* line = qobject_cast<const QLineEdit*>(obj))
    return !line->isReadOnly() && (undo ? line->isUndoAvailable() : line->isRedoAvailable());
  if (const auto* text = qobject_cast<const QPlainTextEdit*>(obj))
    return !text->isReadOnly() && (undo ? text->document()->isUndoAvailable() : text->document()->isRedoAvailable());
  return false;
}

}  // namespace

bool DialogWindow::eventFilter(QObject* obj, QEvent* ev) {
  if (ev->type() == QEvent::ShortcutOverride && watched_.count(obj)) {
    auto* key = static_cast<QKeyEvent*>(ev);
    if (FieldTakesKey(obj, key)) {
      // Accepted, the key goes to the field as a key press, not to the menu.
      key->accept();
      return true;
    }
    // Left unaccepted, the key goes to the menu's shortcut.
    if (reserved_.contains(QKeySequence(key->keyCombination()))) return true;
  }
  if (ev->type() == QEvent::KeyPress) {
    auto it = watched_.find(obj);
    return HandleKey(it == watched_.end() ? nullptr : it->second, static_cast<QKeyEvent*>(ev));
  }
  return QWidget::eventFilter(obj, ev);
}

void DialogWindow::keyPressEvent(QKeyEvent* e) {
  if (!HandleKey(nullptr, e)) QWidget::keyPressEvent(e);
}

void DialogWindow::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  // Where the user put the window, for the place kept between runs.
  if (isVisible()) plat::UserMoveDialog(dlg_, pos().x(), pos().y());
}

void DialogWindow::closeEvent(QCloseEvent* e) {
  // The dialog procedure decides whether the window goes.
  e->ignore();
  plat::UserCommand(dlg_, plat::kIdCancel);
}

bool DialogWindow::AcceptsDrop(const QMimeData* mime) const {
  if (!plat::AcceptsFiles(dlg_) || !mime || !mime->hasUrls()) return false;
  const QList<QUrl> urls = mime->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

void DialogWindow::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void DialogWindow::dragMoveEvent(QDragMoveEvent* e) {
  if (AcceptsDrop(e->mimeData()))
    e->acceptProposedAction();
  else
    e->ignore();
}

void DialogWindow::dropEvent(QDropEvent* e) {
  if (!AcceptsDrop(e->mimeData())) {
    e->ignore();
    return;
  }
  std::vector<std::string> paths;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths.push_back(PathFromQt(u.toLocalFile()));
  e->acceptProposedAction();
  // Handled after the drag has finished, so that the file manager is not held
  // while the dialog loads and shows its message; nothing once the window is gone.
  QTimer::singleShot(0, this, [dlg = dlg_, paths] { plat::UserDropFiles(dlg, paths); });
}

}  // namespace qtfront
