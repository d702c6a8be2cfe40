// Dialog fonts and metrics: template faces, base units, the menu bar height.
#include "qt/fonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <map>

namespace qtfront {

QFont TemplateFont(const plat::DialogTemplate& t) {
  const QString face = QString::fromUtf8(t.fontFace ? t.fontFace : "");
  // "Ｐ" (or a plain "P" word) names the proportional member of a family.
  const bool proportional = face.contains(QChar(0xFF30)) || face.contains(QStringLiteral(" P"));
  QStringList families;
  QFont::StyleHint hint = QFont::AnyStyle;
  if (face.contains(QStringLiteral("明朝")) || face.contains(QStringLiteral("Mincho"), Qt::CaseInsensitive)) {
    families = proportional ? QStringList{"IPAPMincho", "IPAMincho"} : QStringList{"IPAMincho", "IPAPMincho"};
    families << "IPAexMincho"
             << "Noto Serif CJK JP"
             << "Noto Serif JP"
             << "TakaoMincho"
             << "serif";
    hint = QFont::Serif;
  } else if (face.contains(QStringLiteral("ゴシック")) ||
             face.contains(QStringLiteral("Gothic"), Qt::CaseInsensitive)) {
    families = proportional ? QStringList{"IPAPGothic", "IPAGothic"} : QStringList{"IPAGothic", "IPAPGothic"};
    families << "IPAexGothic"
             << "Noto Sans CJK JP"
             << "Noto Sans JP"
             << "TakaoGothic"
             << "sans-serif";
    hint = QFont::SansSerif;
  } else if (!face.isEmpty()) {
    families << face;
  }
  QFont font;
  if (!families.isEmpty()) font.setFamilies(families);
  font.setStyleHint(hint);
  // A whole number of pixels, as the platform's dialogs size their fonts, so that
  // glyphs and base units do not depend on rounding inside the rasteriser.
  const int points = t.fontPoints > 0 ? t.fontPoints : 8;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  font.setPixelSize(std::max(1, static_cast<int>(points * dpi / 72.0 + 0.5)));
  // Smoothing and hinting are the desktop's (fontconfig's), as every other
  // program's text has them.
  font.setStyleStrategy(QFont::PreferDefault);
  font.setHintingPreference(QFont::PreferDefaultHinting);
  return font;
}

QFont FigureFont(const QFont& dialogFont) {
  QFont font = dialogFont;
  // A sans-serif monospace face whose zero is narrow and marked, unlike O and D;
  // its figures are wider than the Mincho's half-width ones, so it is a size smaller.
  font.setFamilies({"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "monospace"});
  font.setStyleHint(QFont::Monospace);
  if (dialogFont.pixelSize() > 0) font.setPixelSize(std::max(1, dialogFont.pixelSize() * 5 / 6));
  return font;
}

bool ShowsFigures(plat::ControlKind kind, std::uint32_t style, std::string_view text) {
  if (kind == plat::ControlKind::Edit) return (style & plat::style::kNumber) != 0;
  if (kind != plat::ControlKind::Static || text.empty()) return false;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

void FontBaseUnits(const QFont& font, int* baseX, int* baseY) {
  const QFontMetrics fm(font);
  static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  *baseX = std::max(1, (fm.horizontalAdvance(letters) / 26 + 1) / 2);
  *baseY = std::max(1, fm.height());
}

int MenuBarHeight(const plat::DialogTemplate& t) {
  if (!t.menu) return 0;
  static std::map<const plat::MenuTemplate*, int> heights;
  auto it = heights.find(t.menu);
  if (it != heights.end()) return it->second;
  QMenuBar bar;
  bar.setNativeMenuBar(false);
  for (const plat::MenuPopupTemplate& p : t.menu->popups) bar.addMenu(QString::fromUtf8(p.title));
  const int h = bar.sizeHint().height();
  heights.emplace(t.menu, h);
  return h;
}

}  // namespace qtfront
