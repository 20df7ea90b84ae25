#pragma once
// Environment variables set for a test's lifetime and put back as they were afterwards
// (set to their old value, or unset when they had none), so tests leave no trace for the
// tests after them, in whatever order they run.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class ScopedEnv {
public:
    // value null: the variable is unset for the lifetime.
    ScopedEnv(const char* variable, const char* value) : variable_(variable) {
        if (const char* old = std::getenv(variable)) old_ = old;
        Set(value);
    }
    ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const char* value) {
        if (value) {
            ::setenv(variable_.c_str(), value, 1);
        } else {
            ::unsetenv(variable_.c_str());
        }
    }

private:
    std::string variable_;
    std::optional<std::string> old_;
};

// A private temporary folder named by an environment variable for the test's lifetime.
class ScopedEnvFolder {
public:
    explicit ScopedEnvFolder(const char* variable) : path_(MakeFolder()), env_(variable, path_.c_str()) {}
    ~ScopedEnvFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScopedEnvFolder(const ScopedEnvFolder&) = delete;
    ScopedEnvFolder& operator=(const ScopedEnvFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    static std::filesystem::path MakeFolder() {
        std::string templ = (std::filesystem::temp_directory_path() / "tolv-msg.XXXXXX").string();
        return ::mkdtemp(templ.data());
    }
    std::filesystem::path path_;
    ScopedEnv env_;
};
