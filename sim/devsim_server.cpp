/*
 * Shares one HID back end with other processes over a Unix socket. An accept thread gives each
 * client a session with its own thread, which answers that client's requests in order and may hold
 * one open device. Once a device is open, a second thread, the pump, sends its input reports over
 * the same socket, so the two take turns through the session's send mutex. Control commands are
 * passed to a handler, with a hook that runs after the answer is sent. Stop wakes the accept
 * thread first and then ends the sessions, so that no new one can appear meanwhile.
 */
#include "sim/devsim_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/hid/sim_protocol.h"

namespace tolv::sim {

using hid::IoResult;
using hid::IoStatus;
using hid::wire::Frame;
using hid::wire::MsgType;

// What one client needs, shared between its own thread, the accept thread and Stop. The fd stays
// open until the thread has been joined; were the session to close it itself, Stop could shut down
// a descriptor number already reused for something else.
struct DevsimServer::Session {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
    // Replies and input reports are sent from different threads; without this their frames could
    // mix on the socket.
    std::mutex sendMutex;
    Event stop{EventReset::Manual};  // ends a request that waits on its device
};

namespace {

// Reads errno, so it must be called before any other call that may change it.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Copies the request's sequence number and marks its type with the reply bit, so that the client
// can match the answer to its request.
Frame Reply(const Frame& request, IoStatus status, std::vector<uint8_t> body) {
    Frame reply;
    reply.type = request.type | hid::wire::kReplyBit;
    reply.sequence = request.sequence;
    reply.status = static_cast<uint8_t>(status);
    reply.body = std::move(body);
    return reply;
}

// Carries a text as the body. It also serves successful writes and control commands, so the
// status, not the use of this function, tells whether the request failed.
Frame ErrorReply(const Frame& request, IoStatus status, const std::string& why) {
    return Reply(request, status, hid::wire::EncodeText(why));
}

}  // namespace

// The back end is kept by reference and must outlive the server.
DevsimServer::DevsimServer(hid::Backend& backend, ControlHandler control, AfterControl afterControl)
    : backend_(backend), control_(std::move(control)), afterControl_(std::move(afterControl)) {}

DevsimServer::~DevsimServer() { Stop(); }

// Checks the address and probes for a live server before removing anything at the path. The accept
// thread starts last, because it uses the listening socket and the wake pipe.
bool DevsimServer::Start(const std::string& socketPath, std::string& error) {
    if (listenFd_ >= 0) {
        error = "already listening on " + path_;
        return false;
    }
    sockaddr_un addr;
    if (!hid::wire::FillUnixAddress(socketPath, addr, error)) return false;
    const std::filesystem::path folder = std::filesystem::path(socketPath).parent_path();
    // A bare file name has no parent folder to make. The mode is set only on a folder made here;
    // an existing one keeps its own.
    if (!folder.empty() && !std::filesystem::exists(folder)) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = "cannot make " + folder.string() + ": " + ec.message();
            return false;
        }
        ::chmod(folder.c_str(), 0700);
    }
    std::string probeError;
    // A successful connection means a server is alive there. Unlinking without this probe would
    // take the path away from it.
    if (const int probe = hid::wire::ConnectUnix(socketPath, probeError); probe >= 0) {
        ::close(probe);
        error = "another tolv-devsim already listens on " + socketPath;
        return false;
    }
    ::unlink(socketPath.c_str());  // a socket left behind by a server that died
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error = Errno("socket");
        return false;
    }
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        // The reason is taken before close, which could change errno.
        error = Errno("listen on " + socketPath);
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    path_ = socketPath;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// Does nothing when not listening, so the destructor may follow an explicit call. It must not run
// on a session's thread, such as from the after-control hook, since it would then join itself.
void DevsimServer::Stop() {
    if (listenFd_ < 0) return;
    const char wake = 1;
    [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &wake, 1);
    acceptThread_.join();
    {
        std::lock_guard lock(mutex_);
        for (auto& s : sessions_) {
            // The event ends a write or feature request waiting on its device; the shutdown ends a
            // wait for the client's next frame. Either alone could leave the join below hanging.
            s->stop.Set();
            ::shutdown(s->fd, SHUT_RDWR);
        }
    }
    // No lock is needed now: the accept thread is gone, and the session threads do not touch the
    // list.
    for (auto& s : sessions_) {
        s->thread.join();
        ::close(s->fd);
    }
    sessions_.clear();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    listenFd_ = -1;
    ::unlink(path_.c_str());
}

void DevsimServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the listening socket, so stopping wins over a client that is waiting.
        // The byte is never read; Stop closes the pipe.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        // Sessions that ended are joined here, so their number stays small.
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if ((*it)->done) {
                (*it)->thread.join();
                ::close((*it)->fd);
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
        auto session = std::make_unique<Session>();
        session->fd = fd;
        // The list owns the session through a pointer, so this address stays valid until the entry
        // is erased, which happens only after the join.
        Session* s = session.get();
        sessions_.push_back(std::move(session));
        s->thread = std::thread([this, s] {
            Serve(*s);
            s->done = true;  // the fd is closed by whoever joins the thread
        });
    }
}

// Runs until the client closes, a send fails or Stop shuts the socket down. Failed requests are
// answered and the loop goes on, so a client may try another path after a failed open.
void DevsimServer::Serve(Session& s) {
    std::unique_ptr<hid::Connection> connection;
    Event stopPump(EventReset::Manual);
    std::thread pump;
    auto send = [&s](const Frame& f) {
        std::lock_guard lock(s.sendMutex);
        return hid::wire::SendFrame(s.fd, f);
    };
    Frame request;
    while (hid::wire::ReceiveFrame(s.fd, request)) {
        Frame reply;
        std::string doneCommand;  // a control command carried out, for the after-reply hook
        switch (static_cast<MsgType>(request.type)) {
            case MsgType::Enumerate: {
                std::vector<std::string> paths;
                std::string error;
                if (!backend_.Enumerate(paths, error)) {
                    reply = ErrorReply(request, IoStatus::Failed, error);
                    break;
                }
                reply = Reply(request, IoStatus::Ok, hid::wire::EncodePathList(paths));
                break;
            }
            case MsgType::Open: {
                hid::wire::OpenRequest open;
                std::string error;
                if (!hid::wire::DecodeOpenRequest(request.body, open)) {
                    reply = ErrorReply(request, IoStatus::Failed, "sim: malformed open request");
                    break;
                }
                // One device per client for the whole session, which also keeps the pump's raw
                // pointer valid.
                if (connection) {
                    reply = ErrorReply(request, IoStatus::Failed, "sim: this connection already has a device open");
                    break;
                }
                connection = backend_.Open(open.path, {open.read != 0, open.write != 0, open.exclusive != 0}, error);
                if (!connection) {
                    reply = ErrorReply(request, IoStatus::Failed, error);
                    break;
                }
                const hid::HIDD_ATTRIBUTES a = connection->Attributes();
                reply = Reply(request, IoStatus::Ok,
                              hid::wire::EncodeOpenAnswer({a.VendorID, a.ProductID, a.VersionNumber,
                                                           connection->CollectionIndex(), connection->DescriptorBytes()}));
                // Sent before the pump starts, so that no input report can overtake the answer to
                // the open.
                if (!send(reply)) return;
                // From now on the input reports of the collection go to the client as they come.
                pump = std::thread([&, c = connection.get()] {
                    std::vector<uint8_t> buffer(c->Preparsed()->caps.InputReportByteLength);
                    // A collection without input reports needs no pump.
                    if (buffer.empty()) return;
                    for (;;) {
                        // Waits without limit; stopPump is what ends it when the session closes.
                        const IoResult r = c->ReadInput(buffer, kInfinite, &stopPump);
                        Frame f;
                        if (r.ok()) {
                            f.type = static_cast<uint8_t>(MsgType::Input);
                            // Only the bytes of this report are sent, not the whole buffer.
                            f.body = hid::wire::EncodeBytes(std::span(buffer).first(r.bytes));
                        } else if (r.status == IoStatus::Disconnected) {
                            // Tells the client that the device was unplugged. It is the last frame
                            // of the pump, while requests are still answered.
                            f.type = static_cast<uint8_t>(MsgType::Gone);
                        } else {
                            return;
                        }
                        if (!send(f) || !r.ok()) return;
                    }
                });
                // The answer has already gone out, so the common send below must be skipped.
                continue;
            }
            case MsgType::Write: {
                hid::wire::WriteRequest write;
                // The kind comes from the client as a plain number and is checked before it is
                // cast to the enum.
                if (!hid::wire::DecodeWriteRequest(request.body, write) ||
                    write.kind > static_cast<uint8_t>(hid::WriteKind::Feature)) {
                    reply = ErrorReply(request, IoStatus::Failed, "sim: malformed write request");
                } else if (!connection) {
                    reply = ErrorReply(request, IoStatus::Failed, "sim: no device open");
                } else {
                    // A device that does not answer is given up on as a host would give up a
                    // transfer; stopping the server ends the wait too.
                    const IoResult r = connection->Write(static_cast<hid::WriteKind>(write.kind), write.report,
                                                         hid::kControlTimeoutMs, &s.stop);
                    reply = ErrorReply(request, r.status, r.error);
                }
                break;
            }
            case MsgType::GetFeature: {
                std::vector<uint8_t> buffer;
                if (!hid::wire::DecodeBytes(request.body, buffer) || buffer.empty()) {
                    reply = ErrorReply(request, IoStatus::Failed, "sim: malformed feature request");
                } else if (!connection) {
                    reply = ErrorReply(request, IoStatus::Failed, "sim: no device open");
                } else {
                    // The client's bytes go in and the result comes back in the same buffer, so
                    // the request sets the size of the answer.
                    const IoResult r = connection->GetFeature(buffer, hid::kControlTimeoutMs, &s.stop);
                    reply = r.ok() ? Reply(request, IoStatus::Ok, hid::wire::EncodeBytes(buffer))
                                   : ErrorReply(request, r.status, r.error);
                }
                break;
            }
            case MsgType::Control: {
                std::string command, answer;
                if (!hid::wire::DecodeText(request.body, command)) {
                    reply = ErrorReply(request, IoStatus::Failed, "malformed control request");
                    break;
                }
                // Without a handler a command is refused with an empty answer.
                const bool ok = control_ ? control_(command, answer) : false;
                reply = ErrorReply(request, ok ? IoStatus::Ok : IoStatus::Failed, answer);
                if (ok) doneCommand = command;
                break;
            }
            default:
                reply = ErrorReply(request, IoStatus::Failed, "sim: unknown request " + std::to_string(request.type));
                break;
        }
        if (!send(reply)) break;
        // Reached only when the answer was sent, and only for commands that succeeded.
        if (!doneCommand.empty() && afterControl_) afterControl_(doneCommand);
    }
    // The pump uses the connection, the event and the session's socket, so it must end before this
    // function returns and destroys the first two.
    stopPump.Set();
    if (pump.joinable()) pump.join();
}

bool SendDevsimCommand(const std::string& socketPath, const std::string& command, std::string& answer) {
    // A failed connection leaves its reason in answer.
    const int fd = hid::wire::ConnectUnix(socketPath, answer);
    if (fd < 0) return false;
    Frame request;
    request.type = static_cast<uint8_t>(MsgType::Control);
    request.sequence = 1;
    request.body = hid::wire::EncodeText(command);
    Frame reply;
    // Each step runs only if the one before worked, and a frame that is not a reply to a control
    // request counts as failure.
    const bool exchanged = hid::wire::SendFrame(fd, request) && hid::wire::ReceiveFrame(fd, reply) &&
                           reply.IsReplyTo(MsgType::Control) && hid::wire::DecodeText(reply.body, answer);
    ::close(fd);
    if (!exchanged) {
        answer = "no valid answer from tolv-devsim at " + socketPath;
        return false;
    }
    // A refused command also returns false, but answer then holds the server's own reason.
    return reply.status == static_cast<uint8_t>(IoStatus::Ok);
}

}  // namespace tolv::sim
