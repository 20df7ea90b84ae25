#pragma once
// Which images are offered and how the device's answers steer the run: the component table,
// the choice of policy from the version report, and the three flow-control policies.
#include <cstdint>
#include <vector>

#include "cfu_updater/cfu_image.h"
#include "cfu_updater/cfu_library.h"
#include "cfu_updater/download_procedure.h"

namespace tolv::cfu {

// Bounds on a device that never takes an offer: re-offers of the default policy after a
// skip, and passes of the bank policies.
inline constexpr uint32_t CFU_MAX_REOFFERS = 100;
inline constexpr uint32_t CFU_MAX_PASSES = 100;

// The modes a component may be updated in; false for a component that is not listed.
bool ComponentModeAllowed(uint8_t componentId, uint32_t mode, bool& listed);

}  // namespace tolv::cfu

class IFlowControlPolicy {
public:
    explicit IFlowControlPolicy(IUpdater& updater) : updater_(updater) {}
    virtual ~IFlowControlPolicy() = default;
    virtual UpdateResult Run(const std::vector<const tolv::cfu::CfuImage*>& images) = 0;

protected:
    IUpdater& updater_;
};

// One image, offered until the device stops skipping it, then its content.
class UpdateFlowControl final : public IFlowControlPolicy {
public:
    using IFlowControlPolicy::IFlowControlPolicy;
    UpdateResult Run(const std::vector<const tolv::cfu::CfuImage*>& images) override;
};

// Every image in turn, pass after pass, until one is accepted or all are rejected.
class UpdateFlowControlDualB final : public IFlowControlPolicy {
public:
    using IFlowControlPolicy::IFlowControlPolicy;
    UpdateResult Run(const std::vector<const tolv::cfu::CfuImage*>& images) override;
};

// Segments of a single-bank part; with forcedReset, segments accepted earlier in the run of
// StartAddCfuImage are not offered again.
class UpdateFlowControlSingleB final : public IFlowControlPolicy {
public:
    UpdateFlowControlSingleB(IUpdater& updater, bool forcedReset)
        : IFlowControlPolicy(updater), forcedReset_(forcedReset) {}
    UpdateResult Run(const std::vector<const tolv::cfu::CfuImage*>& images) override;

private:
    UpdateResult RunForced(const std::vector<const tolv::cfu::CfuImage*>& images);
    UpdateResult RunPlain(const std::vector<const tolv::cfu::CfuImage*>& images);
    bool forcedReset_;
};

// Reads the version report, checks the component and runs the policy it calls for.
UpdateResult DownloadImages(CDownloadProcedure& endpoint);
