// The editor's start on the Qt host: the question about a recovery file that a killed
// editor left comes once the main window shows, owned by it and centred on it, and
// before the file named on the command line is loaded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/main_dialog.h"
#include "encoding/codepage.h"
#include "qt/dialog_view.h"
#include "subfiles/autosave.h"
#include "subfiles/recovery.h"
#include "ui/ids.h"
#include "ui/resources.h"
#include "winapi/view.h"
#include "winapi/window.h"

namespace {

plat::Window MainDialog() {
  for (plat::Window d : plat::AllDialogs()) {
    const plat::DialogTemplate* t = plat::DialogTemplateOf(d);
    if (t && std::string(t->name) == "IDD_MAIN") return d;
  }
  return nullptr;
}

TEST(QtStartTest, TheRecoveryQuestionStandsOverTheShownMainWindow) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = dir.path().toStdString() + "/kirvo-ridaziz";
  std::filesystem::create_directories(folder);
  subfiles::RecoveryImage image;
  image.rows.Add({"", "00:00:01:000", "00:00:02:000", "left behind"});
  ASSERT_TRUE(subfiles::WriteRecoveryFile(folder + "/recovery-killed.krr", image));
  subfiles::UseRecoveryFolder(folder);
  const std::string startFile = dir.path().toStdString() + "/a.srt";
  std::ofstream(startFile, std::ios::binary) << "1\r\n00:00:01,000 --> 00:00:02,000\r\nloaded\r\n\r\n";

  struct Seen {
    QString text;
    int rows = -1;
    bool mainShown = false;
    bool ownedByMain = false;
    QPoint boxCentre, mainCentre;
  };
  int asked = 0;
  bool leaving = false;
  QStringList later;  // the texts of the message boxes after the first
  Seen seen;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    plat::Window dlg = MainDialog();
    QWidget* mainWindow = dlg ? qtfront::ViewWidget(dlg) : nullptr;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      if (asked++ > 0) {
        later << box->text();
        box->button(QMessageBox::Ok)->click();
        return;
      }
      seen.text = box->text();
      seen.rows = dlg ? plat::ListRowCount(plat::GetDlgItem(dlg, ids::kEntryTable)) : -1;
      seen.mainShown = mainWindow && mainWindow->isVisible();
      seen.ownedByMain = mainWindow && box->parentWidget() == mainWindow;
      seen.boxCentre = box->frameGeometry().center();
      if (mainWindow) seen.mainCentre = mainWindow->frameGeometry().center();
      box->escapeButton()->click();  // Cancel on the question
    } else if (!later.isEmpty() && dlg && !leaving) {
      leaving = true;  // boxes from here on (there should be none) are answered OK
      // From a call of its own: a box it asked would not see this timer tick again.
      QTimer::singleShot(0, [dlg] { plat::UserCommand(dlg, plat::kIdCancel); });
    }
  });
  watch.start();
  EXPECT_EQ(app::KirvoMain(ui::ProgramInstance(), {startFile}), 0);
  subfiles::UseRecoveryFolder("");

  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(seen.text.startsWith(QString::fromUtf8("前回保存されなかった作業があります。復元しますか？\n")))
      << seen.text.toStdString();
  EXPECT_EQ(seen.rows, 0);  // nothing loaded under the question
  EXPECT_EQ(later, QStringList{QString::fromUtf8("読み込み完了。")});
  EXPECT_TRUE(seen.mainShown);
  EXPECT_TRUE(seen.ownedByMain);
  EXPECT_LE((seen.boxCentre - seen.mainCentre).manhattanLength(), 4)
      << "box centre " << seen.boxCentre.x() << "," << seen.boxCentre.y() << ", window centre " << seen.mainCentre.x()
      << "," << seen.mainCentre.y();
  // Declined: kept for a later start.
  EXPECT_TRUE(std::filesystem::exists(folder + "/recovery-killed.krr"));
}

}  // namespace
