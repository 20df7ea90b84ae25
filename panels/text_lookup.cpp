/*
 * Translates a key through a label's own resource lookup, which leaves that label set to the key.
 */
#include "panels/text_lookup.h"

#include "platform/ui/resource_manager.h"

tolv::ui::CDuiString TranslateWithLabel(tolv::ui::CLabelUI* label, const tolv::ui::CDuiString& key) {
    if (!label) return tolv::ui::CResourceManager::GetInstance().GetText(key, L"Label");
    label->SetResourceText(true);
    label->SetText(key);
    return label->GetText();
}
