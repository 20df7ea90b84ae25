#pragma once
// Between the message queues and the link to the other programs. Not for callers outside
// platform/winmsg.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winmsg/messages.h"

namespace tolv::detail {

// The receiver's own copy of a WM_COPYDATA payload from another program.
struct RemoteCopy {
    std::string bytes;
    CopyDataStruct cds;
};

using SendDone = std::function<void(LResult result, bool delivered)>;

// A message from another program: posted to one window or to every top-level window.
void DeliverRemotePost(Hwnd target, uint32_t message, WParam wParam, LParam lParam);
// A message sent from another program; done runs once, on the owner thread (or at once
// when there is no such window).
void DeliverRemoteSend(Hwnd target, uint32_t message, WParam wParam,
                       std::shared_ptr<RemoteCopy> copy, LParam lParam, SendDone done);

struct WindowSummary {
    Hwnd hwnd = kNullHwnd;
    std::wstring className;
    std::wstring title;
};
std::vector<WindowSummary> FindLocalWindows(std::optional<std::wstring_view> className,
                                            std::optional<std::wstring_view> title);

// The local handle that stands for window `remote` of the program listening at `peer`.
Hwnd ProxyFor(const std::string& peer, Hwnd remote);
// The program at `peer` has gone: the handles that stood for its windows are no more.
void ForgetPeer(const std::string& peer);

// What the link does for the queues (process_link.cpp); each fails quietly when no link
// is open.
struct ProxyTarget {
    std::string peer;
    Hwnd remote = kNullHwnd;
};
bool LinkPost(const ProxyTarget& target, uint32_t message, WParam wParam, LParam lParam);
void LinkBroadcast(uint32_t message, WParam wParam, LParam lParam);
// The result, or none when the peer is gone, refused it or the time ran out.
std::optional<LResult> LinkSend(const ProxyTarget& target, Hwnd sender, uint32_t message,
                                WParam wParam, LParam lParam, uint32_t timeoutMs, bool service);
Hwnd LinkFind(std::optional<std::wstring_view> className, std::optional<std::wstring_view> title);

// Messages that may cross to another program: registered ones (by name) and WM_COPYDATA.
// Private numbers may carry pointers in their own program, so they never cross.
bool MayCrossProcesses(uint32_t message);

}  // namespace tolv::detail
