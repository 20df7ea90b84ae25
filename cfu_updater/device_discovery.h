#pragma once
// Finding the interface to update: the process-wide filter, discovery over the present HID
// interfaces, and the one path list that holds either the paths the last discovery kept or
// every path the last HIDGetAllDeviceNumber listed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cfu_updater/device_filter.h"
#include "cfu_updater/hid_enumeration.h"
#include "platform/hid/report_descriptor.h"

// Copies the filter into the library and clears the strict flag.
void SetDeviceFilter(const DeviceFilter* filter);
// The same; the strict flag takes the filter's report lookup byte.
void SetDeviceFilterChecked(const DeviceFilter* filter);

// Runs discovery; the wide characters the kept paths need, each with its terminator. 0 when no
// interface matches.
int GetDeviceEndpointPathsLength();
// Copies the kept paths one after the other, each with its terminator: 0, or 1 once a path
// does not fit (the ones before it are copied).
int GetDeviceEndpointPaths(wchar_t* buffer, uint32_t capacity);

// What listing the present interfaces gave.
inline constexpr int LIST_PATHS_OK = 0;
inline constexpr int LIST_PATHS_SIZE_FAILED = 1;
inline constexpr int LIST_PATHS_ALLOCATION_FAILED = 2;
inline constexpr int LIST_PATHS_QUERY_FAILED = 3;
int ListHidInterfacePaths(std::vector<std::wstring>& paths);

// The capabilities of the collection at the path, opened for reading only (others keep
// reading and writing it); false when it cannot be opened.
bool GetHidCaps(const std::wstring& path, std::shared_ptr<const tolv::hid::PreparsedData>& preparsed);

// Keeps the listed paths that pass the filter; their number.
uint32_t FindDevices();

// Usage, usage page, report lengths and the report-id lists of a collection into a record
// whose path is already set; false (lists not counted) when a caps read fails.
bool FillHidDeviceInfo(HidDeviceInfo& record, const tolv::hid::PreparsedData& preparsed);

namespace tolv::cfu {

// The filter and the strict flag as they are now (an endpoint takes a copy of both).
DeviceFilter CurrentDeviceFilter();
bool CurrentStrictFlag();

// The path list, for the enumeration exports: Replace... lists every interface (false, with
// the list emptied, when listing fails); PathList is a copy of the list as it is.
bool ReplacePathListWithAllInterfaces();
std::vector<std::wstring> PathList();

}  // namespace tolv::cfu
