/* An outside program in C: loads the updater's shared library by path and calls its two
 * enumeration exports through the library's own header. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "cfu_updater/hid_enumeration.h"

/* Returns 0, or -1 with a message in error. If loading or the symbol lookup fails, count and
   records keep their earlier values. */
int CallHidExportsByPath(const char* libraryPath, uint32_t* count, HidDeviceInfo** records, uint8_t* result,
                         char* error, size_t errorSize) {
    void* library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        snprintf(error, errorSize, "dlopen: %s", dlerror());
        return -1;
    }
    HIDGetAllDeviceNumberFn number = (HIDGetAllDeviceNumberFn)dlsym(library, "HIDGetAllDeviceNumber");
    HIDGetAllDeviceInfoFn info = (HIDGetAllDeviceInfoFn)dlsym(library, "HIDGetAllDeviceInfo");
    if (!number || !info) {
        snprintf(error, errorSize, "the library lacks an export");
        dlclose(library);
        return -1;
    }
    *count = number();
    *records = (HidDeviceInfo*)calloc(*count ? *count : 1, sizeof(HidDeviceInfo));
    /* The allocation asks for at least one record, since calloc may return null for zero elements
       and a count of 0 would then look like a lack of memory. */
    if (!*records) {
        snprintf(error, errorSize, "out of memory");
        dlclose(library);
        return -1;
    }
    *result = info(*records);
    /* The records outlive the library because they were allocated here. */
    dlclose(library);
    return 0;
}

/* Gives 1 if the name is found, 0 if not and -1 if the library does not load. */
int LibraryExportsSymbol(const char* libraryPath, const char* name) {
    void* library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (!library) return -1;
    int found = dlsym(library, name) != NULL;
    dlclose(library);
    return found;
}
