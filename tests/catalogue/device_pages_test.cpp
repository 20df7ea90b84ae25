// The main window's device pages against simulated devices on the capture thread: a page,
// entry and indicator per model; plugging and unplugging shows, selects and hides entries;
// a failed open shows nothing; the cable and the receiver hand a page over; removal
// renumbers what remains.
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "catalogue/catalogue_tables.h"
#include "catalogue/device_option.h"
#include "catalogue/device_power.h"
#include "core/json_file_store.h"
#include "core/quandrel_usb_device.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "platform/base/debug_out.h"
#include "platform/base/paths.h"
#include "platform/ui/resource_manager.h"
#include "platform/base/clock.h"
#include "platform/hid/hid.h"
#include "platform/registry/registry.h"
#include "platform/ui/container.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/timers.h"
#include "sim/command_firmware.h"
#include "sim/device_file.h"
#include "sim/mouse_firmware.h"
#include "sim/pad_firmware.h"
#include "sim/sim_bus.h"
#include "tests/app/sim_main_window_fixture.h"
#include "tests/support/counting_backend.h"

namespace {

using tolv::ui::CContainerUI;
using tolv::ui::CControlUI;
using tolv::ui::CTabLayoutUI;

using tolv::testsupport::CountingBackend;
using tolv::testsupport::ThreadCount;

// Both are row numbers in DeviceOptionTable, and the same numbers come back from CurrentModel()
// and the stored registry value. The log checks below spell kBadger out as "model 6", so moving
// its row means changing that text too.
constexpr int kGale = 4;    // a mouse with both links
constexpr int kBadger = 6;  // a mouse of the other vendor

// Counts the arrivals the window has handled, so a test knows the capture thread's news came in.
class ArrivalCountingWnd : public CMainWnd {
public:
    // The base handler runs first. When arrivals has gone up, the window has already done what it
    // does for that arrival, and a test may look at the result.
    void OnDeviceArrived(tolv::WParam slot, tolv::LParam l) override {
        CMainWnd::OnDeviceArrived(slot, l);
        ++arrivals;
    }
    int arrivals = 0;  // UI thread only
};

class DevicePagesThreads : public SimMainWindowFixture<ArrivalCountingWnd> {
protected:
    // Every open the window makes through this backend can be refused or counted by counting_,
    // which stands in front of the simulated bus.
    tolv::hid::Backend& Backend() override { return counting_; }
    // Counts the interfaces of one device that the slot tables currently hold. Paths are widened
    // one char at a time, which is right only while simulated paths stay plain ASCII.
    int BoundPaths(const char* device) {
        int n = 0;
        for (const std::string& p : bus_.Find(device)->Paths()) {
            n += main_->GetSlotTables()->IsBound(std::wstring(p.begin(), p.end()));
        }
        return n;
    }
    // Plugs a device and waits until the window has handled the arrival of each of its
    // interfaces that were bound.
    void PlugAndAwaitArrivals(const char* device) {
        // Read before plugging, because the counter runs on from earlier devices in the same test.
        // Only the difference belongs to this device.
        const int before = main_->arrivals;
        Plug(device);
        // The first condition matters: until the capture thread has bound something, BoundPaths()
        // is 0, and 0 >= 0 would end the wait at once. The number is read again on each poll
        // because it can grow while waiting.
        Until([&] { return BoundPaths(device) > 0 && main_->arrivals - before >= BoundPaths(device); },
              "the device's arrivals are handled");
    }

    // The name must belong to a CTabLayoutUI, as the cast is used without a check. Both switches
    // are expected at index 0 when no device is current.
    int SelectedPage(const wchar_t* tabs) { return dynamic_cast<CTabLayoutUI*>(Find(tabs))->GetCurSel(); }
    // Gives nullopt when the key cannot be opened or holds no such value, so a missing entry can
    // never compare equal to a model index, not even to 0.
    static std::optional<uint32_t> StoredDevice() {
        tolv::RegKey key;
        uint32_t value = 0;
        if (tolv::RegKey::Open(REGISTRY_KEY, tolv::RegAccess::Read, key) != 0 ||
            key.QueryDword(REG_VALUE_DEVICE_INDEX, value) != 0) {
            return std::nullopt;
        }
        return value;
    }
    // Each entry's tabs name its own page and indicator.
    void ExpectEntriesPointAtTheirPages() {
        auto* pages = dynamic_cast<CContainerUI*>(Find(L"device_switch"));
        auto* power = dynamic_cast<CContainerUI*>(Find(L"device_power_switch"));
        for (int i = 0; i < Bar()->GetCount(); ++i) {
            auto* e = dynamic_cast<CDeviceOptionUI*>(Bar()->GetItemAt(i));
            // A failed ASSERT leaves only this helper, not the test that called it. The caller's
            // later checks still run.
            ASSERT_NE(e, nullptr);
            // Compares pointers: the control found at the entry's tab index must be the very page
            // the entry holds. Indices that were not renumbered after a removal show up here as a
            // neighbour's page.
            EXPECT_EQ(pages->GetItemAt(e->GetDeviceTabIndex()), e->GetDevice()) << i;
            EXPECT_EQ(power->GetItemAt(e->GetPowerTabIndex()), e->GetDevice()->GetPowerWidget()) << i;
        }
    }

    CountingBackend counting_{bus_};
};

TEST_F(DevicePagesThreads, EveryMouseAndKeyboardModelHasAHiddenPageEntryAndIndicator) {
    size_t mice = 0, keyboards = 0;
    // The expected numbers are counted from the table itself, so a new mouse row needs no change
    // in this test as long as the window builds a page for it.
    for (size_t m = FIRST_MODEL_INDEX; m < DEVICE_MODEL_COUNT; ++m) {
        if (DeviceOptionTable[m].DeviceKind == DEVICE_KIND_MOUSE) ++mice;
        if (DeviceOptionTable[m].DeviceKind == DEVICE_KIND_KEYBOARD) ++keyboards;
    }
    // A fixed number, unlike the others. Without it, a table that had lost its keyboard rows would
    // still agree with an equally short list of pages.
    EXPECT_EQ(keyboards, 3u);
    EXPECT_EQ(main_->GetMousePages().size(), mice);
    EXPECT_EQ(main_->GetKeyboardPages().size(), keyboards);
    EXPECT_EQ(static_cast<size_t>(Bar()->GetCount()), mice + keyboards);
    EXPECT_EQ(main_->GetPowerWidgets().size(), mice + keyboards);
    for (int i = 0; i < Bar()->GetCount(); ++i) EXPECT_FALSE(Bar()->GetItemAt(i)->IsVisible()) << i;
    ExpectEntriesPointAtTheirPages();
    EXPECT_EQ(main_->GetCurrentDevice(), nullptr);
    EXPECT_TRUE(Find(L"No_device_Link")->IsVisible());
}

TEST_F(DevicePagesThreads, PluggingAWiredMouseShowsAndSelectsItThenUnpluggingShowsTheHint) {
    Plug("Badger");
    Until([&] { return CurrentModel() == kBadger; }, "the mouse's entry is current");
    CDeviceOptionUI* entry = EntryOf(kBadger);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->IsShown());
    EXPECT_TRUE(entry->IsSelected());
    EXPECT_FALSE(Find(L"No_device_Link")->IsVisible());
    EXPECT_EQ(SelectedPage(L"device_switch"), entry->GetDeviceTabIndex());
    EXPECT_EQ(SelectedPage(L"device_power_switch"), entry->GetPowerTabIndex());
    EXPECT_EQ(Find(L"returnbtn")->GetText(), tolv::ui::CResourceManager::GetInstance().GetText(L"Badger_text"));
    EXPECT_EQ(StoredDevice(), static_cast<uint32_t>(kBadger));  // the model index, not the bar position
    EXPECT_TRUE(entry->GetDevice()->GetCommandChannel().IsOpened());
    // Its listening interface has the page's cable reader listening.
    auto* mouse = dynamic_cast<CQuandrelMouseDevice*>(entry->GetDevice());
    ASSERT_NE(mouse, nullptr);
    // A separate wait, because the listening interface is reported apart from the command
    // interface that made the entry current. Its reader may open later.
    Until([&] { return mouse->GetListeningChannel().IsOpened(); }, "the listening reader is open");
    EXPECT_TRUE(mouse->IsSyncThreadRunning(DEVICE_KIND_MOUSE));

    Unplug("Badger");
    Until([&] { return !entry->IsShown(); }, "the entry is hidden");
    // The entry can already be hidden while the reader's thread is still winding down, so its end
    // is awaited on its own before the channel is checked.
    Until([&] { return !mouse->IsSyncThreadRunning(DEVICE_KIND_MOUSE); }, "the listening thread ended");
    EXPECT_FALSE(mouse->GetListeningChannel().IsOpened());
    EXPECT_EQ(main_->GetCurrentDevice(), nullptr);
    EXPECT_TRUE(Find(L"No_device_Link")->IsVisible());
    EXPECT_EQ(SelectedPage(L"device_switch"), 0);
    EXPECT_EQ(SelectedPage(L"device_power_switch"), 0);
    EXPECT_FALSE(entry->GetDevice()->GetCommandChannel().IsOpened());
}

TEST_F(DevicePagesThreads, AWiredMouseIsReadHalfASecondAfterItsEntryShows) {
    Plug("Badger");
    Until([&] { return CurrentModel() == kBadger; }, "shown");
    auto* mouse = dynamic_cast<CQuandrelMouseDevice*>(main_->GetCurrentDevice());
    ASSERT_NE(mouse, nullptr);
    // The two steps pin the moment exactly: with a delay of 500 ms, the information block is still
    // blank at 499 and filled at 500. Only the test moves this clock, so the result does not hang
    // on machine speed.
    tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS - 1);
    EXPECT_EQ(mouse->GetDeviceInfo(), DeviceInfoBlock{});
    tolv::AdvanceTimers(clock_, 1);
    EXPECT_NE(mouse->GetDeviceInfo(), DeviceInfoBlock{});  // identity, keys and settings read
}

TEST_F(DevicePagesThreads, AReceiverEntryShowsOnceItsDeviceAnswers) {
    PlugAndAwaitArrivals("Gale_receiver");
    CDeviceOptionUI* entry = EntryOf(kGale);
    // A bound receiver alone does not show the entry, since it can be plugged in with no mouse in
    // reach. The entry appears when the connection sequence, run after CONNECT_DELAY_MS, gets an
    // answer.
    EXPECT_FALSE(entry->IsShown());
    EXPECT_TRUE(entry->GetDevice()->GetCommandChannel().IsReceiverMode());
    tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS);
    EXPECT_TRUE(entry->IsShown());
    EXPECT_EQ(entry->IsOnline(), 1);
    EXPECT_EQ(CurrentModel(), kGale);
    EXPECT_FALSE(Find(L"No_device_Link")->IsVisible());
}

TEST_F(DevicePagesThreads, PullingTheSelectedOfTwoSelectsTheOther) {
    Plug("Badger");
    Until([&] { return CurrentModel() == kBadger; }, "the first mouse is current");
    Plug("Gale");
    // Waits for the entry to show, not for the current model to change, because the selection is
    // expected to stay on Badger.
    Until([&] { return EntryOf(kGale)->IsShown(); }, "the second mouse is shown");
    EXPECT_EQ(CurrentModel(), kBadger);  // a second device does not take the selection
    Unplug("Badger");
    Until([&] { return CurrentModel() == kGale; }, "the other mouse is current");
    EXPECT_TRUE(EntryOf(kGale)->IsSelected());
    // The stored index follows a selection the window makes by itself after an unplug, just as it
    // follows the first one on plugging.
    EXPECT_EQ(StoredDevice(), static_cast<uint32_t>(kGale));
    EXPECT_FALSE(Find(L"No_device_Link")->IsVisible());
}

TEST_F(DevicePagesThreads, PrevAndNextStepThroughShownEntriesWithoutWrapping) {
    Plug("Gale");
    Until([&] { return CurrentModel() == kGale; }, "first");
    Plug("Badger");
    Until([&] { return EntryOf(kBadger)->IsShown(); }, "second");
    main_->SelectPrevDevice();  // Gale comes first in the bar
    EXPECT_EQ(CurrentModel(), kGale);
    main_->SelectNextDevice();
    EXPECT_EQ(CurrentModel(), kBadger);
    // No shown entry follows Badger, so this step must leave the selection where it is and not go
    // round to Gale.
    main_->SelectNextDevice();
    EXPECT_EQ(CurrentModel(), kBadger);
    main_->SelectPrevDevice();
    EXPECT_EQ(CurrentModel(), kGale);
}

TEST_F(DevicePagesThreads, CableAndReceiverHandThePageOver) {
    Plug("Gale");
    Until([&] { return CurrentModel() == kGale; }, "wired");
    CDeviceOptionUI* entry = EntryOf(kGale);
    // One channel object serves both links. Holding a reference to it across the swaps checks that
    // it changes link in place and is not replaced.
    CUsbHidComm& channel = entry->GetDevice()->GetCommandChannel();
    // Plain Plug() would not do here. The cable keeps the page, so nothing visible changes to wait
    // for, and the checks below would pass before the receiver had even been noticed.
    PlugAndAwaitArrivals("Gale_receiver");
    // The receiver is bound but the cable keeps the page.
    EXPECT_FALSE(channel.IsReceiverMode());
    EXPECT_FALSE(channel.ReceiverInterface().IsOpen());
    Unplug("Gale");
    Until([&] { return channel.IsReceiverMode(); }, "moved to the receiver");
    EXPECT_TRUE(channel.IsOpened());
    EXPECT_TRUE(entry->IsShown());
    // The entry stays shown through the swap but does not count as online yet: the test has not
    // moved the clock on by CONNECT_DELAY_MS, after which the receiver test above sees 1.
    EXPECT_EQ(entry->IsOnline(), 0);
    EXPECT_FALSE(channel.WiredInterface().IsOpen());  // the cable's handle went with it
    Plug("Gale");
    Until([&] { return !channel.IsReceiverMode(); }, "back on the cable");
    EXPECT_TRUE(channel.IsOpened());
    EXPECT_TRUE(channel.WiredInterface().IsOpen());
    EXPECT_TRUE(entry->IsShown());
    // The connection sequence runs again on the cable, 500 ms later.
    const auto cable = bus_.Find("Gale");
    // Drops whatever the cable received earlier, so the records checked below can only come from
    // the connection sequence that follows.
    cable->ClearRecords();
    tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS - 1);
    EXPECT_TRUE(cable->Records().empty());
    tolv::AdvanceTimers(clock_, 1);
    EXPECT_FALSE(cable->Records().empty());
}

TEST_F(DevicePagesThreads, AFailedOpenShowsNoEntryAndGivesTheSlotBack) {
    main_->StopWorkerThreads();  // this test binds the slot itself
    DeviceSlotTables& slots = *main_->GetSlotTables();
    // Looks up the row for the mouse's command interface. A negative result means there is no such
    // row, and it must be ruled out before the cast to size_t.
    const int row = FindSlotIndex(DeviceOptionTable[kBadger].VendorId, DeviceOptionTable[kBadger].ProductId,
                                  DEVICE_KIND_MOUSE, INTERFACE_ROLE_COMMAND, kBadger);
    ASSERT_GE(row, 0);
    HidDeviceId candidate = slots.Slot(static_cast<size_t>(row));
    // The candidate keeps the ids of the row it was copied from, so the claim succeeds, while its
    // path names no device on the bus, so the open that follows fails.
    candidate.Path = L"sim:vid_0000&pid_0000&mi_01&col01#gone";
    size_t bound = 0;
    ASSERT_TRUE(slots.ClaimDeviceSlot(candidate, bound));
    // The handler has finished when SendMessage returns, so the checks follow directly with no
    // Until. The message carries the slot index that the claim wrote to bound.
    main_->SendMessage(WM_DEVICE_ARRIVED, bound, 0);
    EXPECT_FALSE(EntryOf(kBadger)->IsShown());
    EXPECT_EQ(main_->GetCurrentDevice(), nullptr);
    EXPECT_TRUE(Find(L"No_device_Link")->IsVisible());
    EXPECT_TRUE(slots.Slot(bound).IsFree());  // the next pass finds the interface again
    JsonFileStore store;
    // The window writes its log under the test's own data folder, so lines from other runs cannot
    // satisfy this search.
    EXPECT_NE(store.ReadFileText(tolv::FromFsPath(data_.Path()) + L"/Tolv/Corvun.log").find("open failed, model 6"),
              std::string::npos);
}

// The capture thread retries a failing open on every pass: the log tells of it once per spell
// of failures, and again only after the device has opened in between.
TEST_F(DevicePagesThreads, AnOpenThatKeepsFailingIsLoggedOncePerSpell) {
    main_->StopWorkerThreads();  // the test plays the capture thread's passes
    DeviceSlotTables& slots = *main_->GetSlotTables();
    std::wstring path;
    for (const std::string& p : bus_.Find("Badger")->Paths()) {
        // Picks the path of the command interface by its text, as the slot claim needs the real
        // one. If several matched, the last would win. The bus lists the paths even before the
        // device is plugged in.
        if (p.find("&mi_01&col") != std::string::npos) path.assign(p.begin(), p.end());
    }
    ASSERT_FALSE(path.empty());
    const int row = FindSlotIndex(DeviceOptionTable[kBadger].VendorId, DeviceOptionTable[kBadger].ProductId,
                                  DEVICE_KIND_MOUSE, INTERFACE_ROLE_COMMAND, kBadger);
    ASSERT_GE(row, 0);
    Plug("Badger");
    // Plays one pass of the capture thread: claim a slot for the interface, then report it to the
    // window. Claiming again on the next pass works only because a failed open has given the slot
    // back.
    auto pass = [&] {
        HidDeviceId candidate = slots.Slot(static_cast<size_t>(row));
        candidate.Path = path;
        size_t bound = 0;
        EXPECT_TRUE(slots.ClaimDeviceSlot(candidate, bound));
        main_->SendMessage(WM_DEVICE_ARRIVED, bound, 0);
        return bound;
    };
    // Reads the file afresh on each call and counts matches from its beginning, so the numbers add
    // up over the whole test and are not per spell.
    auto logCount = [&](const std::string& text) {
        const std::string log = JsonFileStore().ReadFileText(tolv::FromFsPath(data_.Path()) + L"/Tolv/Corvun.log");
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    counting_.RefuseOpens(true);
    for (int i = 0; i < 5; ++i) {
        const size_t bound = pass();
        EXPECT_TRUE(slots.Slot(bound).IsFree()) << i;
        EXPECT_FALSE(EntryOf(kBadger)->IsShown()) << i;
    }
    // Five refused passes, one line. The success message further down then has to report all 5
    // tries, so the quiet failures are still counted.
    EXPECT_EQ(logCount("open failed, model 6"), 1u);
    counting_.RefuseOpens(false);
    const size_t bound = pass();
    EXPECT_EQ(CurrentModel(), kBadger);
    EXPECT_EQ(logCount("opened after 5 failed tries, model 6"), 1u);
    // Gone and back, refused again: a new spell, logged again.
    ASSERT_TRUE(slots.FreeSlot(bound, path));
    main_->SendMessage(WM_DEVICE_REMOVED, bound, 0);
    counting_.RefuseOpens(true);
    pass();
    // The second refused pass shows that the new spell is also logged just once: the total goes
    // from 1 to 2, not to 3.
    pass();
    EXPECT_EQ(logCount("open failed, model 6"), 2u);
}

TEST_F(DevicePagesThreads, RemovalRenumbersTheRemainingEntries) {
    Plug("Badger");
    Until([&] { return CurrentModel() == kBadger; }, "shown");
    const size_t before = main_->GetMousePages().size();
    const DeviceOptionRow& gale = DeviceOptionTable[kGale];
    // Gale stands before Badger in the bar, so its removal makes Badger's indices move while
    // Badger's page is in front. Removing a later entry would not put the renumbering to this
    // test.
    main_->RemoveMousePage(FindSlotIndex(gale.VendorId, gale.ProductId, gale.DeviceKind, 0, kGale), 0);
    EXPECT_EQ(main_->GetMousePages().size(), before - 1);
    EXPECT_EQ(EntryOf(kGale), nullptr);
    ExpectEntriesPointAtTheirPages();
    EXPECT_EQ(CurrentModel(), kBadger);
    // The index has changed but the page has not: the switch must have followed the shown page to
    // its new number.
    EXPECT_EQ(SelectedPage(L"device_switch"), EntryOf(kBadger)->GetDeviceTabIndex());
}

// The listening interface reported again while the page's cable reader is open: the reader
// starts afresh on it (its thread stopped and started), as the keyboard's does.
TEST_F(DevicePagesThreads, AListeningInterfaceReportedAgainReopensTheOpenCableReader) {
    Plug("Badger");
    Until([&] { return CurrentModel() == kBadger; }, "the mouse's entry is current");
    auto* mouse = dynamic_cast<CQuandrelMouseDevice*>(EntryOf(kBadger)->GetDevice());
    ASSERT_NE(mouse, nullptr);
    Until([&] { return mouse->GetListeningChannel().IsOpened(); }, "the listening reader is open");
    const int row = FindSlotIndex(DeviceOptionTable[kBadger].VendorId, DeviceOptionTable[kBadger].ProductId,
                                  DEVICE_KIND_MOUSE, INTERFACE_ROLE_SYNC, kBadger);
    ASSERT_GE(row, 0);
    ASSERT_FALSE(main_->GetSlotTables()->Slot(static_cast<size_t>(row)).Path.empty()) << "the reader's row is bound";
    std::vector<std::wstring> lines;
    {
        // The capture lives just around this one call, so the thread messages of the first
        // connection are not counted.
        tolv::DebugCapture capture;
        main_->ConnectSyncInterface(row, DEVICE_KIND_MOUSE);
        lines = capture.Lines();
    }
    // This line is logged when the old thread has ended. None would mean the reader was left as it
    // was; two would mean it was stopped twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), L"线程退出：：对象处于激发状态\n"), 1) << "the old thread stopped";
    EXPECT_TRUE(mouse->GetListeningChannel().IsOpened());
    EXPECT_TRUE(mouse->IsSyncThreadRunning(DEVICE_KIND_MOUSE));
}

// Plugging and unplugging a mouse over and over, the way the capture thread reports it,
// each time connected and read: nothing is left open or running, and no page is added.
class DevicePagesSoakThreads : public DevicePagesThreads {};

TEST_F(DevicePagesSoakThreads, ThousandPlugCyclesLeaveNoHandleThreadOrPageBehind) {
    main_->StopWorkerThreads();  // the test reports arrivals and removals itself
    DeviceSlotTables& slots = *main_->GetSlotTables();
    const size_t pages = main_->GetMousePages().size();
    const auto device = bus_.Find("Badger");
    std::wstring path;
    for (const std::string& p : device->Paths()) {
        if (p.find("&mi_01&col") != std::string::npos) path.assign(p.begin(), p.end());
    }
    ASSERT_FALSE(path.empty());
    // Found once before the loop: the row stays the same, while each cycle's claim reports the
    // slot it really took in bound.
    const int row = FindSlotIndex(DeviceOptionTable[kBadger].VendorId, DeviceOptionTable[kBadger].ProductId,
                                  DEVICE_KIND_MOUSE, INTERFACE_ROLE_COMMAND, kBadger);
    ASSERT_GE(row, 0);
    size_t threadsAfterFirst = 0;
    constexpr int kCycles = 1000;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        Plug("Badger");
        HidDeviceId candidate = slots.Slot(static_cast<size_t>(row));
        candidate.Path = path;
        size_t bound = 0;
        ASSERT_TRUE(slots.ClaimDeviceSlot(candidate, bound)) << cycle;
        main_->SendMessage(WM_DEVICE_ARRIVED, bound, 0);
        ASSERT_EQ(CurrentModel(), kBadger) << cycle;
        // Runs the connection sequence in each cycle, so what is torn down is a device that has
        // been connected and read, not merely opened.
        tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS);
        // The order is that of a real unplug: the device goes first, then its slot is freed, then
        // the window hears of it. FreeSlot is given the path as well as the index.
        Unplug("Badger");
        ASSERT_TRUE(slots.FreeSlot(bound, path)) << cycle;
        main_->SendMessage(WM_DEVICE_REMOVED, bound, 0);
        ASSERT_EQ(main_->GetCurrentDevice(), nullptr) << cycle;
        // Checked inside the loop, so a handle left open is reported with the cycle it first
        // appeared in, not as a sum after 1000.
        ASSERT_EQ(counting_.OpenConnections(), 0) << cycle;
        // The baseline is taken after the first cycle and not before it, because the first
        // connection may start a thread that the page then keeps.
        if (cycle == 0) threadsAfterFirst = ThreadCount();
    }
    EXPECT_EQ(ThreadCount(), threadsAfterFirst);  // the page's light thread is one, not one per connect
    EXPECT_EQ(main_->GetMousePages().size(), pages);
    EXPECT_EQ(static_cast<size_t>(Bar()->GetCount()), pages + main_->GetKeyboardPages().size());
}

}  // namespace
