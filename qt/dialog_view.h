// The view of a dialog: a widget tree made from the dialog's template and models,
// bound both ways (model changes update widgets; user actions go to plat::User*).
#pragma once

#include <QList>

#include "winapi/window.h"

class QAction;
class QWidget;

namespace qtfront {

// Builds the widgets of a dialog from its models' current state and attaches them
// as its view; the window is shown when the dialog is visible. A dialog owned by a
// dialog with a view becomes modal to it. Returns the top-level widget (the one
// there is when the dialog already has a view).
QWidget* ShowDialog(plat::Window dlg);
// Detaches the view of a dialog (and first those of the dialogs it owns) and deletes
// its widgets; call before the dialog is destroyed.
void DestroyView(plat::Window dlg);
// The top-level widget of a dialog's view, or null.
QWidget* ViewWidget(plat::Window dlg);
// The widget that shows a control, or null.
QWidget* ControlWidget(plat::Window ctl);
// The items of a dialog's menu (none without a view): another window that adds
// them shares their keys, enabled states and commands.
QList<QAction*> MenuActions(plat::Window dlg);

}  // namespace qtfront
