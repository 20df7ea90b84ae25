#pragma once
// Reading skin files: a name relative to the resource path (either separator) or an
// absolute path; files above the size cap are refused.
#include <optional>
#include <string>

#include "platform/ui/ui_types.h"

namespace tolv::ui {

inline constexpr size_t kMaxSkinFileBytes = 16u << 20;

CDuiString ResolveSkinPath(const CDuiString& resourcePath, const CDuiString& name);
std::optional<std::string> ReadSkinFile(const CDuiString& resourcePath, const CDuiString& name);

}  // namespace tolv::ui
