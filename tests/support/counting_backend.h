#pragma once
// What a test counts to see that nothing was left behind: the HID connections open on a
// simulated bus (the bus wrapped as the HID layer's back end) and the threads of this process.
#include <atomic>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/hid.h"
#include "sim/sim_bus.h"

namespace tolv::testsupport {

// The bus as a back end that counts the connections open on it.
class CountingBackend final : public tolv::hid::Backend {
public:
    explicit CountingBackend(tolv::sim::Bus& bus) : bus_(bus) {}
    const char* Name() const override { return "counting"; }
    bool Enumerate(std::vector<std::string>& paths, std::string& error) override { return bus_.Enumerate(paths, error); }
    std::unique_ptr<tolv::hid::Connection> Open(const std::string& path, const tolv::hid::OpenFlags& flags,
                                                std::string& error) override {
        if (refuseOpens_.load()) {
            error = "refused (as a device held by another program)";
            return nullptr;
        }
        auto inner = bus_.Open(path, flags, error);
        if (!inner) return nullptr;
        return std::make_unique<Counted>(std::move(inner), open_);
    }
    int OpenConnections() const { return open_.load(); }
    // Every open fails while set, whatever the device.
    void RefuseOpens(bool refuse) { refuseOpens_.store(refuse); }

private:
    class Counted final : public tolv::hid::Connection {
    public:
        Counted(std::unique_ptr<tolv::hid::Connection> inner, std::atomic<int>& open) : inner_(std::move(inner)), open_(open) {
            ++open_;
        }
        ~Counted() override { --open_; }
        tolv::hid::HIDD_ATTRIBUTES Attributes() const override { return inner_->Attributes(); }
        std::shared_ptr<const tolv::hid::PreparsedData> Preparsed() const override { return inner_->Preparsed(); }
        const std::vector<uint8_t>& DescriptorBytes() const override { return inner_->DescriptorBytes(); }
        uint32_t CollectionIndex() const override { return inner_->CollectionIndex(); }
        tolv::hid::IoResult ReadInput(std::span<uint8_t> b, uint32_t t, tolv::Event* a) override {
            return inner_->ReadInput(b, t, a);
        }
        tolv::hid::IoResult Write(tolv::hid::WriteKind k, std::span<const uint8_t> r, uint32_t t, tolv::Event* a) override {
            return inner_->Write(k, r, t, a);
        }
        tolv::hid::IoResult GetFeature(std::span<uint8_t> b, uint32_t t, tolv::Event* a) override {
            return inner_->GetFeature(b, t, a);
        }
        tolv::hid::IoResult FlushInput() override { return inner_->FlushInput(); }
        std::string ProductString() const override { return inner_->ProductString(); }

    private:
        std::unique_ptr<tolv::hid::Connection> inner_;
        std::atomic<int>& open_;
    };
    tolv::sim::Bus& bus_;
    std::atomic<int> open_{0};
    std::atomic<bool> refuseOpens_{false};
};

inline size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

}  // namespace tolv::testsupport
