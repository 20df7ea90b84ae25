#pragma once
// The skin's resource list (res.xml: layout names to files) and the language texts
// (language files: key to text). Texts shown through the resource-text flag are looked up
// when they are read, so switching the language changes every keyed text at once.
//
// res.xml:        <Res><Layout name="XML_MAIN" path="main.xml"/>...</Res>
// language file:  <Language><Text key="ok_text" value="OK"/>...</Language>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/ui_types.h"

namespace tolv::ui {

// Pure parsers (bytes in, table or error out). Entries without a key or name are skipped;
// at most kMaxEntries are read.
inline constexpr size_t kMaxResourceEntries = 100000;
std::optional<std::map<CDuiString, CDuiString>> ParseLanguageXml(std::string_view bytes, CDuiString* error = nullptr);
std::optional<std::map<CDuiString, CDuiString>> ParseResourceXml(std::string_view bytes, CDuiString* error = nullptr);

class CResourceManager {
public:
    static CResourceManager& GetInstance();

    // Reads the resource list; a file name is taken relative to the resource path. False
    // (and the old list kept) when it cannot be read or parsed.
    bool LoadResource(const CDuiString& xml, const wchar_t* type = nullptr);
    // The file a layout name stands for; the name itself when the list does not know it.
    CDuiString GetXmlPath(const CDuiString& name) const;
    // Replaces the language texts with the file's (relative to the resource path). False
    // (and the old texts kept) when it cannot be read or parsed.
    bool LoadLanguage(const CDuiString& file);
    // Loads texts from XML text instead of a file.
    bool LoadLanguageXml(std::string_view bytes);
    void SetTextQueryInterface(IQueryControlText* query) { m_pQuerypInterface = query; }
    IQueryControlText* GetTextQueryInterface() const { return m_pQuerypInterface; }
    // The text of a key: the query interface first, then the language; the key itself
    // when neither knows it.
    CDuiString GetText(const CDuiString& key, const CDuiString& controlClass = CDuiString()) const;
    bool HasText(const CDuiString& key) const { return m_texts.count(key) != 0; }
    const CDuiString& GetLanguageFile() const { return m_languageFile; }
    // The name of the language in use, as the program calls it (any text; kept, not checked).
    void SetLanguage(const CDuiString& name) { m_language = name; }
    const CDuiString& GetLanguage() const { return m_language; }
    // Shows the current texts everywhere: keyed texts are looked up when read, so every
    // window lays out (text sizes change) and paints again.
    void ReloadText();
    void Release();

private:
    IQueryControlText* m_pQuerypInterface = nullptr;
    std::map<CDuiString, CDuiString> m_resources;
    std::map<CDuiString, CDuiString> m_texts;
    CDuiString m_languageFile;
    CDuiString m_language;
};

}  // namespace tolv::ui
