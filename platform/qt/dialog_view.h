// The view of a dialog: a widget tree made from the dialog's template and models,
// bound both ways (model changes update widgets; user actions go to plat::User*).
#pragma once

#include "platform/window.h"

class QFont;
class QWidget;

namespace qtfront {

// Builds the widgets of a dialog from its models' current state and attaches them
// as its view; the window is shown when the dialog is visible. A dialog owned by a
// dialog with a view becomes modal to it. Returns the top-level widget (the one
// there is when the dialog already has a view).
QWidget* ShowDialog(plat::Window dlg);
// Detaches the view of a dialog and deletes its widgets; call before the dialog is
// destroyed.
void DestroyView(plat::Window dlg);
// The top-level widget of a dialog's view, or null.
QWidget* ViewWidget(plat::Window dlg);
// The widget that shows a control, or null.
QWidget* ControlWidget(plat::Window ctl);

// The font a template names, mapped to an installed face: "ＭＳ 明朝" to a Mincho
// face, "ＭＳ Ｐゴシック" to a proportional Gothic face; serif or sans-serif as the
// last resort.
QFont TemplateFont(const plat::DialogTemplate& t);
// Dialog base units of a font: the average width of the Latin letters and the
// font's height.
void FontBaseUnits(const QFont& font, int* baseX, int* baseY);
// The height of the menu bar a template's menu makes.
int MenuBarHeight(const plat::DialogTemplate& t);

}  // namespace qtfront
