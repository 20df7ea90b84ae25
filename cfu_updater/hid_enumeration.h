/* The two HID enumeration functions the updater exports for outside programs, with the
 * record they fill. Plain C, so that a program in any language can load the library by path
 * (dlopen) and call them:
 *
 *   uint32_t n = HIDGetAllDeviceNumber();          lists every present HID interface
 *   HidDeviceInfo* all = calloc(n, sizeof *all);
 *   uint8_t failed = HIDGetAllDeviceInfo(all);     fills at most n records
 *
 * Records are packed and little-endian; a path is UTF-16 text. */
#ifndef TOLV_CFU_HID_ENUMERATION_H
#define TOLV_CFU_HID_ENUMERATION_H

#include <stdint.h>

#define HID_DEVICE_INFO_PATH_CHARS 260 /* 259 characters and the terminator */
#define HID_REPORT_ID_LIST_IDS 255
#define HID_DEVICE_INFO_LISTS 6

#pragma pack(push, 1)

/* The report ids of one kind of capability (value or button caps of one report type), one
 * per capability, at most 255. */
typedef struct HidReportIdList {
    uint32_t reportType; /* 0 input, 1 output, 2 feature */
    uint16_t count;
    uint8_t reportIds[HID_REPORT_ID_LIST_IDS];
} HidReportIdList;

typedef struct HidDeviceInfo {
    uint16_t path[HID_DEVICE_INFO_PATH_CHARS];
    uint16_t usage;
    uint16_t usagePage;
    uint16_t listCount; /* lists filled, 0 to 6: value caps of feature, input and output
                           reports, then button caps of the same, each only when present */
    uint16_t inputReportLength;
    uint16_t outputReportLength;
    uint16_t featureReportLength;
    HidReportIdList lists[HID_DEVICE_INFO_LISTS];
} HidDeviceInfo;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(HidReportIdList) == 261, "HidReportIdList is 261 bytes");
static_assert(sizeof(HidDeviceInfo) == 2098, "HidDeviceInfo is 2098 bytes");
#else
_Static_assert(sizeof(HidReportIdList) == 261, "HidReportIdList is 261 bytes");
_Static_assert(sizeof(HidDeviceInfo) == 2098, "HidDeviceInfo is 2098 bytes");
#endif

#define TOLV_HID_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* The number of present HID interfaces, which is also how many records the next
 * HIDGetAllDeviceInfo writes; 0 when they cannot be listed. */
TOLV_HID_EXPORT uint32_t HIDGetAllDeviceNumber(void);

/* Fills one record per interface counted by the last HIDGetAllDeviceNumber, never more: an
 * interface whose capabilities cannot be read keeps only its path, and a count slot the list
 * no longer reaches is left zeroed. 0, or 1 when the capabilities of the last listed
 * interface could not be read. */
TOLV_HID_EXPORT uint8_t HIDGetAllDeviceInfo(HidDeviceInfo* records);

typedef uint32_t (*HIDGetAllDeviceNumberFn)(void);
typedef uint8_t (*HIDGetAllDeviceInfoFn)(HidDeviceInfo* records);

#ifdef __cplusplus
}
#endif

#endif
