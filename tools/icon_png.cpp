// Writes the program's icon as a PNG file of a given size, for the install: each
// pixel of the icon becomes a square, so every size is drawn the same way.
//   kirvo-icon-png SIZE OUT.png   (SIZE a multiple of the icon's own size)
#include <QImage>

#include <cstdio>
#include <cstdlib>

#include "qt/dialog_window.h"
#include "ui/resources.h"

int main(int argc, char** argv) {
  const QImage icon = qtfront::ImageOfIcon(&ui::AppIcon());
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (icon.isNull() || size <= 0 || size % icon.width() != 0 || size % icon.height() != 0) {
    std::fputs("usage: kirvo-icon-png SIZE OUT.png (SIZE a multiple of the icon's size)\n", stderr);
    return 2;
  }
  if (!icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
           .save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "kirvo-icon-png: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
