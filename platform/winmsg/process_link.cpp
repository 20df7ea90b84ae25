// The link's thread: one poll loop over the listening socket, the connections in both
// directions and a wake-up descriptor. Callers hand it requests and wait on events, so a UI
// thread that waits for another program keeps servicing the messages sent to it.
#include "platform/winmsg/process_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "platform/base/debug_out.h"
#include "platform/base/event.h"
#include "platform/base/runtime_folder.h"
#include "platform/base/text.h"
#include "platform/winmsg/internal.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/wire.h"

namespace tolv {
namespace detail {
namespace {

using Steady = std::chrono::steady_clock;

// How long a peer may take to take a posted message or answer FindWindow, and how long a
// connection may take to deliver its request.
constexpr uint32_t kPeerTimeoutMs = 5000;
// How long closing the link may wait for messages still on their way out.
constexpr uint32_t kDrainMs = 2000;

void Trace(const std::string& text) { OutputDebugText(Utf8ToWide("winmsg: " + text)); }

// The whole name must match, so the dotted ".starting" name used in Open does not pass, and
// neither does a name with a slash in it. That matters for names that arrive in frames, since they
// are later joined to the runtime folder.
bool IsPeerName(const std::string& name) {
    static const std::regex pattern("win-[0-9]{1,10}-[0-9a-f]{8}\\.sock");
    return std::regex_match(name, pattern);
}

// Fails instead of cutting a long path short. The comparison keeps one byte for the terminating
// null: with the 108-byte sun_path of Linux, 107 characters fit and 108 are refused.
bool FillAddress(const std::filesystem::path& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    const std::string s = path.string();
    if (s.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

}  // namespace

// Shared by the caller and the link's thread. Connect moves the bytes out, so a request goes on
// the wire at most once.
struct Request {
    std::string peer;  // socket file name in the runtime folder
    std::string bytes;
    uint32_t timeoutMs = kPeerTimeoutMs;
    // Posts reach a peer in the order they were made, one connection after the other. Sends
    // and finds each go at once on a connection of their own: a send may wait for a handler
    // that itself sends back to us, and nothing may queue behind it.
    bool ordered = false;
    std::function<void(std::optional<wire::Frame>)> done;  // runs once, on the link's thread
    // Set by Submit: the time runs from the call, not from when the connection opens.
    std::optional<Steady::time_point> deadline;
    // Atomic because the caller's thread sets it while the link's thread reads it, without the
    // mutex.
    std::atomic<bool> abandoned{false};  // the caller stopped waiting
};

// Caller threads only touch the members guarded by mutex_ and then wake the loop; connections and
// post queues belong to the link's thread and need no lock. The core is held by shared_ptr so that
// callers and late replies can outlast the ProcessLink that made it.
class LinkCore : public std::enable_shared_from_this<LinkCore> {
public:
    // The descriptors live as long as the core, so a late reply never writes to a reused one.
    ~LinkCore() {
        if (listenFd_ >= 0) ::close(listenFd_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
    }
    bool Open(std::string* why);
    void Close();
    void Submit(std::shared_ptr<Request> request);
    // The caller no longer waits: a request not yet on the wire never goes.
    void Abandon(const std::shared_ptr<Request>& request);
    std::vector<std::string> Peers() const;
    const std::string& Name() const { return name_; }
    std::filesystem::path SocketPath() const { return folder_ / name_; }
    // A reply for an inbound connection, from the thread that handled the message.
    void Reply(uint64_t conn, std::string bytes);

private:
    // An outbound connection writes its request from out and then collects the reply in in; an
    // inbound one does the reverse and closes once the answer is written.
    struct Conn {
        int fd = -1;
        bool outbound = false;
        std::string out;
        size_t outPos = 0;
        std::string in;
        size_t need = 0;  // length of the whole frame once its header is in
        // A local handler is working on the request; until its reply comes, further bytes from the
        // peer are read and thrown away.
        bool awaitingLocal = false;
        bool closeAfterWrite = false;
        // For an inbound connection it covers only the arrival of the request; for an outbound one
        // it covers everything up to the reply. Without a value there is no limit.
        std::optional<Steady::time_point> deadline;
        std::shared_ptr<Request> request;  // outbound
    };

    void Run();
    void TakeWork();
    void StartNext(const std::string& peer);
    bool Connect(std::shared_ptr<Request>& request);
    void Accept();
    void OnReadable(uint64_t id, Conn& c);
    void OnWritable(Conn& c);
    void HandleInbound(uint64_t id, Conn& c, const wire::Frame& f);
    void Finish(uint64_t id, std::optional<wire::Frame> reply);
    void Wake();

    std::filesystem::path folder_;
    std::string name_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;

    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::deque<std::shared_ptr<Request>> submitted_;
    std::vector<std::pair<uint64_t, std::string>> replies_;

    // The link's thread only.
    std::map<uint64_t, Conn> conns_;
    // Ids are not reused, unlike descriptors, so a reply that comes after its connection closed
    // finds nothing instead of somebody else's connection.
    uint64_t nextConn_ = 1;
    std::map<std::string, std::deque<std::shared_ptr<Request>>> waiting_;  // posts per peer, in order
    std::set<std::string> busy_;  // peers with a post on the wire
};

namespace {

std::mutex g_activeMutex;
std::shared_ptr<LinkCore> g_active;

// Returns a counted reference, so the core stays alive for the length of the caller's work even if
// the ProcessLink is destroyed meanwhile.
std::shared_ptr<LinkCore> Active() {
    std::lock_guard lock(g_activeMutex);
    return g_active;
}

}  // namespace

bool LinkCore::Open(std::string* why) {
    auto folder = RuntimeFolder(why);
    if (!folder) return false;
    folder_ = *folder;
    std::random_device rd;
    char suffix[16];
    // Eight digits with leading zeros, as IsPeerName demands: process 4711 drawing 0x2a becomes
    // "win-4711-0000002a.sock". The random part tells it from a socket left by an earlier process
    // with the same id.
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
    name_ = "win-" + std::to_string(::getpid()) + "-" + suffix + ".sock";
    // The socket gets its name only once it listens: a broadcast that found it bound but not
    // yet listening would take it for a dead program's and delete it.
    const std::filesystem::path starting = folder_ / ("." + name_ + ".starting");
    sockaddr_un addr;
    // The starting path is ten characters longer than the final one, so if it fits, the address
    // peers connect to fits as well.
    if (!FillAddress(starting, addr)) {
        *why = "socket path too long: " + starting.string();
        return false;
    }
    // Non-blocking, so that the loop in Accept ends when no connection is left instead of stalling
    // the thread.
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The steps run in this order and stop at the first failure. The mode is narrowed to the owner
    // before listening starts, and the rename, which makes the socket visible to Peers, comes
    // last.
    if (listenFd_ < 0 || wakeFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(addr.sun_path, 0600) != 0 || ::listen(listenFd_, 64) != 0 ||
        ::rename(starting.c_str(), SocketPath().c_str()) != 0) {
        *why = "cannot listen on " + SocketPath().string() + ": " + std::strerror(errno);
        if (listenFd_ >= 0) ::close(listenFd_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
        ::unlink(starting.c_str());
        // Back to -1, or the destructor would close the same numbers again, which might by then
        // belong to other files.
        listenFd_ = wakeFd_ = -1;
        return false;
    }
    // Started last, when all the members it reads are set. It holds a bare this, so Close must
    // join it before the core goes away.
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Blocks until the loop has drained or its drain time is over. The socket file goes only after the
// join; later submissions are completed at once without a reply.
void LinkCore::Close() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
    ::unlink(SocketPath().c_str());
}

// Adds one to the eventfd counter, which makes poll return. Several wakes before the next read
// merge into one. The result can be ignored: a write refused because the counter is full still
// leaves the descriptor readable.
void LinkCore::Wake() {
    const uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

// Callable from any thread. The request is either queued for the loop or, when the link is
// stopping, completed here with no reply.
void LinkCore::Submit(std::shared_ptr<Request> request) {
    if (request->timeoutMs != kInfinite) {
        request->deadline = Steady::now() + std::chrono::milliseconds(request->timeoutMs);
    }
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            // After the hand-over the local pointer is null, so a pointer still set below means
            // that the request was refused. Its callback then runs on the calling thread and
            // outside the lock, so it may call back into the core.
            submitted_.push_back(std::move(request));
            request = nullptr;
        }
    }
    if (request) {
        request->done(std::nullopt);
        return;
    }
    Wake();
}

// Only flags the request; the link's thread acts on it, either in Connect when the request is
// still waiting or in the expiry pass of Run when it already has a connection. Its callback still
// runs.
void LinkCore::Abandon(const std::shared_ptr<Request>& request) {
    request->abandoned = true;
    Wake();
}

void LinkCore::Reply(uint64_t conn, std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        // While closing, the answer is dropped; the asker sees the connection close and gets no
        // result.
        if (stopping_) return;
        replies_.emplace_back(conn, std::move(bytes));
    }
    Wake();
}

// Reads the folder afresh on each call and touches no state of the loop, so any thread may call
// it. A folder that cannot be opened gives an empty list. The order is that of text: "win-100-..."
// comes before "win-99-...".
std::vector<std::string> LinkCore::Peers() const {
    std::vector<std::string> peers;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        const std::string name = entry.path().filename().string();
        if (name != name_ && IsPeerName(name)) peers.push_back(name);
    }
    std::sort(peers.begin(), peers.end());
    return peers;
}

void LinkCore::TakeWork() {
    uint64_t drained;
    // The counter is drained before the queues are taken. Work is queued before its wake, so
    // whatever a drained wake announced is already there; in the opposite order, work queued in
    // between could lose its wake and lie until something else happened.
    while (::read(wakeFd_, &drained, sizeof drained) > 0) {
    }
    std::deque<std::shared_ptr<Request>> submitted;
    std::vector<std::pair<uint64_t, std::string>> replies;
    {
        // Swapping keeps the lock short, and the callbacks that Connect may run below are called
        // without it.
        std::lock_guard lock(mutex_);
        submitted.swap(submitted_);
        replies.swap(replies_);
    }
    for (auto& r : submitted) {
        if (!r->ordered) {
            Connect(r);
            continue;
        }
        // Copied first, because the next line moves the request away.
        const std::string peer = r->peer;
        waiting_[peer].push_back(std::move(r));
        // If a post to this peer is already on the wire, Finish starts this one when that post is
        // done.
        if (!busy_.count(peer)) StartNext(peer);
    }
    for (auto& [id, bytes] : replies) {
        auto it = conns_.find(id);
        if (it == conns_.end()) continue;  // the asker has gone
        // Run asks poll for writability as soon as out holds bytes, so filling it is enough to
        // send the reply.
        it->second.out = std::move(bytes);
        it->second.outPos = 0;
        it->second.awaitingLocal = false;
        it->second.closeAfterWrite = true;
    }
}

// Puts the request on a connection of its own; false (and the request completed) when it
// cannot go: its caller gave up or its time ran out meanwhile, or the peer is gone.
bool LinkCore::Connect(std::shared_ptr<Request>& request) {
    // The time has been running since Submit, so a post can expire in its queue. Two posts to a
    // stalled peer made at 0 and 100 ms have deadlines of 5000 and 5100 ms; when the first gives
    // up, the second has about 100 ms left.
    if (request->abandoned || (request->deadline && *request->deadline <= Steady::now())) {
        request->done(std::nullopt);
        return false;
    }
    const std::string& peer = request->peer;
    sockaddr_un addr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Connecting a Unix socket succeeds or fails at once even in non-blocking mode. A full backlog
    // gives EAGAIN, which fails this request but leaves the peer's socket file alone.
    if (fd >= 0 && FillAddress(folder_ / peer, addr) &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        Conn c;
        c.fd = fd;
        c.outbound = true;
        c.out = std::move(request->bytes);
        c.deadline = request->deadline;
        c.request = std::move(request);
        conns_.emplace(nextConn_++, std::move(c));
        return true;
    }
    // Saved at once, since close may change errno.
    const int err = errno;
    if (fd >= 0) ::close(fd);
    // Nobody listens any more: the program ended without removing its socket.
    if (err == ECONNREFUSED) ::unlink((folder_ / peer).c_str());
    if (err == ECONNREFUSED || err == ENOENT) ForgetPeer(peer);
    request->done(std::nullopt);
    return false;
}

// Completes posts that cannot go and stops at the first one that gets a connection, which marks
// the peer busy. Callers pass their own copy of the name, because the map entries that hold it are
// erased here.
void LinkCore::StartNext(const std::string& peer) {
    auto& queue = waiting_[peer];
    while (!queue.empty()) {
        auto request = std::move(queue.front());
        queue.pop_front();
        if (Connect(request)) {
            busy_.insert(peer);
            return;
        }
    }
    waiting_.erase(peer);
    busy_.erase(peer);
}

void LinkCore::Accept() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        ucred cred{};
        socklen_t len = sizeof cred;
        // The kernel supplies the credentials, so the check does not rest on anything the peer
        // says. Only processes of the same user are served.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
            Trace("refused a connection from user " + std::to_string(cred.uid));
            ::close(fd);
            continue;
        }
        Conn c;
        c.fd = fd;
        // Limits the arrival of the complete request; HandleInbound lifts it.
        c.deadline = Steady::now() + std::chrono::milliseconds(kPeerTimeoutMs);
        conns_.emplace(nextConn_++, std::move(c));
    }
}

// Ends a connection; an outbound one completes its request, and a post lets the next post
// to the same peer go.
void LinkCore::Finish(uint64_t id, std::optional<wire::Frame> reply) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    // The connection leaves the map before the callback runs and before StartNext adds another.
    // Callers must not touch their Conn reference after this method.
    Conn c = std::move(it->second);
    conns_.erase(it);
    ::close(c.fd);
    if (c.outbound && c.request) {
        const std::string peer = c.request->peer;
        const bool ordered = c.request->ordered;
        c.request->done(std::move(reply));
        if (ordered) {
            // The mark is removed first; StartNext sets it again if another post goes out.
            busy_.erase(peer);
            StartNext(peer);
        }
    }
}

// Posts and finds are answered on the spot, whereas a send leaves the connection open until the
// handler's result comes back through Reply. In the default case the connection is finished and c
// no longer exists.
void LinkCore::HandleInbound(uint64_t id, Conn& c, const wire::Frame& f) {
    // The request is in, so a slow handler is not cut off from this side; how long to wait is up
    // to the sender's own deadline.
    c.deadline.reset();
    wire::Frame answer;
    switch (f.kind) {
        case wire::Kind::Post: {
            const uint32_t message = FindRegisteredMessage(Utf8ToWide(f.name));
            answer.kind = wire::Kind::Ack;
            // Says that the name is known here and the post was passed on, not that a handler has
            // run.
            answer.delivered = message != 0;
            if (message != 0) {
                DeliverRemotePost(f.target, message, static_cast<WParam>(f.wParam), static_cast<LParam>(f.lParam));
            }
            break;
        }
        case wire::Kind::Send: {
            uint32_t message = f.message;
            // Registered messages travel by name and are turned into this process's own number;
            // LinkSend puts a number in the frame only for WM_COPYDATA.
            if (message == 0) message = FindRegisteredMessage(Utf8ToWide(f.name));
            std::shared_ptr<RemoteCopy> copy;
            WParam wParam = static_cast<WParam>(f.wParam);
            if (message == WM_COPYDATA) {
                copy = std::make_shared<RemoteCopy>();
                copy->bytes = f.data;
                copy->cds.dwData = static_cast<uintptr_t>(f.dwData);
                copy->cds.cbData = static_cast<uint32_t>(copy->bytes.size());
                // Points into the copy's own buffer, so the bytes must not change after this. The
                // shared copy travels with the delivery, because the frame is gone when this
                // method returns.
                copy->cds.lpData = copy->bytes.empty() ? nullptr : copy->bytes.data();
                // The sender's handle means nothing in this process, so the handler gets a local
                // proxy for it, or 0 when there was no sender or its peer name is malformed.
                wParam = f.sender != kNullHwnd && IsPeerName(f.senderPeer) ? ProxyFor(f.senderPeer, f.sender) : 0;
            }
            if (message == 0) {
                answer.kind = wire::Kind::Result;
                break;
            }
            c.awaitingLocal = true;
            // The callback keeps a weak reference and the id, not the Conn: both the link and the
            // connection may be gone when the handler returns, and then the result is dropped.
            std::weak_ptr<LinkCore> self = weak_from_this();
            DeliverRemoteSend(f.target, message, wParam, std::move(copy), static_cast<LParam>(f.lParam),
                              [self, id](LResult result, bool delivered) {
                                  wire::Frame r;
                                  r.kind = wire::Kind::Result;
                                  r.delivered = delivered;
                                  r.result = result;
                                  if (auto core = self.lock()) core->Reply(id, wire::Encode(r));
                              });
            return;
        }
        case wire::Kind::Find: {
            answer.kind = wire::Kind::Found;
            // Named strings, because the views passed below point into them. The has flags keep a
            // missing class or title apart from an empty one.
            std::wstring cls = Utf8ToWide(f.className), title = Utf8ToWide(f.title);
            auto found = FindLocalWindows(f.hasClass ? std::optional<std::wstring_view>(cls) : std::nullopt,
                                          f.hasTitle ? std::optional<std::wstring_view>(title) : std::nullopt);
            for (const auto& w : found) {
                if (answer.found.size() == wire::kMaxFound) break;
                answer.found.push_back({w.hwnd, WideToUtf8(w.className), WideToUtf8(w.title)});
            }
            break;
        }
        default:
            Trace("dropped a connection that sent a reply frame as a request");
            Finish(id, std::nullopt);
            return;
    }
    c.out = wire::Encode(answer);
    c.outPos = 0;
    c.closeAfterWrite = true;
}

// Reads until the socket is empty and acts once a whole frame is there. It may finish the
// connection, so the caller must not use c afterwards.
void LinkCore::OnReadable(uint64_t id, Conn& c) {
    char buf[16384];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The other side has gone: a peer that vanished is dropped quietly.
            Finish(id, std::nullopt);
            return;
        }
        // The bytes are still read, so that poll does not report them over and over and the end of
        // the stream is noticed.
        if (c.awaitingLocal || c.closeAfterWrite) continue;  // one request per connection
        c.in.append(buf, static_cast<size_t>(n));
        // A 40000-byte frame needs at least three reads of this buffer, say 16384, 16384 and 7232
        // bytes. The first brings the header and sets need; the third reaches it and lets the
        // frame be decoded.
        if (c.need == 0 && c.in.size() >= wire::kHeaderSize) {
            std::string why;
            c.need = wire::FrameLength(c.in, &why);
            if (c.need == 0) {
                Trace("dropped a connection: " + why);
                Finish(id, std::nullopt);
                return;
            }
        }
        if (c.need == 0 || c.in.size() < c.need) continue;
        std::string why;
        auto frame = wire::Decode(std::string_view(c.in).substr(0, c.need), &why);
        if (!frame) {
            Trace("dropped a connection: " + why);
            Finish(id, std::nullopt);
            return;
        }
        if (c.outbound) {
            Finish(id, std::move(frame));
            return;
        }
        HandleInbound(id, c, *frame);
        // HandleInbound may have removed the connection, and another turn of the loop would then
        // use a dead reference.
        if (!conns_.count(id)) return;
    }
}

void LinkCore::OnWritable(Conn& c) {
    while (c.outPos < c.out.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
        // end the whole process.
        const ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;  // full (EAGAIN) or broken; a broken one shows up as POLLHUP/POLLERR
        c.outPos += static_cast<size_t>(n);
    }
    // An empty out stops Run from asking for POLLOUT, which would otherwise make poll return at
    // once each time. An outbound connection stays open for its reply.
    c.out.clear();
    c.outPos = 0;
}

// Each round takes new work, waits in poll, serves the ready connections and then ends the expired
// ones. When the loop ends, all requests still open are completed without a reply.
void LinkCore::Run() {
    std::optional<Steady::time_point> drainUntil;
    for (;;) {
        bool submittedLeft = false;
        {
            std::lock_guard lock(mutex_);
            // Set once, when the stop is first seen, so later rounds do not extend the drain time.
            if (stopping_ && !drainUntil) drainUntil = Steady::now() + std::chrono::milliseconds(kDrainMs);
            submittedLeft = !submitted_.empty();
        }
        // Taken before the check below, or posts made just before the stop would not count as
        // outbound work and the loop could end without sending them.
        if (submittedLeft) TakeWork();
        if (drainUntil) {
            // Closing: what this process still has to say goes out first (a second instance
            // broadcasts and ends at once), for a bounded time.
            const bool outboundLeft = !waiting_.empty() || std::any_of(conns_.begin(), conns_.end(), [](const auto& c) {
                return c.second.outbound;
            });
            if (!outboundLeft || Steady::now() >= *drainUntil) break;
        }
        // Entries 0 and 1 are fixed, and the connection ids[i] sits at fds[i + 2]; both lists must
        // grow together.
        std::vector<pollfd> fds = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        std::vector<uint64_t> ids;
        int timeout = -1;
        const auto now = Steady::now();
        for (auto& [id, c] : conns_) {
            short events = POLLIN;
            if (!c.out.empty()) events |= POLLOUT;
            fds.push_back({c.fd, events, 0});
            ids.push_back(id);
            if (c.deadline) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*c.deadline - now).count();
                // The nearest deadline decides the wait: with 1200 and 300 ms left, poll gets 300.
                // The cap only costs an extra round: 90000 ms left means a wait of 60000 and then
                // one of about 30000.
                const int ms = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            }
        }
        if (drainUntil) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*drainUntil - now).count();
            const int ms = left <= 0 ? 0 : static_cast<int>(left);
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
        // After an interrupted poll the revents are still the zeros set above, so the round serves
        // nothing and goes on to the expiry check.
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            Trace(std::string("poll failed: ") + std::strerror(errno));
            break;
        }
        if (fds[1].revents) TakeWork();
        if (fds[0].revents & POLLIN) Accept();
        for (size_t i = 0; i < ids.size(); ++i) {
            auto it = conns_.find(ids[i]);
            // Work earlier in this round may have finished the connection. Connections opened in
            // this round are not in ids and get their turn after the next poll.
            if (it == conns_.end() || fds[i + 2].fd != it->second.fd) continue;
            Conn& c = it->second;
            const short rev = fds[i + 2].revents;
            if (rev & POLLOUT) {
                OnWritable(c);
                if (c.out.empty() && c.closeAfterWrite) {
                    Finish(ids[i], std::nullopt);
                    continue;
                }
            }
            // Hang-ups and errors also go through the read path, so a reply sent just before the
            // peer closed is still taken before the end of the stream is seen.
            if (rev & (POLLIN | POLLHUP | POLLERR)) OnReadable(ids[i], c);
        }
        const auto later = Steady::now();
        // Collected first, because Finish erases from the map and may add the next post's
        // connection to it.
        std::vector<uint64_t> expired;
        for (auto& [id, c] : conns_) {
            if ((c.deadline && *c.deadline <= later) || (c.request && c.request->abandoned)) expired.push_back(id);
        }
        for (uint64_t id : expired) {
            auto it = conns_.find(id);
            if (it != conns_.end() && !it->second.outbound) Trace("dropped a connection that sent no request in time");
            Finish(id, std::nullopt);
        }
    }
    // Everything still under way fails, so no caller waits for ever; and no request is
    // taken any more, also when the loop ended because poll failed.
    std::deque<std::shared_ptr<Request>> left;
    {
        // The flag and the swap share one lock: a request is either in the list taken here or
        // refused by Submit, so none is left behind uncompleted.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        left.swap(submitted_);
    }
    for (auto& [peer, queue] : waiting_) {
        for (auto& r : queue) left.push_back(r);
    }
    waiting_.clear();
    // Closed directly and not through Finish, which would start the next waiting post.
    for (auto& [id, c] : conns_) {
        ::close(c.fd);
        if (c.request) left.push_back(c.request);
    }
    conns_.clear();
    for (auto& r : left) r->done(std::nullopt);
}

namespace {

// Submits a request and waits for its answer; the link's thread always completes it.
std::optional<wire::Frame> Call(LinkCore& core, const std::string& peer, const wire::Frame& frame,
                                uint32_t timeoutMs, bool service) {
    // Held by the callback as well as by this call, so a completion that comes after the wait
    // timed out writes to live memory and not to a stack frame that has gone.
    struct State {
        Event done{EventReset::Manual};
        std::optional<wire::Frame> reply;
    };
    auto state = std::make_shared<State>();
    auto request = std::make_shared<Request>();
    request->peer = peer;
    request->bytes = wire::Encode(frame);
    request->timeoutMs = timeoutMs;
    request->done = [state](std::optional<wire::Frame> reply) {
        state->reply = std::move(reply);
        // Signalled after the reply is stored, so a caller that wakes finds it complete.
        state->done.Set();
    };
    core.Submit(request);
    // With service set, messages sent to this thread are handled during the wait. Without that, a
    // peer whose handler sends back to this thread would wait for us while we wait for it.
    const WaitResult r = service ? WaitServicingMessages(state->done, timeoutMs) : state->done.Wait(timeoutMs);
    if (r != WaitResult::Signalled) {
        core.Abandon(request);
        return std::nullopt;
    }
    return std::move(state->reply);
}

// Carries the message's registered name instead of its number, which the receiver looks up for
// itself.
wire::Frame PostFrame(const LinkCore& core, Hwnd target, uint32_t message, WParam wParam, LParam lParam) {
    wire::Frame f;
    f.kind = wire::Kind::Post;
    f.target = target;
    f.senderPeer = core.Name();
    f.name = WideToUtf8(RegisteredMessageName(message));
    f.wParam = wParam;
    f.lParam = lParam;
    return f;
}

// Queues an ordered post with the default time limit and an empty callback, so nobody learns
// whether it arrived.
void Forget(LinkCore& core, const std::string& peer, const wire::Frame& frame) {
    auto request = std::make_shared<Request>();
    request->peer = peer;
    request->bytes = wire::Encode(frame);
    request->ordered = true;
    request->done = [](std::optional<wire::Frame>) {};
    core.Submit(std::move(request));
}

}  // namespace

// True means that the link took the post, not that it arrived. A message without a registered name
// is refused, because only the name can cross.
bool LinkPost(const ProxyTarget& target, uint32_t message, WParam wParam, LParam lParam) {
    auto core = Active();
    if (!core || RegisteredMessageName(message).empty()) return false;
    Forget(*core, target.peer, PostFrame(*core, target.remote, message, wParam, lParam));
    return true;
}

// Reaches the other programs only, as Peers leaves out this one. Each peer has its own queue, so a
// stalled one does not hold up the rest.
void LinkBroadcast(uint32_t message, WParam wParam, LParam lParam) {
    auto core = Active();
    if (!core || RegisteredMessageName(message).empty()) return;
    const wire::Frame f = PostFrame(*core, HWND_BROADCAST, message, wParam, lParam);
    for (const auto& peer : core->Peers()) Forget(*core, peer, f);
}

// No value means no link, a message that cannot travel, a peer that did not deliver it, or no
// answer in time; a handler's own result of 0 comes back as 0.
std::optional<LResult> LinkSend(const ProxyTarget& target, Hwnd sender, uint32_t message,
                                WParam wParam, LParam lParam, uint32_t timeoutMs, bool service) {
    auto core = Active();
    if (!core) return std::nullopt;
    wire::Frame f;
    f.kind = wire::Kind::Send;
    f.target = target.remote;
    f.sender = sender;
    f.senderPeer = core->Name();
    if (message == WM_COPYDATA) {
        // The payload is read here, in the sender's own memory, and travels as bytes.
        f.message = WM_COPYDATA;
        // A null lParam is sent as a copy without data, whereas a byte count with a null pointer
        // is refused, as is one above kMaxData. The caller's wParam is not sent; the receiver
        // makes its own from the sender.
        if (const auto* cds = reinterpret_cast<const CopyDataStruct*>(lParam)) {
            if (cds->cbData > wire::kMaxData || (cds->cbData > 0 && !cds->lpData)) return std::nullopt;
            f.dwData = cds->dwData;
            if (cds->cbData > 0) f.data.assign(static_cast<const char*>(cds->lpData), cds->cbData);
        }
    } else {
        f.name = WideToUtf8(RegisteredMessageName(message));
        if (f.name.empty()) return std::nullopt;
        f.wParam = wParam;
        f.lParam = lParam;
    }
    auto reply = Call(*core, target.peer, f, timeoutMs, service);
    if (!reply || reply->kind != wire::Kind::Result || !reply->delivered) return std::nullopt;
    return static_cast<LResult>(reply->result);
}

// Asks the peers one after another in name order and returns a local proxy for the first window
// reported. Each peer may take up to 5000 ms, so three silent ones can hold the caller for about
// 15 seconds, during which it still services sent messages.
Hwnd LinkFind(std::optional<std::wstring_view> className, std::optional<std::wstring_view> title) {
    auto core = Active();
    if (!core) return kNullHwnd;
    wire::Frame f;
    f.kind = wire::Kind::Find;
    f.hasClass = className.has_value();
    if (className) f.className = WideToUtf8(*className);
    f.hasTitle = title.has_value();
    if (title) f.title = WideToUtf8(*title);
    for (const auto& peer : core->Peers()) {
        auto reply = Call(*core, peer, f, kPeerTimeoutMs, true);
        if (reply && reply->kind == wire::Kind::Found && !reply->found.empty()) {
            return ProxyFor(peer, reply->found.front().hwnd);
        }
    }
    return kNullHwnd;
}

}  // namespace detail

// The lock is held through Open, so two links made at the same time cannot both start. After a
// failure core_ stays empty and error_ holds the reason.
ProcessLink::ProcessLink() {
    std::lock_guard lock(detail::g_activeMutex);
    if (detail::g_active) {
        error_ = "this process already has a link to the other programs";
        return;
    }
    auto core = std::make_shared<detail::LinkCore>();
    if (!core->Open(&error_)) return;
    core_ = core;
    detail::g_active = core;
}

ProcessLink::~ProcessLink() {
    if (!core_) return;
    {
        std::lock_guard lock(detail::g_activeMutex);
        // Withdrawn before closing, so new calls find no link. The lock is released first, because
        // Close may wait for the drain and would hold up every call to Active meanwhile.
        detail::g_active.reset();
    }
    core_->Close();
}

std::filesystem::path ProcessLink::SocketPath() const { return core_ ? core_->SocketPath() : std::filesystem::path(); }

}  // namespace tolv
