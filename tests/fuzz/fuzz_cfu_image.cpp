// Image files as the updater reads them: the first byte splits the rest into an offer file and
// a payload file. What parses goes out again as offer and content reports, whose fields must
// be the file's (the flags bits aside), with the first and last marks on the right records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "cfu_updater/cfu_image.h"
#include "cfu_updater/cfu_reports.h"

using namespace tolv::cfu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t flagBits = data[0];
    const size_t split = std::min<size_t>(data[1], size - 2);
    const std::span<const uint8_t> offerFile(data + 2, split);
    const std::span<const uint8_t> payloadFile(data + 2 + split, size - 2 - split);

    CfuImage image;
    if (ParseOfferFile(offerFile, image)) {
        if (image.bankTag > 3 || image.secondTag > 3 || image.Segment() > 15) std::abort();
        UpdateFlags flags;
        for (int k = 0; k < 4; ++k) flags.bytes[k] = (flagBits >> k) & 1;
        const std::vector<uint8_t> report = BuildOfferReport(0x25, 61, image.offer, flags);
        if (report.size() != 61 || report[0] != 0x25) std::abort();
        if (((report[2] & 0x80) != 0) != flags.ForceReset()) std::abort();
        if (((report[2] & 0x40) != 0) != flags.ForceIgnoreVersion()) std::abort();
        if (((report[11] & 0x04) != 0) != flags.MiscOfferFlag()) std::abort();
        if ((report[2] & 0x3F) != (image.offer[1] & 0x3F) || (report[11] & ~0x04) != (image.offer[10] & ~0x04)) {
            std::abort();
        }
        if (!BuildOfferReport(0x25, 16, image.offer, flags).empty()) std::abort();  // cannot hold it
    }
    std::vector<CfuPayloadRecord> records;
    if (ParsePayloadFile(payloadFile, records)) {
        if (records.size() * CFU_PAYLOAD_RECORD_BYTES != payloadFile.size()) std::abort();
        for (size_t i = 0; i < records.size(); ++i) {
            const std::vector<uint8_t> r = BuildContentReport(0x20, 61, records[i], records[0].address, i, records.size());
            if (r.size() != 61) std::abort();
            const bool first = (r[1] & 0x80) != 0, last = (r[1] & 0x40) != 0;
            if (first != (i == 0) || last != (i + 1 == records.size()) || (r[1] & 0x3F) != 0) std::abort();
            if (r[2] != records[i].used || (r[3] | (r[4] << 8)) != static_cast<int>(i & 0xFFFF)) std::abort();
            uint32_t address;
            std::memcpy(&address, &r[5], 4);
            if (address != records[i].address - records[0].address) std::abort();
            if (std::memcmp(&r[9], records[i].data, CFU_RECORD_DATA_BYTES) != 0) std::abort();
        }
    } else if (payloadFile.size() % CFU_PAYLOAD_RECORD_BYTES == 0 &&
               payloadFile.size() / CFU_PAYLOAD_RECORD_BYTES <= CFU_MAX_PAYLOAD_RECORDS) {
        std::abort();  // a whole number of records always parses
    }
    return 0;
}
