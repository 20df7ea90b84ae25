#pragma once
// The HID back end a benchmark runs on: the simulated bus in this process, or the same bus
// served by a tolv-devsim server over a socket of its own, as the programs see it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/hid/hid.h"
#include "sim/devsim_server.h"
#include "sim/sim_bus.h"

class BenchBackend {
public:
    BenchBackend(tolv::sim::Bus& bus, bool overSocket) {
        if (!overSocket) {
            tolv::hid::InstallBackend(&bus);
            return;
        }
        socket_ = std::filesystem::temp_directory_path() / ("tolv-bench-" + std::to_string(getpid()) + ".sock");
        server_ = std::make_unique<tolv::sim::DevsimServer>(bus, [](const std::string&, std::string&) { return false; });
        std::string error;
        server_->Start(socket_.string(), error);
        setenv("TOLV_DEVSIM_SOCKET", socket_.c_str(), 1);
        tolv::hid::InstallBackend(&tolv::hid::SimSocketBackend());
    }
    ~BenchBackend() {
        tolv::hid::InstallBackend(nullptr);
        if (server_) server_->Stop();
        if (!socket_.empty()) std::filesystem::remove(socket_);
    }
    BenchBackend(const BenchBackend&) = delete;
    BenchBackend& operator=(const BenchBackend&) = delete;

private:
    std::unique_ptr<tolv::sim::DevsimServer> server_;
    std::filesystem::path socket_;
};
