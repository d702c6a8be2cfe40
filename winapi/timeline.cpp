// The timeline control's model, and the pointer's actions on it as notifications.
#include <algorithm>

#include "winapi/host.h"
#include "winapi/timeline_control.h"
#include "winapi/user_input.h"
#include "winapi/window_object.h"

namespace plat {

namespace {

// Keeps the timeline's state in a model that the program's setters change, each then telling the
// dialog's view, if there is one, to draw again. The other direction goes to the dialog: pointer
// actions and size changes arrive there as notifications, and the dialog decides what they mean.
// Controls without a model are ignored. Further down, a control can be shown below a dialog's
// client area, with belowHeight recording the extra pixels for the minimum size.
TimelineModel* ModelOf(Window ctl) { return ctl && ctl->timeline ? ctl->timeline.get() : nullptr; }

void Changed(Window ctl) {
  if (DialogView* v = ViewOf(ctl)) v->TimelineChanged(ctl);
}

}  // namespace

const TimelineModel& TimelineOf(Window ctl) {
  // One shared empty model stands in for a missing one, so callers can read the reference without
  // a check.
  static const TimelineModel kNone;
  const TimelineModel* m = ModelOf(ctl);
  return m ? *m : kNone;
}

void TimelineSetView(Window ctl, double startMs, double msPerPixel) {
  TimelineModel* m = ModelOf(ctl);
  // Setting the same view again stops here and causes no redraw.
  if (!m || (m->startMs == startMs && m->msPerPixel == msPerPixel)) return;
  m->startMs = startMs;
  m->msPerPixel = msPerPixel;
  Changed(ctl);
}

void TimelineSetPosition(Window ctl, std::int64_t positionMs) {
  TimelineModel* m = ModelOf(ctl);
  if (!m || m->positionMs == positionMs) return;
  m->positionMs = positionMs;
  Changed(ctl);
}

void TimelineSetBlocks(Window ctl, std::vector<TimelineBlock> blocks, int lanes) {
  TimelineModel* m = ModelOf(ctl);
  if (!m) return;
  m->blocks = std::move(blocks);
  m->lanes = std::max(1, lanes);
  Changed(ctl);
}

void TimelineSetSound(Window ctl, const TimelineSound* sound, std::int64_t lengthMs, std::string message) {
  TimelineModel* m = ModelOf(ctl);
  if (!m) return;
  // Only the pointer is stored, so the sound must outlive its use here; null removes it.
  m->sound = sound;
  m->lengthMs = std::max<std::int64_t>(0, lengthMs);
  m->message = std::move(message);
  Changed(ctl);
}

void TimelineSetSpectrum(Window ctl, bool spectrum) {
  TimelineModel* m = ModelOf(ctl);
  if (!m || m->spectrum == spectrum) return;
  m->spectrum = spectrum;
  Changed(ctl);
}

void TimelineRedraw(Window ctl) {
  if (ModelOf(ctl)) Changed(ctl);
}

TimelineLayout TimelineLayoutOf(const TimelineModel& m) {
  TimelineLayout l;
  // The lanes take at most half the strip below the scale; narrower lanes beyond.
  const int below = std::max(0, m.heightPx - l.scaleHeight);
  const int lanes = std::max(1, m.lanes);
  // At height 114 the strip has 100 pixels below the scale: 3 lanes get 50 / 3 = 16 pixels each
  // and start at 66. With 20 lanes the minimum of 4 applies, and they take 80 pixels, more than
  // half.
  l.laneHeight = std::clamp(below / 2 / lanes, 4, 16);
  // Lanes too many for the strip start right under the scale instead of covering it.
  l.laneTop = std::max(l.scaleHeight, m.heightPx - lanes * l.laneHeight);
  return l;
}

void UserTimelinePointer(Window ctl, const TimelinePointer& pointer) {
  if (!ModelOf(ctl) || !ctl->parent) return;
  // The notification lives on this stack frame, so a handler must copy what it wants to keep.
  TimelineNotify n{{ctl, ctl->id, kTlnPointer, -1}, pointer};
  SendMessage(ctl->parent, kMsgNotify, static_cast<WParam>(ctl->id), reinterpret_cast<LParam>(&n));
}

void UserTimelineResize(Window ctl, int widthPx, int heightPx) {
  TimelineModel* m = ModelOf(ctl);
  if (!m || (m->widthPx == widthPx && m->heightPx == heightPx)) return;
  m->widthPx = std::max(0, widthPx);
  m->heightPx = std::max(0, heightPx);
  Notify(ctl, kTlnResized, -1);
}

}  // namespace plat

namespace plat {

void ShowControlBelow(Window ctl, bool show) {
  // Leaving when the state already matches keeps the growth from being added or taken off twice.
  if (!ctl || !ctl->parent || !IsLiveDialog(ctl->parent) || ctl->visible == show) return;
  Window dlg = ctl->parent;
  DialogData& d = *dlg->dialog;
  int bx = 6, by = 12;
  CurrentHost().BaseUnits(*d.tmpl, &bx, &by);
  const int gap = 3 * by / 8;
  const int height = ctl->rect.bottom - ctl->rect.top;
  // With a vertical base unit of 16 and a control 100 pixels high, the gap is 6 and the growth
  // 106. Hiding works it out again from the control's unchanged height.
  const int growth = gap + height;
  if (show) {
    ctl->rect.top = d.clientHeight;
    ctl->rect.bottom = ctl->rect.top + height;
    d.clientHeight += growth;
    d.belowHeight += growth;
    dlg->rect.bottom += growth;
  } else {
    d.clientHeight -= growth;
    d.belowHeight -= growth;
    dlg->rect.bottom -= growth;
  }
  ctl->visible = show;
  // The view is told last, when the rectangles and the client size already agree.
  if (d.view) {
    d.view->PlacementChanged(ctl);
    d.view->ClientSizeChanged(dlg);
  }
}

}  // namespace plat

namespace plat {

void DialogMinimumClientSize(Window dlg, int* width, int* height) {
  *width = *height = 0;
  if (!IsLiveDialog(dlg)) return;
  const DialogData& d = *dlg->dialog;
  int bx = 6, by = 12;
  // Template sizes are in quarters of bx and eighths of by: a width of 200 with bx 8 is 400
  // pixels. belowHeight is in pixels already and is added unscaled.
  CurrentHost().BaseUnits(*d.tmpl, &bx, &by);
  *width = d.tmpl->width * bx / 4;
  *height = d.tmpl->height * by / 8 + d.belowHeight;
}

int HeightBelowTemplate(Window dlg) { return IsLiveDialog(dlg) ? dlg->dialog->belowHeight : 0; }

}  // namespace plat
