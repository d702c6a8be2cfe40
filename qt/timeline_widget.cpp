/*
 * Paints the timeline strip and turns mouse and wheel events into calls on the control behind it.
 * The widget keeps the control's handle and no timeline state: paintEvent fetches the model
 * afresh, so a model change shows once Sync has asked for a repaint. Pointer positions go back in
 * widget pixels, and a resize reports the new size the same way. Painting runs from back to front,
 * so the order of the steps in paintEvent decides what covers what.
 */
#include "qt/timeline_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "winapi/window.h"

namespace qtfront {

namespace {

const QColor kBackground(24, 26, 32);
const QColor kScale(44, 47, 56);
const QColor kScaleText(190, 196, 210);
const QColor kWave(120, 200, 140);
const QColor kBlock(70, 110, 170, 200);
const QColor kBlockSelected(230, 150, 60, 220);
const QColor kBlockText(245, 245, 245);
const QColor kSelectionShade(230, 150, 60, 40);
const QColor kPosition(240, 70, 70);

// A tick interval of about 90 pixels or more: 1, 2 or 5 times a power of ten
// milliseconds up to a second, then seconds and minutes people count in.
double TickInterval(double msPerPixel) {
  static const double kSteps[] = {1,    2,     5,     10,    20,    50,     100,    200,    500,    1000,    2000,
                                  5000, 10000, 15000, 30000, 60000, 120000, 300000, 600000, 900000, 1800000, 3600000};
  // The steps ascend, so the first one wide enough is the finest that fits: at 20 ms a pixel, 1000
  // gives 50 pixels and 2000 gives 100, so 2000 is taken.
  for (double s : kSteps)
    if (s / msPerPixel >= 90) return s;
  // Reached above 40000 ms a pixel, where even an hour is narrower than 90 pixels.
  return 7200000;
}

// Milliseconds appear when ticks are less than a second apart: 3723456 gives "1:02:03.456" with
// interval 500 and "1:02:03" with 5000.
QString TimeLabel(double ms, double interval) {
  const auto total = static_cast<long long>(std::llround(ms));
  const long long h = total / 3600000, m = total / 60000 % 60, s = total / 1000 % 60, f = total % 1000;
  char text[40];
  if (interval < 1000)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", h, m, s, f);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
  return QString::fromLatin1(text);
}

class StripWidget : public QWidget {
 public:
  StripWidget(plat::Window ctl, QWidget* parent) : QWidget(parent), ctl_(ctl) {
    // Qt does not clear the background before a paint, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves arrive only while a button is held, which is what a drag needs.
    setMouseTracking(false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const plat::TimelineModel& m = plat::TimelineOf(ctl_);
    const plat::TimelineLayout l = plat::TimelineLayoutOf(m);
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    const int w = width();
    // Keeps the divisions below from meeting zero.
    const double mpp = m.msPerPixel > 0 ? m.msPerPixel : 1;
    auto xAt = [&](double ms) { return (ms - m.startMs) / mpp; };
    // The sound between the scale and the lanes.
    const int top = l.scaleHeight, bottom = std::max(top + 1, l.laneTop);
    const double mid = (top + bottom) / 2.0, half = (bottom - top) / 2.0;
    if (!m.message.empty()) {
      p.setPen(kScaleText);
      p.drawText(QRect(0, top, w, bottom - top), Qt::AlignCenter, QString::fromUtf8(m.message.c_str()));
    } else if (m.sound && w > 0) {
      bool drawn = false;
      if (m.spectrum) {
        const int bands = std::max(1, bottom - top);
        // When the spectrum cannot be had, drawn stays false and the waveform is painted in its
        // place.
        if (m.sound->Spectrum(m.startMs, mpp, w, bands, &spectrum_)) {
          QImage image(w, bands, QImage::Format_RGB32);
          for (int x = 0; x < w; ++x)
            for (int b = 0; b < bands; ++b) {
              // The values lie column by column, with bands entries for one x. Band 0 goes to the
              // bottom row of the image, hence the flipped y below.
              const int v = spectrum_[static_cast<size_t>(x) * bands + b];
              image.setPixel(x, bands - 1 - b, qRgb(v, std::min(255, v * 3 / 4 + 10), std::min(255, 60 + v / 2)));
            }
          p.drawImage(0, top, image);
          drawn = true;
        }
      }
      if (!drawn) {
        peaks_.resize(static_cast<size_t>(w));
        m.sound->Peaks(m.startMs, mpp, peaks_);
        p.setPen(kWave);
        for (int x = 0; x < w; ++x) {
          const plat::TimelinePeak& pk = peaks_[static_cast<size_t>(x)];
          if (pk.min > pk.max) continue;  // nothing known there
          // Full scale, 32768, reaches half the area's height from the middle: with mid 66 and
          // half 50, a maximum of 16384 lands at y 41.
          const int y1 = static_cast<int>(std::lround(mid - pk.max * half / 32768.0));
          const int y2 = static_cast<int>(std::lround(mid - pk.min * half / 32768.0));
          p.drawLine(x, y1, x, std::max(y1, y2));
        }
      }
    }
    // The selected rows' stretches, over the sound.
    for (const plat::TimelineBlock& b : m.blocks)
      if (b.selected) {
        const double x1 = xAt(static_cast<double>(b.startMs)), x2 = xAt(static_cast<double>(b.endMs));
        // At least one pixel wide, so that a very short row still shows; the low alpha lets the
        // sound show through.
        p.fillRect(QRectF(x1, top, std::max(1.0, x2 - x1), bottom - top), kSelectionShade);
      }
    // The time scale.
    p.fillRect(QRect(0, 0, w, l.scaleHeight), kScale);
    const double interval = TickInterval(mpp);
    QFont small = font();
    small.setPixelSize(std::max(8, l.scaleHeight - 4));
    p.setFont(small);
    p.setPen(kScaleText);
    // Starts at the multiple of interval at or before the left edge, so that the label and minor
    // ticks of a tick just off screen still appear: start 12300 with interval 5000 begins at
    // 10000.
    for (double t = std::floor(m.startMs / interval) * interval; xAt(t) < w; t += interval) {
      const double x = xAt(t);
      p.drawLine(QPointF(x, l.scaleHeight - 4), QPointF(x, l.scaleHeight));
      p.drawText(QPointF(x + 2, l.scaleHeight - 4), TimeLabel(t, interval));
      const double minor = interval / 5;
      for (int i = 1; i < 5; ++i) {
        const double xm = xAt(t + minor * i);
        p.drawLine(QPointF(xm, l.scaleHeight - 2), QPointF(xm, l.scaleHeight));
      }
    }
    // The blocks in their lanes.
    QFont label = font();
    label.setPixelSize(std::max(7, l.laneHeight - 4));
    p.setFont(label);
    for (const plat::TimelineBlock& b : m.blocks) {
      const double x1 = xAt(static_cast<double>(b.startMs)), x2 = xAt(static_cast<double>(b.endMs));
      if (x2 < 0 || x1 > w) continue;
      // One pixel less than the lane's height keeps neighbouring lanes apart.
      const QRectF r(x1, l.laneTop + b.lane * l.laneHeight, std::max(1.0, x2 - x1), l.laneHeight - 1);
      p.fillRect(r, b.selected ? kBlockSelected : kBlock);
      if (r.width() > 8) {
        p.setPen(kBlockText);
        p.drawText(r.adjusted(2, 0, -1, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(b.label.c_str()));
      }
    }
    // The play position.
    if (m.positionMs >= 0) {
      const double x = xAt(static_cast<double>(m.positionMs));
      p.setPen(QPen(kPosition, 1));
      p.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
  }

  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    plat::UserTimelineResize(ctl_, width(), height());
  }
  void mousePressEvent(QMouseEvent* e) override { Pass(plat::PointerAction::Press, e); }
  void mouseMoveEvent(QMouseEvent* e) override { Pass(plat::PointerAction::Move, e); }
  void mouseReleaseEvent(QMouseEvent* e) override { Pass(plat::PointerAction::Release, e); }
  void wheelEvent(QWheelEvent* e) override {
    plat::TimelinePointer p;
    p.action = plat::PointerAction::Wheel;
    p.x = e->position().x();
    p.y = e->position().y();
    p.ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
    p.shift = (e->modifiers() & Qt::ShiftModifier) != 0;
    const QPoint d = e->angleDelta();
    // Qt reports 120 for one notch, so finer devices give fractions: 30 is a quarter step.
    // Sideways turns count when there is no vertical part, with the sign reversed.
    p.wheelSteps = (d.y() != 0 ? d.y() : -d.x()) / 120.0;
    plat::UserTimelinePointer(ctl_, p);
    e->accept();
  }

 private:
  void Pass(plat::PointerAction action, QMouseEvent* e) {
    // A move has no button of its own, so the held buttons are checked as well. On a release the
    // button has already left buttons().
    if (e->button() != Qt::LeftButton && !(e->buttons() & Qt::LeftButton) && action != plat::PointerAction::Release)
      return;
    plat::TimelinePointer p;
    p.action = action;
    p.x = e->position().x();
    p.y = e->position().y();
    p.ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
    p.shift = (e->modifiers() & Qt::ShiftModifier) != 0;
    plat::UserTimelinePointer(ctl_, p);
    e->accept();
  }

  plat::Window ctl_;
  // Scratch buffers for paintEvent, kept as members so that repaints can reuse their memory.
  std::vector<plat::TimelinePeak> peaks_;
  std::vector<std::uint8_t> spectrum_;
};

class TimelineControl : public Control {
 public:
  TimelineControl(plat::Window ctl, StripWidget* w) : Control(ctl, w) {}
  // update() only queues a paint, so several calls in a row can end in one repaint.
  void Sync() override { widget()->update(); }
  void Place(const plat::Rect& r) override {
    Control::Place(r);
    widget()->setVisible(plat::IsWindowVisible(ctl()));
  }
};

}  // namespace

// The strip becomes a Qt child of client, which deletes it on its own destruction if it still
// exists then.
std::unique_ptr<Control> MakeTimelineControl(plat::Window ctl, QWidget* client) {
  return std::make_unique<TimelineControl>(ctl, new StripWidget(ctl, client));
}

}  // namespace qtfront
