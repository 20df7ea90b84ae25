/*
 * Passes debug text to one process-wide sink, or to a UTF-8 writer on stderr when no sink is
 * installed. DebugCapture installs itself as the sink and puts the earlier one back when
 * destroyed, so nested captures must end in reverse order of creation.
 */
#include "platform/base/debug_out.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/text.h"

namespace tolv {
namespace {

std::mutex g_sinkMutex;
DebugSink g_sink;

bool DefaultSinkEnabled() {
    // Looked up once, at the first call; later changes to the variable have no effect. Only its
    // presence counts, so an empty value enables output too.
    static const bool enabled = std::getenv("TOLV_DEBUG") != nullptr;
    return enabled;
}

void DefaultSink(std::wstring_view text) {
    if (!DefaultSinkEnabled()) return;
    const std::string utf8 = WideToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    if (utf8.empty() || utf8.back() != '\n') std::fputc('\n', stderr);
}

}  // namespace

void OutputDebugText(std::wstring_view text) {
    DebugSink sink;
    {
        std::lock_guard lock(g_sinkMutex);
        // Copied so that the sink runs after the mutex is released; a sink that itself calls
        // OutputDebugText or SetDebugSink would otherwise deadlock.
        sink = g_sink;
    }
    if (sink) {
        sink(text);
    } else {
        DefaultSink(text);
    }
}

bool DebugOutputActive() {
    {
        std::lock_guard lock(g_sinkMutex);
        if (g_sink) return true;
    }
    return DefaultSinkEnabled();
}

DebugSink SetDebugSink(DebugSink sink) {
    std::lock_guard lock(g_sinkMutex);
    DebugSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}

DebugCapture::DebugCapture() {
    previous_ = SetDebugSink([this](std::wstring_view text) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(text);
    });
}

DebugCapture::~DebugCapture() { SetDebugSink(std::move(previous_)); }

std::vector<std::wstring> DebugCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool DebugCapture::Contains(std::wstring_view fragment) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_) {
        if (line.find(fragment) != std::wstring::npos) return true;
    }
    return false;
}

void DebugCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace tolv
