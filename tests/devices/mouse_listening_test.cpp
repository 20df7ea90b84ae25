// The mouse's listening channel against the simulated mice of the program's device file:
// buttons pressed on the mouse through tolv-devsim's control protocol reach the page's
// controls on the UI thread; the threads start, stop and never double up.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "devices/mouse/mouse_listening.h"
#include "platform/base/debug_out.h"
#include "platform/winmsg/message_loop.h"
#include "sim/devsim_control.h"
#include "sim/keyboard_firmware.h"
#include "sim/pad_firmware.h"
#include "sim/devsim_server.h"
#include "sim/device_file.h"
#include "sim/mouse_notifications.h"
#include "tests/devices/mouse_page_fixture.h"
#include "tests/support/pump_until.h"

using namespace tolv::ui;
namespace fs = std::filesystem;

namespace {

// ---- decoding, without threads ----

HidInputReport Report(std::vector<uint8_t> bytes, std::vector<uint16_t> usages = {}) {
    HidInputReport r;
    // The length is read before the move on the next line, which may leave the vector empty.
    r.length = uint32_t(bytes.size());
    r.bytes = std::move(bytes);
    // With no usages the report carries no item at all, which is a different case from an item
    // whose usage list is empty; the tests below cover both.
    if (!usages.empty()) {
        HidData item;
        item.isButtonData = 1;
        item.buttonData.usages = std::move(usages);
        r.data.push_back(item);
    }
    return r;
}

TEST(SyncCodes, FirstUsageElseBytesOneAndTwo) {
    EXPECT_EQ(DecodeSyncCode(Report({3, 0, 0}, {0x401}), true), 0x401);
    // Byte 1 is the low half of the code and byte 2 the high half: 0x03 and 0x04 give 0x04 << 8 |
    // 0x03 = 0x403. Byte 0 never enters the code.
    EXPECT_EQ(DecodeSyncCode(Report({3, 0x03, 0x04}, {0}), true), 0x403) << "usage 0: the bytes";
    EXPECT_EQ(DecodeSyncCode(Report({3, 0x23, 0x11}), true), 0x1123) << "no decoded item";
    EXPECT_EQ(DecodeSyncCode(Report({3, 0x23, 0x11}, {0x401}), false), 0x1123)
        << "items not decoded from this report are an earlier report's";
    EXPECT_EQ(DecodeSyncCode(Report({3, 0x23}), true), std::nullopt) << "too short for bytes 1 and 2";
    EXPECT_EQ(DecodeSyncCode(Report({}), true), std::nullopt);
    HidInputReport empty = Report({3, 0x02, 0x04});
    empty.data.emplace_back();  // a value item: no usage list
    // An item without usages has no first entry to take, so the bytes decide again: 0x02 and 0x04
    // give 0x402.
    EXPECT_EQ(DecodeSyncCode(empty, true), 0x402);
}

// ---- the channel against the simulated mice ----

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts substrings, resuming one character after each hit. A short code therefore also matches
// the start of a longer one: "Command 100" would be found in "Command 1001".
size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Counts the lines that contain the part, so a line holding it twice still counts once.
size_t CountOf(const std::vector<std::wstring>& lines, std::wstring_view part) {
    size_t n = 0;
    for (const auto& line : lines) n += line.find(part) != std::wstring::npos;
    return n;
}

// Ties a device's name on the simulated bus to the model index and product ids the page is given.
// The ids are decimal here but hexadecimal in device paths: 16 appears as pid_0010.
struct Mouse {
    const char* device;  // in the device file
    int model;
    uint16_t wiredPid;
    uint16_t receiverPid;
    bool receiver;
};
// Finch on its cable (layout A), and the mouse of layout B behind Gale's receiver.
constexpr Mouse kFinch{"Finch", 7, 16, 17, false};
constexpr Mouse kGale{"Gale_receiver", 4, 11, 12, true};

// Each test connects the page on the command collection, opens the listening channel on another
// collection of the same device, sends a command over the control socket and pumps the message
// loop until the effect shows. The bus comes from the base fixture and is shared by the page's
// reader, the control server and the test's own checks.
class MouseListeningThreads : public testing::Test, protected mousepage::MousePageFixture {
protected:
    void SetUp() override {
        std::vector<tolv::sim::DeviceEntry> entries;
        std::string error;
        tolv::sim::ModelRegistry models;
        // The registry is filled before AddDevices receives it together with the entries of the
        // device file.
        tolv::sim::RegisterBuiltinModels(models);
        tolv::sim::RegisterCommandSetModels(models);
        tolv::sim::RegisterMouseModels(models);
        tolv::sim::RegisterKeyboardModels(models);
        tolv::sim::RegisterPadModels(models);
        ASSERT_TRUE(tolv::sim::LoadDeviceFile(SourcePath("sim/devices/default.json"), entries, error)) << error;
        ASSERT_TRUE(tolv::sim::AddDevices(bus_, models, std::move(entries), error)) << error;
        server_ = std::make_unique<tolv::sim::DevsimServer>(
            bus_, [this](const std::string& c, std::string& a) { return tolv::sim::RunDevsimCommand(bus_, c, a); });
        socket_ = (data_.Path() / "devsim.sock").string();
        ASSERT_TRUE(server_->Start(socket_, error)) << error;
    }
    void TearDown() override {
        // The page goes first, as a test may leave its reader thread running; then the server,
        // whose handler works on the bus and so must stop while the bus still exists.
        TearDownPage();
        server_.reset();
    }

    // A button or a link change, through tolv-devsim's control protocol.
    void Command(const std::string& command) {
        std::string answer;
        ASSERT_TRUE(tolv::sim::SendDevsimCommand(socket_, command, answer)) << answer;
    }
    std::wstring PathOf(const char* device, const char* collection) {
        // Matches interface 1 and the two-digit collection number, then widens the path character
        // by character, which is enough for ASCII paths.
        for (const std::string& p : bus_.Find(device)->Paths()) {
            if (p.find(std::string("&mi_01&col") + collection) != std::string::npos) return {p.begin(), p.end()};
        }
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded and an empty path returned.
        ADD_FAILURE() << "no collection " << collection << " on " << device;
        return L"";
    }
    tolv::sim::CommandSetState& MouseState(const Mouse& m) {
        tolv::sim::FirmwareModel* model = bus_.Find(m.device)->Model(1);
        // Behind a receiver the state belongs to the linked mouse, not to the receiver; on a cable
        // the firmware holds it directly.
        if (auto* receiver = dynamic_cast<tolv::sim::ReceiverFirmware*>(model)) return receiver->Linked();
        return dynamic_cast<tolv::sim::CommandSetFirmware*>(model)->State();
    }

    // The page of the mouse, connected by its device-bar entry on the command collection.
    void Connect(const Mouse& m) {
        // Kind and Listen take the device from here, so Connect has to come before them.
        mouse_m_ = m;
        OpenPage(m.model, m.wiredPid);
        // A fatal assertion in a helper returns from that helper only, so Connect checks for one
        // before it uses the page.
        ASSERT_FALSE(HasFatalFailure());
        CUsbHidComm& comm = page_->GetCommandChannel();
        {
            // The path, the opened flag and the link mode change under one hold of the lock, and
            // the scope releases it before the connect timer runs.
            std::lock_guard io(comm.IoLock());
            HidInterface& record = m.receiver ? comm.ReceiverInterface() : comm.WiredInterface();
            ASSERT_EQ(record.OpenPath(PathOf(m.device, "04").c_str(), true, true, true, false), 1);
            comm.SetOpened(true);
            comm.SetLinkMode(m.receiver ? LINK_MODE_RECEIVER : LINK_MODE_WIRED);
        }
        if (m.receiver) {
            // The receiver's row is a copy of the wired one with only the product id and the kind
            // replaced.
            HidDeviceId row = page_->GetHidDeviceId();
            row.ProductId = m.receiverPid;
            row.DeviceKind = DEVICE_KIND_MOUSE_RECEIVER;
            page_->SetReceiverHidDeviceId(row);
        }
        entry_->StartConnectTimer();
        // The timer runs on the manual clock, so the connect delay passes at once instead of in
        // real time.
        tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS);
        ASSERT_GT(page_->applied, 0) << "connected";
    }
    int Kind() const { return mouse_m_.receiver ? DEVICE_KIND_MOUSE_RECEIVER : DEVICE_KIND_MOUSE; }
    void Listen() { page_->OpenSyncChannel(PathOf(mouse_m_.device, "03").c_str(), Kind()); }

    // Runs the UI thread's loop, and its timers on the manual clock, until done.
    bool RunUntil(const std::function<bool()>& done) {
        // The manual clock stands still by itself, so each round moves it on by the shortest timer
        // period; otherwise timers started by the page would not fall due while the loop waits.
        return PumpUntil(done, [&] { tolv::AdvanceTimers(clock_, tolv::USER_TIMER_MINIMUM); });
    }
    // Read from disk again at each call, so a polling condition sees the lines added since the
    // last round.
    std::string Log() const { return FileText(data_.Path() / "Tolv" / "Corvun.log"); }

    std::unique_ptr<tolv::sim::DevsimServer> server_;
    std::string socket_;
    Mouse mouse_m_{};
    tolv::DebugCapture debug_;
};

TEST_F(MouseListeningThreads, AStageChangePressedOnTheMouseReachesThePageOnTheUiThread) {
    Connect(kFinch);
    Listen();
    ASSERT_EQ(page_->GetProfileData().GetActiveDpiStage(), 1);
    // Connecting has already applied settings, so the test compares with this count rather than
    // with zero.
    const int shown = page_->applied;
    Command("press Finch dpi");
    ASSERT_TRUE(RunUntil([&] { return page_->GetProfileData().GetActiveDpiStage() == 2; }));
    EXPECT_EQ(page_->lastApplyThread, std::this_thread::get_id()) << "acted on by the UI thread";
    EXPECT_GT(page_->applied, shown);
    auto* item = Control<COptionUI>(L"dpi_option_item_2");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsSelected());
    // Finch's 0x3955 sensor: 50 DPI per index.
    EXPECT_EQ(Control(L"DPI_value_edit")->GetText(), std::to_wstring(page_->GetDpiStages()[2].dpiX * 50));
    // Byte 12 of a settings block is the active DPI stage, and profile 0's block starts at offset
    // 0 of the memory.
    EXPECT_EQ(MouseState(kFinch).Memory(HID_CMD_READ_BLOCK)[12], 2) << "the mouse's own state moved too";
    // Codes are logged in hexadecimal without a prefix. The stage is the second digit from the
    // right: 0x1120 names stage 2, and 0x11f0 below names stage 15.
    EXPECT_EQ(CountOf(Log(), "Device Index=7 USB Model Receive Synchro Command 1120"), 1u);

    // A lying mouse: a stage it has not and a code below the known ones change nothing.
    Command("notify Finch 0x11f0");
    Command("notify Finch 0x0100");
    // Sent last as a marker: once 403 is in the log the two codes before it have been read, so the
    // checks for no change are not made too early.
    Command("press Finch starlight");
    ASSERT_TRUE(RunUntil([&] { return CountOf(Log(), "Synchro Command 403") == 1; }));
    ASSERT_TRUE(RunUntil([&] { return debug_.Contains(L"DPI stage 15"); }));
    EXPECT_EQ(page_->GetProfileData().GetActiveDpiStage(), 2);
    // The newline keeps longer codes that begin with 100 out of the count.
    EXPECT_EQ(CountOf(Log(), "Synchro Command 100\n"), 1u) << "logged only";
    page_->CloseSyncChannel(Kind());
}

TEST_F(MouseListeningThreads, ThroughTheReceiverAProfileButtonAndTheLinkRereadTheSettings) {
    Connect(kGale);
    Listen();
    auto& mouse = MouseState(kGale);
    mouse.ClearRecords();
    Command("press Gale_receiver profile");
    ASSERT_TRUE(RunUntil([&] { return page_->GetDeviceProfileIndex() == 1; }));
    // The refresh code that follows re-reads the new profile's block on the UI thread.
    auto readsBlockOne = [&] {
        for (const auto& w : bus_.Find(kGale.device)->Records()) {
            // Only requests from the host count, not what the device sends back.
            if (w.direction != tolv::sim::Direction::ToDevice) continue;
            const CommandFrame f = CommandFrame::FromBytes(w.bytes);
            // Address 128 is the start of profile 1's block; reads of profile 0's block stay below
            // it.
            if (f.Command() == HID_CMD_READ_BLOCK && f.Address() == 128) return true;
        }
        return false;
    };
    // The index changes before the block is read again, so the re-read needs a wait of its own.
    ASSERT_TRUE(RunUntil(readsBlockOne));
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "Device Index=4 Dongle Model Receive Synchro Command 1001"), 1u);
    EXPECT_EQ(CountOf(log, "Device Index=4 Dongle Model Receive Synchro Command 401"), 1u);

    // The mouse leaves the receiver's reach and comes back: the receiver tells, once.
    Command("link Gale_receiver off");
    Command("link Gale_receiver on");
    ASSERT_TRUE(RunUntil([&] { return CountOf(Log(), "Dongle Model Receive Synchro Command 402") == 1; }));
    // The starlight code through a receiver names no profile: nothing changes.
    Command("press Gale_receiver starlight");
    // Waiting for the log line proves the code arrived; without it the unchanged index below would
    // prove nothing. A code logged twice before the next check would also fail the wait.
    ASSERT_TRUE(RunUntil([&] { return CountOf(Log(), "Dongle Model Receive Synchro Command 403") == 1; }));
    EXPECT_EQ(page_->GetDeviceProfileIndex(), 1);
    page_->CloseSyncChannel(Kind());
}

TEST_F(MouseListeningThreads, CloseWithTheReaderBlockedEndsTheThreadWithinTheWait) {
    Connect(kFinch);
    // Taken before Listen, so that waits begun while connecting are not mistaken for the listening
    // reader's.
    const uint64_t waits = bus_.Find("Finch")->WaitsBegun();
    Listen();
    ASSERT_TRUE(RunUntil([&] { return bus_.Find("Finch")->WaitsBegun() > waits; })) << "the reader blocks";
    ASSERT_TRUE(bus_.Find("Finch")->AwaitWaiter(60000));
    // Drops the output of connecting and opening, leaving only what the close prints for the
    // counts below.
    debug_.Clear();
    page_->CloseSyncChannel(DEVICE_KIND_MOUSE);
    EXPECT_FALSE(page_->IsSyncThreadRunning(DEVICE_KIND_MOUSE));
    // The Chinese texts read "thread exit: object is signalled", "timeout" and "MS device sync
    // thread set to exit". They are matched literally, so rewording them in the program breaks
    // these tests.
    EXPECT_EQ(CountOf(debug_.Lines(), L"线程退出：：对象处于激发状态\n"), 1u) << "ended inside the wait";
    EXPECT_EQ(CountOf(debug_.Lines(), L"超时"), 0u);
    EXPECT_EQ(CountOf(debug_.Lines(), L"MS 设备同步线程设定退出"), 1u);
    EXPECT_FALSE(page_->GetListeningChannel().IsOpened());
    EXPECT_FALSE(page_->GetListeningChannel().WiredInterface().IsOpen());
}

TEST_F(MouseListeningThreads, AnOpenAfterAFailedOpenLeavesOneThread) {
    Connect(kFinch);
    // No such collection exists, so the open fails, yet the thread is started all the same.
    page_->OpenSyncChannel(L"sim:vid_1209&pid_0010&mi_01&col09#none", DEVICE_KIND_MOUSE);
    EXPECT_TRUE(page_->IsSyncThreadRunning(DEVICE_KIND_MOUSE)) << "waits until the link opens";
    EXPECT_FALSE(page_->GetListeningChannel().IsOpened());
    Listen();
    EXPECT_EQ(CountOf(debug_.Lines(), L"MS 设备同步线程设定退出"), 1u) << "the first thread was stopped";
    EXPECT_TRUE(page_->IsSyncThreadRunning(DEVICE_KIND_MOUSE));
    Command("notify Finch 0x404");
    ASSERT_TRUE(RunUntil([&] { return CountOf(Log(), "Synchro Command 404") >= 1; }));
    // One more code behind it: by then a second reader would have logged the first twice.
    Command("notify Finch 0x405");
    ASSERT_TRUE(RunUntil([&] { return CountOf(Log(), "Synchro Command 405") >= 1; }));
    EXPECT_EQ(CountOf(Log(), "Synchro Command 404"), 1u);

    // A failed open closes the link; the thread waits, and a close stops it all the same.
    page_->OpenSyncChannel(L"sim:none", DEVICE_KIND_MOUSE);
    EXPECT_FALSE(page_->GetListeningChannel().IsOpened());
    page_->CloseSyncChannel(DEVICE_KIND_MOUSE);
    EXPECT_FALSE(page_->IsSyncThreadRunning(DEVICE_KIND_MOUSE));
    // Three stops in all: Listen replaced the first thread, the failed open replaced the second,
    // and the close ended the third.
    EXPECT_EQ(CountOf(debug_.Lines(), L"MS 设备同步线程设定退出"), 3u);
}

TEST_F(MouseListeningThreads, LinksNeverOpenedOtherKindsAndReopen) {
    Connect(kFinch);
    debug_.Clear();
    page_->CloseSyncChannel(DEVICE_KIND_MOUSE);
    EXPECT_TRUE(debug_.Lines().empty()) << "nothing to stop";
    const std::wstring path = PathOf("Finch", "03");
    // None of these is a kind the channel listens for, so open, reopen and a direct start must
    // each leave no thread behind.
    for (const int kind : {3, 1, 0}) {
        page_->OpenSyncChannel(path.c_str(), kind);
        page_->ReopenSyncChannel(path.c_str(), kind);
        page_->StartSyncThread(kind);
        EXPECT_FALSE(page_->IsSyncThreadRunning(kind));
    }
    // The refused kinds must not have started the mouse's own thread or opened the channel by a
    // side path.
    EXPECT_FALSE(page_->IsSyncThreadRunning(DEVICE_KIND_MOUSE));
    EXPECT_FALSE(page_->GetListeningChannel().IsOpened());
    // Reopen also works when nothing was open before, and starts the thread of the given kind
    // only.
    page_->ReopenSyncChannel(path.c_str(), DEVICE_KIND_MOUSE);
    EXPECT_TRUE(page_->GetListeningChannel().IsOpened());
    EXPECT_TRUE(page_->IsSyncThreadRunning(DEVICE_KIND_MOUSE));
    EXPECT_FALSE(page_->IsSyncThreadRunning(DEVICE_KIND_MOUSE_RECEIVER));
    // The page's destructor stops it (the fixture's tear-down destroys the page with it running).
}

}  // namespace
