#pragma once
// Locks. Critical sections of the platform may be entered again by their owner thread,
// so the lock that stands in for them is recursive.
#include <mutex>

namespace tolv {

using RecursiveLock = std::recursive_mutex;
using LockGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace tolv
