// The update flow of Kestrup's dialog: the firmware resources extracted into the run's folder,
// one update through the CFU library on a worker thread, its log lines and its status
// broadcasts to the other programs.
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <vector>

#include "app/updater_messages.h"
#include "cfu_updater/device_discovery.h"
#include "cfu_updater/device_filter.h"
#include "kestrup/kestrup_dlg.h"
#include "kestrup/kestrup_resource.h"
#include "platform/base/clock.h"
#include "platform/base/debug_out.h"
#include "platform/base/paths.h"
#include "platform/base/program_resources.h"
#include "platform/base/text.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"

namespace kestrup {
namespace {

// vswprintf reports text that does not fit as a negative count instead of cutting it, so a line of
// 512 characters or more comes back empty, as does one with a conversion error.
std::wstring Format(const wchar_t* format, ...) {
    wchar_t buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
    va_end(args);
    return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<size_t>(n));
}

// Takes off every trailing CR and LF, so Fail can add exactly one newline itself, whether its
// caller's line ended in one or not.
std::wstring WithoutLineEnd(std::wstring line) {
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
    return line;
}

// The flow's settings: InitUpdater's mode, the flags (force immediate reset).
constexpr uint32_t kFlowMode = 1;
constexpr uint8_t kFlowFlags[4] = {1, 0, 0, 0};
// The description buffer the flow hands the library.
constexpr size_t kDescriptionBytes = 1015;

}  // namespace

// One failing resource does not end the loop: the others are still extracted and each failure gets
// its own report. A path member is assigned only after its file was written in full, which is why
// the flow can take an empty path to mean there is no image.
bool CKestrupDlg::ExtractFirmwareResources() {
    // Without the run's own folder nothing is written anywhere else.
    if (env_.runFolder.empty()) return false;
    bool all = true;
    // The loop walks the addresses of the constants themselves, not copies, because the pointer
    // comparisons at its end decide which member receives the path.
    for (const FirmwareResource* r : {&OFFER_RESOURCE, &PAYLOAD_RESOURCE, &DEVICE_INFO_RESOURCE}) {
        std::vector<uint8_t> bytes;
        const tolv::ResourceLoad load = tolv::LoadProgramResource(KESTRUP_RESOURCE_MODULE, r->type, r->id, bytes);
        if (load == tolv::ResourceLoad::Missing) {
            const std::wstring line = L"can't find the user define resource，please check code\n";
            Print(tolv::WideToUtf8(line));
            AppendLog(line, LOG_RED);
            all = false;
            continue;
        }
        if (load != tolv::ResourceLoad::Loaded) {
            const std::wstring line = L"the resource user defined is error,please check resource\n";
            Print(tolv::WideToUtf8(line));
            AppendLog(line, LOG_RED);
            all = false;
            continue;
        }
        const std::filesystem::path path = env_.runFolder / r->fileName;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The flush brings buffered write errors out here; left to the destructor, a full disk
        // would go unnoticed. A file that could not be opened ends in this branch too, since the
        // stream is then already in a failed state.
        if (!out || !out.flush()) {
            // A file that was not written whole is never handed to the update.
            out.close();
            // With the error code overload a failed removal does not throw out of the extraction.
            std::error_code ec;
            std::filesystem::remove(path, ec);
            tolv::OutputDebugText(L"Kestrup: cannot write " + tolv::FromFsPath(path));
            all = false;
            continue;
        }
        // Held only for the assignment, not during the file work above, and released at the end of
        // each pass.
        std::lock_guard lock(mutex_);
        if (r == &OFFER_RESOURCE) extractedOffer_ = path;
        if (r == &PAYLOAD_RESOURCE) extractedPayload_ = path;
        if (r == &DEVICE_INFO_RESOURCE) deviceInfoPath_ = path;
    }
    return all;
}

// Registering the same name again yields the same id, so it is looked up on each call instead of
// being stored. A failure goes to the debug output only and does not disturb the update.
void CKestrupDlg::Broadcast(uint32_t code, tolv::LParam value) {
    const uint32_t message = tolv::RegisterWindowMessage(UPDATER_STATUS_MSG_NAME);
    if (message == 0 || !tolv::BroadcastMessage(message, code, value)) {
        tolv::OutputDebugText(L"Kestrup: status " + std::to_wstring(code) + L" not broadcast");
    }
}

// Only reports: the caller must return or carry on by itself. One run can come through here
// several times, because the closing steps report their own failures as well.
void CKestrupDlg::Fail(const std::wstring& line) {
    Broadcast(UPDATER_STATUS_FAILED);
    Print(tolv::WideToUtf8(WithoutLineEnd(line)) + "\n");
    AppendLog(line, LOG_RED);
}

void CKestrupDlg::UpdateFlowThread() {
    RunUpdateFlow();
    if (IsChecked(IDC_HIDE_WINDOW)) {
        Sleep(HIDDEN_CLOSE_DELAY_MS);
        // Posted, not sent, so the worker does not wait for the UI thread to handle the close. The
        // handle is null once the window is gone.
        if (const tolv::Hwnd h = GetHWND(); h != tolv::kNullHwnd) tolv::PostMessage(h, tolv::WM_CLOSE, 0, 0);
    }
    EnableItem(IDC_START, true);
    // Cleared last, so FlowRunning() stays true until the worker is done with the dialog's
    // members.
    flowRunning_.store(false);
}

void CKestrupDlg::RunUpdateFlow() {
    Print("==========================\nTest 1\n==========================\n");

    // A copy taken once, so values set in the panel during a run count from the next run on.
    const DeviceInfoValues info = DeviceInfo();
    DeviceFilter filter = GetDefaultDeviceFilter();
    filter.vendorId = info.vendorId;
    filter.productId = info.productId;
    filter.usagePage = info.usagePage;
    filter.usage = info.usage;
    filter.reportLookup = 1;
    filter.versionCapCheck = info.versionCapCheck;
    SetDeviceFilter(&filter);
    InitUpdater(kFlowMode);

    const int length = GetDeviceEndpointPathsLength();
    // Zero and negative lengths both count as no device, which has a status of its own and
    // therefore does not go through Fail.
    if (length <= 0) {
        Broadcast(UPDATER_STATUS_NO_DEVICE);
        Print("Find no device.\n");
        AppendLog(L"Find no device\n", LOG_RED);
        return;
    }
    std::vector<wchar_t> paths(static_cast<size_t>(length), L'\0');
    if (const int r = GetDeviceEndpointPaths(paths.data(), static_cast<uint32_t>(paths.size())); r != 0) {
        Fail(Format(L"Get device endpoint path fail, rst %d.\n", r));
        return;
    }
    // Ends at the first NUL, or at the buffer's end if there is none; should the buffer hold
    // several strings, only the first is used.
    const std::wstring path(paths.data(), wcsnlen(paths.data(), paths.size()));

    SetDeviceFilterChecked(&filter);
    SetUpdateFlags(kFlowFlags);

    if (const UpdateResult r = StartAddCfuImage(); r != UPDATE_OK) {
        Fail(Format(L"Start add CFU image fail, rst %d.\n", r));
        return;
    }
    // Only this run's own extracted images are ever offered: when one could not be
    // extracted there is nothing to update with.
    const std::filesystem::path offer = ExtractedOffer(), payload = ExtractedPayload();
    // A missing path becomes an image file error without calling the library, so both cases share
    // the failure branch below.
    const UpdateResult added = offer.empty() || payload.empty() ? UPDATE_ERR_IMAGE_FILE : AddCfuImage(offer, payload);
    if (added != UPDATE_OK) {
        // The result is ignored here so that the reported code stays the one from adding the
        // images.
        StopAddCfuImage();
        Fail(Format(L"Add CFU bank0 image fail, rst %d.\n", added));
        return;
    }
    if (const UpdateResult r = StopAddCfuImage(); r != UPDATE_OK) {
        Fail(Format(L"Stop add CFU image fail, rst %d.\n", r));
        return;
    }

    // The cast below relies on this buffer being exactly as large as the structure; the
    // static_assert stops the build if the two sizes drift apart.
    std::vector<uint8_t> descriptionBuffer(kDescriptionBytes, 0);
    auto* description = reinterpret_cast<DeviceDescription*>(descriptionBuffer.data());
    static_assert(sizeof(DeviceDescription) == kDescriptionBytes);
    // From here on nothing returns early: each failure falls through to the unregister, close and
    // deinit steps at the end.
    EndpointHandle handle = INVALID_ENDPOINT;
    bool updated = false;
    if (const UpdateResult r = OpenDeviceEndpoint(path, &handle); r != UPDATE_OK) {
        Fail(Format(L"Open device endpoint fail, rst %d.", r));
    } else if (const UpdateResult d = GetDeviceDescription(handle, description); d != UPDATE_OK) {
        Fail(Format(L"Get device description fail, rst %d.\n", d));
    } else {
        const ComponentDescription& c = description->components[0];
        Print("##########################\nDevice Description\n##########################\n");
        // The first property byte packs two fields of two bits each: 0x06 gives bank 2 (6 & 3) and
        // role 1 (6 >> 2, then & 3).
        Print(tolv::WideToUtf8(Format(L"   Component ID: %d\n   Current Bank: %d\n   Bud Role: %d\n"
                                      L"   FwVersion: %d.%d.%d.%d\n",
                                      c.properties[1], c.properties[0] & 0x03, (c.properties[0] >> 2) & 0x03,
                                      c.version[0], c.version[1], c.version[2], c.version[3])));
        // The lambda holds a bare this, so the dialog must outlive the registration; the
        // destructor waits for a running flow, and the flow unregisters before it ends.
        if (const UpdateResult cb = RegisterUpdateStatusCallback(
                handle, [this](EndpointHandle h, UpdateStatus* s) { OnUpdateProgress(h, s); });
            cb != UPDATE_OK) {
            Fail(Format(L"Register update status callback fail, rst %d.\n", cb));
        } else {
            Print("##########################\nDownload\n##########################\n");
            const UpdateResult u = UpdateFirmware(handle);
            if (u != UPDATE_OK) {
                Fail(Format(L"Update fail, rst %d.\n", u));
            } else {
                updated = true;
            }
        }
    }
    // Success is told only once the whole update returned it, never from one payload's
    // last percentage while later steps may still fail.
    if (updated) {
        Sleep(SUCCESS_DELAY_MS);
        AppendLog(Texts().successLine, LOG_GREEN);
        Broadcast(UPDATER_STATUS_SUCCESS);
    }
    if (const UpdateResult r = UnregisterUpdateStatusCallback(handle); r != UPDATE_OK) {
        Fail(Format(L"Unregister update status callback fail, rst %d.\n", r));
    }
    if (const UpdateResult r = CloseDeviceEndpoint(handle); r != UPDATE_OK) {
        Fail(Format(L"Close device endpoint fail, rst %d.\n", r));
    }
    DeinitUpdater();
    // Reached after success and after a failed open, description or update alike, so FINISHED says
    // only that the run is over, not how it went.
    Sleep(FINISH_DELAY_MS);
    Broadcast(UPDATER_STATUS_FINISHED);
}

// Percentages 0 or 55 are just broadcast, 10 also writes the in-progress line to the log, and 100
// is printed but not broadcast, so listeners learn of completion from the SUCCESS status.
void CKestrupDlg::OnUpdateProgress(EndpointHandle handle, const UpdateStatus* status) {
    if (!status) return;
    const int percentage = status->percentage;
    const int result = status->result;
    const tolv::LocalTime t = tolv::GetLocalTime();
    // Ends in a carriage return without a newline, so on a console each progress line overwrites
    // the one before.
    Print(tolv::WideToUtf8(Format(L"%02d:%02d:%02d.%03d    HANDLE %d: percentage: %d, status: %d. \r", t.hour, t.minute,
                                  t.second, t.millisecond, static_cast<int>(handle), percentage, result)));
    tolv::OutputDebugText(Format(L"progress:%d status:%d", percentage, result));
    if (percentage == 10) {
        AppendLog(Texts().inProgressLine, LOG_ORANGE);
        Broadcast(UPDATER_STATUS_PROGRESS, 10);
    } else if (percentage == 100) {
        // The flow says SUCCESS once UpdateFirmware has returned it.
    } else {
        Broadcast(UPDATER_STATUS_PROGRESS, percentage);
    }
}

}  // namespace kestrup
