// The top-level window of a dialog: its icon, the keys the dialog manager
// handles (Escape, Enter, digits-only fields), the caption's close button, and
// file drops.
#pragma once

#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QWidget>

#include <unordered_map>

#include "winapi/window.h"

class QMimeData;

namespace qtfront {

class Control;

// An icon resource as an image of its own size; null for an empty icon.
QImage ImageOfIcon(const plat::IconImage* icon);

class DialogWindow : public QWidget {
 public:
  DialogWindow(plat::Window dlg, QWidget* parent, Qt::WindowFlags flags);

  // Keys pressed in the control's widget are seen by the window first.
  void WatchKeys(const Control& control);
  // Keys of the window's menu: a watched control does not take them for itself
  // (Ctrl+Z in a field undoes the table's last change, not the field's typing).
  void ReserveKeys(const QList<QKeySequence>& keys);
  void ShowIcon(const plat::IconImage* icon);

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  // True when the key was handled here.
  bool HandleKey(const Control* control, QKeyEvent* e);
  bool AcceptsDrop(const QMimeData* mime) const;

  plat::Window dlg_;
  std::unordered_map<const QObject*, const Control*> watched_;
  QList<QKeySequence> reserved_;
};

}  // namespace qtfront
