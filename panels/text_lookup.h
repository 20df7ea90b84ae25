#pragma once
// Language keys turned into the current language's text the way the pages do it: through a
// hidden label "text_test" whose text is set to the key and read back translated.
#include "platform/ui/controls.h"

// The text of key through the label; without a label, the resource manager's text for it.
tolv::ui::CDuiString TranslateWithLabel(tolv::ui::CLabelUI* label, const tolv::ui::CDuiString& key);
