#pragma once
// The updater's CFU library: C-style entry points that open device endpoints, hold the images
// to offer, read the device's version report and description, and run the update. Each entry
// answers an UpdateResult; none shows anything.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cfu_updater/cfu_image.h"
#include "cfu_updater/cfu_reports.h"

using UpdateResult = int;
inline constexpr UpdateResult UPDATE_OK = 0;
// Endpoint open, lookup or handle failures, a second callback; the default policy's offer
// rejected or busy (or skipped beyond the bound of re-offers).
inline constexpr UpdateResult UPDATE_ERR_ENDPOINT = 1;
inline constexpr UpdateResult UPDATE_ERR_OFFER_NOT_TAKEN = 1;
// GetDeviceDescription's report lookup or version read; the single-bank end states.
inline constexpr UpdateResult UPDATE_ERR_DESCRIPTION_READ = 2;
inline constexpr UpdateResult UPDATE_BANK_END_LAST_CLEAN = 2;
inline constexpr UpdateResult UPDATE_ERR_DESCRIPTION_DECODE = 3;
inline constexpr UpdateResult UPDATE_BANK_END_INCOMPLETE = 3;
inline constexpr UpdateResult UPDATE_ERR_ALL_REJECTED = 4;
inline constexpr UpdateResult UPDATE_ERR_VERSION_REPORT = 5;
inline constexpr UpdateResult UPDATE_ERR_UNKNOWN_COMPONENT = 6;
inline constexpr UpdateResult UPDATE_ERR_MODE_NOT_ALLOWED = 7;
inline constexpr UpdateResult UPDATE_ERR_ADDING_OPEN = 8;
inline constexpr UpdateResult UPDATE_ERR_ADDING_NOT_OPEN = 9;
inline constexpr UpdateResult UPDATE_ERR_IMAGE_FILE = 10;
inline constexpr UpdateResult UPDATE_ERR_TOO_MANY_IMAGES = 11;
inline constexpr UpdateResult UPDATE_ERR_NO_IMAGE_FOR_BANK = 13;
inline constexpr UpdateResult UPDATE_ERR_EMPTY_OFFER = 14;
inline constexpr UpdateResult UPDATE_ERR_IMAGE_COUNT = 15;
inline constexpr UpdateResult UPDATE_ERR_OFFER_WRITE = 16;
inline constexpr UpdateResult UPDATE_ERR_OFFER_NO_RESPONSE = 17;
inline constexpr UpdateResult UPDATE_ERR_OFFER_STATUS = 18;
inline constexpr UpdateResult UPDATE_ERR_CONTENT = 20;
inline constexpr UpdateResult UPDATE_ERR_CONTENT_SEQUENCE = 21;
inline constexpr UpdateResult UPDATE_ERR_CONTENT_WRITE_ERROR = 22;
inline constexpr UpdateResult UPDATE_ERR_CONTENT_NO_RESPONSE = 23;
inline constexpr UpdateResult UPDATE_ERR_CONTENT_FORCED_RESET = 24;
inline constexpr UpdateResult UPDATE_ERR_NO_RECORD = 25;
// The bank policies ran their bounded number of passes while the device only skipped or was
// busy.
inline constexpr UpdateResult UPDATE_ERR_NO_PROGRESS = 26;

// The caller's handle of an open endpoint.
using EndpointHandle = int64_t;
inline constexpr EndpointHandle INVALID_ENDPOINT = -1;

#pragma pack(push, 1)
// What the status callback gets: progress and the result of the failing step.
struct UpdateStatus {
    uint8_t percentage;
    int32_t result;
    uint8_t status;  // set by NotifyStatus, 0xFF until then
    uint8_t reserved;
};
static_assert(sizeof(UpdateStatus) == 7);

inline constexpr size_t DESCRIPTION_MAX_COMPONENTS = 50;
struct ComponentDescription {
    uint32_t version[4];  // the decoded version numbers
    uint8_t properties[4];
};
static_assert(sizeof(ComponentDescription) == 20);

struct DeviceDescription {
    uint8_t reserved;
    uint8_t header[4];  // header[0]: the number of components described
    ComponentDescription components[DESCRIPTION_MAX_COMPONENTS];
    uint8_t unused[10];  // the caller's buffer is 1015 bytes; no 51st entry fits
};
static_assert(sizeof(DeviceDescription) == 1015);
#pragma pack(pop)

using UpdateStatusCallback = std::function<void(EndpointHandle handle, UpdateStatus* status)>;

// A version report holds at most this many 8-byte component entries.
inline constexpr size_t VERSION_REPORT_BYTES = 61;
inline constexpr size_t VERSION_REPORT_MAX_COMPONENTS = 7;

// The four version numbers of a version word, laid out by the mode given to InitUpdater.
bool DecodeFirmwareVersion(uint32_t word, uint32_t mode, uint32_t (&numbers)[4]);

void InitUpdater(uint32_t mode);
void DeinitUpdater();
UpdateResult OpenDeviceEndpoint(const std::wstring& path, EndpointHandle* handle);
UpdateResult CloseDeviceEndpoint(EndpointHandle handle);
UpdateResult GetDeviceDescription(EndpointHandle handle, DeviceDescription* description);
void SetUpdateFlags(const uint8_t (&flags)[4]);
UpdateResult StartAddCfuImage();
UpdateResult AddCfuImage(const std::filesystem::path& offerFile, const std::filesystem::path& payloadFile);
UpdateResult StopAddCfuImage();
UpdateResult RegisterUpdateStatusCallback(EndpointHandle handle, UpdateStatusCallback callback);
UpdateResult UnregisterUpdateStatusCallback(EndpointHandle handle);
UpdateResult UpdateFirmware(EndpointHandle handle);

class CDownloadProcedure;

namespace tolv::cfu {

// The library's settings as they are now.
uint32_t CurrentMode();
UpdateFlags CurrentUpdateFlags();
// The images added since the last StartAddCfuImage, in order.
const std::vector<CfuImage>& CurrentImages();
// The segments the forced single-bank policy has had accepted since StartAddCfuImage.
std::vector<uint8_t> AcceptedSegments();
void AppendAcceptedSegment(uint8_t segment);
// The endpoint record of a handle; null when there is none. For the update and for tests.
CDownloadProcedure* FindEndpoint(EndpointHandle handle);

}  // namespace tolv::cfu
