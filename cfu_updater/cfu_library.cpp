/*
 * Keeps one process-wide map from handles to endpoint records, along with the mode, flags and
 * image list an update works from. InitUpdater sets the mode, OpenDeviceEndpoint registers a
 * device, images are added between StartAddCfuImage and StopAddCfuImage, and UpdateFirmware then
 * hands the endpoint to DownloadImages. Opening a device and downloading run outside the lock,
 * which guards the shared state only. The functions in tolv::cfu at the end expose that same state
 * to the rest of the updater.
 */
#include "cfu_updater/cfu_library.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "cfu_updater/download_procedure.h"
#include "cfu_updater/flow_control.h"

namespace {

// Image files are small; anything longer than the largest payload is not one.
constexpr size_t kMaxPayloadFileBytes = tolv::cfu::CFU_MAX_PAYLOAD_RECORDS * tolv::cfu::CFU_PAYLOAD_RECORD_BYTES;

// The library's process-wide state. Its callers use it from one thread at a time; the lock
// keeps the map whole should an outside caller not.
struct Library {
    std::mutex mutex;
    uint32_t mode = 0;
    tolv::cfu::UpdateFlags flags;
    std::map<EndpointHandle, std::unique_ptr<CDownloadProcedure>> endpoints;
    tolv::cfu::CfuImageList imageList;
    std::vector<uint8_t> acceptedSegments;
};

Library& Lib() {
    // A function-local static is built on the first call, and only once even if several threads
    // arrive together.
    static Library library;
    return library;
}

// Empties the map; every record stops its threads and closes its device as it goes, outside
// the lock (a reader's handler never takes it, but a close may wait for the reader).
void DestroyEndpoints() {
    std::map<EndpointHandle, std::unique_ptr<CDownloadProcedure>> gone;
    {
        std::lock_guard lock(Lib().mutex);
        gone.swap(Lib().endpoints);
    }
    gone.clear();
}

// The record of a handle, made empty (no device) when the handle has none.
CDownloadProcedure& EndpointOrEmpty(EndpointHandle handle) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    std::unique_ptr<CDownloadProcedure>& slot = lib.endpoints[handle];
    if (!slot) slot = std::make_unique<CDownloadProcedure>(handle);
    return *slot;
}

}  // namespace

// Splits a packed version word into four numbers by mode. For 0x01020304, modes 0 and 1 give 4,
// 48, 4128, 0; mode 2 gives 4, 48, 32, 8; any other mode gives the bytes from the top, 1, 2, 3, 4.
bool DecodeFirmwareVersion(uint32_t word, uint32_t mode, uint32_t (&numbers)[4]) {
    // Both ends are inclusive: bits(4, 11) is 8 wide with mask 0xFF. A full 32-bit span would
    // shift 1u by 32, which is undefined; the widest field here has 15 bits.
    auto bits = [word](int from, int to) { return (word >> from) & ((1u << (to - from + 1)) - 1); };
    if (mode == 0 || mode == 1) {
        numbers[0] = bits(0, 3), numbers[1] = bits(4, 11), numbers[2] = bits(12, 26), numbers[3] = bits(27, 31);
    } else if (mode == 2) {
        numbers[0] = bits(0, 3), numbers[1] = bits(4, 11), numbers[2] = bits(12, 20), numbers[3] = bits(21, 31);
    } else {
        numbers[0] = bits(24, 31), numbers[1] = bits(16, 23), numbers[2] = bits(8, 15), numbers[3] = bits(0, 7);
    }
    return true;
}

void InitUpdater(uint32_t mode) {
    // Runs before the lock is taken, since it locks the same non-recursive mutex. Flags and images
    // from earlier use are kept.
    DestroyEndpoints();
    std::lock_guard lock(Lib().mutex);
    Lib().mode = mode;
}

void DeinitUpdater() { DestroyEndpoints(); }

UpdateResult OpenDeviceEndpoint(const std::wstring& path, EndpointHandle* handle) {
    if (!handle) return UPDATE_ERR_ENDPOINT;
    Library& lib = Lib();
    {
        std::lock_guard lock(lib.mutex);
        // The handle is read as well as written: if it comes in naming a registered record, the
        // call is refused and the caller's variable is invalidated, while the record stays in the
        // map under its key.
        if (lib.endpoints.count(*handle) != 0) {
            *handle = INVALID_ENDPOINT;
            return UPDATE_ERR_ENDPOINT;
        }
    }
    auto record = std::make_unique<CDownloadProcedure>();
    if (!record->Open(path) || !record->LookUpReports()) {
        *handle = INVALID_ENDPOINT;
        return UPDATE_ERR_ENDPOINT;
    }
    // The key is the device's own handle, known only once it is open, so the record learns it
    // here, before entering the map.
    const EndpointHandle opened = record->DeviceHandle();
    record->SetKey(opened);
    *handle = opened;
    std::lock_guard lock(lib.mutex);
    lib.endpoints[opened] = std::move(record);
    return UPDATE_OK;
}

UpdateResult CloseDeviceEndpoint(EndpointHandle handle) {
    std::unique_ptr<CDownloadProcedure> record;
    {
        std::lock_guard lock(Lib().mutex);
        auto it = Lib().endpoints.find(handle);
        if (it == Lib().endpoints.end()) return UPDATE_ERR_ENDPOINT;
        // Taking the record out under the lock means a second close of the same handle finds
        // nothing, and Close itself runs unlocked.
        record = std::move(it->second);
        Lib().endpoints.erase(it);
    }
    record->Close();
    return UPDATE_OK;
}

UpdateResult GetDeviceDescription(EndpointHandle handle, DeviceDescription* description) {
    CDownloadProcedure& endpoint = EndpointOrEmpty(handle);
    if (!description || endpoint.ReadVersionReportRetry() != VERSION_READ_OK) return UPDATE_ERR_DESCRIPTION_READ;
    const std::array<uint8_t, VERSION_REPORT_BYTES> report = endpoint.GetVersionReport();
    const uint32_t mode = tolv::cfu::CurrentMode();
    // The device says how many components follow; the report holds at most 7 and the
    // description 50, so it is believed only that far.
    const size_t count = std::min({size_t{report[1]}, VERSION_REPORT_MAX_COMPONENTS, DESCRIPTION_MAX_COMPONENTS});
    std::memcpy(description->header, &report[1], sizeof description->header);
    // The copy above brought the device's own count. Replacing it keeps a caller that loops up to
    // header[0] within the components filled here: a claimed 9 is stored as 7.
    description->header[0] = static_cast<uint8_t>(count);
    for (size_t j = 0; j < count; ++j) {
        // Components start at byte 5 and take 8 bytes each, version word first. For j = 2 the word
        // is at bytes 21 to 24 and the properties start at 25.
        const size_t at = 5 + 8 * j;
        // The top byte is cast before its shift because, as a promoted int, a value of 0x80 or
        // more would run into the sign bit.
        const uint32_t word = report[at] | (report[at + 1] << 8) | (report[at + 2] << 16) |
                              (static_cast<uint32_t>(report[at + 3]) << 24);
        uint32_t numbers[4];
        if (!DecodeFirmwareVersion(word, mode, numbers)) return UPDATE_ERR_DESCRIPTION_DECODE;
        ComponentDescription& c = description->components[j];  // packed: copied, never referenced
        std::memcpy(c.version, numbers, sizeof numbers);
        std::memcpy(c.properties, &report[at + 4], sizeof c.properties);
    }
    return UPDATE_OK;
}

void SetUpdateFlags(const uint8_t (&flags)[4]) {
    std::lock_guard lock(Lib().mutex);
    std::copy(std::begin(flags), std::end(flags), Lib().flags.bytes.begin());
}

UpdateResult StartAddCfuImage() {
    std::lock_guard lock(Lib().mutex);
    // Refusing a second start keeps it from wiping a list that is still being filled.
    if (Lib().imageList.adding) return UPDATE_ERR_ADDING_OPEN;
    Lib().imageList.images.clear();
    Lib().acceptedSegments.clear();
    Lib().imageList.adding = true;
    return UPDATE_OK;
}

UpdateResult AddCfuImage(const std::filesystem::path& offerFile, const std::filesystem::path& payloadFile) {
    {
        std::lock_guard lock(Lib().mutex);
        if (Lib().imageList.Full()) return UPDATE_ERR_TOO_MANY_IMAGES;
    }
    // The image is built locally and joins the list only after both files parse, so a failure
    // leaves the list as it was.
    tolv::cfu::CfuImage image;
    std::vector<uint8_t> bytes;
    if (!tolv::cfu::ReadImageFile(offerFile, tolv::cfu::CFU_OFFER_BYTES + 1, bytes) ||
        !tolv::cfu::ParseOfferFile(bytes, image)) {
        return UPDATE_ERR_IMAGE_FILE;
    }
    // The buffer can be reused because ReadImageFile clears it first. The limit is 65536 records
    // of 57 bytes, 3735552 bytes.
    if (!tolv::cfu::ReadImageFile(payloadFile, kMaxPayloadFileBytes, bytes) ||
        !tolv::cfu::ParsePayloadFile(bytes, image.records)) {
        return UPDATE_ERR_IMAGE_FILE;
    }
    std::lock_guard lock(Lib().mutex);
    Lib().imageList.images.push_back(std::move(image));
    return UPDATE_OK;
}

UpdateResult StopAddCfuImage() {
    std::lock_guard lock(Lib().mutex);
    if (!Lib().imageList.adding) return UPDATE_ERR_ADDING_NOT_OPEN;
    Lib().imageList.adding = false;
    return UPDATE_OK;
}

UpdateResult RegisterUpdateStatusCallback(EndpointHandle handle, UpdateStatusCallback callback) {
    CDownloadProcedure& endpoint = EndpointOrEmpty(handle);
    // A second registration is refused rather than replacing the first; unregister before setting
    // another callback.
    if (endpoint.HasCallback()) return UPDATE_ERR_ENDPOINT;
    endpoint.SetCallback(std::move(callback));
    return UPDATE_OK;
}

UpdateResult UnregisterUpdateStatusCallback(EndpointHandle handle) {
    EndpointOrEmpty(handle).SetCallback(nullptr);
    return UPDATE_OK;
}

UpdateResult UpdateFirmware(EndpointHandle handle) {
    CDownloadProcedure* endpoint = nullptr;
    try {
        endpoint = &EndpointOrEmpty(handle);
    } catch (const std::bad_alloc&) {
        return UPDATE_ERR_NO_RECORD;
    }
    // Chosen afresh for each update, so SetUpdateFlags must come before this call to affect the
    // wait.
    endpoint->SetResponseWaitMs(tolv::cfu::CurrentUpdateFlags().LongWaits() ? CFU_LONG_RESPONSE_WAIT_MS
                                                                             : CFU_RESPONSE_WAIT_MS);
    // Without the response event every wait would fail: the update does not start.
    const int enabled = endpoint->EnableResponses(true);
    if (enabled != 0) {
        // A failed enable is switched off again as well, and its code becomes the caller's result.
        endpoint->EnableResponses(false);
        return enabled;
    }
    const UpdateResult result = DownloadImages(*endpoint);
    endpoint->EnableResponses(false);
    return result;
}

namespace tolv::cfu {

uint32_t CurrentMode() {
    std::lock_guard lock(Lib().mutex);
    return Lib().mode;
}

UpdateFlags CurrentUpdateFlags() {
    std::lock_guard lock(Lib().mutex);
    return Lib().flags;
}

// Hands out the live list, not a copy. Images must not be added or cleared while a caller still
// uses the reference, as push_back may move them.
const std::vector<CfuImage>& CurrentImages() { return Lib().imageList.images; }

std::vector<uint8_t> AcceptedSegments() {
    std::lock_guard lock(Lib().mutex);
    return Lib().acceptedSegments;
}

void AppendAcceptedSegment(uint8_t segment) {
    std::lock_guard lock(Lib().mutex);
    Lib().acceptedSegments.push_back(segment);
}

// Unlike EndpointOrEmpty, this adds nothing to the map: an unknown handle gives null. The map
// still owns the record behind the pointer.
CDownloadProcedure* FindEndpoint(EndpointHandle handle) {
    std::lock_guard lock(Lib().mutex);
    auto it = Lib().endpoints.find(handle);
    return it == Lib().endpoints.end() ? nullptr : it->second.get();
}

}  // namespace tolv::cfu
