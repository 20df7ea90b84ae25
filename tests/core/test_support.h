#pragma once
// Helpers of the core tests: temporary folders, fixture paths, JSON text.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/paths.h"
#include "tests/support/scoped_env.h"

// A fresh temporary folder per test, used as the local application-data folder.
class TestFolder {
public:
    TestFolder() : path_(MakeFolder()), env_("TOLV_DATA_HOME", path_.c_str()) {}
    ~TestFolder() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::wstring Wide(const std::string& name) const { return tolv::FromFsPath(path_ / name); }

private:
    static std::filesystem::path MakeFolder() {
        std::string templ = (std::filesystem::temp_directory_path() / "tolv-test.XXXXXX").string();
        return mkdtemp(templ.data());
    }
    std::filesystem::path path_;
    ScopedEnv env_;
};

// The folder of committed test fixtures.
inline std::filesystem::path FixturePath(const std::string& relative) {
    return std::filesystem::path(TOLV_SOURCE_DIR) / "tests" / "fixtures" / relative;
}

// A file of the program's own data folders (DefaultData, skin) in the source tree.
inline std::filesystem::path SourcePath(const std::string& relative) {
    return std::filesystem::path(TOLV_SOURCE_DIR) / relative;
}

// JSON text parsed the way a test expects it to be: valid.
inline Json::Value ParseJson(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &v, &errors)) << text << errors;
    return v;
}
