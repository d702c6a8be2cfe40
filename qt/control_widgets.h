// The widgets of a dialog's controls, one class a kind: how each is made from its
// control model, what it sends back on user actions, and how it shows the model's
// state again.
#pragma once

#include <memory>

#include "winapi/window.h"

class QFont;
class QWidget;

namespace qtfront {

class ListView;

// A control's widget, bound to its control model.
class Control {
 public:
  // What Return (or Enter) does in a control.
  enum class ReturnKey {
    Dialog,     // the dialog's default action
    Click,      // clicks the control
    LineBreak,  // the widget breaks the line
  };

  Control(plat::Window ctl, QWidget* widget) : ctl_(ctl), widget_(widget) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  plat::Window ctl() const { return ctl_; }
  QWidget* widget() const { return widget_; }

  // Shows the model's state: text, mark, items, range.
  virtual void Sync() {}
  virtual ReturnKey OnReturn() const { return ReturnKey::Dialog; }
  // A field that refuses typed characters other than digits.
  virtual bool DigitsOnly() const { return false; }
  // The report list, which follows its rows through the list notifications; null
  // for the other kinds.
  virtual ListView* list() const { return nullptr; }
  // Sets the widget's geometry from the model's rectangle.
  virtual void Place(const plat::Rect& r);

 private:
  plat::Window ctl_;
  QWidget* widget_;
};

// Makes the widget of a control on a dialog's client area from the model's
// state (ct, the control's template, gives its extended styles; it may be null):
// placed, shown or hidden, with its focus policy. The widget belongs to the client.
std::unique_ptr<Control> MakeControl(plat::Window ctl, const plat::ControlTemplate* ct, QWidget* client,
                                     const QFont& font);

}  // namespace qtfront
