#pragma once
// The debugger output. Text goes to a sink: tests capture it; otherwise it goes to
// stderr when TOLV_DEBUG is set and nowhere when it is not.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tolv {

using DebugSink = std::function<void(std::wstring_view)>;

void OutputDebugText(std::wstring_view text);
// Whether debugger output goes anywhere, so costly traces can be skipped when it does not.
bool DebugOutputActive();
// Replaces the sink; an empty function restores the default. Returns the previous sink.
DebugSink SetDebugSink(DebugSink sink);

// Collects debugger output while it lives.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::wstring> Lines() const;
    bool Contains(std::wstring_view fragment) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::wstring> lines_;
    DebugSink previous_;
};

}  // namespace tolv
