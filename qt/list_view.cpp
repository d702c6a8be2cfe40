#include "qt/list_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

#include <algorithm>

#include "qt/text.h"

namespace qtfront {

namespace {
// More single-row removals than this in one event-loop turn are shown by one reset.
constexpr int kRemovalsBeforeReset = 64;

// Draws cells without Qt's own selection highlight: the adapter's colours show the
// list model's selection, with or without the focus.
class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~QStyle::State_Selected;
  }
};
}  // namespace

// ---- ListAdapter ------------------------------------------------------------

namespace {
int StoredColumns(plat::Window list) { return static_cast<int>(plat::ListColumns(list).size()); }
int AllColumns(plat::Window list) {
  return StoredColumns(list) + static_cast<int>(plat::ListDerivedColumns(list).size());
}
// A marked derived cell's background: a pale red that the selection's colours cover.
const QColor kMarkedCell(255, 205, 205);
}  // namespace

ListAdapter::ListAdapter(plat::Window list, QObject* parent) : QAbstractTableModel(parent), list_(list) {
  visible_ = plat::ListRowCount(list_);
  columns_ = AllColumns(list_);
  stored_ = StoredColumns(list_);
}

int ListAdapter::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : visible_; }
int ListAdapter::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

Qt::ItemFlags ListAdapter::flags(const QModelIndex& index) const {
  // Selectable, so that Qt's selection model can mirror the list model's selection;
  // the view takes no selection of its own (NoSelection).
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant ListAdapter::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row();
  const int col = index.column();
  // Between a change of the rows and the next flush the view may ask for a row
  // that has just gone.
  if (row >= plat::ListRowCount(list_)) return {};
  if (col >= stored_) {
    // A derived cell, computed as it is shown.
    const plat::DerivedCell& cell = DerivedCellAt(row, col - stored_);
    switch (role) {
      case Qt::DisplayRole:
        return ToQt(cell.text);
      case Qt::AccessibleTextRole:
      case Qt::ToolTipRole:
        if (!cell.marked) return role == Qt::ToolTipRole ? QVariant() : QVariant(ToQt(cell.text));
        return ToQt(cell.text) + QStringLiteral(" ") + QString::fromUtf8(cell.note);
      case Qt::TextAlignmentRole:
        return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
      // A selected row shows the selection's colours (below), marked or not.
      case Qt::BackgroundRole:
        if (!plat::ListIsSelected(list_, row) && cell.marked) return QBrush(kMarkedCell);
        break;
      case Qt::ForegroundRole:
        if (!plat::ListIsSelected(list_, row) && cell.marked) return QBrush(QColor(150, 0, 0));
        break;
      default:
        return {};
    }
  }
  switch (role) {
    case Qt::DisplayRole: {
      // A cell shows its lines side by side, as a report list does.
      QString text = ControlToQt(list_, plat::ListCell(list_, row, col));
      text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
      text.replace(QChar('\n'), QChar(' '));
      text.replace(QChar('\r'), QChar(' '));
      return text;
    }
    case Qt::TextAlignmentRole:
      return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
      if (!plat::ListIsSelected(list_, row)) return {};
      const bool fullRow = (plat::ListGetExtendedStyle(list_) & plat::kLvsExFullRowSelect) != 0;
      if (!fullRow && col != 0) return {};
      const QPalette pal = QApplication::palette();
      // The selection stays visible without the focus, in the window's face colour.
      if (role == Qt::BackgroundRole)
        return QBrush(active_ ? pal.color(QPalette::Active, QPalette::Highlight) : pal.color(QPalette::Button));
      return QBrush(active_ ? pal.color(QPalette::Active, QPalette::HighlightedText) : pal.color(QPalette::ButtonText));
    }
    default:
      return {};
  }
}

const plat::DerivedCell& ListAdapter::DerivedCellAt(int row, int col) const {
  const std::uint64_t changes = plat::ListChangeCount(list_);
  if (row != derivedRow_ || col != derivedCol_ || changes != derivedChanges_) {
    derived_ = plat::ListDerivedCell(list_, row, col);
    derivedRow_ = row;
    derivedCol_ = col;
    derivedChanges_ = changes;
  }
  return derived_;
}

QVariant ListAdapter::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  const auto& cols = plat::ListColumns(list_);
  const auto& derived = plat::ListDerivedColumns(list_);
  const auto at = static_cast<std::size_t>(section);
  if (section < 0 || at >= cols.size() + derived.size()) return {};
  if (role == Qt::DisplayRole) return ToQt(at < cols.size() ? cols[at].header : derived[at - cols.size()].header);
  if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

void ListAdapter::PostFlush() {
  if (flushPosted_) return;
  flushPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        flushPosted_ = false;
        if (held_) return;
        Flush();
        removals_ = 0;
        // The end of a turn: the view must agree with the model.
        if (visible_ != plat::ListRowCount(list_)) Reset();
      },
      Qt::QueuedConnection);
}

void ListAdapter::Reset() {
  derivedRow_ = -1;
  beginResetModel();
  visible_ = plat::ListRowCount(list_);
  columns_ = AllColumns(list_);
  stored_ = StoredColumns(list_);
  pending_ = 0;
  dirty_ = false;
  cellsDirty_ = false;
  endResetModel();
}

void ListAdapter::Flush() {
  if (dirty_) {
    Reset();
    return;
  }
  if (pending_ > 0) {
    beginInsertRows(QModelIndex(), visible_, visible_ + pending_ - 1);
    visible_ += pending_;
    pending_ = 0;
    endInsertRows();
  }
  if (cellsDirty_ && !held_) {
    cellsDirty_ = false;
    if (visible_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(visible_ - 1, columns_ - 1));
  }
}

void ListAdapter::RowsInserted(int first, int count) {
  if (count <= 0) return;
  if (!dirty_ && first == visible_ + pending_) {
    // An append: shown with the others of this turn.
    pending_ += count;
    if (!held_) PostFlush();
    return;
  }
  if (held_ || dirty_ || first < 0 || first > visible_ + pending_) {
    dirty_ = true;
    if (!held_) PostFlush();
    return;
  }
  Flush();
  beginInsertRows(QModelIndex(), first, first + count - 1);
  visible_ += count;
  endInsertRows();
}

void ListAdapter::RowsRemoved(int first, int count) {
  if (count <= 0) return;
  if (held_ || dirty_ || ++removals_ > kRemovalsBeforeReset) {
    dirty_ = true;
    if (!held_) PostFlush();
    return;
  }
  Flush();
  if (first < 0 || first + count > visible_) {
    Reset();
    return;
  }
  beginRemoveRows(QModelIndex(), first, first + count - 1);
  visible_ -= count;
  endRemoveRows();
  PostFlush();
}

void ListAdapter::RowsReset() {
  if (held_) {
    dirty_ = true;
    return;
  }
  Reset();
}

void ListAdapter::CellChanged(int row, int col) {
  if (row >= visible_ || col < 0 || col >= columns_) return;  // not shown yet
  if (held_) {
    cellsDirty_ = true;
    return;
  }
  if (dirty_) return;  // the coming reset shows it
  const QModelIndex i = index(row, col);
  emit dataChanged(i, i);
  // The derived cells are computed from the row's cells.
  if (columns_ > stored_) emit dataChanged(index(row, stored_), index(row, columns_ - 1));
}

void ListAdapter::DerivedCellsChanged() {
  derivedRow_ = -1;
  if (held_) {
    cellsDirty_ = true;
    return;
  }
  if (dirty_ || visible_ == 0 || columns_ <= stored_) return;
  emit dataChanged(index(0, stored_), index(visible_ - 1, columns_ - 1));
}

void ListAdapter::ColumnsChanged() {
  if (held_) {
    dirty_ = true;
    return;
  }
  Reset();
}

void ListAdapter::SetHeld(bool held) {
  if (held_ == held) return;
  held_ = held;
  if (!held_) Flush();
}

void ListAdapter::SetActive(bool active) { active_ = active; }

// ---- ListView ---------------------------------------------------------------

ListView::ListView(plat::Window list, QWidget* parent)
    : QTableView(parent), list_(list), adapter_(new ListAdapter(list, this)) {
  setModel(adapter_);
  setItemDelegate(new CellDelegate(this));
  setSelectionMode(QAbstractItemView::NoSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setSortingEnabled(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setTextElideMode(Qt::ElideRight);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setAcceptDrops(false);
  viewport()->setAcceptDrops(false);
  setDragEnabled(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setSectionsMovable(false);
  // A reset forgets the widths: give back the list model's.
  connect(adapter_, &QAbstractItemModel::modelReset, this, &ListView::ApplyColumnWidths);
  // Rows the view comes to know (or loses) change what the mirror holds: mirrored at
  // once, as the rows are shown.
  connect(adapter_, &QAbstractItemModel::modelReset, this, &ListView::MirrorSelection);
  connect(adapter_, &QAbstractItemModel::rowsInserted, this, &ListView::MirrorSelection);
  connect(adapter_, &QAbstractItemModel::rowsRemoved, this, &ListView::MirrorSelection);
  SyncColumns();
}

void ListView::ApplyColumnWidths() {
  const auto& cols = plat::ListColumns(list_);
  for (int c = 0; c < static_cast<int>(cols.size()); ++c) setColumnWidth(c, cols[static_cast<std::size_t>(c)].width);
  const auto& derived = plat::ListDerivedColumns(list_);
  for (std::size_t c = 0; c < derived.size(); ++c) setColumnWidth(static_cast<int>(cols.size() + c), derived[c].width);
}

void ListView::SelectionChanged() {
  viewport()->update();
  if (mirrorPosted_) return;
  mirrorPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        mirrorPosted_ = false;
        MirrorSelection();
      },
      Qt::QueuedConnection);
}

void ListView::MirrorSelection() {
  // One range a run of selected rows, among the rows the view shows.
  QItemSelection mirror;
  const int rows = adapter_->visibleRows();
  const int lastColumn = adapter_->columnCount() - 1;
  if (lastColumn >= 0) {
    for (int first = plat::ListNextSelected(list_, -1); first >= 0 && first < rows;) {
      int last = first;
      while (last + 1 < rows && plat::ListIsSelected(list_, last + 1)) ++last;
      mirror.select(adapter_->index(first, 0), adapter_->index(last, lastColumn));
      first = plat::ListNextSelected(list_, last);
    }
  }
  selectionModel()->select(mirror, QItemSelectionModel::ClearAndSelect);
}

void ListView::SyncColumns() {
  // The widths come with the reset this makes (now, or when the list is released).
  adapter_->ColumnsChanged();
  setShowGrid((plat::ListGetExtendedStyle(list_) & plat::kLvsExGridLines) != 0);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 3);
}

void ListView::mousePressEvent(QMouseEvent* e) {
  e->accept();
  if (e->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  adapter_->Flush();
  const int row = rowAt(e->position().toPoint().y());
  const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  const bool shift = (e->modifiers() & Qt::ShiftModifier) != 0;
  if (row >= 0) focusRow_ = row;
  viewport()->update();
  plat::UserClickRow(list_, row, ctrl, shift);
}

void ListView::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }
void ListView::mouseMoveEvent(QMouseEvent* e) { e->accept(); }
void ListView::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

void ListView::keyPressEvent(QKeyEvent* e) {
  adapter_->Flush();
  const int rows = plat::ListRowCount(list_);
  const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
  const int page = std::max(1, viewport()->height() / rowHeight - 1);
  int row = std::min(focusRow_, rows - 1);
  // A move from no current row lands on the first.
  const auto by = [row](int step) { return row < 0 ? 0 : row + step; };
  switch (e->key()) {
    case Qt::Key_Up:
      row = by(-1);
      break;
    case Qt::Key_Down:
      row = by(1);
      break;
    case Qt::Key_PageUp:
      row = by(-page);
      break;
    case Qt::Key_PageDown:
      row = by(page);
      break;
    case Qt::Key_Home:
      row = 0;
      break;
    case Qt::Key_End:
      row = rows - 1;
      break;
    default:
      e->ignore();
      return;
  }
  e->accept();
  if (rows == 0) return;
  row = std::clamp(row, 0, rows - 1);
  focusRow_ = row;
  viewport()->update();
  plat::UserListKey(list_, row, (e->modifiers() & Qt::ShiftModifier) != 0);
  scrollTo(adapter_->index(row, 0));
}

void ListView::ScrollToRow(int row) {
  adapter_->Flush();
  executeDelayedItemsLayout();
  updateGeometries();
  scrollTo(adapter_->index(row, 0));
}

void ListView::paintEvent(QPaintEvent* e) {
  QTableView::paintEvent(e);
  // The row the keys move from, framed while the list has the focus.
  if (!hasFocus() || focusRow_ < 0 || focusRow_ >= adapter_->visibleRows() || adapter_->columnCount() == 0) return;
  const QRect first = visualRect(adapter_->index(focusRow_, 0));
  const QRect last = visualRect(adapter_->index(focusRow_, adapter_->columnCount() - 1));
  QRect row = first.united(last);
  if (!row.isValid() || !row.intersects(e->rect())) return;
  QPainter p(viewport());
  QStyleOptionFocusRect opt;
  opt.initFrom(this);
  opt.rect = row.adjusted(0, 0, -1, -1);
  opt.backgroundColor = palette().color(QPalette::Base);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
}

void ListView::focusInEvent(QFocusEvent* e) {
  // Not QAbstractItemView's: it would make a current item of its own.
  QWidget::focusInEvent(e);
  adapter_->SetActive(true);
  viewport()->update();
  plat::UserListFocus(list_);
}

void ListView::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  adapter_->SetActive(false);
  viewport()->update();
}

}  // namespace qtfront
