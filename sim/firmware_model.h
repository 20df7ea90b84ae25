#pragma once
// The firmware side of a simulated interface. A model answers what the host sends (output
// and feature reports) and may send input reports at any time through its port.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/report_descriptor.h"

namespace tolv::sim {

// What a model sees of the interface it runs on.
class DevicePort {
public:
    virtual ~DevicePort() = default;
    virtual uint8_t InterfaceNumber() const = 0;
    virtual const hid::ReportDescriptor& Descriptor() const = 0;
    // The length (report id byte included) of the reports of that id; 0 when there is none.
    virtual uint16_t ReportLength(hid::ReportType type, uint8_t reportId) const = 0;
    // Sends an input report to the host (byte 0 the report id, 0 without ids); subject to the
    // device's faults. False, with the reason, when it fits no input report of the interface.
    virtual bool SendInput(std::span<const uint8_t> report, std::string* error = nullptr) = 0;
    // The device's time in milliseconds (the test's manual clock when the device is on one).
    virtual int64_t NowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

class FirmwareModel {
public:
    virtual ~FirmwareModel() = default;
    // An output report reached the interface (interrupt or control transfer); false makes the
    // host's write fail, as a device that does not take the report.
    virtual bool OnOutputReport(DevicePort& port, std::span<const uint8_t> report) = 0;
    // A feature report was set; false makes the host's transfer fail.
    virtual bool OnSetFeature(DevicePort& port, std::span<const uint8_t> report) = 0;
    // The host asks for a feature report: reply[0] holds the report id; the model fills the
    // rest (the whole reply is the feature report length). False makes the transfer fail.
    virtual bool OnGetFeature(DevicePort& port, std::span<uint8_t> reply) = 0;
    // The device was unplugged: a device powered by the cable loses what it keeps only while
    // running. Called outside the model lock (perhaps from within one of the calls above);
    // a model that keeps such state guards it itself.
    virtual void OnPowerLost() {}
};

// Firmware models by the name a device file gives them. Registered explicitly at start-up.
// A model that takes an argument is named "base:argument" (e.g. "mouse-a:4").
class ModelRegistry {
public:
    using Factory = std::function<std::unique_ptr<FirmwareModel>()>;
    // Null when the argument means nothing to the model.
    using ArgumentFactory = std::function<std::unique_ptr<FirmwareModel>(const std::string& argument)>;
    void Register(const std::string& name, Factory factory);
    void RegisterWithArgument(const std::string& base, ArgumentFactory factory);
    // Null for an unknown name or an argument the model refuses.
    std::unique_ptr<FirmwareModel> Create(const std::string& name) const;
    std::vector<std::string> Names() const;  // those with an argument as "base:..."

private:
    std::map<std::string, Factory> factories_;
    std::map<std::string, ArgumentFactory> argumentFactories_;
};

// "echo": every output report comes back as the input report of the same id; feature reports
// read back what was set last (zeros before). "silent": takes everything, answers nothing.
void RegisterBuiltinModels(ModelRegistry& registry);

class EchoModel final : public FirmwareModel {
public:
    bool OnOutputReport(DevicePort& port, std::span<const uint8_t> report) override;
    bool OnSetFeature(DevicePort& port, std::span<const uint8_t> report) override;
    bool OnGetFeature(DevicePort& port, std::span<uint8_t> reply) override;

private:
    std::map<uint8_t, std::vector<uint8_t>> features_;
};

class SilentModel final : public FirmwareModel {
public:
    bool OnOutputReport(DevicePort&, std::span<const uint8_t>) override { return true; }
    bool OnSetFeature(DevicePort&, std::span<const uint8_t>) override { return true; }
    bool OnGetFeature(DevicePort&, std::span<uint8_t>) override { return true; }
};

}  // namespace tolv::sim
