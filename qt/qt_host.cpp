#include "qt/qt_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QSocketNotifier>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>
#include <QTranslator>

#include <algorithm>

#include "qt/dialog_view.h"
#include "qt/fonts.h"
#include "qt/process_window.h"
#include "qt/text.h"
#include "system/termination.h"
#include "winapi/view.h"

namespace qtfront {

namespace {
// What a window manager adds around a window, as last seen on a shown dialog.
plat::Rect g_lastFrame{0, 0, 0, 0};

// The widget a message box or chooser owned by this window is centred on.
QWidget* OwnerWidget(plat::Window owner) {
  if (!owner) return nullptr;
  if (QWidget* w = ViewWidget(owner)) return w;
  if (QWidget* w = ControlWidget(owner)) return w->window();
  return nullptr;
}

// Filters as Qt writes them, "label (pattern pattern)". A label that names its
// patterns already loses that part, and "*.*" (every file) becomes "*".
QStringList NameFilters(const std::vector<plat::FileFilter>& filters) {
  QStringList out;
  for (const plat::FileFilter& f : filters) {
    QString label = ToQt(f.label).trimmed();
    if (label.endsWith(QChar(')')) && label.contains(QChar('(')))
      label = label.left(label.lastIndexOf(QChar('('))).trimmed();
    QStringList patterns =
        QString::fromUtf8(f.pattern.c_str()).split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
    for (QString& p : patterns)
      if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    out << QStringLiteral("%1 (%2)").arg(label, patterns.join(QChar(' ')));
  }
  return out;
}

// The extension added to a name typed without one: "sub" from "sub", ".sub" or
// "*.sub"; none from a wildcard such as "*.*".
QString DefaultSuffix(const std::string& ext) {
  QString s = ToQt(ext).trimmed();
  if (s.startsWith(QStringLiteral("*."))) s.remove(0, 2);
  while (s.startsWith(QChar('.'))) s.remove(0, 1);
  if (s.contains(QChar('*')) || s.contains(QChar('?')) || s.contains(QChar('.'))) return {};
  return s;
}

}  // namespace

QtHost::QtHost() : translator_(std::make_unique<QTranslator>()) {
  // Dialogs come and go inside nested loops; the program ends when its main
  // dialog does, not when Qt sees no window.
  QApplication::setQuitOnLastWindowClosed(false);
  // The window is Japanese whatever the locale, and so are Qt's own texts; without
  // the translations installed they stay English.
  if (translator_->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator_.get());
}

QtHost::~QtHost() {
  QCoreApplication::removeTranslator(translator_.get());
  for (auto& [key, timer] : timers_) delete timer;
  delete termination_;
}

void QtHost::WatchTermination(int fd) {
  delete termination_;
  // Read from whichever event loop runs, nested ones included.
  termination_ = new QSocketNotifier(fd, QSocketNotifier::Read);
  QObject::connect(termination_, &QSocketNotifier::activated, [] { plat::DeliverTerminationRequest(); });
}

void QtHost::RunModal(plat::Window dlg) {
  if (plat::IsDialogEnded(dlg)) return;
  QWidget* owner = OwnerWidget(plat::OwnerOf(dlg));
  ShowDialog(dlg);
  QEventLoop loop;
  loops_[dlg] = &loop;
  if (!plat::IsDialogEnded(dlg)) loop.exec(QEventLoop::DialogExec);
  loops_.erase(dlg);
  DestroyView(dlg);
  if (owner) {
    owner->raise();
    owner->activateWindow();
  }
}

void QtHost::DialogEnded(plat::Window dlg) {
  auto it = loops_.find(dlg);
  if (it != loops_.end()) it->second->quit();
  // A modeless dialog goes from the screen at once; its widgets go with the dialog,
  // after the message that ended it.
  if (plat::IsModelessDialog(dlg))
    if (QWidget* w = ViewWidget(dlg)) w->hide();
}

void QtHost::ShowModeless(plat::Window dlg) {
  QWidget* w = ShowDialog(dlg);
  if (!w || !plat::IsWindowVisible(dlg)) return;
  w->show();
  w->raise();
  w->activateWindow();
}

void QtHost::DialogDestroyed(plat::Window dlg) { DestroyView(dlg); }

int QtHost::MessageBox(plat::Window owner, std::string_view text, std::string_view caption, unsigned flags) {
  QWidget* parent = OwnerWidget(owner);
  QMessageBox box(parent);
  box.setIcon(QMessageBox::NoIcon);
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(ToQt(caption));
  box.setText(ToQt(text));
  if (flags & plat::kMbOkCancel) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton((flags & plat::kMbDefCancel) ? QMessageBox::Cancel : QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
  }
  // Words only: no picture on the buttons either.
  for (QAbstractButton* b : box.buttons()) b->setIcon(QIcon());
  // The caption whole: a short text makes a narrow box, whose title bar a window
  // manager cuts ("ﾒ…"). The box is at least as wide as the caption's text in the
  // title bar's font and room for its buttons.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int bar = std::max(16, box.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
    const int width = fm.horizontalAdvance(box.windowTitle()) * 5 / 4 + 5 * bar;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  box.setObjectName(QStringLiteral("messagebox"));
  const int answer = box.exec();
  return answer == QMessageBox::Ok ? plat::kIdOk : plat::kIdCancel;
}

bool QtHost::ChooseFile(const plat::FileChooserRequest& request, std::string* path) {
  QFileDialog chooser(OwnerWidget(request.owner));
  chooser.setObjectName(QStringLiteral("filechooser"));
  if (!request.title.empty()) chooser.setWindowTitle(ToQt(request.title));
  if (!request.folder.empty()) chooser.setDirectory(QFile::decodeName(QByteArray::fromStdString(request.folder)));
  const bool save = request.kind == plat::ChooserKind::Save;
  chooser.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // "Must exist" is for opening: a save that only took existing files could never
  // make a new one.
  chooser.setFileMode(save || !(request.flags & plat::chooser::kFileMustExist) ? QFileDialog::AnyFile
                                                                               : QFileDialog::ExistingFile);
  QFileDialog::Options options = QFileDialog::DontUseNativeDialog;
  if (save && !(request.flags & plat::chooser::kOverwritePrompt)) options |= QFileDialog::DontConfirmOverwrite;
  chooser.setOptions(options);
  if (const QStringList filters = NameFilters(request.filters); !filters.isEmpty()) chooser.setNameFilters(filters);
  const QString suffix = DefaultSuffix(request.defaultExtension);
  if (!suffix.isEmpty()) chooser.setDefaultSuffix(suffix);
  if (chooser.exec() != QDialog::Accepted) return false;
  const QStringList chosen = chooser.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
  *path = PathFromQt(chosen.first());
  return true;
}

void QtHost::TimerChanged(plat::Window dlg, unsigned id, unsigned periodMs) {
  const auto key = std::make_pair(dlg, id);
  auto it = timers_.find(key);
  if (periodMs == 0) {
    if (it != timers_.end()) {
      delete it->second;
      timers_.erase(it);
    }
    return;
  }
  QTimer* timer = it != timers_.end() ? it->second : nullptr;
  if (!timer) {
    timer = new QTimer;
    timer->setTimerType(Qt::PreciseTimer);
    // FireTimer itself passes over a dialog or timer that is gone.
    QObject::connect(timer, &QTimer::timeout, [dlg, id] { plat::FireTimer(dlg, id); });
    timers_.emplace(key, timer);
  }
  timer->start(static_cast<int>(std::min<unsigned>(periodMs, 0x7FFFFFFFu)));
}

plat::Rect QtHost::DesktopRect() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return plat::Rect{0, 0, 1920, 1080};
  const QRect g = screen->geometry();
  return plat::Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

plat::ProcessOutcome QtHost::RunProcess(plat::Window owner, const std::vector<std::string>& argv) {
  return plat::RunProcessWithProgress(OwnerWidget(owner), argv);
}

void QtHost::Post(std::function<void()> call) {
  // A zero timer fires from whichever event loop runs next, once it is idle.
  QTimer::singleShot(0, qApp, std::move(call));
}

void QtHost::BaseUnits(const plat::DialogTemplate& t, int* baseX, int* baseY) {
  FontBaseUnits(TemplateFont(t), baseX, baseY);
}

plat::Rect QtHost::FrameMargins(plat::Window dlg) {
  plat::Rect m = g_lastFrame;
  if (QWidget* w = ViewWidget(dlg); w && w->isVisible()) {
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    m = plat::Rect{inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                   frame.bottom() - inner.bottom()};
    g_lastFrame = m;
  }
  if (const plat::DialogTemplate* t = plat::DialogTemplateOf(dlg)) m.top += MenuBarHeight(*t);
  return m;
}

}  // namespace qtfront
