// The view of a dialog: builds its window, menu and controls, and passes the
// models' changes on to them.
#include "qt/dialog_view.h"

#include <QActionGroup>
#include <QApplication>
#include <QFont>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qt/control_widgets.h"
#include "qt/dialog_window.h"
#include "qt/fonts.h"
#include "qt/list_view.h"
#include "qt/text.h"
#include "winapi/host.h"
#include "winapi/view.h"

namespace qtfront {

namespace {

namespace st = plat::style;

// The client area of a resizable dialog: its size goes to the dialog's model.
class ClientArea : public QWidget {
 public:
  ClientArea(plat::Window dlg, QWidget* parent) : QWidget(parent), dlg_(dlg) {}
  // The window first shows the size the program gave the dialog.
  QSize sizeHint() const override {
    int width = 0, height = 0;
    plat::GetClientSize(dlg_, &width, &height);
    return QSize(width, height).expandedTo(minimumSize());
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    plat::UserResizeDialog(dlg_, width(), height());
  }

 private:
  plat::Window dlg_;
};

class View : public plat::DialogView {
 public:
  explicit View(plat::Window dlg);
  // The window goes first: its widgets may still signal while they are deleted.
  ~View() override { delete window_; }

  DialogWindow* window() const { return window_; }
  QList<QAction*> MenuActions() const {
    QList<QAction*> out;
    for (const auto& [action, id] : actions_) out << action;
    return out;
  }
  Control* ControlOf(plat::Window ctl) const {
    auto it = byCtl_.find(ctl);
    return it == byCtl_.end() ? nullptr : it->second;
  }
  void ApplyPlacement();
  void ApplyClientSize();

  // plat::DialogView.
  void TextChanged(plat::Window ctl) override {
    if (ctl == dlg_)
      window_->setWindowTitle(ToQt(plat::WindowText(dlg_)));
    else
      Sync(ctl);
  }
  void CheckChanged(plat::Window ctl) override { Sync(ctl); }
  void ComboChanged(plat::Window ctl) override { Sync(ctl); }
  void TrackbarChanged(plat::Window bar) override { Sync(bar); }
  void TimelineChanged(plat::Window ctl) override { Sync(ctl); }
  void ClientSizeChanged(plat::Window) override { ApplyClientSize(); }
  void RowsInserted(plat::Window list, int first, int count) override {
    if (ListView* v = ListOf(list)) v->adapter()->RowsInserted(first, count);
  }
  void RowsRemoved(plat::Window list, int first, int count) override {
    if (ListView* v = ListOf(list)) v->adapter()->RowsRemoved(first, count);
  }
  void RowsReset(plat::Window list) override {
    if (ListView* v = ListOf(list)) v->adapter()->RowsReset();
  }
  void CellChanged(plat::Window list, int row, int col) override {
    if (ListView* v = ListOf(list)) v->adapter()->CellChanged(row, col);
  }
  void DerivedCellsChanged(plat::Window list) override {
    if (ListView* v = ListOf(list)) v->adapter()->DerivedCellsChanged();
  }
  void SelectionChanged(plat::Window list) override {
    if (ListView* v = ListOf(list)) v->SelectionChanged();
  }
  void ColumnsChanged(plat::Window list) override {
    if (ListView* v = ListOf(list)) v->SyncColumns();
  }
  void MenuChanged(plat::Window) override { SyncMenu(); }
  void IconChanged(plat::Window dlg) override { window_->ShowIcon(plat::SmallIconOf(dlg)); }
  void PlacementChanged(plat::Window wnd) override {
    if (wnd == dlg_) {
      ApplyPlacement();
    } else if (Control* c = ControlOf(wnd)) {
      c->Place(plat::GetWindowRect(wnd));
    }
  }
  void RedrawLockChanged(plat::Window, bool locked) override {
    for (const auto& c : controls_)
      if (ListView* v = c->list()) v->adapter()->SetHeld(locked);
    window_->setUpdatesEnabled(!locked);
  }
  void Repaint(plat::Window) override {
    for (const auto& c : controls_)
      if (ListView* v = c->list()) v->adapter()->Flush();
    window_->update();
  }
  void EnsureVisible(plat::Window list, int row) override {
    if (ListView* v = ListOf(list)) v->ScrollToRow(row);
  }

 private:
  void Sync(plat::Window ctl) {
    if (Control* c = ControlOf(ctl)) c->Sync();
  }
  ListView* ListOf(plat::Window list) const {
    const Control* c = ControlOf(list);
    return c ? c->list() : nullptr;
  }
  void Build();
  void BuildMenu(QVBoxLayout* layout);
  void AddMenuItems(QMenu* popup, std::span<const plat::MenuItemTemplate> items);
  void BuildKeys();
  void SyncMenu();

  plat::Window dlg_;
  DialogWindow* window_ = nullptr;
  QWidget* client_ = nullptr;
  std::vector<std::unique_ptr<Control>> controls_;  // template order
  std::unordered_map<plat::Window, Control*> byCtl_;
  std::vector<std::pair<QAction*, int>> actions_;
  std::map<QMenu*, QActionGroup*> radioGroups_;
  QWidget* firstTabStop_ = nullptr;
  QWidget* resizableClient_ = nullptr;  // the client area, when the dialog can be resized
  bool shown_ = false;
};

std::unordered_map<plat::Window, View*>& Views() {
  static std::unordered_map<plat::Window, View*> views;
  return views;
}

View* FindView(plat::Window dlg) {
  auto it = Views().find(dlg);
  return it == Views().end() ? nullptr : it->second;
}

View::View(plat::Window dlg) : dlg_(dlg) { Build(); }

void View::Build() {
  const plat::DialogTemplate* t = plat::DialogTemplateOf(dlg_);
  QWidget* parent = nullptr;
  if (View* owner = FindView(plat::OwnerOf(dlg_))) parent = owner->window();
  Qt::WindowFlags flags =
      (parent ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  if (t && (t->style & st::kSysMenu)) flags |= Qt::WindowSystemMenuHint;
  if (t && (t->style & st::kMinimizeBox)) flags |= Qt::WindowMinimizeButtonHint;
  if (t && (t->style & st::kMaximizeBox)) flags |= Qt::WindowMaximizeButtonHint;
  window_ = new DialogWindow(dlg_, parent, flags);
  // The owner takes no input while its dialog runs; a modeless dialog stays beside
  // it, and the owner takes input as before.
  if (parent && !plat::IsModelessDialog(dlg_)) window_->setWindowModality(Qt::WindowModal);
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  window_->setAcceptDrops(true);
  window_->setWindowTitle(ToQt(plat::WindowText(dlg_)));
  window_->ShowIcon(plat::SmallIconOf(dlg_));

  QFont font = t ? TemplateFont(*t) : QApplication::font();
  int bx = 6, by = 12;
  if (t) plat::CurrentHost().BaseUnits(*t, &bx, &by);

  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildMenu(layout);

  // A resizable dialog starts at, and never goes below, the template's size; the
  // platform moves its controls as the client area grows.
  const bool resizable = t && (t->style & st::kThickFrame);
  auto* client = resizable ? new ClientArea(dlg_, window_) : new QWidget(window_);
  if (resizable) resizableClient_ = client;
  client->setFont(font);
  if (t) {
    const QSize size(t->width * bx / 4, t->height * by / 8);
    if (resizable) {
      client->setMinimumSize(size);
      client->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
      client->setFixedSize(size);
    }
  }
  layout->setSizeConstraint(resizable ? QLayout::SetMinimumSize : QLayout::SetFixedSize);
  layout->addWidget(client);
  client_ = client;

  const auto& controls = plat::ControlsOf(dlg_);
  controls_.reserve(controls.size());
  QWidget* prevTabStop = nullptr;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const plat::ControlTemplate* ct = t && i < t->controls.size() ? &t->controls[i] : nullptr;
    std::unique_ptr<Control> c = MakeControl(controls[i], ct, client, font);
    if (!c) continue;
    QWidget* w = c->widget();
    if (t) {
      const int id = plat::GetDlgCtrlId(c->ctl());
      for (const plat::ControlName& n : t->names)
        if (n.id == id) w->setAccessibleName(QString::fromUtf8(n.name));
    }
    if (t && !t->tabOrder.empty()) {
      // The template's own tab order below; the controls it names are tab stops.
      const int id = plat::GetDlgCtrlId(c->ctl());
      if (std::find(t->tabOrder.begin(), t->tabOrder.end(), id) != t->tabOrder.end())
        w->setFocusPolicy(Qt::StrongFocus);
    } else {
      if (!firstTabStop_ && w->focusPolicy() == Qt::StrongFocus) firstTabStop_ = w;
      // Tab order: template order among the tab stops.
      if (plat::StyleOf(c->ctl()) & st::kTabStop) {
        if (prevTabStop) QWidget::setTabOrder(prevTabStop, w);
        prevTabStop = w;
      }
    }
    window_->WatchKeys(*c);
    byCtl_.emplace(c->ctl(), c.get());
    controls_.push_back(std::move(c));
  }
  if (t && !t->tabOrder.empty()) {
    for (int id : t->tabOrder) {
      const Control* c = ControlOf(plat::GetDlgItem(dlg_, id));
      if (!c) continue;
      QWidget* w = c->widget();
      if (!firstTabStop_) firstTabStop_ = w;
      if (prevTabStop) QWidget::setTabOrder(prevTabStop, w);
      prevTabStop = w;
    }
  }
  BuildKeys();
  SyncMenu();
}

// "Ctrl+Y;Ctrl+Shift+Z": the key sequences, in Qt's portable text.
QList<QKeySequence> KeySequences(const char* keys) {
  QList<QKeySequence> out;
  if (!keys) return out;
  for (const QString& k : QString::fromUtf8(keys).split(QChar(';'), Qt::SkipEmptyParts))
    out << QKeySequence(k.trimmed(), QKeySequence::PortableText);
  return out;
}

// The template's keys that send a command while one control has the focus.
void View::BuildKeys() {
  const plat::DialogTemplate* t = plat::DialogTemplateOf(dlg_);
  if (!t) return;
  for (const plat::KeyTemplate& k : t->keys) {
    const Control* c = ControlOf(plat::GetDlgItem(dlg_, k.control));
    if (!c) continue;
    for (const QKeySequence& seq : KeySequences(k.keys)) {
      auto* shortcut = new QShortcut(seq, c->widget());
      shortcut->setContext(Qt::WidgetShortcut);
      const int command = k.command;
      QObject::connect(shortcut, &QShortcut::activated, window_, [this, command] { plat::UserCommand(dlg_, command); });
    }
  }
}

void View::BuildMenu(QVBoxLayout* layout) {
  plat::Menu menu = plat::GetMenu(dlg_);
  const plat::MenuTemplate* mt = plat::MenuTemplateOf(menu);
  if (!mt) return;
  auto* bar = new QMenuBar(window_);
  bar->setNativeMenuBar(false);
  bar->setObjectName(QStringLiteral("menubar"));
  for (const plat::MenuPopupTemplate& p : mt->popups) AddMenuItems(bar->addMenu(QString::fromUtf8(p.title)), p.items);
  layout->setMenuBar(bar);
}

void View::AddMenuItems(QMenu* popup, std::span<const plat::MenuItemTemplate> items) {
  for (const plat::MenuItemTemplate& item : items) {
    if (item.id == 0 && !item.text) {
      popup->addSeparator();
      continue;
    }
    if (!item.submenu.empty()) {
      AddMenuItems(popup->addMenu(QString::fromUtf8(item.text ? item.text : "")), item.submenu);
      continue;
    }
    QAction* action = popup->addAction(QString());
    action->setObjectName(QStringLiteral("menu_%1").arg(item.id));
    // Shown beside the item, and working while the window is active.
    // The keys in force: the keys file's, else the template's.
    action->setShortcuts(KeySequences(plat::MenuItemKeys(plat::GetMenu(dlg_), item.id).c_str()));
    window_->ReserveKeys(action->shortcuts());
    const int id = item.id;
    QObject::connect(action, &QAction::triggered, window_, [this, id] {
      plat::UserCommand(dlg_, id);
      // Qt toggled a checkable item by itself; the marks are the model's.
      if (FindView(dlg_) == this) SyncMenu();
    });
    if (item.radio) {
      // A round mark: the items of one popup form a group, whose one mark the model
      // sets. An exclusive group is what the style draws as round marks; "optional",
      // so that the model may also leave every item unmarked.
      QActionGroup*& group = radioGroups_[popup];
      if (!group) {
        group = new QActionGroup(popup);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
      }
      group->addAction(action);
    }
    actions_.emplace_back(action, id);
  }
}

void View::SyncMenu() {
  plat::Menu menu = plat::GetMenu(dlg_);
  for (auto& [action, id] : actions_) {
    const bool checked = plat::IsMenuItemChecked(menu, id);
    const QString text = QString::fromStdString(plat::MenuItemText(menu, id));
    const QSignalBlocker block(action);
    // An item without a text (a slot the program does not name) is not shown.
    action->setText(text);
    action->setVisible(!text.isEmpty());
    action->setCheckable(checked || action->actionGroup() != nullptr);
    action->setChecked(checked);
    action->setEnabled(plat::IsMenuItemEnabled(menu, id));
  }
}

// A control shown below the client area or hidden again: the client's least size
// and its size become the model's, the window growing or shrinking by as much.
void View::ApplyClientSize() {
  int minWidth = 0, minHeight = 0, width = 0, height = 0;
  plat::DialogMinimumClientSize(dlg_, &minWidth, &minHeight);
  plat::GetClientSize(dlg_, &width, &height);
  client_->setMinimumSize(minWidth, minHeight);
  // The window's layout takes the client's new least size (which may already grow
  // the client) before the window is sized by what is still missing.
  if (window_->layout()) window_->layout()->activate();
  const QSize grow(width - client_->width(), height - client_->height());
  window_->resize(window_->size() + grow);
}

void View::ApplyPlacement() {
  const plat::Rect r = plat::GetWindowRect(dlg_);
  window_->move(r.left, r.top);
  // A size the model was given (kept from an earlier run, or wide enough for the
  // reading columns) becomes the window's: before it first shows, through the
  // layout (the widgets have no sizes of their own yet), later by the difference.
  if (resizableClient_) {
    int width = 0, height = 0;
    plat::GetClientSize(dlg_, &width, &height);
    if (!shown_) {
      window_->layout()->activate();
      window_->resize(window_->sizeHint());
    } else if (width > 0 && height > 0 && resizableClient_->size() != QSize(width, height)) {
      window_->resize(window_->size() + QSize(width, height) - resizableClient_->size());
    }
  }
  if (!plat::IsWindowVisible(dlg_)) {
    window_->hide();
    return;
  }
  if (!shown_ && firstTabStop_) firstTabStop_->setFocus(Qt::OtherFocusReason);
  window_->show();
  window_->raise();
  window_->activateWindow();
  shown_ = true;
}

}  // namespace

QWidget* ShowDialog(plat::Window dlg) {
  if (View* v = FindView(dlg)) return v->window();
  auto* view = new View(dlg);
  Views()[dlg] = view;
  plat::SetDialogView(dlg, view);
  view->ApplyPlacement();
  return view->window();
}

void DestroyView(plat::Window dlg) {
  View* view = FindView(dlg);
  if (!view) return;
  // The views of the dialogs it owns first: their windows are its window's children.
  for (plat::Window other : plat::AllDialogs())
    if (other != dlg && plat::OwnerOf(other) == dlg) DestroyView(other);
  if (plat::DialogViewOf(dlg) == view) plat::SetDialogView(dlg, nullptr);
  Views().erase(dlg);
  view->window()->hide();
  delete view;
}

QWidget* ViewWidget(plat::Window dlg) {
  View* v = FindView(dlg);
  return v ? v->window() : nullptr;
}

QWidget* ControlWidget(plat::Window ctl) {
  View* v = FindView(plat::ParentOf(ctl));
  if (!v) return nullptr;
  const Control* c = v->ControlOf(ctl);
  return c ? c->widget() : nullptr;
}

QList<QAction*> MenuActions(plat::Window dlg) {
  View* v = FindView(dlg);
  return v ? v->MenuActions() : QList<QAction*>{};
}

}  // namespace qtfront
