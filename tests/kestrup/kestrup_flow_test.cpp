// Kestrup's update flow against the simulated CFU device: the status broadcasts (here and in
// another process), the log, the waits, hidden mode with its one flow at a time, and the
// failures of each step.
#include <gtest/gtest.h>

#include "platform/base/event.h"
#include "platform/winmsg/process_link.h"
#include "tests/kestrup/kestrup_fixture.h"
#include "tests/support/peer_process.h"

namespace kestrup::test {
namespace {

using Heard = std::vector<std::pair<uint32_t, int64_t>>;
using tolv::cfu::test::ImageOf;

// PROGRESS 1 to 99, SUCCESS, FINISHED: what a successful update of at least 99 records says.
Heard SuccessfulRun() {
    // The list has 101 entries: 99 percentages, each once and rising, then the two closing
    // statuses with value 0. Comparing whole lists also catches a repeated or skipped percentage.
    Heard h;
    for (int p = 1; p <= 99; ++p) h.push_back({UPDATER_STATUS_PROGRESS, p});
    h.push_back({UPDATER_STATUS_SUCCESS, 0});
    h.push_back({UPDATER_STATUS_FINISHED, 0});
    return h;
}

class KestrupFlowThreads : public KestrupFixture {
protected:
    tolv::sim::CfuFirmware& Firmware(tolv::sim::SimDevice& d) { return tolv::cfutest::Firmware(d); }
};

// RunUpdateFlow is called directly here, so the flow has ended when it returns and the checks need
// no join.
TEST_F(KestrupFlowThreads, UpdateEndToEnd) {
    auto device = AddDevice();
    StatusListener listener;
    auto dialog = PreparedDialog();
    // The expected log is English, and the log lines take their text from the language chosen at
    // this point.
    dialog->SetUiLanguage(1033);
    dialog->RunUpdateFlow();

    EXPECT_EQ(listener.Heard(), SuccessfulRun());
    const std::vector<uint8_t> payload = ReadFile(program_.Path() / "resources/kestrup/FIRE_WARE2/140");
    EXPECT_EQ(Firmware(*device).ActiveImage(), ImageOf(payload));
    EXPECT_EQ(Firmware(*device).Components()[0].version, 0x02000000u);
    // The printout below shows bank 0 from before the update. Bank 1 here means that the device
    // has swapped to the new image.
    EXPECT_EQ(Firmware(*device).Components()[0].bank, 1);
    // Two waits, not three: the closing wait belongs to hidden mode only.
    EXPECT_EQ(Slept(), (std::vector<uint32_t>{SUCCESS_DELAY_MS, FINISH_DELAY_MS}));
    const std::vector<tolv::ui::RichTextSegment> log = {{L"In Progress...\n", LOG_ORANGE}, {L"Success\n", LOG_GREEN}};
    EXPECT_EQ(dialog->RichText(IDC_LOG), log);
    const std::string out = Printed();
    EXPECT_NE(out.find("==========================\nTest 1\n==========================\n"), std::string::npos);
    EXPECT_NE(out.find("Device Description"), std::string::npos);
    EXPECT_NE(out.find("   Component ID: 0\n   Current Bank: 0\n   Bud Role: 0\n   FwVersion: 0.1.4096.0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("HANDLE "), std::string::npos);
    EXPECT_NE(out.find("percentage: 99, status: 0. \r"), std::string::npos);
    EXPECT_EQ(dialog->DeviceInfo().productId, kKestrupProduct);
}

TEST_F(KestrupFlowThreads, StatusReachesAListenerInAnotherProcess) {
    auto device = AddDevice();
    // The link has to be listening before the peer starts, as it carries the broadcasts to the
    // other process.
    tolv::ProcessLink link;
    ASSERT_TRUE(link.Listening()) << link.Error();
    PeerProcess peer({"listen", tolv::WideToUtf8(UPDATER_STATUS_MSG_NAME), std::to_string(UPDATER_STATUS_FINISHED)});
    // Waiting for this line keeps the flow from starting before the peer listens. Otherwise the
    // first percentages could be lost and the comparison would fail.
    ASSERT_EQ(peer.ReadLine(), "ready");
    auto dialog = PreparedDialog();
    dialog->RunUpdateFlow();
    Heard heard;
    // The peer was told to stop at UPDATER_STATUS_FINISHED. An empty line marks the end of its
    // output and ends the loop.
    for (std::string line; !(line = peer.ReadLine()).empty();) {
        unsigned w = 0;
        long long l = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "msg %u %lld", &w, &l), 2) << line;
        heard.push_back({w, l});
    }
    EXPECT_EQ(heard, SuccessfulRun());
    EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(KestrupFlowThreads, HiddenModeRunsAtOnceOneFlowAtATimeAndCloses) {
    // The 1 on the sixth line asks for the hidden window. It has to be in place before DoModal,
    // where the dialog does its own set-up.
    DeviceInfoResource("0x1209\n0x5055\n0xFF0B\n0x0104\n2\n1\n");
    auto device = AddDevice();
    StatusListener listener;
    // Manual reset matters: the flow waits three times, and one Set() has to let all three
    // through. An event that resets itself would release the first wait and hold the second for
    // ever.
    tolv::Event release(tolv::EventReset::Manual);
    KestrupEnvironment env = Env();
    // Copied before env.sleep is replaced, so the new callback can still record through the
    // fixture's.
    auto record = env.sleep;
    // The flow cannot end before its first wait: it holds there until the dialog has been
    // seen running.
    env.sleep = [&](uint32_t ms) {
        release.Wait(tolv::kInfinite);
        record(ms);
    };
    // Declared after the event and the copied callback, so it is destroyed before the things its
    // flow uses.
    CKestrupDlg dialog(std::move(env));
    bool seen = false;
    tolv::ui::SetDialogShownHook([&](tolv::ui::CDialog& d) {
        seen = true;
        EXPECT_FALSE(d.IsWindowVisible());
        EXPECT_EQ(d.ExStyle() & tolv::ui::WS_EX_TOOLWINDOW, tolv::ui::WS_EX_TOOLWINDOW);
        EXPECT_EQ(d.ExStyle() & tolv::ui::WS_EX_APPWINDOW, 0u);
        EXPECT_TRUE(dialog.FlowRunning());
        EXPECT_FALSE(d.IsItemEnabled(IDC_START));
        EXPECT_FALSE(d.ClickItem(IDC_START)) << "no second flow while one runs";
        // Calls the handler directly, past the disabled button, so the handler itself has to
        // refuse a second flow. The count of offers below shows that it did.
        dialog.OnBnClickedStart();  // not even from code
        // Comes last in the hook: once the event is set the flow can finish, and the checks above
        // would race with it.
        release.Set();
    });
    // Nothing in the test ends the dialog, so DoModal returns only because the flow asks for it.
    EXPECT_EQ(dialog.DoModal(), tolv::ui::IDCANCEL) << "the flow's thread closed it";
    // The dialog can close while the flow's thread is still finishing. Joining it makes the
    // records and the button's state final before they are checked.
    dialog.JoinFlow();
    EXPECT_TRUE(seen);
    EXPECT_EQ(listener.Heard(), SuccessfulRun());
    EXPECT_EQ(Slept(), (std::vector<uint32_t>{SUCCESS_DELAY_MS, FINISH_DELAY_MS, HIDDEN_CLOSE_DELAY_MS}));
    EXPECT_EQ(Firmware(*device).Offers().size(), 1u) << "one flow ran";
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_START));
    // The ready line was logged before a text set was chosen: empty; the rest in English.
    const std::vector<tolv::ui::RichTextSegment> log = {{L"In Progress...\n", LOG_ORANGE}, {L"Success\n", LOG_GREEN}};
    EXPECT_EQ(dialog.RichText(IDC_LOG), log);
}

// The cases end in three ways. Without a device there is just NO_DEVICE. An image that can't be
// loaded gives FAILED alone. Once the device has turned the update down, FAILED is followed by
// FINISHED.
TEST_F(KestrupFlowThreads, FailuresOfTheSteps) {
    struct Case {
        const char* name;
        std::function<void(tolv::sim::CfuFirmware&)> device;  // null: no device at all
        std::function<void()> resources;
        Heard heard;
        std::wstring log;
    };
    const Heard failedThenFinished = {{UPDATER_STATUS_FAILED, 0}, {UPDATER_STATUS_FINISHED, 0}};
    const Case cases[] = {
        {"no device", nullptr, {}, {{UPDATER_STATUS_NO_DEVICE, 0}}, L"Find no device\n"},
        {"offer rejected",
         [](tolv::sim::CfuFirmware& f) { f.ScriptOffers({{.status = tolv::sim::CFU_OFFER_REJECT}}); },
         {}, failedThenFinished, L"Update fail, rst 1.\n"},
        {"device already newer",
         [](tolv::sim::CfuFirmware& f) { f.SetComponents({{0, 0x03000000, 0, 0}}); },
         {}, failedThenFinished, L"Update fail, rst 1.\n"},
        // The bank policies give up on a device that never takes an image with their own code.
        {"dual-bank device that only skips",
         [](tolv::sim::CfuFirmware& f) {
             // The component's version 0x01000010 is below the image's 0x02000000, so this update
             // does not fail for being older than what the device holds.
             f.SetComponents({{15, 0x01000010, 0, 0}});
             // The 5000 scripted answers keep the device skipping until the flow gives up by
             // itself, with 26 in place of the 1 of a plain rejection.
             f.ScriptOffers(tolv::cfu::test::Repeat({.status = tolv::sim::CFU_OFFER_SKIP}, 5000));
         },
         {}, failedThenFinished, L"Update fail, rst 26.\n"},
        // No stale or planted image is flashed in place of a missing one.
        {"payload resource missing", [](tolv::sim::CfuFirmware&) {},
         [this] { RemoveResource(PAYLOAD_RESOURCE); }, {{UPDATER_STATUS_FAILED, 0}},
         L"can't find the user define resource，please check code\nAdd CFU bank0 image fail, rst 10.\n"},
        {"offer resource empty", [](tolv::sim::CfuFirmware&) {}, [this] { WriteResource(OFFER_RESOURCE, {}); },
         {{UPDATER_STATUS_FAILED, 0}},
         L"the resource user defined is error,please check resource\nAdd CFU bank0 image fail, rst 10.\n"},
        {"payload of the wrong size", [](tolv::sim::CfuFirmware&) {},
         [this] { WriteResource(PAYLOAD_RESOURCE, std::vector<uint8_t>(58, 1)); }, {{UPDATER_STATUS_FAILED, 0}},
         L"Add CFU bank0 image fail, rst 10.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back what the previous case removed or overwrote. It has to run before the case's
        // own change to the resources.
        ResetProgramFolder();
        std::shared_ptr<tolv::sim::SimDevice> device;
        if (c.device) {
            // The case's name is also the device's name on the bus, and Unplug below finds it by
            // that name.
            device = AddDevice(c.name);
            c.device(Firmware(*device));
        }
        if (c.resources) c.resources();
        // A file an earlier run left where this run's image would be is never used.
        WriteFile(run_.Path() / "ImgPacketFile.payload.bin", tolv::cfu::test::Payload(10));
        // A new listener for each case, so statuses of an earlier case can't appear in this one's
        // list.
        StatusListener listener;
        {
            auto dialog = PreparedDialog();
            dialog->SetUiLanguage(1033);
            dialog->RunUpdateFlow();
            EXPECT_EQ(listener.Heard(), c.heard);
            // The log covers both stages: for a missing payload the first line comes from the
            // extraction in PreparedDialog, the second from the flow.
            EXPECT_EQ(dialog->GetItemText(IDC_LOG), c.log);
            for (const auto& segment : dialog->RichText(IDC_LOG)) EXPECT_EQ(segment.colour, LOG_RED);
        }
        if (device) {
            // No content record has reached the device, so each of these failures comes before any
            // of the image is written.
            EXPECT_EQ(Firmware(*device).ContentReports(), 0u);
            EXPECT_EQ(Firmware(*device).Components()[0].bank, 0);
            std::string error;
            // Leaves the bus empty, so that the next flow can't find this case's device.
            bus_.Unplug(c.name, error);
        }
    }
}

}  // namespace
}  // namespace kestrup::test
