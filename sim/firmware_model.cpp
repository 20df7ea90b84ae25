/*
 * Turns model names into firmware models and gives the echo model its behaviour. Registration
 * fills two maps, one for plain names and one for bases that take an argument, and Create consults
 * them in that order. The echo model answers an output report at once through its port, but stores
 * a feature report by id until the host asks for it.
 */
#include "sim/firmware_model.h"

#include <algorithm>

namespace tolv::sim {

void ModelRegistry::Register(const std::string& name, Factory factory) { factories_[name] = std::move(factory); }

void ModelRegistry::RegisterWithArgument(const std::string& base, ArgumentFactory factory) {
    argumentFactories_[base] = std::move(factory);
}

// An exact name wins. Otherwise the text is split at its first colon only, so "receiver:mouse-b:7"
// reaches the "receiver" factory with "mouse-b:7" as its argument.
std::unique_ptr<FirmwareModel> ModelRegistry::Create(const std::string& name) const {
    if (auto it = factories_.find(name); it != factories_.end()) return it->second();
    const size_t colon = name.find(':');
    if (colon == std::string::npos) return nullptr;
    auto it = argumentFactories_.find(name.substr(0, colon));
    return it == argumentFactories_.end() ? nullptr : it->second(name.substr(colon + 1));
}

std::vector<std::string> ModelRegistry::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, factory] : factories_) names.push_back(name);
    for (const auto& [base, factory] : argumentFactories_) names.push_back(base + ":...");
    return names;
}

void RegisterBuiltinModels(ModelRegistry& registry) {
    registry.Register("echo", [] { return std::make_unique<EchoModel>(); });
    registry.Register("silent", [] { return std::make_unique<SilentModel>(); });
}

bool EchoModel::OnOutputReport(DevicePort& port, std::span<const uint8_t> report) {
    if (report.empty()) return true;
    const uint16_t length = port.ReportLength(hid::ReportType::Input, report[0]);
    if (length == 0) return true;  // no input report of that id to echo into
    // A loopback firmware copies what fits into its own input report.
    std::vector<uint8_t> answer(length, 0);
    std::copy_n(report.begin(), std::min<size_t>(length, report.size()), answer.begin());
    port.SendInput(answer);
    return true;
}

bool EchoModel::OnSetFeature(DevicePort&, std::span<const uint8_t> report) {
    if (report.empty()) return false;
    // The id stays at index 0 of the copy, so a stored report is never empty; OnGetFeature relies
    // on that.
    features_[report[0]].assign(report.begin(), report.end());
    return true;
}

bool EchoModel::OnGetFeature(DevicePort&, std::span<uint8_t> reply) {
    if (reply.empty()) return false;
    const uint8_t id = reply[0];
    std::fill(reply.begin() + 1, reply.end(), 0);
    auto it = features_.find(id);
    if (it != features_.end()) {
        // Both sizes are at least 1, so the subtraction cannot wrap. With 3 bytes stored and a
        // reply of 8, 2 bytes are copied and the last 5 keep their zeros.
        std::copy_n(it->second.begin() + 1, std::min(it->second.size(), reply.size()) - 1, reply.begin() + 1);
    }
    return true;
}

}  // namespace tolv::sim
