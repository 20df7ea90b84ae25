#pragma once
// The number of cut runs of a soak test: the variable's value when it is a positive number,
// else 200, or 20 under the thread checker, whose runs are many times slower.
#include <cstdlib>

inline int SoakRounds(const char* variable) {
#if defined(__SANITIZE_THREAD__)
    constexpr int kDefaultRounds = 20;
#else
    constexpr int kDefaultRounds = 200;
#endif
    if (const char* r = std::getenv(variable); r && std::atoi(r) > 0) return std::atoi(r);
    return kDefaultRounds;
}
