/*
 * Creates a uniquely named folder and keeps the process-wide TOLV_DATA_HOME variable pointing at
 * it for as long as the object lives.
 */
#pragma once
// A fresh temporary folder per test, used as the local application-data folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/paths.h"

class TestFolder {
public:
    TestFolder() {
        // mkdtemp replaces the six trailing X characters in place, so it needs a writable string
        // and not a literal.
        std::string templ = (std::filesystem::temp_directory_path() / "tolv-test.XXXXXX").string();
        path_ = mkdtemp(templ.data());
        setenv("TOLV_DATA_HOME", path_.c_str(), 1);
    }
    ~TestFolder() {
        unsetenv("TOLV_DATA_HOME");
        std::error_code ec;
        // Owner rights come back first, because a folder made read-only could not be emptied. The
        // error_code forms report a failure without throwing from the destructor.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::wstring Wide(const std::string& name) const { return tolv::FromFsPath(path_ / name); }

private:
    std::filesystem::path path_;
};

// The folder of committed test fixtures.
inline std::filesystem::path FixturePath(const std::string& relative) {
    const char* root = std::getenv("TOLV_TEST_FIXTURES");
    return std::filesystem::path(root ? root : "tests/fixtures") / relative;
}
