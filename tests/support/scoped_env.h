#pragma once
// A private temporary folder named by an environment variable for the test's lifetime.
#include <cstdlib>
#include <filesystem>
#include <string>

class ScopedEnvFolder {
public:
    explicit ScopedEnvFolder(const char* variable) : variable_(variable) {
        std::string templ = (std::filesystem::temp_directory_path() / "tolv-msg.XXXXXX").string();
        path_ = ::mkdtemp(templ.data());
        ::setenv(variable_, path_.c_str(), 1);
    }
    ~ScopedEnvFolder() {
        ::unsetenv(variable_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScopedEnvFolder(const ScopedEnvFolder&) = delete;
    ScopedEnvFolder& operator=(const ScopedEnvFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    const char* variable_;
    std::filesystem::path path_;
};
