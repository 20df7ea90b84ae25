#pragma once
// Serves a HID back end (the simulated bus) on a Unix socket, in the wire format of
// platform/hid/sim_protocol.h, so that other processes with TOLV_HID=sim see its devices.
// Control commands (plug, unplug, faults, quit) go to a handler.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/event.h"
#include "platform/hid/hid_backend.h"

namespace tolv::sim {

class DevsimServer {
public:
    // Answers one control command; false marks the answer as an error.
    using ControlHandler = std::function<bool(const std::string& command, std::string& answer)>;
    // Runs once the answer to a control command has been sent (a "quit" stops the server
    // only after its client has been told).
    using AfterControl = std::function<void(const std::string& command)>;

    DevsimServer(hid::Backend& backend, ControlHandler control, AfterControl afterControl = {});
    ~DevsimServer();  // stops
    DevsimServer(const DevsimServer&) = delete;
    DevsimServer& operator=(const DevsimServer&) = delete;

    // Listens on the path (its folder is made when missing, a stale socket replaced). False,
    // with the reason, when another server answers there or the socket cannot be made.
    bool Start(const std::string& socketPath, std::string& error);
    // Closes every client connection and joins every thread.
    void Stop();

private:
    struct Session;
    void AcceptLoop();
    void Serve(Session& session);

    hid::Backend& backend_;
    ControlHandler control_;
    AfterControl afterControl_;
    std::string path_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::list<std::unique_ptr<Session>> sessions_;
};

// Sends one control command to the server at the path; false, with the reason in answer,
// when it cannot be delivered or the server refused it.
bool SendDevsimCommand(const std::string& socketPath, const std::string& command, std::string& answer);

}  // namespace tolv::sim
