// The timeline strip's widget: draws the timeline control's model (the sound, the
// time scale, the blocks in their lanes, the play position) and passes the
// pointer's presses, moves, releases and wheel turns on to it.
#pragma once

#include <memory>

#include "qt/control_widgets.h"

class QWidget;

namespace qtfront {

std::unique_ptr<Control> MakeTimelineControl(plat::Window ctl, QWidget* client);

}  // namespace qtfront
