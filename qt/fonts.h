// Dialog fonts and metrics: the installed face a template's font names, the base
// units that turn dialog units into pixels, and the menu bar's height.
#pragma once

#include <cstdint>
#include <string_view>

#include "winapi/window.h"

class QFont;

namespace qtfront {

// The font a template names, mapped to an installed face: "ＭＳ 明朝" to a Mincho
// face, "ＭＳ Ｐゴシック" to a proportional Gothic face; serif or sans-serif as the
// last resort.
QFont TemplateFont(const plat::DialogTemplate& t);
// The font of figures (time fields, the position, "FPS:"): one in which 0, O and D
// differ at dialog sizes, as wide as the dialog font's half-width figures.
QFont FigureFont(const QFont& dialogFont);
// Whether a control shows figures in that font: a number field, or a label whose
// template text is ASCII alone (times, their separators, "TIME:", "FPS:").
bool ShowsFigures(plat::ControlKind kind, std::uint32_t style, std::string_view text);
// Dialog base units of a font: the average width of the Latin letters and the
// font's height.
void FontBaseUnits(const QFont& font, int* baseX, int* baseY);
// The height of the menu bar a template's menu makes.
int MenuBarHeight(const plat::DialogTemplate& t);

}  // namespace qtfront
