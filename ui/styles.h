// Style combinations that the program's templates share.
#pragma once

#include <cstdint>

#include "winapi/resources.h"

namespace ui::styles {

constexpr std::uint32_t kChildVisible = plat::style::kChild | plat::style::kVisible;
constexpr std::uint32_t kLabel = kChildVisible | plat::style::kLeft | plat::style::kNotify;
constexpr std::uint32_t kDialog =
    plat::style::kPopup | plat::style::kCaption | plat::style::kSysMenu | plat::style::kSetFont;

}  // namespace ui::styles
