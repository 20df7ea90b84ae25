#pragma once
// The most heap memory that a piece of code held at once, from the sanitizer allocator's
// hooks (every malloc and operator new of every thread). Builds without a sanitizer
// cannot measure it; Available() is then false.
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLV_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOLV_HEAP_HOOKS 1
#endif
#endif

#ifdef TOLV_HEAP_HOOKS
// The sanitizer runtimes' allocator interface (not every compiler ships its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

class HeapPeak {
public:
    static bool Available() {
#ifdef TOLV_HEAP_HOOKS
        return true;
#else
        return false;
#endif
    }

    // Peak bytes held above what was held when the measurement began.
    template <typename Fn>
    static size_t Measure(Fn&& fn) {
#ifdef TOLV_HEAP_HOOKS
        static const int installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
        (void)installed;
#endif
        Live().store(0);
        Peak().store(0);
        Active().store(true);
        fn();
        Active().store(false);
        return static_cast<size_t>(Peak().load());
    }

private:
    static std::atomic<bool>& Active() {
        static std::atomic<bool> active{false};
        return active;
    }
    static std::atomic<int64_t>& Live() {
        static std::atomic<int64_t> live{0};
        return live;
    }
    static std::atomic<int64_t>& Peak() {
        static std::atomic<int64_t> peak{0};
        return peak;
    }
#ifdef TOLV_HEAP_HOOKS
    static void OnMalloc(const volatile void*, size_t size) {
        if (!Active().load(std::memory_order_relaxed)) return;
        const int64_t now = Live().fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
        int64_t peak = Peak().load();
        while (now > peak && !Peak().compare_exchange_weak(peak, now)) {
        }
    }
    static void OnFree(const volatile void* p) {
        if (!Active().load(std::memory_order_relaxed) || !p) return;
        Live().fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(p)));
    }
#endif
};
