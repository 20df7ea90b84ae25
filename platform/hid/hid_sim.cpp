// The sim back end: the devices that tolv-devsim serves on its Unix socket. Each open
// collection is a connection of its own; a reader thread per connection takes the input
// reports that the server pushes and the replies to requests.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/hid/hid_backend.h"
#include "platform/hid/sim_protocol.h"

namespace tolv::hid {
namespace {

using wire::Frame;
using wire::MsgType;

// Listing and opening wait this long for tolv-devsim.
constexpr uint32_t kRequestTimeoutMs = 5000;

// Reads errno, so it has to run right after the failing call, before another call can overwrite
// the value.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Splits the milliseconds for the timeval: 5000 gives 5 s and 0 µs, 1500 gives 1 s and 500000 µs.
// Zero switches the limit off, so a receive then blocks until data or the end of the stream. The
// limit counts for each receive call, not for a whole frame.
void SetReceiveTimeout(int fd, uint32_t ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// A connected socket; -1 with the reason when there is none. absent is set when nothing
// listens there (no tolv-devsim: no devices).
int Connect(std::string& error, bool& absent) {
    const int fd = wire::ConnectUnix(DevsimSocketPath(), error, &absent);
    if (fd < 0) {
        error = "sim: " + error;
        return -1;
    }
    // Keeps Exchange from hanging on a server that accepts the connection but does not answer.
    // SocketConnection lifts the limit again when it takes the socket over.
    SetReceiveTimeout(fd, kRequestTimeoutMs);
    return fd;
}

// One request and its reply on a socket that has no reader thread yet.
bool Exchange(int fd, MsgType type, std::vector<uint8_t> body, Frame& reply, std::string& error) {
    Frame request;
    request.type = static_cast<uint8_t>(type);
    // A socket carries one such exchange before it is closed or handed to a SocketConnection, so a
    // fixed number is enough to match the reply.
    request.sequence = 1;
    request.body = std::move(body);
    if (!wire::SendFrame(fd, request)) {
        error = Errno("sim: send");
        return false;
    }
    // The very next frame must be the reply; a time-out, a closed socket or another frame all end
    // here. The status inside the reply is not looked at.
    if (!wire::ReceiveFrame(fd, reply) || !reply.IsReplyTo(type) || reply.sequence != 1) {
        error = "sim: no valid reply from tolv-devsim";
        return false;
    }
    return true;
}

// Callers and the reader thread meet in the state under mutex_: the reader files input reports,
// replies and the loss of the device there and signals an event, and callers wait on the events
// without holding the lock. The connection owns fd_ from construction on.
class SocketConnection final : public Connection {
public:
    SocketConnection(int fd, HIDD_ATTRIBUTES attributes, std::vector<uint8_t> descriptor, uint32_t collection,
                     std::shared_ptr<const PreparsedData> preparsed)
        : fd_(fd), attributes_(attributes), descriptor_(std::move(descriptor)), collection_(collection),
          preparsed_(std::move(preparsed)) {
        SetReceiveTimeout(fd_, 0);  // the reader thread waits as long as the connection lives
        // Started in the body, not in the initialiser list: reader_ is declared before the
        // mutexes, the queue and the events, and the thread uses them at once. Reports pushed
        // since the open reply wait in the socket until then.
        reader_ = std::thread([this] { ReaderLoop(); });
    }

    ~SocketConnection() override {
        ::shutdown(fd_, SHUT_RDWR);
        // The shutdown before this makes the blocked receive fail, which ends ReaderLoop; without
        // it the join would wait for the server. The descriptor is closed after the join, so its
        // number cannot be reused while the thread still reads from it.
        reader_.join();
        ::close(fd_);
    }

    HIDD_ATTRIBUTES Attributes() const override { return attributes_; }
    std::shared_ptr<const PreparsedData> Preparsed() const override { return preparsed_; }
    const std::vector<uint8_t>& DescriptorBytes() const override { return descriptor_; }
    uint32_t CollectionIndex() const override { return collection_; }

    // Hands out the oldest queued report, waiting for one if need be. The queue is checked before
    // the clock, so a time-out of 0 takes a report that is already there and otherwise returns
    // TimedOut at once.
    IoResult ReadInput(std::span<uint8_t> buffer, uint32_t timeoutMs, Event* abort) override {
        using Steady = std::chrono::steady_clock;
        const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs == kInfinite ? 0 : timeoutMs);
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                // A handle that died with an unplug stays dead, also once the device is back.
                if (gone_) return {IoStatus::Disconnected, 0, "sim: device unplugged"};
                if (!queue_.empty()) {
                    std::vector<uint8_t> report = std::move(queue_.front());
                    queue_.pop_front();
                    // dataEvent_ is manual-reset and stays set while reports remain, so it is
                    // reset with the last one and under the same lock as the queue; otherwise a
                    // report pushed in between could lose its signal.
                    if (queue_.empty()) dataEvent_.Reset();
                    // The caller gets a full buffer either way: a 3-byte report in an 8-byte
                    // buffer is followed by 5 zero bytes and counts as 8, and a longer report is
                    // cut to the buffer.
                    std::fill(buffer.begin(), buffer.end(), 0);
                    const size_t n = std::min(report.size(), buffer.size());
                    std::copy_n(report.begin(), n, buffer.begin());
                    return {IoStatus::Ok, buffer.size(), {}};
                }
            }
            uint32_t wait = kInfinite;
            if (timeoutMs != kInfinite) {
                // Taken anew on each round, because a wake-up need not yield a report: another
                // reader may have emptied the queue first. The deadline therefore covers all
                // rounds together.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
                if (left <= 0) return {IoStatus::TimedOut, 0, "sim: no input report within the time-out"};
                wait = static_cast<uint32_t>(left);
            }
            Event* events[3] = {&dataEvent_, &goneEvent_, abort};
            // Index 2 exists only when the caller passed an abort event. Data and loss of the
            // device are not told apart here; the next round finds out under the lock.
            const WaitAnyResult r = WaitForAny(std::span<Event* const>(events, abort ? 3 : 2), wait);
            if (r.result == WaitResult::Signalled && r.index == 2) return {IoStatus::Aborted, 0, "sim: read aborted"};
            if (r.result == WaitResult::Failed) return {IoStatus::Failed, 0, "sim: wait failed"};
        }
    }

    IoResult Write(WriteKind kind, std::span<const uint8_t> report, uint32_t timeoutMs, Event* abort) override {
        Frame reply;
        const wire::WriteRequest request{static_cast<uint8_t>(kind), {report.begin(), report.end()}};
        IoResult r = Request(MsgType::Write, wire::EncodeWriteRequest(request), timeoutMs, abort, reply);
        // An Ok reply counts as the whole report written; its body is not read.
        if (r.ok()) r.bytes = report.size();
        return r;
    }

    IoResult GetFeature(std::span<uint8_t> buffer, uint32_t timeoutMs, Event* abort) override {
        Frame reply;
        // The buffer's present content travels with the request, and the answer must have exactly
        // its length. On any failure the buffer is left as it was.
        IoResult r = Request(MsgType::GetFeature, wire::EncodeBytes(buffer), timeoutMs, abort, reply);
        if (!r.ok()) return r;
        std::vector<uint8_t> answer;
        if (!wire::DecodeBytes(reply.body, answer) || answer.size() != buffer.size()) {
            return {IoStatus::Failed, 0, "sim: feature answer of the wrong length"};
        }
        std::copy(answer.begin(), answer.end(), buffer.begin());
        return {IoStatus::Ok, buffer.size(), {}};
    }

    // Drops what the reader thread has queued so far. Reports still in the socket are queued
    // afterwards as usual.
    IoResult FlushInput() override {
        std::lock_guard lock(mutex_);
        if (gone_) return {IoStatus::Disconnected, 0, "sim: device unplugged"};
        queue_.clear();
        dataEvent_.Reset();
        return {IoStatus::Ok, 0, {}};
    }

private:
    // Sends one request and waits for the reader thread to file its reply. requestMutex_ is held
    // throughout, since there is one awaited_ and one reply_ slot; timeoutMs starts to count after
    // the send, not while waiting for that lock.
    IoResult Request(MsgType type, std::vector<uint8_t> body, uint32_t timeoutMs, Event* abort, Frame& reply) {
        std::lock_guard one(requestMutex_);
        Frame request;
        request.type = static_cast<uint8_t>(type);
        request.body = std::move(body);
        {
            std::lock_guard lock(mutex_);
            if (gone_) return {IoStatus::Disconnected, 0, "sim: device unplugged"};
            request.sequence = ++sequence_;
            // Has to be set before the send, or a fast reply would reach ReaderLoop with no one
            // awaiting it and be dropped. Clearing the slot and the event removes what an earlier
            // request may have left.
            awaited_ = request.sequence;
            reply_.reset();
            replyEvent_.Reset();
        }
        bool sent = false;
        {
            std::lock_guard send(sendMutex_);
            sent = wire::SendFrame(fd_, request);
        }
        if (!sent) return {IoStatus::Disconnected, 0, "sim: tolv-devsim went away"};
        Event* events[3] = {&replyEvent_, &goneEvent_, abort};
        const WaitAnyResult w = WaitForAny(std::span<Event* const>(events, abort ? 3 : 2), timeoutMs);
        std::lock_guard lock(mutex_);
        // From here on a late reply no longer matches. If request 7 times out and 8 follows, reply
        // 7 finds awaited_ at 8 and is skipped.
        awaited_ = 0;
        // The slot decides, not the wait result: a reply that came in just as the wait ended by
        // time-out, abort or unplug is still used.
        if (!reply_) {
            if (w.result == WaitResult::Signalled && w.index == 2) return {IoStatus::Aborted, 0, "sim: transfer aborted"};
            if (gone_) return {IoStatus::Disconnected, 0, "sim: device unplugged"};
            return {IoStatus::TimedOut, 0, "sim: no reply within the time-out"};
        }
        reply = std::move(*reply_);
        reply_.reset();
        const auto status = static_cast<IoStatus>(reply.status);
        if (status == IoStatus::Disconnected) {
            // The server has seen this handle's device go, possibly before its notice reached
            // the reader thread: the handle is dead from now on, for reads too.
            gone_ = true;
            queue_.clear();
            goneEvent_.Set();
        }
        if (status != IoStatus::Ok) {
            std::string why;
            wire::DecodeText(reply.body, why);
            return {status, 0, why.empty() ? "sim: refused" : why};
        }
        return {IoStatus::Ok, 0, {}};
    }

    // Runs on reader_ until the receive fails. It blocks without holding mutex_ and takes the lock
    // for each frame once that is complete.
    void ReaderLoop() {
        Frame frame;
        while (wire::ReceiveFrame(fd_, frame)) {
            std::lock_guard lock(mutex_);
            if (frame.type == static_cast<uint8_t>(MsgType::Input)) {
                std::vector<uint8_t> report;
                if (!wire::DecodeBytes(frame.body, report)) continue;
                // When nobody reads, the oldest report makes room for the new one, so the queue
                // never exceeds kInputQueueDepth.
                if (queue_.size() >= kInputQueueDepth) queue_.pop_front();
                queue_.push_back(std::move(report));
                dataEvent_.Set();
            } else if (frame.type == static_cast<uint8_t>(MsgType::Gone)) {
                // What the device sent before it went is not handed out any more.
                gone_ = true;
                queue_.clear();
                goneEvent_.Set();
            } else if (frame.type & wire::kReplyBit) {
                if (frame.sequence != awaited_) continue;  // a reply that came after its time-out
                reply_ = std::move(frame);
                // Gives the moved-from frame a defined state before the next receive fills it.
                frame = Frame{};
                replyEvent_.Set();
            }
        }
        // The server closed the connection or went away: the device is as good as unplugged.
        std::lock_guard lock(mutex_);
        // Wakes both a waiting read and a waiting request. The queue may keep its reports, since
        // ReadInput checks gone_ first.
        gone_ = true;
        goneEvent_.Set();
    }

    int fd_;
    HIDD_ATTRIBUTES attributes_;
    std::vector<uint8_t> descriptor_;
    uint32_t collection_;
    std::shared_ptr<const PreparsedData> preparsed_;
    std::thread reader_;
    std::mutex requestMutex_;  // one request at a time
    std::mutex sendMutex_;
    std::mutex mutex_;         // everything below
    std::deque<std::vector<uint8_t>> queue_;
    bool gone_ = false;
    uint32_t sequence_ = 0;
    uint32_t awaited_ = 0;
    std::optional<Frame> reply_;
    Event dataEvent_{EventReset::Manual};
    // Manual reset and never reset: once the device is gone, every later wait ends at once.
    Event goneEvent_{EventReset::Manual};
    Event replyEvent_{EventReset::Auto};
};

class SimSocket final : public Backend {
public:
    const char* Name() const override { return "sim"; }

    bool Enumerate(std::vector<std::string>& paths, std::string& error) override {
        paths.clear();
        bool absent = false;
        const int fd = Connect(error, absent);
        if (fd < 0) {
            // An absent server is an empty listing and a success, so the connect error must not
            // reach the caller.
            if (absent) error.clear();
            return absent;  // no simulator running: no devices present
        }
        Frame reply;
        bool ok = Exchange(fd, MsgType::Enumerate, {}, reply, error);
        ::close(fd);
        if (!ok) return false;
        if (!wire::DecodePathList(reply.body, paths)) {
            paths.clear();
            error = "sim: malformed listing from tolv-devsim";
            return false;
        }
        return true;
    }

    // Asks the server for the path and turns the answer into a connection. Each failure branch
    // sets error and closes fd; on success the SocketConnection closes it.
    std::unique_ptr<Connection> Open(const std::string& path, const OpenFlags& flags, std::string& error) override {
        bool absent = false;
        const int fd = Connect(error, absent);
        if (fd < 0) return nullptr;
        Frame reply;
        const wire::OpenRequest request{path, flags.read, flags.write, flags.exclusive};
        if (!Exchange(fd, MsgType::Open, wire::EncodeOpenRequest(request), reply, error)) {
            ::close(fd);
            return nullptr;
        }
        if (reply.status != static_cast<uint8_t>(IoStatus::Ok)) {
            if (!wire::DecodeText(reply.body, error) || error.empty()) error = "sim: cannot open " + path;
            ::close(fd);
            return nullptr;
        }
        wire::OpenAnswer answer;
        ReportDescriptor parsed;
        std::string parseError;
        if (!wire::DecodeOpenAnswer(reply.body, answer)) {
            error = "sim: malformed open reply for " + path;
        } else if (!ParseReportDescriptor(answer.descriptor, parsed, parseError)) {
            error = "sim: " + path + ": " + parseError;
        } else if (answer.collection >= parsed.collections.size()) {
            error = "sim: " + path + ": no top-level collection " + std::to_string(answer.collection);
        } else {
            HIDD_ATTRIBUTES attributes;
            attributes.VendorID = answer.vendorId;
            attributes.ProductID = answer.productId;
            attributes.VersionNumber = answer.version;
            return std::make_unique<SocketConnection>(fd, attributes, std::move(answer.descriptor), answer.collection,
                                                      parsed.collections[answer.collection]);
        }
        ::close(fd);
        return nullptr;
    }
};

}  // namespace

Backend& SimSocketBackend() {
    static SimSocket backend;
    return backend;
}

}  // namespace tolv::hid
