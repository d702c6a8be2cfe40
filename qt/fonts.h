// Dialog fonts and metrics: the installed face a template's font names, the base
// units that turn dialog units into pixels, and the menu bar's height.
#pragma once

#include "winapi/window.h"

class QFont;

namespace qtfront {

// The font a template names, mapped to an installed face: "ＭＳ 明朝" to a Mincho
// face, "ＭＳ Ｐゴシック" to a proportional Gothic face; serif or sans-serif as the
// last resort.
QFont TemplateFont(const plat::DialogTemplate& t);
// Dialog base units of a font: the average width of the Latin letters and the
// font's height.
void FontBaseUnits(const QFont& font, int* baseX, int* baseY);
// The height of the menu bar a template's menu makes.
int MenuBarHeight(const plat::DialogTemplate& t);

}  // namespace qtfront
