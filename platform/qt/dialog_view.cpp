/*
 * Shows the dialogs of the plat model as Qt windows and passes what the user does back to that
 * model. The model owns the text, check marks, positions and menu marks; a widget is a copy that
 * gets rewritten from it. A widget's signal calls one of the plat::User functions, and the model
 * answers through the plat::DialogView notifications or is read back by the Sync functions.
 * ShowDialog builds a View, enters it in the Views map, attaches it to the model and then places
 * the window. DestroyView detaches it before deleting it.
 */
#include "platform/qt/dialog_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/host.h"
#include "platform/qt/list_view.h"
#include "platform/qt/text.h"

namespace qtfront {

namespace st = plat::style;

// ---- Fonts ------------------------------------------------------------------

QFont TemplateFont(const plat::DialogTemplate& t) {
  // The first matching rule wins: "ＭＳ Ｐゴシック" holds U+FF30 and ゴシック, so the list starts with
  // IPAPGothic, then IPAGothic, then the general fallbacks. "MS Gothic" has no " P", so IPAGothic
  // comes first.
  const QString face = QString::fromUtf8(t.fontFace ? t.fontFace : "");
  // "Ｐ" (or a plain "P" word) names the proportional member of a family.
  const bool proportional = face.contains(QChar(0xFF30)) || face.contains(QStringLiteral(" P"));
  QStringList families;
  QFont::StyleHint hint = QFont::AnyStyle;
  if (face.contains(QStringLiteral("明朝")) || face.contains(QStringLiteral("Mincho"), Qt::CaseInsensitive)) {
    families = proportional ? QStringList{"IPAPMincho", "IPAMincho"} : QStringList{"IPAMincho", "IPAPMincho"};
    families << "IPAexMincho"
             << "Noto Serif CJK JP"
             << "Noto Serif JP"
             << "TakaoMincho"
             << "serif";
    hint = QFont::Serif;
  } else if (face.contains(QStringLiteral("ゴシック")) ||
             face.contains(QStringLiteral("Gothic"), Qt::CaseInsensitive)) {
    families = proportional ? QStringList{"IPAPGothic", "IPAGothic"} : QStringList{"IPAGothic", "IPAPGothic"};
    families << "IPAexGothic"
             << "Noto Sans CJK JP"
             << "Noto Sans JP"
             << "TakaoGothic"
             << "sans-serif";
    hint = QFont::SansSerif;
  } else if (!face.isEmpty()) {
    // Another named face is requested as it stands, with no style hint. An empty name leaves the
    // family list empty, and the font keeps the application's default family.
    families << face;
  }
  QFont font;
  if (!families.isEmpty()) font.setFamilies(families);
  font.setStyleHint(hint);
  // A whole number of pixels, as the platform's dialogs size their fonts, so that
  // glyphs and base units do not depend on rounding inside the rasteriser.
  const int points = t.fontPoints > 0 ? t.fontPoints : 8;
  // Without a screen 96 dpi is assumed. At 96 dpi, 9 points give 12 pixels, and 8 points give
  // 10.67, which rounds to 11.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  font.setPixelSize(std::max(1, static_cast<int>(points * dpi / 72.0 + 0.5)));
  // At dialog sizes a smoothed Mincho blurs ("8" reads as "3") and a hinted one
  // squeezes its figures ("8" reads as "6"): plain unhinted pixels read best.
  font.setStyleStrategy(QFont::NoAntialias);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// The width unit is the average advance of the 52 letters, rounded to the nearest pixel: the total
// divided by 26 is twice the average, and adding 1 before halving rounds it. A total of 338 gives
// 13, then 14 / 2 = 7. Both units are at least 1, so sizes scaled by them cannot collapse to zero
// through the units.
void FontBaseUnits(const QFont& font, int* baseX, int* baseY) {
  const QFontMetrics fm(font);
  static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  *baseX = std::max(1, (fm.horizontalAdvance(letters) / 26 + 1) / 2);
  *baseY = std::max(1, fm.height());
}

// Measures a throwaway menu bar holding just the popup titles, so a QApplication must exist. The
// result is cached under the template's address: a template has to stay at its address with its
// titles unchanged, and a later change of style or font does not alter a height already stored.
int MenuBarHeight(const plat::DialogTemplate& t) {
  if (!t.menu) return 0;
  static std::map<const plat::MenuTemplate*, int> heights;
  auto it = heights.find(t.menu);
  if (it != heights.end()) return it->second;
  QMenuBar bar;
  // A native bar may live outside the window and would have no height here; BuildMenu makes the
  // same choice, so the measured bar matches the one shown.
  bar.setNativeMenuBar(false);
  for (const plat::MenuPopupTemplate& p : t.menu->popups) bar.addMenu(QString::fromUtf8(p.title));
  const int h = bar.sizeHint().height();
  heights.emplace(t.menu, h);
  return h;
}

namespace {

// Turns a palette image into a QIcon; a null or empty image gives a null icon. The palette value
// 0xFF000000 marks transparency, while 0x00000000 comes out as opaque black. A pixel that is
// missing, or whose index lies beyond the palette, stays transparent.
QIcon IconFrom(const plat::IconImage* icon) {
  if (!icon || icon->width <= 0 || icon->height <= 0) return {};
  QImage img(icon->width, icon->height, QImage::Format_ARGB32);
  for (int y = 0; y < icon->height; ++y)
    for (int x = 0; x < icon->width; ++x) {
      // Rows are stored one after another from the top: in an image 16 wide, x = 3, y = 2 is pixel
      // 35. The product is formed in size_t so that it does not overflow int.
      const std::size_t i =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(icon->width) + static_cast<std::size_t>(x);
      std::uint32_t argb = 0;  // transparent
      if (i < icon->pixels.size() && icon->pixels[i] < icon->palette.size()) {
        const std::uint32_t c = icon->palette[icon->pixels[i]];
        if (c != 0xFF000000u) argb = 0xFF000000u | (c & 0xFFFFFFu);
      }
      img.setPixel(x, y, argb);
    }
  return QIcon(QPixmap::fromImage(img));
}

// Centre wins when both alignment bits are set; with neither, the text goes to the left.
Qt::Alignment HorizontalAlignment(std::uint32_t style) {
  if (style & st::kCenter) return Qt::AlignHCenter;
  if (style & st::kRight) return Qt::AlignRight;
  return Qt::AlignLeft;
}

// The scroll code a slider action stands for; a move is a track while the thumb
// is held. None for an action that moves nothing.
std::optional<unsigned> ScrollCode(int action, bool thumbDown) {
  static constexpr std::pair<int, unsigned> kCodes[] = {
      {QAbstractSlider::SliderSingleStepAdd, plat::kSbLineRight},
      {QAbstractSlider::SliderSingleStepSub, plat::kSbLineLeft},
      {QAbstractSlider::SliderPageStepAdd, plat::kSbPageRight},
      {QAbstractSlider::SliderPageStepSub, plat::kSbPageLeft},
      {QAbstractSlider::SliderToMinimum, plat::kSbLeft},
      {QAbstractSlider::SliderToMaximum, plat::kSbRight},
  };
  // The same Qt action arises during a drag and outside one, so it cannot be in the table: the
  // state of the thumb decides the code.
  if (action == QAbstractSlider::SliderMove) return thumbDown ? plat::kSbThumbTrack : plat::kSbThumbPosition;
  for (const auto& [a, code] : kCodes)
    if (a == action) return code;
  return std::nullopt;
}

class View;

// A drop-down list drawn with the style's frame and arrow but a narrow text
// margin, so that a field sized for the platform's combo box shows its whole text.
class ListCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  // The style is asked for the frame and arrow alone, and the text is drawn here, starting 3
  // pixels from the left edge. Item icons are not drawn.
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QString text = opt.currentText;
    opt.currentText.clear();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
    QRect field = rect().adjusted(3, 0, 0, 0);
    // QRect's right edge is inclusive, so this is the last pixel column before the arrow.
    field.setRight(arrow.left() - 1);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(field, Qt::AlignLeft | Qt::AlignVCenter, text);
  }
};

// The top-level window of a dialog: keys the dialog manager handles (Escape,
// Enter), the caption's close button, and file drops.
class DialogWindow : public QWidget {
 public:
  DialogWindow(plat::Window dlg, View* view, QWidget* parent, Qt::WindowFlags flags)
      : QWidget(parent, flags), dlg_(dlg), view_(view) {}

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;
  // Receives keys that no control consumed. The window itself has no Binding, so in HandleKey just
  // the Escape and Enter rules can apply.
  void keyPressEvent(QKeyEvent* e) override {
    if (!HandleKey(this, e)) QWidget::keyPressEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    // The dialog procedure decides whether the window goes.
    e->ignore();
    // The same command as Escape, so both ways of dismissing a dialog take one path through its
    // procedure.
    plat::UserCommand(dlg_, plat::kIdCancel);
  }
  void dragEnterEvent(QDragEnterEvent* e) override { AnswerDrag(e); }
  void dragMoveEvent(QDragMoveEvent* e) override { AnswerDrag(e); }
  void dropEvent(QDropEvent* e) override;

 private:
  bool HandleKey(QObject* obj, QKeyEvent* e);
  // Asked anew on enter, on move and on drop, so the answer follows the dialog's current setting.
  // One local file among the URLs is enough; dropEvent leaves the others out.
  bool AcceptsDrop(const QMimeData* mime) const {
    if (!plat::AcceptsFiles(dlg_) || !mime || !mime->hasUrls()) return false;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
  }
  // Serves both enter and move events, since QDragEnterEvent derives from QDragMoveEvent.
  void AnswerDrag(QDragMoveEvent* e) const {
    if (AcceptsDrop(e->mimeData()))
      e->acceptProposedAction();
    else
      e->ignore();
  }

  plat::Window dlg_;
  // Not owned: the View owns this window and deletes it in its destructor.
  View* view_;
};

// Ties a model control to its widget. "widget" is set for each control, together with the one
// typed pointer that fits its kind; the rest stay null, and code finds the kind by testing them.
// None of the pointers owns its widget: the widgets are children of the dialog's client area and
// go with the window.
struct Binding {
  plat::Window ctl = nullptr;
  QWidget* widget = nullptr;
  QLineEdit* line = nullptr;
  QPlainTextEdit* text = nullptr;
  QLabel* label = nullptr;
  QPushButton* push = nullptr;
  QCheckBox* check = nullptr;
  QComboBox* combo = nullptr;
  ListView* list = nullptr;
  QSlider* slider = nullptr;
  // Single-line field that takes digits; HandleKey filters typing into it.
  bool number = false;
  // Multi-line field in which Enter makes a line break instead of going to the dialog.
  bool wantReturn = false;
};

// The Qt side of one dialog. The constructor creates the window and its widgets; afterwards the
// model's notifications look up the Binding by control handle, and a handle without one is
// ignored.
class View : public plat::DialogView {
 public:
  explicit View(plat::Window dlg);
  // Deleting the window also deletes the child widgets and ends the signal connections, which use
  // the window as their context object.
  ~View() override { delete window_; }

  DialogWindow* window() const { return window_; }
  // The pointer leads into bindings_ and stays valid once Build is done, because nothing is added
  // to the vector after that.
  const Binding* BindingOf(plat::Window ctl) const {
    auto it = byCtl_.find(ctl);
    return it == byCtl_.end() ? nullptr : &bindings_[it->second];
  }
  const Binding* BindingOfWidget(const QObject* w) const {
    auto it = byWidget_.find(w);
    return it == byWidget_.end() ? nullptr : &bindings_[it->second];
  }
  void FlushLists() {
    for (const Binding& b : bindings_)
      if (b.list) b.list->adapter()->Flush();
  }
  void ApplyPlacement();

  // plat::DialogView.
  void TextChanged(plat::Window ctl) override;
  void CheckChanged(plat::Window ctl) override {
    if (const Binding* b = BindingOf(ctl); b && b->check) {
      // AddControl's click handler calls this too, to put back the model's mark after Qt has
      // toggled the box.
      const QSignalBlocker block(b->check);
      b->check->setChecked(plat::IsChecked(ctl));
    }
  }
  void ComboChanged(plat::Window ctl) override;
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
  void SelectionChanged(plat::Window list) override {
    // Passes no selection on; it just asks for a repaint.
    if (ListView* v = ListOf(list)) v->viewport()->update();
  }
  void ColumnsChanged(plat::Window list) override {
    if (ListView* v = ListOf(list)) v->SyncColumns();
  }
  void TrackbarChanged(plat::Window bar) override;
  void MenuChanged(plat::Window dlg) override {
    (void)dlg;
    SyncMenu();
  }
  void IconChanged(plat::Window dlg) override { window_->setWindowIcon(IconFrom(plat::SmallIconOf(dlg))); }
  void PlacementChanged(plat::Window dlg) override {
    (void)dlg;
    ApplyPlacement();
  }
  void RedrawLockChanged(plat::Window dlg, bool locked) override {
    (void)dlg;
    // The adapters are switched before the window, so when the lock ends they are released by the
    // time Qt repaints: enabling updates again schedules a repaint by itself.
    for (const Binding& b : bindings_)
      if (b.list) b.list->adapter()->SetHeld(locked);
    window_->setUpdatesEnabled(!locked);
  }
  void Repaint(plat::Window dlg) override {
    (void)dlg;
    // Flushed before the repaint is requested, so that the paint comes after the flush.
    FlushLists();
    window_->update();
  }

 private:
  // Null for an unknown handle and for a control that is not a list, so a list notification for
  // either does nothing.
  ListView* ListOf(plat::Window list) const {
    const Binding* b = BindingOf(list);
    return b ? b->list : nullptr;
  }
  void Build();
  void BuildMenu(QVBoxLayout* layout);
  void AddControl(plat::Window ctl, const plat::ControlTemplate* ct, QWidget* client, const QFont& font);
  void SyncText(const Binding& b);
  // SyncText once the event loop turns.
  void SyncTextLater(plat::Window ctl, QWidget* widget);
  void SyncCombo(const Binding& b);
  void SyncTrack(const Binding& b);
  void SyncMenu();

  plat::Window dlg_;
  DialogWindow* window_ = nullptr;
  // In the order of the model's controls. The two maps below store indices into it, so entries
  // must not be removed or reordered.
  std::vector<Binding> bindings_;
  std::unordered_map<plat::Window, std::size_t> byCtl_;
  std::unordered_map<const QObject*, std::size_t> byWidget_;
  // Menu actions with their command ids, without the separators; SyncMenu walks this list.
  std::vector<std::pair<QAction*, int>> actions_;
  // The first tab stop with a non-empty size, null if there is none; it gets the focus when the
  // dialog first appears.
  QWidget* firstTabStop_ = nullptr;
  bool shown_ = false;
  bool syncingText_ = false;  // a text widget is being written from its model
  bool userEditing_ = false;  // inside a text widget's own change signal
};

// The views that exist now, by dialog. The pointers do not own: ShowDialog adds an entry, and
// DestroyView removes it before deleting the view.
std::unordered_map<plat::Window, View*>& Views() {
  static std::unordered_map<plat::Window, View*> views;
  return views;
}

View* FindView(plat::Window dlg) {
  auto it = Views().find(dlg);
  return it == Views().end() ? nullptr : it->second;
}

// ---- DialogWindow -----------------------------------------------------------

bool DialogWindow::HandleKey(QObject* obj, QKeyEvent* e) {
  // Qt sets the keypad modifier for Enter on the numeric pad; left in, that key would count as
  // modified and be turned away.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const Binding* b = view_->BindingOfWidget(obj);
  switch (e->key()) {
    case Qt::Key_Escape:
      if (mods != Qt::NoModifier) return false;
      plat::UserCommand(dlg_, plat::kIdCancel);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (mods != Qt::NoModifier && mods != Qt::ShiftModifier) return false;
      // A focused button is pressed by Enter, rather than the dialog being told of the key.
      // Buttons have autoDefault off, so QPushButton would not do this itself.
      if (b && b->push) {
        plat::UserClick(b->ctl);
        return true;
      }
      if (b && b->text && b->wantReturn) return false;  // a line break
      // The model is handed the key and decides what Enter means for this dialog.
      plat::UserEnterKey(dlg_);
      return true;
    default:
      break;
  }
  // Combinations with Ctrl, Alt or Meta pass, so shortcuts such as paste still reach the field;
  // pasted text is judged by the model once it has been inserted.
  if (b && b->number && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    // A digits-only field refuses every typed character that is not a digit.
    const QString t = e->text();
    // Keys with no text or with control characters, such as the arrows or Backspace, are not
    // printable and go through. "5" passes too, while "a" and the full-width "５" are refused with
    // a beep.
    const bool printable = !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isPrint(); });
    if (printable && !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
      QApplication::beep();
      return true;
    }
  }
  return false;
}

// AddControl installs this filter on each control, so a key is seen here before the control gets
// it. Returning true keeps it from the control; false lets the control handle it normally.
bool DialogWindow::eventFilter(QObject* obj, QEvent* ev) {
  if (ev->type() == QEvent::KeyPress) return HandleKey(obj, static_cast<QKeyEvent*>(ev));
  return QWidget::eventFilter(obj, ev);
}

void DialogWindow::dropEvent(QDropEvent* e) {
  if (!AcceptsDrop(e->mimeData())) {
    e->ignore();
    return;
  }
  // Collected now, because the event and its data do not outlive this call.
  std::vector<std::string> paths;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths.push_back(PathFromQt(u.toLocalFile()));
  e->acceptProposedAction();
  // Handled after the drag has finished, so that the file manager is not held
  // while the dialog loads and shows its message.
  QPointer<DialogWindow> self(this);
  plat::Window dlg = dlg_;
  // The timer is dropped if the window is deleted first. The lookup also makes sure that the
  // dialog still has a registered view before the model is called.
  QTimer::singleShot(0, this, [self, dlg, paths] {
    if (self && FindView(dlg)) plat::UserDropFiles(dlg, paths);
  });
}

// ---- View -------------------------------------------------------------------

View::View(plat::Window dlg) : dlg_(dlg) { Build(); }

// Runs inside the constructor, before the view is attached to the model, so no notification can
// fill anything in: the starting state is read from the model directly. The window stays hidden
// until ApplyPlacement.
void View::Build() {
  const plat::DialogTemplate* t = plat::DialogTemplateOf(dlg_);
  QWidget* parent = nullptr;
  // The owner's window becomes the Qt parent, if the owner has a view. Qt deletes children with
  // their parent, so an owned dialog's view has to be destroyed before its owner's.
  if (View* owner = FindView(plat::OwnerOf(dlg_))) parent = owner->window();
  // With CustomizeWindowHint Qt adds no caption parts of its own; the buttons are those named here
  // and below, and there is no maximise button.
  Qt::WindowFlags flags =
      (parent ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  if (t && (t->style & st::kSysMenu)) flags |= Qt::WindowSystemMenuHint;
  if (t && (t->style & st::kMinimizeBox)) flags |= Qt::WindowMinimizeButtonHint;
  window_ = new DialogWindow(dlg_, this, parent, flags);
  // The owner takes no input while its dialog runs.
  if (parent) window_->setWindowModality(Qt::WindowModal);
  // The View deletes the window, so closing must not.
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  window_->setAcceptDrops(true);
  window_->setWindowTitle(ToQt(plat::WindowText(dlg_)));
  window_->setWindowIcon(IconFrom(plat::SmallIconOf(dlg_)));

  QFont font = t ? TemplateFont(*t) : QApplication::font();
  int bx = 6, by = 12;
  if (t) plat::CurrentHost().BaseUnits(*t, &bx, &by);

  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The window takes the size of the client area plus the menu bar, and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  BuildMenu(layout);

  auto* client = new QWidget(window_);
  client->setFont(font);
  // Template sizes are in dialog units: a quarter of the base width and an eighth of the base
  // height. With base units 6 and 12, a template of 200 by 100 gives 200 * 6 / 4 = 300 by 100 * 12
  // / 8 = 150 pixels.
  if (t) client->setFixedSize(t->width * bx / 4, t->height * by / 8);
  layout->addWidget(client);

  const auto& controls = plat::ControlsOf(dlg_);
  bindings_.reserve(controls.size());
  for (std::size_t i = 0; i < controls.size(); ++i) {
    // Controls and template entries are paired by position. A control without an entry gets null,
    // and AddControl then treats its extended style as 0.
    const plat::ControlTemplate* ct = t && i < t->controls.size() ? &t->controls[i] : nullptr;
    AddControl(controls[i], ct, client, font);
  }
  // Tab order: template order among the tab stops.
  QWidget* prev = nullptr;
  for (const Binding& b : bindings_) {
    if (!(plat::StyleOf(b.ctl) & st::kTabStop)) continue;
    // Qt chains the order pair by pair, so the calls must run front to back: for stops A, B, C
    // they are (A, B) and then (B, C).
    if (prev) QWidget::setTabOrder(prev, b.widget);
    prev = b.widget;
  }
  SyncMenu();
}

void View::BuildMenu(QVBoxLayout* layout) {
  plat::Menu menu = plat::GetMenu(dlg_);
  const plat::MenuTemplate* mt = plat::MenuTemplateOf(menu);
  if (!mt) return;
  auto* bar = new QMenuBar(window_);
  // Keeps the bar inside the window, where MenuBarHeight counted it.
  bar->setNativeMenuBar(false);
  bar->setObjectName(QStringLiteral("menubar"));
  for (const plat::MenuPopupTemplate& p : mt->popups) {
    QMenu* popup = bar->addMenu(QString::fromUtf8(p.title));
    for (const plat::MenuItemTemplate& item : p.items) {
      // A separator is an item with neither an id nor a text.
      if (item.id == 0 && !item.text) {
        popup->addSeparator();
        continue;
      }
      QAction* action = popup->addAction(QString::fromUtf8(item.text ? item.text : ""));
      action->setObjectName(QStringLiteral("menu_%1").arg(item.id));
      const int id = item.id;
      QObject::connect(action, &QAction::triggered, window_, [this, id] {
        plat::UserCommand(dlg_, id);
        // Qt toggled a checkable item by itself; the marks are the model's.
        if (FindView(dlg_) == this) SyncMenu();
      });
      actions_.emplace_back(action, id);
    }
  }
  // The layout places the bar above the client area, so the controls' coordinates, which start at
  // the client's corner, are not shifted by it.
  layout->setMenuBar(bar);
}

// Creates the widget for a control's kind, fills it from the model, connects its signals and
// registers the Binding. Handlers capture the control handle and look the Binding up again, since
// "b" here is a local that is copied into the vector at the end.
void View::AddControl(plat::Window ctl, const plat::ControlTemplate* ct, QWidget* client, const QFont& font) {
  Binding b;
  b.ctl = ctl;
  const std::uint32_t style = plat::StyleOf(ctl);
  const std::uint32_t ex = ct ? ct->exStyle : 0;
  const bool framed = (style & st::kBorder) || (ex & plat::exstyle::kClientEdge);
  const plat::Rect r = plat::GetWindowRect(ctl);
  const QString text = ToQt(plat::WindowText(ctl));
  switch (plat::KindOf(ctl)) {
    case plat::ControlKind::Edit:
      if (style & st::kMultiline) {
        auto* te = new QPlainTextEdit(client);
        te->setFrameShape(framed ? QFrame::StyledPanel : QFrame::NoFrame);
        te->setLineWrapMode((style & st::kAutoHScroll) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        te->setVerticalScrollBarPolicy((style & st::kVScroll) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        te->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        te->setTabChangesFocus(true);
        // With drops off, a file dragged over the field goes on to the dialog window. The viewport
        // is a widget of its own and needs the same setting.
        te->setAcceptDrops(false);
        te->viewport()->setAcceptDrops(false);
        // Set before the signal is connected, so the first text is not reported to the model as an
        // edit.
        te->setPlainText(ModelLinesToQt(plat::WindowText(ctl)));
        b.text = te;
        b.wantReturn = (style & st::kWantReturn) != 0;
        QObject::connect(te, &QPlainTextEdit::textChanged, window_, [this, ctl, te] {
          // QPlainTextEdit has no signal for user edits alone: textChanged also fires when
          // SyncText writes, and this flag tells the two apart.
          if (syncingText_) return;
          // What the model made of a taken text (a character the code page lacks)
          // comes back through TextChanged; a refused one is taken back here.
          userEditing_ = true;
          // The model may call TextChanged during this call, that is, inside the widget's own
          // signal; userEditing_ makes SyncText postpone its write then.
          const bool taken = plat::UserEditText(ctl, QtLinesToModel(te->toPlainText()));
          userEditing_ = false;
          if (!taken) SyncTextLater(ctl, te);
        });
        b.widget = te;
      } else {
        auto* le = new QLineEdit(text, client);
        le->setFrame(framed);
        le->setAlignment(HorizontalAlignment(style) | Qt::AlignVCenter);
        le->setAcceptDrops(false);
        le->setTextMargins(0, 0, 0, 0);
        b.number = (style & st::kNumber) != 0;
        // A hint to on-screen keyboards and input methods, not a check; HandleKey and the model do
        // the refusing.
        if (b.number) le->setInputMethodHints(Qt::ImhDigitsOnly);
        // textEdited does not fire for setText, so writing the model's text back from inside this
        // handler cannot start it again.
        QObject::connect(le, &QLineEdit::textEdited, window_, [this, ctl](const QString& now) {
          userEditing_ = true;
          plat::UserEditText(ctl, FromQt(now));
          userEditing_ = false;
          // The field shows the model's text: the old one when the edit was
          // refused (a paste with a letter into a digits-only field), or what the
          // dialog made of it (the minute guard empties "60").
          if (const Binding* bb = BindingOf(ctl)) SyncText(*bb);
        });
        b.line = le;
        b.widget = le;
      }
      break;
    case plat::ControlKind::Static: {
      auto* label = new QLabel(text, client);
      // Keeps Qt from reading markup into the text: "<b>" is shown as typed.
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(HorizontalAlignment(style) | Qt::AlignTop);
      label->setFocusPolicy(Qt::NoFocus);
      b.label = label;
      b.widget = label;
      break;
    }
    case plat::ControlKind::Button: {
      auto* button = new QPushButton(text, client);
      // HandleKey deals with Enter, so Qt's own default-button handling stays off.
      button->setAutoDefault(false);
      button->setDefault(false);
      QObject::connect(button, &QPushButton::clicked, window_, [ctl] { plat::UserClick(ctl); });
      b.push = button;
      b.widget = button;
      break;
    }
    case plat::ControlKind::CheckBox: {
      auto* check = new QCheckBox(text, client);
      check->setChecked(plat::IsChecked(ctl));
      // "clicked" rather than "toggled": setChecked from CheckChanged must not look like a click
      // by the user.
      QObject::connect(check, &QCheckBox::clicked, window_, [this, ctl] {
        plat::UserClick(ctl);
        // Qt toggled the box by itself; the mark is the model's.
        CheckChanged(ctl);
      });
      b.check = check;
      b.widget = check;
      break;
    }
    case plat::ControlKind::ComboBox: {
      auto* combo = new ListCombo(client);
      combo->setEditable(false);
      combo->setFont(font);
      // "activated" fires when the user picks an item, even the current one again, and not when
      // SyncCombo sets the index.
      QObject::connect(combo, &QComboBox::activated, window_,
                       [ctl](int index) { plat::UserSelectCombo(ctl, index); });
      b.combo = combo;
      b.widget = combo;
      break;
    }
    case plat::ControlKind::ListView: {
      auto* list = new ListView(ctl, client);
      list->setFont(font);
      list->setFrameShape(framed ? QFrame::StyledPanel : QFrame::NoFrame);
      list->SyncColumns();
      b.list = list;
      b.widget = list;
      break;
    }
    case plat::ControlKind::Trackbar: {
      auto* slider = new QSlider(Qt::Horizontal, client);
      slider->setSingleStep(1);
      slider->setTracking(true);
      // Sends sliderPosition, not value: when actionTriggered fires, Qt has moved the position but
      // not yet the value. One step right from 10 reports 11 while value() still says 10. The
      // end-of-scroll message carries the position the model has settled on.
      const auto scrolled = [ctl, slider](unsigned code) {
        plat::UserScroll(ctl, slider->sliderPosition(), code);
        // A drag ends with its release; every other move ends at once.
        if (code != plat::kSbThumbTrack) plat::UserScroll(ctl, plat::TrackGetPos(ctl), plat::kSbEndScroll);
      };
      QObject::connect(slider, &QAbstractSlider::actionTriggered, window_, [scrolled, slider](int action) {
        if (const std::optional<unsigned> code = ScrollCode(action, slider->isSliderDown())) scrolled(*code);
      });
      // A whole drag therefore reports thumb-track codes while it moves, then one thumb-position
      // code, then the end of the scroll.
      QObject::connect(slider, &QAbstractSlider::sliderReleased, window_,
                       [scrolled] { scrolled(plat::kSbThumbPosition); });
      b.slider = slider;
      b.widget = slider;
      break;
    }
  }
  QWidget* w = b.widget;
  w->setObjectName(QStringLiteral("ctl_%1").arg(plat::GetDlgCtrlId(ctl)));
  int height = r.bottom - r.top;
  if (b.combo) {
    // The template's height includes the dropped-down list.
    const int closed = std::min(height, b.combo->sizeHint().height());
    // A row is taken as the font height plus 2 pixels. With a template height of 100, a closed box
    // of 20 and a font height of 12, the list shows (100 - 20) / 14 = 5 rows before it scrolls.
    const int item = std::max(1, QFontMetrics(font).height() + 2);
    b.combo->setMaxVisibleItems(std::max(1, (height - closed) / item));
    height = closed;
  }
  w->setGeometry(r.left, r.top, r.right - r.left, height);
  if (plat::KindOf(ctl) != plat::ControlKind::Static) {
    // Tab reaches tab stops only; the others take the focus when clicked.
    const bool tabStop = (style & st::kTabStop) != 0;
    // A control without area takes no focus at all; otherwise the focus could rest on something
    // the user cannot see.
    const bool sized = r.right > r.left && r.bottom > r.top;
    w->setFocusPolicy(!sized ? Qt::NoFocus : tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    if (tabStop && sized && !firstTabStop_) firstTabStop_ = w;
  }
  w->setAcceptDrops(false);
  w->setVisible(plat::IsWindowVisible(ctl));
  w->installEventFilter(window_);
  const std::size_t index = bindings_.size();
  bindings_.push_back(b);
  byCtl_.emplace(ctl, index);
  byWidget_.emplace(w, index);
  // The first fill uses the same functions as later changes, so both follow the same rules.
  if (b.combo) SyncCombo(b);
  if (b.slider) SyncTrack(b);
}

// The dialog's own handle stands for the caption; any other is looked up among the controls.
void View::TextChanged(plat::Window ctl) {
  if (ctl == dlg_) {
    window_->setWindowTitle(ToQt(plat::WindowText(dlg_)));
    return;
  }
  if (const Binding* b = BindingOf(ctl)) SyncText(*b);
}

void View::SyncText(const Binding& b) {
  const std::string& bytes = plat::WindowText(b.ctl);
  if (b.line) {
    const QString now = ToQt(bytes);
    // Writing an unchanged text would needlessly lose the selection and the undo history.
    if (b.line->text() == now) return;
    const int pos = b.line->cursorPosition();
    const QSignalBlocker block(b.line);
    b.line->setText(now);
    // Keeps the cursor where it was, or at the end if the text got shorter: position 5 in a new
    // text of 3 characters becomes 3.
    b.line->setCursorPosition(std::min(pos, static_cast<int>(now.size())));
  } else if (b.text) {
    const QString now = ModelLinesToQt(bytes);
    if (b.text->toPlainText() == now) return;
    // Replacing the document from within its own change signal is avoided; the write waits for the
    // event loop.
    if (userEditing_) {
      SyncTextLater(b.ctl, b.text);
      return;
    }
    // setPlainText fires textChanged, and the flag stops the handler in AddControl from sending
    // this text back as an edit.
    syncingText_ = true;
    b.text->setPlainText(now);
    QTextCursor cursor = b.text->textCursor();
    cursor.movePosition(QTextCursor::End);
    b.text->setTextCursor(cursor);
    syncingText_ = false;
  } else if (b.label) {
    b.label->setText(ToQt(bytes));
  } else if (b.push) {
    b.push->setText(ToQt(bytes));
  } else if (b.check) {
    b.check->setText(ToQt(bytes));
  }
}

// The text is read when the timer fires, not now, so several pending calls all end up showing the
// model's latest text.
void View::SyncTextLater(plat::Window ctl, QWidget* widget) {
  // Not inside the widget's own change notification; nothing if the widget is gone.
  QTimer::singleShot(0, widget, [this, ctl] {
    if (const Binding* b = BindingOf(ctl)) SyncText(*b);
  });
}

void View::ComboChanged(plat::Window ctl) {
  if (const Binding* b = BindingOf(ctl)) SyncCombo(*b);
}

// Rebuilds the items only when their count or a text differs, so a mere change of selection leaves
// the list intact. Qt shows no item for an index of -1.
void View::SyncCombo(const Binding& b) {
  const QSignalBlocker block(b.combo);
  const int n = plat::ComboCount(b.ctl);
  bool same = b.combo->count() == n;
  for (int i = 0; same && i < n; ++i) same = b.combo->itemText(i) == ToQt(plat::ComboItem(b.ctl, i));
  if (!same) {
    b.combo->clear();
    for (int i = 0; i < n; ++i) b.combo->addItem(ToQt(plat::ComboItem(b.ctl, i)));
  }
  b.combo->setCurrentIndex(plat::ComboGetCurSel(b.ctl));
}

void View::TrackbarChanged(plat::Window bar) {
  if (const Binding* b = BindingOf(bar)) SyncTrack(*b);
}

void View::SyncTrack(const Binding& b) {
  QSlider* s = b.slider;
  const QSignalBlocker block(s);
  const int lo = plat::TrackMin(b.ctl);
  // A maximum below the minimum shrinks the range to one value: 5 and 0 give 5 to 5.
  const int hi = std::max(lo, plat::TrackMax(b.ctl));
  // The range comes before the value below, because Qt clamps a value to the range in force.
  s->setRange(lo, hi);
  s->setPageStep(std::max(1, plat::TrackPageSize(b.ctl)));
  const int freq = plat::TrackTicFreq(b.ctl);
  const bool ticks = (plat::StyleOf(b.ctl) & st::kAutoTicks) && freq > 0;
  s->setTickPosition(ticks ? QSlider::TicksBelow : QSlider::NoTicks);
  // For an interval of 0 Qt would pick a spacing of its own, hence at least 1.
  s->setTickInterval(std::max(1, freq));
  // The user's drag wins over the position timer until the thumb is released.
  if (!s->isSliderDown()) s->setValue(plat::TrackGetPos(b.ctl));
}

// An item is checkable only while it is marked, so an unmarked one shows no empty box.
// setCheckable has to come first, since Qt ignores setChecked(true) on an action that is not
// checkable.
void View::SyncMenu() {
  plat::Menu menu = plat::GetMenu(dlg_);
  for (auto& [action, id] : actions_) {
    const bool checked = plat::IsMenuItemChecked(menu, id);
    const QSignalBlocker block(action);
    action->setCheckable(checked);
    action->setChecked(checked);
  }
}

// Takes the position and visibility from the model but not the size, which the layout fixes. The
// move comes before the show, so the window does not first appear elsewhere.
void View::ApplyPlacement() {
  const plat::Rect r = plat::GetWindowRect(dlg_);
  window_->move(r.left, r.top);
  if (!plat::IsWindowVisible(dlg_)) {
    window_->hide();
    return;
  }
  // Done on the first showing alone; later placement changes leave the focus where the user put
  // it.
  if (!shown_ && firstTabStop_) firstTabStop_->setFocus(Qt::OtherFocusReason);
  window_->show();
  window_->raise();
  window_->activateWindow();
  shown_ = true;
}

}  // namespace

// For a dialog that already has a view, returns its window unchanged: it is neither placed again
// nor raised.
QWidget* ShowDialog(plat::Window dlg) {
  if (View* v = FindView(dlg)) return v->window();
  auto* view = new View(dlg);
  // Entered in the map before the model is attached and the window shown, so that FindView already
  // succeeds for whatever those steps set off.
  Views()[dlg] = view;
  plat::SetDialogView(dlg, view);
  view->ApplyPlacement();
  return view->window();
}

void DestroyView(plat::Window dlg) {
  View* view = FindView(dlg);
  if (!view) return;
  // Detaches only if the model still points to this view, so a different view set since then is
  // left in place.
  if (plat::DialogViewOf(dlg) == view) plat::SetDialogView(dlg, nullptr);
  // Removed from the map before the window is hidden and deleted, so a lookup during the teardown
  // no longer finds this view.
  Views().erase(dlg);
  view->window()->hide();
  delete view;
}

// Null when the dialog has no view.
QWidget* ViewWidget(plat::Window dlg) {
  View* v = FindView(dlg);
  return v ? v->window() : nullptr;
}

// Finds the view through the control's parent dialog; null when that dialog has no view or the
// view has no Binding for the control.
QWidget* ControlWidget(plat::Window ctl) {
  View* v = FindView(plat::ParentOf(ctl));
  if (!v) return nullptr;
  const Binding* b = v->BindingOf(ctl);
  return b ? b->widget : nullptr;
}

}  // namespace qtfront
