// Opening a subtitle file in the real window, as a user does: the menu's open
// command, the chooser accepted with FILE, and the time from that acceptance to the
// completion message. Runs the whole editor on the Qt host, so it wants a display
// (open_window.sh starts Xvfb for it); one measurement per run.
//   bench_open_window FILE      prints: seconds=S rows=N message=TEXT
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>

#include <chrono>
#include <clocale>
#include <cstdio>

#include "app/main_dialog.h"
#include "qt/qt_host.h"
#include "ui/resources.h"

namespace {

using Clock = std::chrono::steady_clock;

// Answers the chooser and the message boxes the moment they show.
class Driver : public QObject {
 public:
  explicit Driver(QString path) : path_(std::move(path)) {}

  bool eventFilter(QObject* obj, QEvent* ev) override {
    if (ev->type() != QEvent::Show) return false;
    if (auto* chooser = qobject_cast<QFileDialog*>(obj)) {
      QTimer::singleShot(0, chooser, [this, chooser] {
        chooser->selectFile(path_);
        accepted_ = Clock::now();
        static_cast<QDialog*>(chooser)->accept();  // QFileDialog::accept, through the public base
      });
    } else if (auto* box = qobject_cast<QMessageBox*>(obj)) {
      if (!shown_) {
        shown_ = true;
        seconds_ = std::chrono::duration<double>(Clock::now() - accepted_).count();
        message_ = box->text();
        if (auto* table = box->parentWidget() ? box->parentWidget()->window()->findChild<QTableView*>() : nullptr)
          rows_ = table->model()->rowCount();
        QTimer::singleShot(0, this, [] { Trigger("終了(&X)"); });
      }
      QTimer::singleShot(0, box, [box] { box->accept(); });
    }
    return false;
  }

  // Triggers the menu item with the given text in any top-level window.
  static bool Trigger(const QString& text) {
    for (QWidget* w : QApplication::topLevelWidgets())
      for (QAction* a : w->findChildren<QAction*>())
        if (a->text() == text) {
          a->trigger();
          return true;
        }
    return false;
  }

  bool shown_ = false;
  double seconds_ = 0;
  int rows_ = -1;
  QString message_;

 private:
  QString path_;
  Clock::time_point accepted_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_open_window FILE\n");
    return 2;
  }
  QApplication qapp(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  qtfront::QtHost host;
  plat::SetHost(&host);
  Driver driver(QString::fromLocal8Bit(argv[1]));
  qapp.installEventFilter(&driver);
  // Once the window shows and has settled, the open command from its menu.
  QTimer::singleShot(500, [] {
    if (!Driver::Trigger("ﾌｧｲﾙを開く(&O)")) std::fprintf(stderr, "no open command in the menu\n");
  });
  // Stop a run that hangs (say, a chooser that never showed).
  QTimer::singleShot(120000, [] { Driver::Trigger("終了(&X)"); });
  app::KirvoMain(ui::ProgramInstance());
  plat::SetHost(nullptr);
  if (!driver.shown_) {
    std::fprintf(stderr, "no completion message\n");
    return 1;
  }
  std::printf("seconds=%.6f rows=%d message=%s\n", driver.seconds_, driver.rows_, driver.message_.toUtf8().constData());
  return 0;
}
