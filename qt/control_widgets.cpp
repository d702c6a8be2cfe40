// The widgets of a dialog's controls, one class a kind.
#include "qt/control_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

#include "qt/fonts.h"
#include "qt/list_view.h"
#include "qt/text.h"
#include "qt/timeline_widget.h"

namespace qtfront {

namespace st = plat::style;

void Control::Place(const plat::Rect& r) { widget_->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top); }

namespace {

Qt::Alignment HorizontalAlignment(std::uint32_t style) {
  if (style & st::kCenter) return Qt::AlignHCenter;
  if (style & st::kRight) return Qt::AlignRight;
  return Qt::AlignLeft;
}

// A single-line edit. After each edit the field shows the model's text: the old
// one when the edit was refused (a paste with a letter into a digits-only field),
// or what the dialog made of it (the minute guard empties "60").
class LineEditControl : public Control {
 public:
  LineEditControl(plat::Window ctl, QLineEdit* edit, std::uint32_t style, bool framed)
      : Control(ctl, edit), edit_(edit), digitsOnly_((style & st::kNumber) != 0) {
    edit->setFrame(framed);
    edit->setAlignment(HorizontalAlignment(style) | Qt::AlignVCenter);
    edit->setAcceptDrops(false);
    edit->setTextMargins(0, 0, 0, 0);
    if (digitsOnly_) edit->setInputMethodHints(Qt::ImhDigitsOnly);
    // Every change that is not the model's own: typed, pasted, or set by an assistive
    // tool through the accessibility interface (which sends no textEdited).
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this](const QString& now) {
      plat::UserEditUtf8(this->ctl(), QtToUtf8(now));
      Sync();
    });
  }

  void Sync() override {
    const QString now = Utf8ToQt(plat::EditTextUtf8(ctl()));
    if (edit_->text() == now) return;
    const int pos = edit_->cursorPosition();
    const QSignalBlocker block(edit_);
    edit_->setText(now);
    edit_->setCursorPosition(std::min(pos, static_cast<int>(now.size())));
  }
  bool DigitsOnly() const override { return digitsOnly_; }

 private:
  QLineEdit* edit_;
  bool digitsOnly_;
};

// A multi-line edit. A typed text the model's charset cannot hold stays as typed
// (the model keeps it beside its bytes); a refused one is taken back.
class TextEditControl : public Control {
 public:
  TextEditControl(plat::Window ctl, QPlainTextEdit* edit, std::uint32_t style, bool framed)
      : Control(ctl, edit), edit_(edit), wantReturn_((style & st::kWantReturn) != 0) {
    edit->setFrameShape(framed ? QFrame::StyledPanel : QFrame::NoFrame);
    edit->setLineWrapMode((style & st::kAutoHScroll) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy((style & st::kVScroll) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setTabChangesFocus(true);
    edit->setAcceptDrops(false);
    edit->viewport()->setAcceptDrops(false);
    edit->setPlainText(EditLinesToQt(ctl));
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this] {
      if (syncing_) return;
      userEditing_ = true;
      const bool taken = plat::UserEditUtf8(this->ctl(), QtLinesToUtf8(edit_->toPlainText()));
      userEditing_ = false;
      if (!taken) SyncLater();
    });
  }

  void Sync() override {
    const QString now = EditLinesToQt(ctl());
    if (edit_->toPlainText() == now) return;
    if (userEditing_) {
      SyncLater();
      return;
    }
    syncing_ = true;
    edit_->setPlainText(now);
    QTextCursor cursor = edit_->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit_->setTextCursor(cursor);
    syncing_ = false;
  }
  ReturnKey OnReturn() const override { return wantReturn_ ? ReturnKey::LineBreak : ReturnKey::Dialog; }

 private:
  // Not inside the widget's own change notification; nothing if the widget is gone.
  void SyncLater() {
    QTimer::singleShot(0, edit_, [this] { Sync(); });
  }

  QPlainTextEdit* edit_;
  bool wantReturn_;
  bool syncing_ = false;      // the widget is being written from its model
  bool userEditing_ = false;  // inside the widget's own change signal
};

class LabelControl : public Control {
 public:
  LabelControl(plat::Window ctl, QLabel* label, std::uint32_t style) : Control(ctl, label), label_(label) {
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(HorizontalAlignment(style) | Qt::AlignTop);
    label->setFocusPolicy(Qt::NoFocus);
  }
  void Sync() override { label_->setText(ToQt(plat::WindowText(ctl()))); }

 private:
  QLabel* label_;
};

class PushButtonControl : public Control {
 public:
  PushButtonControl(plat::Window ctl, QPushButton* button) : Control(ctl, button), button_(button) {
    button->setAutoDefault(false);
    button->setDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [ctl] { plat::UserClick(ctl); });
  }
  void Sync() override { button_->setText(ToQt(plat::WindowText(ctl()))); }
  ReturnKey OnReturn() const override { return ReturnKey::Click; }

 private:
  QPushButton* button_;
};

class CheckBoxControl : public Control {
 public:
  CheckBoxControl(plat::Window ctl, QCheckBox* check) : Control(ctl, check), check_(check) {
    QObject::connect(check, &QCheckBox::clicked, check, [this] {
      plat::UserClick(this->ctl());
      // Qt toggled the box by itself; the mark is the model's.
      Sync();
    });
  }
  void Sync() override {
    const QSignalBlocker block(check_);
    check_->setText(ToQt(plat::WindowText(ctl())));
    check_->setChecked(plat::IsChecked(ctl()));
  }

 private:
  QCheckBox* check_;
};

// A drop-down list drawn with the style's frame and arrow but a narrow text
// margin, so that a field sized for the platform's combo box shows its whole text.
class ListCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QString text = opt.currentText;
    opt.currentText.clear();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
    QRect field = rect().adjusted(3, 0, 0, 0);
    field.setRight(arrow.left() - 1);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(field, Qt::AlignLeft | Qt::AlignVCenter, text);
  }
};

class ComboBoxControl : public Control {
 public:
  ComboBoxControl(plat::Window ctl, ListCombo* combo, const QFont& font) : Control(ctl, combo), combo_(combo) {
    combo->setEditable(false);
    combo->setFont(font);
    QObject::connect(combo, &QComboBox::activated, combo, [ctl](int index) { plat::UserSelectCombo(ctl, index); });
  }

  void Sync() override {
    const QSignalBlocker block(combo_);
    const int n = plat::ComboCount(ctl());
    bool same = combo_->count() == n;
    for (int i = 0; same && i < n; ++i) same = combo_->itemText(i) == ToQt(plat::ComboItem(ctl(), i));
    if (!same) {
      combo_->clear();
      for (int i = 0; i < n; ++i) combo_->addItem(ToQt(plat::ComboItem(ctl(), i)));
    }
    combo_->setCurrentIndex(plat::ComboGetCurSel(ctl()));
  }

  // The template's height includes the dropped-down list.
  void Place(const plat::Rect& r) override {
    const int height = r.bottom - r.top;
    const int closed = std::min(height, combo_->sizeHint().height());
    const int item = std::max(1, QFontMetrics(combo_->font()).height() + 2);
    combo_->setMaxVisibleItems(std::max(1, (height - closed) / item));
    combo_->setGeometry(r.left, r.top, r.right - r.left, closed);
  }

 private:
  ListCombo* combo_;
};

class ListViewControl : public Control {
 public:
  ListViewControl(plat::Window ctl, ListView* list, const QFont& font, bool framed) : Control(ctl, list), list_(list) {
    list->setFont(font);
    list->setFrameShape(framed ? QFrame::StyledPanel : QFrame::NoFrame);
    // Tab leaves the table for the next control instead of moving between cells.
    list->setTabKeyNavigation(false);
    list->SyncColumns();
  }
  ListView* list() const override { return list_; }
  // A resize that changes the list's size may change its last column's width too.
  void Place(const plat::Rect& r) override {
    Control::Place(r);
    list_->ApplyColumnWidths();
  }

 private:
  ListView* list_;
};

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
  if (action == QAbstractSlider::SliderMove) return thumbDown ? plat::kSbThumbTrack : plat::kSbThumbPosition;
  for (const auto& [a, code] : kCodes)
    if (a == action) return code;
  return std::nullopt;
}

class TrackbarControl : public Control {
 public:
  TrackbarControl(plat::Window ctl, QSlider* slider) : Control(ctl, slider), slider_(slider) {
    slider->setSingleStep(1);
    slider->setTracking(true);
    const auto scrolled = [ctl, slider](unsigned code) {
      plat::UserScroll(ctl, slider->sliderPosition(), code);
      // A drag ends with its release; every other move ends at once.
      if (code != plat::kSbThumbTrack) plat::UserScroll(ctl, plat::TrackGetPos(ctl), plat::kSbEndScroll);
    };
    QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, [scrolled, slider](int action) {
      if (const std::optional<unsigned> code = ScrollCode(action, slider->isSliderDown())) scrolled(*code);
    });
    QObject::connect(slider, &QAbstractSlider::sliderReleased, slider,
                     [scrolled] { scrolled(plat::kSbThumbPosition); });
  }

  void Sync() override {
    const QSignalBlocker block(slider_);
    const int lo = plat::TrackMin(ctl());
    const int hi = std::max(lo, plat::TrackMax(ctl()));
    slider_->setRange(lo, hi);
    slider_->setPageStep(std::max(1, plat::TrackPageSize(ctl())));
    const int freq = plat::TrackTicFreq(ctl());
    const bool ticks = (plat::StyleOf(ctl()) & st::kAutoTicks) && freq > 0;
    slider_->setTickPosition(ticks ? QSlider::TicksBelow : QSlider::NoTicks);
    slider_->setTickInterval(std::max(1, freq));
    // The user's drag wins over the position timer until the thumb is released.
    if (!slider_->isSliderDown()) slider_->setValue(plat::TrackGetPos(ctl()));
  }

 private:
  QSlider* slider_;
};

std::unique_ptr<Control> MakeKind(plat::Window ctl, std::uint32_t style, bool framed, QWidget* client,
                                  const QFont& font) {
  switch (plat::KindOf(ctl)) {
    case plat::ControlKind::Edit:
      if (style & st::kMultiline)
        return std::make_unique<TextEditControl>(ctl, new QPlainTextEdit(client), style, framed);
      // Made with the model's text, so that the cursor starts where a new field's does.
      return std::make_unique<LineEditControl>(ctl, new QLineEdit(Utf8ToQt(plat::EditTextUtf8(ctl)), client), style,
                                               framed);
    case plat::ControlKind::Static:
      return std::make_unique<LabelControl>(ctl, new QLabel(client), style);
    case plat::ControlKind::Button:
      return std::make_unique<PushButtonControl>(ctl, new QPushButton(client));
    case plat::ControlKind::CheckBox:
      return std::make_unique<CheckBoxControl>(ctl, new QCheckBox(client));
    case plat::ControlKind::ComboBox:
      return std::make_unique<ComboBoxControl>(ctl, new ListCombo(client), font);
    case plat::ControlKind::ListView:
      return std::make_unique<ListViewControl>(ctl, new ListView(ctl, client), font, framed);
    case plat::ControlKind::Trackbar:
      return std::make_unique<TrackbarControl>(ctl, new QSlider(Qt::Horizontal, client));
    case plat::ControlKind::Timeline:
      return MakeTimelineControl(ctl, client);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Control> MakeControl(plat::Window ctl, const plat::ControlTemplate* ct, QWidget* client,
                                     const QFont& font) {
  const std::uint32_t style = plat::StyleOf(ctl);
  const std::uint32_t ex = ct ? ct->exStyle : 0;
  const bool framed = (style & st::kBorder) || (ex & plat::exstyle::kClientEdge);
  std::unique_ptr<Control> control = MakeKind(ctl, style, framed, client, font);
  if (!control) return nullptr;
  QWidget* w = control->widget();
  w->setObjectName(QStringLiteral("ctl_%1").arg(plat::GetDlgCtrlId(ctl)));
  if (ShowsFigures(plat::KindOf(ctl), style, ct && ct->text ? ct->text : "")) w->setFont(FigureFont(font));
  const plat::Rect r = plat::GetWindowRect(ctl);
  control->Place(r);
  if (plat::KindOf(ctl) != plat::ControlKind::Static) {
    // Tab reaches tab stops only; the others take the focus when clicked.
    const bool tabStop = (style & st::kTabStop) != 0;
    const bool sized = r.right > r.left && r.bottom > r.top;
    w->setFocusPolicy(!sized ? Qt::NoFocus : tabStop ? Qt::StrongFocus : Qt::ClickFocus);
  }
  w->setAcceptDrops(false);
  w->setVisible(plat::IsWindowVisible(ctl));
  control->Sync();
  return control;
}

}  // namespace qtfront
