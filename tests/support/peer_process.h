#pragma once
// Runs the test peer (tests/platform_winmsg/test_peer.cpp) as a child process with pipes to
// its stdin and stdout.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#ifndef TOLV_TEST_PEER
#error "TOLV_TEST_PEER must name the test peer program"
#endif

class PeerProcess {
public:
    explicit PeerProcess(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> all = {TOLV_TEST_PEER};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = ::fdopen(out[0], "r");
    }
    ~PeerProcess() {
        CloseInput();
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        if (stdout_) std::fclose(stdout_);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The next line the peer wrote, without its newline; empty when it closed its output.
    std::string ReadLine() {
        std::string line;
        if (!stdout_) return line;
        for (int c; (c = std::fgetc(stdout_)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
        return line;
    }
    void CloseInput() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    // Only with a child of ours: kill(-1) would end every process of the user.
    void Kill() {
        if (pid_ > 0 && !waited_) ::kill(pid_, SIGKILL);
    }
    // The exit status, or 128 + signal; -1 when no child was started (waitpid(-1) would
    // reap any child).
    int Wait() {
        if (pid_ <= 0) return -1;
        if (waited_) return status_;
        int st = 0;
        while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    FILE* stdout_ = nullptr;
    bool waited_ = false;
    int status_ = -1;
};
