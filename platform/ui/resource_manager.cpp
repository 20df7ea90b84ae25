/*
 * Parses skin XML into maps and answers layout names and text keys from them. A load reads the
 * bytes under the paint manager's resource path, parses them into a new map and moves it over the
 * old one only on success. A change of texts also invalidates the windows; a change of the
 * resource list does not.
 */
#include "platform/ui/resource_manager.h"

#include <pugixml.hpp>

#include "platform/base/text.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/skin_file.h"
#include "platform/ui/ui_string.h"

namespace tolv::ui {
namespace {

std::optional<std::map<CDuiString, CDuiString>> ParseTable(std::string_view bytes, const char* rootName,
                                                           const char* entryName, const char* keyAttr,
                                                           const char* valueAttr, CDuiString* error) {
    pugi::xml_document doc;
    const auto result = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        if (error) *error = Utf8ToWide(result.description());
        return std::nullopt;
    }
    const pugi::xml_node root = doc.child(rootName);
    if (!root) {
        if (error) *error = L"no <" + Utf8ToWide(rootName) + L"> element";
        return std::nullopt;
    }
    std::map<CDuiString, CDuiString> table;
    size_t count = 0;
    for (const pugi::xml_node entry : root.children(entryName)) {
        // Entries with an empty key count towards the limit too. Reaching it is no error: the
        // table built so far is returned.
        if (++count > kMaxResourceEntries) break;
        const char* key = entry.attribute(keyAttr).value();
        // pugixml gives an empty string, not null, for a missing attribute, so the first character
        // can be read without a check.
        if (*key == 0) continue;
        // emplace keeps the first of duplicate keys: "ok" with "OK" and later "ok" with "Yes"
        // yields "OK". An entry without a value attribute is kept with empty text.
        table.emplace(Utf8ToWide(key), Utf8ToWide(entry.attribute(valueAttr).value()));
    }
    return table;
}

}  // namespace

std::optional<std::map<CDuiString, CDuiString>> ParseLanguageXml(std::string_view bytes, CDuiString* error) {
    return ParseTable(bytes, "Language", "Text", "key", "value", error);
}

std::optional<std::map<CDuiString, CDuiString>> ParseResourceXml(std::string_view bytes, CDuiString* error) {
    return ParseTable(bytes, "Res", "Layout", "name", "path", error);
}

CResourceManager& CResourceManager::GetInstance() {
    static CResourceManager instance;
    return instance;
}

bool CResourceManager::LoadResource(const CDuiString& xml, const wchar_t*) {
    const auto bytes = ReadSkinFile(CPaintManagerUI::GetResourcePath(), xml);
    if (!bytes) return false;
    auto table = ParseResourceXml(*bytes);
    if (!table) return false;
    m_resources = std::move(*table);
    return true;
}

CDuiString CResourceManager::GetXmlPath(const CDuiString& name) const {
    auto it = m_resources.find(name);
    return it == m_resources.end() ? name : it->second;
}

bool CResourceManager::LoadLanguage(const CDuiString& file) {
    const auto bytes = ReadSkinFile(CPaintManagerUI::GetResourcePath(), file);
    if (!bytes || !LoadLanguageXml(*bytes)) return false;
    // Set only after the texts are in, so a failed load leaves the earlier file name as well.
    m_languageFile = file;
    return true;
}

bool CResourceManager::LoadLanguageXml(std::string_view bytes) {
    auto table = ParseLanguageXml(bytes);
    if (!table) return false;
    m_texts = std::move(*table);
    // Keyed texts read differently now: every window lays out and paints again.
    CPaintManagerUI::InvalidateAll();
    return true;
}

CDuiString CResourceManager::GetText(const CDuiString& key, const CDuiString& controlClass) const {
    if (m_pQuerypInterface) {
        // An empty answer counts as not knowing the key. In the language table only an absent key
        // falls back; an entry with empty text is returned as it is.
        CDuiString text = m_pQuerypInterface->QueryControlText(key, controlClass);
        if (!text.empty()) return text;
    }
    auto it = m_texts.find(key);
    return it == m_texts.end() ? key : it->second;
}

void CResourceManager::ReloadText() { CPaintManagerUI::InvalidateAll(); }

// The query interface is not owned: its pointer is dropped, not deleted. Until the next load,
// lookups return the name or key they were given.
void CResourceManager::Release() {
    m_resources.clear();
    m_texts.clear();
    m_languageFile.clear();
    m_language.clear();
    m_pQuerypInterface = nullptr;
}

}  // namespace tolv::ui
