#pragma once
// Runs a program of ours as a child process with extra environment variables, its stderr
// collected, so a test can see how it ends and what it said.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <vector>

extern char** environ;

// A program's stderr without a sanitizer's report in it.
inline bool SanitizerClean(const std::string& stderrText) {
    return stderrText.find("Sanitizer") == std::string::npos && stderrText.find("runtime error") == std::string::npos;
}

class ChildProgram {
public:
    ChildProgram(const std::string& path, const std::map<std::string, std::string>& env,
                 const std::vector<std::string>& args = {}) {
        int err[2];
        if (::pipe2(err, O_CLOEXEC) != 0) return;
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            if (!env.count(kv.substr(0, kv.find('=')))) envs.push_back(kv);
        }
        for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
        std::vector<std::string> all = {path};
        all.insert(all.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> argv, envp;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            for (auto& e : envs) envp.push_back(e.data());
            envp.push_back(nullptr);
            ::dup2(err[1], 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(err[1]);
        stderr_ = err[0];
        if (pid_ > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~ChildProgram() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            Wait(-1);
        }
        if (stderr_ >= 0) ::close(stderr_);
        if (pidfd_ >= 0) ::close(pidfd_);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int sig) {
        if (pid_ > 0 && !waited_) ::kill(pid_, sig);
    }
    // The exit status (128 + signal when killed), or -1 when it did not end within timeoutMs
    // (negative: no limit). Collects its stderr meanwhile.
    int Wait(int timeoutMs) {
        if (pid_ <= 0) return -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!waited_) {
            int st = 0;
            const pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                waited_ = true;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            int left = 100;
            if (timeoutMs >= 0) {
                const auto now = std::chrono::steady_clock::now();
                if (now >= deadline) return -1;
                left = static_cast<int>(std::min<long long>(
                    100, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1));
            }
            // Waits on the child's output or its end.
            ReadStderr(left);
        }
        while (ReadStderr(0)) {
        }
        return status_;
    }
    // Collects stderr until it holds the text; false when the program ended or the time ran
    // out first.
    bool WaitForOutput(const std::string& text, int timeoutMs) {
        return WaitForOutputWhere([&](const std::string& err) { return err.find(text) != std::string::npos; },
                                  timeoutMs);
    }
    // Collects stderr until done(stderr so far) holds; false when the program ended or the time
    // ran out first.
    template <class Done>
    bool WaitForOutputWhere(Done done, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done(err_)) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline || stderr_ < 0) return false;
            ReadStderr(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1);
        }
        return true;
    }
    const std::string& Stderr() const { return err_; }

private:
    bool ReadStderr(int timeoutMs) {
        pollfd p[2] = {{stderr_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
        if (::poll(p, 2, timeoutMs) <= 0 || stderr_ < 0 || !(p[0].revents & (POLLIN | POLLHUP))) return false;
        char buf[4096];
        const ssize_t n = ::read(stderr_, buf, sizeof buf);
        if (n <= 0) {
            ::close(stderr_);
            stderr_ = -1;
            return false;
        }
        err_.append(buf, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int stderr_ = -1;
    int pidfd_ = -1;
    bool waited_ = false;
    int status_ = -1;
    std::string err_;
};
