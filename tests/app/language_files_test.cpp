// The installed languages: "Language.config" names three language files of the skin, each
// loads through the resource manager, and all of them carry the same keys, among them every
// key the layouts and the key tables show, with the same format conversions as English.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/json_file_store.h"
#include "devices/mouse/mouse_key_info.h"
#include "panels/key_tables.h"
#include "platform/base/text.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/skin_file.h"

namespace fs = std::filesystem;
using tolv::ui::CDuiString;
using tolv::ui::CPaintManagerUI;
using tolv::ui::CResourceManager;

namespace {

using KeySet = std::set<CDuiString>;
using Texts = std::map<CDuiString, CDuiString>;

const std::wstring kSkin = L"" TOLV_SOURCE_DIR "/skin/";

struct LanguageEntry {
    std::string name;
    std::string file;
    int id = 0;
    std::string textKey;
};

std::vector<LanguageEntry> ReadLanguageConfig() {
    JsonFileStore store;
    const Json::Value doc = store.ReadJsonFile(L"" TOLV_SOURCE_DIR "/DefaultData/Language.config");
    std::vector<LanguageEntry> entries;
    if (!doc.isObject() || !doc["Language"].isArray()) return entries;
    for (const Json::Value& e : doc["Language"]) {
        EXPECT_TRUE(e["Language_name"].isString() && e["Language_file"].isString() && e["Language_ID"].isInt() &&
                    e["Language_text"].isString());
        entries.push_back({e["Language_name"].asString(), e["Language_file"].asString(), e["Language_ID"].asInt(),
                           e["Language_text"].asString()});
    }
    return entries;
}

// Keys the layouts show: the text and tooltip of every element whose resource-text flag is on.
// The layouts are the skin's own files, one element per tag with plain attribute values.
KeySet LayoutKeys() {
    static const std::regex tag(R"(<[A-Za-z][^>]*\bresourcetext="true"[^>]*>)");
    static const std::regex attr(R"re(\b(text|tooltip)="([^"]*)")re");
    KeySet keys;
    for (const auto& f : fs::recursive_directory_iterator(fs::path(kSkin) / "XML")) {
        if (f.path().extension() != ".xml") continue;
        std::ifstream in(f.path(), std::ios::binary);
        const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator t(xml.begin(), xml.end(), tag), end; t != end; ++t) {
            const std::string element = t->str();
            for (std::sregex_iterator a(element.begin(), element.end(), attr); a != end; ++a)
                if (!(*a)[2].str().empty()) keys.insert(tolv::Utf8ToWide((*a)[2].str()));
        }
    }
    return keys;
}

// Keys the key-assignment panel and the device pages name their rows and keys with.
KeySet KeyTableKeys() {
    KeySet keys;
    auto add = [&](const auto& names) {
        for (std::wstring_view n : names)
            if (!n.empty()) keys.emplace(n);
    };
    add(GunNames);
    add(OfficeKeyNames);
    add(MouseFunctionNames);
    add(SystemKeyNames);
    add(MediaKeyNames);
    add(SpecialKeyNames);
    add(KeyboardKeyNames);
    add(MouseButtonNames);
    add(MouseSpecialNames);
    add(KeyButtonNames);
    // The mouse page's logo tooltip.
    keys.emplace(L"Light_Set");
    keys.emplace(L"Overall_Light_Set");
    return keys;
}

KeySet KeysOf(const Texts& texts) {
    KeySet keys;
    for (const auto& [k, v] : texts) keys.insert(k);
    return keys;
}

KeySet Missing(const KeySet& wanted, const KeySet& have) {
    KeySet missing;
    for (const auto& k : wanted)
        if (!have.count(k)) missing.insert(k);
    return missing;
}

std::string Joined(const KeySet& keys) {
    std::string out;
    for (const auto& k : keys) out += " " + tolv::WideToUtf8(k);
    return out;
}

// The printf conversions of a text in order: a translation must take the same arguments.
std::vector<std::wstring> Conversions(const CDuiString& text) {
    static const std::wregex conv(L"%[-+ #0-9.]*[a-zA-Z%]");
    std::vector<std::wstring> out;
    for (std::wsregex_iterator it(text.begin(), text.end(), conv), end; it != end; ++it) out.push_back(it->str());
    return out;
}

class LanguageFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPath_ = CPaintManagerUI::GetResourcePath();
        // Only the language files answer here, not a query interface another test left set.
        CResourceManager::GetInstance().Release();
        CPaintManagerUI::SetResourcePath(kSkin);
        entries_ = ReadLanguageConfig();
        for (const auto& e : entries_) {
            const auto bytes = tolv::ui::ReadSkinFile(kSkin, tolv::Utf8ToWide(e.file));
            ASSERT_TRUE(bytes) << e.file;
            CDuiString error;
            const auto texts = tolv::ui::ParseLanguageXml(*bytes, &error);
            ASSERT_TRUE(texts) << e.file << ": " << tolv::WideToUtf8(error);
            texts_.push_back(*texts);
        }
    }
    void TearDown() override {
        CResourceManager::GetInstance().Release();
        CPaintManagerUI::SetResourcePath(savedPath_);
    }

    std::wstring savedPath_;
    std::vector<LanguageEntry> entries_;
    std::vector<Texts> texts_;
};

TEST_F(LanguageFilesTest, ConfigListsChineseEnglishRussianWithEnglishAsTheDefaultIndex) {
    ASSERT_EQ(entries_.size(), 3u);
    const std::vector<std::pair<std::string, int>> expected = {{"Chinese", 2052}, {"English", 1033}, {"Russian", 1049}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries_[i].name, expected[i].first);
        EXPECT_EQ(entries_[i].id, expected[i].second);
    }
    // Start-up loads "lan_cn.xml" before the user's language is known: it is the Chinese file.
    EXPECT_EQ(entries_[0].file, "lan_cn.xml");
    // Each file loads through the resource manager, and the language list's key of every
    // entry reads as a text in it.
    auto& res = CResourceManager::GetInstance();
    for (const auto& e : entries_) {
        ASSERT_TRUE(res.LoadLanguage(tolv::Utf8ToWide(e.file))) << e.file;
        for (const auto& other : entries_) {
            const CDuiString key = tolv::Utf8ToWide(other.textKey);
            EXPECT_TRUE(res.HasText(key)) << e.file << " lacks " << other.textKey;
            EXPECT_NE(res.GetText(key), key);
        }
    }
    EXPECT_EQ(res.GetText(L"set_btn_text"), L"Настройки");
}

TEST_F(LanguageFilesTest, EveryFileCarriesTheSameKeysAndEveryShownKey) {
    ASSERT_EQ(texts_.size(), 3u);
    KeySet wanted = LayoutKeys();
    ASSERT_GT(wanted.size(), 50u);  // the walk found the layouts
    const KeySet tableKeys = KeyTableKeys();
    wanted.insert(tableKeys.begin(), tableKeys.end());
    for (const auto& e : entries_) wanted.insert(tolv::Utf8ToWide(e.textKey));

    const KeySet english = KeysOf(texts_[1]);
    for (size_t i = 0; i < texts_.size(); ++i) {
        const KeySet keys = KeysOf(texts_[i]);
        EXPECT_EQ(Missing(wanted, keys), KeySet{}) << entries_[i].file << " lacks" << Joined(Missing(wanted, keys));
        EXPECT_EQ(Missing(english, keys), KeySet{}) << entries_[i].file << " lacks" << Joined(Missing(english, keys));
        EXPECT_EQ(Missing(keys, english), KeySet{}) << entries_[i].file << " alone has" << Joined(Missing(keys, english));
        for (const auto& [key, text] : texts_[i]) {
            EXPECT_FALSE(text.empty()) << entries_[i].file << ": " << tolv::WideToUtf8(key);
            const auto it = texts_[1].find(key);
            if (it != texts_[1].end()) {
                EXPECT_EQ(Conversions(text), Conversions(it->second))
                    << entries_[i].file << ": " << tolv::WideToUtf8(key);
            }
        }
    }

    // The comparison sees one key gone from one file.
    Texts damaged = texts_[2];
    damaged.erase(L"macro_add_text");
    EXPECT_EQ(Missing(wanted, KeysOf(damaged)), KeySet{L"macro_add_text"});
    EXPECT_EQ(Missing(english, KeysOf(damaged)), KeySet{L"macro_add_text"});
}

}  // namespace
