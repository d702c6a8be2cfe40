// The report list: a table model over the list control's rows and a table view
// that leaves rows and selection in the platform's model (Qt's selection model only
// mirrors it, for assistive tools). Appends are shown in
// batches (one insert notification per event-loop turn), so a million appended
// rows cost the view one insert.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include "winapi/window.h"

namespace qtfront {

class ListAdapter : public QAbstractTableModel {
 public:
  ListAdapter(plat::Window list, QObject* parent);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // What the list model reports.
  void RowsInserted(int first, int count);
  void RowsRemoved(int first, int count);
  void RowsReset();
  void CellChanged(int row, int col);
  // Every row's derived cells (after the stored columns) changed.
  void DerivedCellsChanged();
  void ColumnsChanged();
  // While held (the window's redraw is locked) nothing reaches the view; the
  // release shows everything in one batch.
  void SetHeld(bool held);
  // Shows pending appends (and any deferred change) now.
  void Flush();
  // The selection is drawn active while the list has the focus.
  void SetActive(bool active);

  int visibleRows() const { return visible_; }

 private:
  void PostFlush();
  void Reset();

  // The derived cell last computed: the view asks for each of a cell's roles in
  // turn, and computing it once serves them all.
  const plat::DerivedCell& DerivedCellAt(int row, int col) const;

  plat::Window list_;
  mutable plat::DerivedCell derived_;
  mutable int derivedRow_ = -1, derivedCol_ = -1;
  mutable std::uint64_t derivedChanges_ = 0;  // the list's change count it was computed at
  int visible_ = 0;                           // rows the view knows
  int pending_ = 0;                           // rows appended after those, not yet shown
  int columns_ = 0;                           // the stored ones, then the derived ones
  int stored_ = 0;                            // the stored columns
  int removals_ = 0;                          // single removals since the last flush
  bool dirty_ = false;                        // a change that only a reset can show
  bool cellsDirty_ = false;                   // cells changed while held
  bool held_ = false;
  bool flushPosted_ = false;
  bool active_ = false;
};

class ListView : public QTableView {
 public:
  ListView(plat::Window list, QWidget* parent);
  ListAdapter* adapter() const { return adapter_; }
  // Applies the columns and extended styles of the list model.
  void SyncColumns();
  // Applies the list model's column widths alone.
  void ApplyColumnWidths();
  // The list model's selection changed: redrawn now, and mirrored into Qt's
  // selection model (which assistive tools read) once this event-loop turn ends.
  void SelectionChanged();
  // Shows the row, with every row the model has so far laid out first.
  void ScrollToRow(int row);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void MirrorSelection();

  plat::Window list_;
  ListAdapter* adapter_;
  int focusRow_ = -1;
  bool mirrorPosted_ = false;
};

}  // namespace qtfront
