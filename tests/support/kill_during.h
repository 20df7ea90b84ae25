#pragma once
// Kills a writer at random moments: a forked child runs `write` over and over, the parent
// kills it with SIGKILL after a random pause of 0 to maxPauseUs microseconds and calls
// `check` after each kill. The file the child writes must exist before the first round.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

inline void KillDuringWrites(int kills, int maxPauseUs, const std::function<void(int round)>& write,
                             const std::function<void(int round)>& check) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(0, maxPauseUs);
    for (int round = 0; round < kills; ++round) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (int i = 0;; ++i) write(round * 1000 + i);
        }
        // The pause is the point of the test: the kill lands anywhere inside a write.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(pause(random));
        while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        check(round);
    }
}
