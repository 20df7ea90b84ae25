// The base page's light thread and light-frame stream: one pass of the thread on a manual clock
// with the mouse's mode map (nothing while the channel is closed, light-paused or
// light-synchronised, the steps paced by the map's speed rows, ticks that count only once the
// clock has moved on by more than 1 ms, the user light sequence on every pass), the base page's
// own map that computes nothing, a map that counts passes and composes the custom layers; the
// real thread started and stopped a thousand times beside the UI thread, a stop that times out,
// and the frames a page streams to a simulated mouse through its device-bar timers, by cable and
// through a receiver, dropped while the channel is busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/device_option.h"
#include "core/quandrel_usb_device.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "platform/base/clock.h"
#include "platform/base/debug_out.h"
#include "platform/base/event.h"
#include "platform/hid/hid.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/test_driver.h"
#include "platform/winmsg/timers.h"
#include "sim/command_firmware.h"
#include "sim/mouse_firmware.h"
#include "sim/sim_bus.h"
#include "tests/support/command_devices.h"
#include "tests/support/device_bar.h"

namespace {

constexpr uint8_t kWave = MOUSE_LIGHT_WAVE, kBreathing = MOUSE_LIGHT_BREATHING, kWheel = MOUSE_LIGHT_COLOUR_WHEEL,
                  kStatic = MOUSE_LIGHT_STATIC, kUserSequence = MOUSE_LIGHT_USER_SEQUENCE,
                  kFourColour = MOUSE_LIGHT_FOUR_COLOUR_BREATHING, kChase = MOUSE_LIGHT_CHASE, kOff = MOUSE_LIGHT_OFF,
                  kStarlight = MOUSE_LIGHT_STARLIGHT, kChaseAlt = MOUSE_LIGHT_CHASE_ALT;

// LightInfo as its four words: mode, brightness, speed, direction; colourful, red, green, blue.
void SetLight(CQuandrelUSBDevice& page, uint8_t mode, uint8_t speed, uint8_t multiColor = 0, uint8_t red = 0,
              uint8_t green = 0, uint8_t blue = 0) {
    const uint32_t word0 = mode | 2u << 8 | uint32_t(speed) << 16 | 1u << 24;
    const uint32_t word1 = multiColor | uint32_t(red) << 8 | uint32_t(green) << 16 | uint32_t(blue) << 24;
    page.SetLightParameters(word0, word1, 0, 0);
}

uint32_t WheelWord(uint8_t index) { return MakeLedWord(ColorWheel[index], 255); }

// A page whose light thread the test drives pass by pass on a manual clock, with the mouse's
// mode map (its steps dispatched on the page, the mode and speed from the page's light record).
class LightPassTest : public ::testing::Test {
protected:
    LightPassTest() {
        page_.GetLightState().SetClock(&clock_);
        page_.SetLedCount(3);
        page_.GetCommandChannel().SetOpened(true);
    }
    // Passes with the clock moved on by ms before each; what the last one did.
    LightPass Passes(int count, uint32_t ms = 2) {
        LightPass last = LightPass::Counted;
        for (int i = 0; i < count; ++i) {
            clock_.Advance(ms);
            last = page_.RunLightPass(map_, counter_);
        }
        return last;
    }
    uint32_t Led(int i) { return page_.GetLedColor(i); }
    void Restart() { counter_ = LightTickCounter(map_.counting, clock_.TickCount()); }

    tolv::ManualClock clock_{{2024, 3, 7, 9, 5, 3, 7}, 5000};
    CQuandrelUSBDevice page_;
    const LightModeMap& map_ = MouseLightModeMap;
    LightTickCounter counter_{map_.counting, clock_.TickCount()};
};

// The base page has no device logic: on its own map no mode draws, whatever the mode or speed.
TEST_F(LightPassTest, TheBasePagesOwnMapComputesNothing) {
    const LightModeMap& own = page_.GetLightModeMap();
    LightTickCounter counter(own.counting, clock_.TickCount());
    for (int mode = 0; mode < 256; mode += 3) {
        SCOPED_TRACE(mode);
        page_.SetLedColor(1, 0x11223344);
        SetLight(page_, uint8_t(mode), 4, 0, 7, 8, 9);
        for (int i = 0; i < 4; ++i) {
            clock_.Advance(2);
            ASSERT_EQ(page_.RunLightPass(own, counter), LightPass::Stepped);
        }
        EXPECT_EQ(Led(1), 0x11223344u);
        EXPECT_EQ(Led(0), 0u);
    }
    EXPECT_EQ(page_.GetLightState().EffectPhase, 0);
}

TEST_F(LightPassTest, NothingIsComputedOrCountedWhileClosedOrPaused) {
    SetLight(page_, kWheel, 4);
    page_.GetCommandChannel().SetOpened(false);
    EXPECT_EQ(Passes(20), LightPass::ChannelClosed);
    page_.GetCommandChannel().SetOpened(true);
    page_.GetCommandChannel().SetLightPause(true);
    EXPECT_EQ(Passes(20), LightPass::Paused);
    page_.GetCommandChannel().SetLightPause(false);
    page_.SetLightSyncEnabled(1);  // the light-sync thread drives the LEDs
    EXPECT_EQ(Passes(20), LightPass::Paused);
    page_.SetLightSyncEnabled(0);
    page_.GetCommandChannel().SetLightPause(true);
    EXPECT_EQ(Passes(1), LightPass::Paused);
    EXPECT_EQ(counter_.Count(), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Led(i), 0u);

    page_.GetCommandChannel().SetLightPause(false);
    EXPECT_EQ(Passes(1), LightPass::Stepped);
    EXPECT_EQ(Led(0), WheelWord(1));
    EXPECT_EQ(Led(2), WheelWord(1));
}

// Colour-wheel and breathing steps move their phase by one, so the phase counts the steps.
TEST_F(LightPassTest, StepsComeAtTheSpeedRowOfTheMode) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t speed;
        uint32_t msPerPass;
        int passes;
        uint8_t steps;
    };
    const Case cases[] = {
        {"wheel_speed0_every8", kWheel, 0, 2, 17, 2},
        {"wheel_speed2_every4", kWheel, 2, 2, 12, 3},
        {"wheel_speed4_every_tick", kWheel, 4, 2, 5, 5},
        {"speed_from_a_file_counts_as_4", kWheel, 9, 2, 5, 5},
        {"one_ms_is_not_a_tick", kWheel, 4, 1, 6, 3},
        {"frozen_clock_counts_nothing", kWheel, 4, 0, 10, 0},
        {"late_pass_counts_once", kWheel, 4, 500, 3, 3},
        {"breathing_speed1_every6", kBreathing, 1, 2, 12, 2},
        {"four_colour_breathing_row1", kFourColour, 3, 3, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_.GetLightState().EffectPhase = 0;
        page_.GetLightState().EffectColorIndex = 0;
        SetLight(page_, c.mode, c.speed);
        Restart();
        Passes(c.passes, c.msPerPass);
        EXPECT_EQ(page_.GetLightState().EffectPhase, c.steps);
    }
    // The last case's words: the first of the four colours, at phase 4 of the breath.
    EXPECT_EQ(Led(1), MakeLedWord(FourColorTable[0], ScaleByte(BreathingCurve[4], 255)));
}

TEST_F(LightPassTest, BaseKernelsByMode) {
    SetLight(page_, kStatic, 4, 0, 10, 20, 30);
    Passes(1);
    EXPECT_EQ(Led(0), MakeLedWord(10, 20, 30, 255));
    SetLight(page_, kOff, 4);
    Passes(1);
    EXPECT_EQ(Led(2), 0u);
}

// The mouse's own kernels (wave, chase, starlight, music) run on mouse pages only: on a page of
// another class their modes draw nothing and the words others wrote stay.
TEST_F(LightPassTest, ModesWithoutABaseKernelKeepTheWords) {
    for (uint8_t mode : {kWave, kChase, LIGHT_MODE_STREAMED, kStarlight, kChaseAlt}) {
        SCOPED_TRACE(int(mode));
        page_.SetLedColor(1, 0x11223344);
        SetLight(page_, mode, 4);
        Passes(40);
        EXPECT_EQ(Led(1), 0x11223344u);
        EXPECT_EQ(Led(0), 0u);
    }
}

// The user-sequence modes play on every pass, even when no tick was counted.
TEST_F(LightPassTest, UserSequenceModesPlayOnEveryPass) {
    LedEffectStep step{};
    step.light = LightInfo{1, 0, 4, 0, 0, 7, 8, 9, {}, 0, 0, 0};  // static, fills at threshold 1
    step.time = 100000;
    page_.GetLightState().LoadSequence({step});
    for (uint8_t mode : {kUserSequence, uint8_t(5), uint8_t(6), uint8_t(12), uint8_t(16), uint8_t(255)}) {
        SCOPED_TRACE(int(mode));
        page_.SetLedColor(0, 0);
        SetLight(page_, mode, 0);
        EXPECT_EQ(Passes(1, 0), LightPass::Stepped);
        EXPECT_EQ(Led(0), MakeLedWord(7, 8, 9, 255));
    }
    page_.GetLightState().LoadSequence({});
    Passes(1, 0);
    EXPECT_EQ(Led(0), 0u);
}

// A kind that counts passes and draws its custom layers after every pass (as the mouse pad
// does) uses the same thread with its own map.
TEST_F(LightPassTest, AMapThatCountsPassesAndComposesLayers) {
    static constexpr LightModeRow rows[] = {
        {0, &RunLightStep<CQuandrelUSBDevice, &CQuandrelUSBDevice::StepColorWheel>, LightCadence::SpeedRow, 1},
    };
    static constexpr LightModeMap map{&PadSpeedTable, LightCounting::Passes, rows,
                                      LightModeRow{0, nullptr, LightCadence::EveryPass, 0}, true};
    LightListEntry layer{};
    layer.mode = LAYER_MODE_STATIC;
    layer.red = 99;
    layer.present = 1;
    page_.GetLightState().LoadLayers(std::vector<LightListEntry>{LightListEntry{}, layer, LightListEntry{}});
    SetLight(page_, 0, 2);  // row 1 at speed 2: every 4 passes
    LightTickCounter counter(map.counting, clock_.TickCount());
    for (int i = 0; i < 8; ++i) page_.RunLightPass(map, counter);  // the clock never moves
    EXPECT_EQ(page_.GetLightState().EffectPhase, 2);
    EXPECT_EQ(Led(0), WheelWord(2));
    EXPECT_EQ(Led(1), MakeLedWord(99, 0, 0, 255));
}

// A page of the tests: runs the mouse's mode map, reads the mouse's information block on
// connection, as the kinds do, tells when its static-colour step ran, can hold the thread inside its next step, and stops
// its thread in its own destructor.
class TestPage : public CQuandrelUSBDevice {
public:
    ~TestPage() override { FinishLightThread(); }
    const LightModeMap& GetLightModeMap() const override { return MouseLightModeMap; }
    void OnDeviceConnected() override { CommandChannel.ReadDeviceInfo(DeviceInfo.data()); }
    void StepStaticColor() override {
        CQuandrelUSBDevice::StepStaticColor();
        stepped.Set();
        if (hold.exchange(false)) {
            held.Set();
            release.Wait(tolv::kInfinite);
        }
    }
    void HoldNextStep() {
        release.Reset();
        held.Reset();
        hold = true;
    }

    std::atomic<bool> hold{false};
    tolv::Event stepped{tolv::EventReset::Manual};
    tolv::Event held{tolv::EventReset::Manual};
    tolv::Event release{tolv::EventReset::Manual};
};

const std::wstring kEnded = L"线程退出：：对象处于激发状态\n";
const std::wstring kTimedOut = L"线程退出：：对象处于非激发状态，超时\n";
const std::wstring kThreadExit = L"MS灯光线程设定退出";

// The debugger output while it lives, with an event for each time one text appears.
class DebugWatch {
public:
    explicit DebugWatch(std::wstring watched) : watched_(std::move(watched)) {
        previous_ = tolv::SetDebugSink([this](std::wstring_view text) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(text);
            if (text == watched_) seen.Set();
        });
    }
    ~DebugWatch() { tolv::SetDebugSink(std::move(previous_)); }
    size_t Count(std::wstring_view text) const {
        std::lock_guard lock(mutex_);
        return size_t(std::count(lines_.begin(), lines_.end(), text));
    }

    tolv::Event seen{tolv::EventReset::Auto};

private:
    std::wstring watched_;
    mutable std::mutex mutex_;
    std::vector<std::wstring> lines_;
    tolv::DebugSink previous_;
};

class LightThreadThreads : public ::testing::Test {
protected:
    void SetUp() override {
        state_ = tolv::sim::MakeSimulatedMouse({});
        device_ = tolv::testsupport::AddCommandDevice(bus_, "mouse", 0x7a01,
                                                      std::make_unique<tolv::sim::CommandSetFirmware>(state_));
        ASSERT_TRUE(device_);
    }
    void Connect(CQuandrelUSBDevice& page) {
        CUsbHidComm& comm = page.GetCommandChannel();
        ASSERT_TRUE(tolv::testsupport::OpenCommandLink(comm, comm.WiredInterface(), *device_, LINK_MODE_WIRED));
    }

    tolv::sim::Bus bus_;
    tolv::hid::ScopedBackend backend_{bus_};
    std::shared_ptr<tolv::sim::CommandSetState> state_;
    std::shared_ptr<tolv::sim::SimDevice> device_;
};

// Started and stopped a thousand times while the UI thread renders, streams, changes the mode
// and writes single LEDs: every stop ends the thread in time, also one that comes before the
// thread's first pass.
TEST_F(LightThreadThreads, StartAndStopAThousandTimes) {
    DebugWatch debug(kTimedOut);
    TestPage page;
    page.SetLedCount(16);
    Connect(page);
    page.OnDeviceConnected();
    const uint8_t modes[] = {kBreathing, kWheel, kStatic, kUserSequence, kFourColour, 8, kOff, 13, LIGHT_MODE_STREAMED};
    for (int i = 0; i < 1000; ++i) {
        page.StartLightThread();
        SetLight(page, modes[size_t(i) % std::size(modes)], uint8_t(i % 5), uint8_t(i & 1), 40, 50, 60);
        page.SetLedColor(i % 16, 0x80FF00FF);
        if (i % 10 == 0) page.RenderLights();
        page.GetCommandChannel().SetLightPause(i % 7 == 0);
        if (i % 10 == 5) {
            // New parameters while the thread is stepping with the old ones.
            page.GetCommandChannel().SetLightPause(false);
            SetLight(page, kStatic, 4, 0, 1, 2, 3);
            page.stepped.Reset();
            ASSERT_EQ(page.stepped.Wait(60000), tolv::WaitResult::Signalled);
            SetLight(page, kStatic, 4, 0, 4, 5, 6);
            page.stepped.Reset();
            ASSERT_EQ(page.stepped.Wait(60000), tolv::WaitResult::Signalled);
        }
        page.StopLightThread();
        ASSERT_FALSE(page.IsLightThreadRunning());
    }
    page.StopLightThread();  // nothing to stop: says nothing
    EXPECT_EQ(debug.Count(kEnded), 1000u);
    EXPECT_EQ(debug.Count(kThreadExit), 1000u);
    EXPECT_EQ(debug.Count(kTimedOut), 0u);
    EXPECT_GT(state_->LightFrames(), 0u);
}

// While the channel is closed the thread only waits; once it opens the thread steps on its own.
TEST_F(LightThreadThreads, StepsOnceTheChannelOpensAndStopsAtOnceWhileClosed) {
    DebugWatch debug(kTimedOut);
    TestPage page;
    page.SetLedCount(4);
    SetLight(page, kStatic, 4, 0, 1, 2, 3);
    page.StartLightThread();
    page.StopLightThread();  // during the closed channel's pause
    EXPECT_EQ(debug.Count(kEnded), 1u);
    EXPECT_FALSE(page.stepped.IsSet());

    page.StartLightThread();
    Connect(page);
    ASSERT_EQ(page.stepped.Wait(60000), tolv::WaitResult::Signalled);
    EXPECT_EQ(page.GetLedColor(3), MakeLedWord(1, 2, 3, 255));
    page.StopLightThread();
    EXPECT_EQ(debug.Count(kEnded), 2u);
}

// A thread still inside a step when the stop's wait runs out keeps its page: it is joined by
// the next start, and the page's destructor waits for it.
TEST_F(LightThreadThreads, AStopThatTimesOutFreesNothingTheThreadUses) {
    DebugWatch debug(kTimedOut);
    auto page = std::make_unique<TestPage>();
    page->SetLedCount(4);
    Connect(*page);
    SetLight(*page, kStatic, 4, 0, 9, 9, 9);
    page->HoldNextStep();
    page->StartLightThread();
    ASSERT_EQ(page->held.Wait(60000), tolv::WaitResult::Signalled);
    page->StopLightThread();
    ASSERT_EQ(debug.seen.Wait(0), tolv::WaitResult::Signalled);
    EXPECT_EQ(debug.Count(kTimedOut), 1u);
    EXPECT_TRUE(page->IsLightThreadRunning());
    EXPECT_EQ(page->GetLightParameters().red, 9);  // the page is whole

    page->release.Set();
    page->StartLightThread();  // joins the old thread first
    EXPECT_EQ(debug.Count(kThreadExit), 1u);
    page->stepped.Reset();
    ASSERT_EQ(page->stepped.Wait(60000), tolv::WaitResult::Signalled);

    page->HoldNextStep();
    ASSERT_EQ(page->held.Wait(60000), tolv::WaitResult::Signalled);
    // The page lives until its destructor has waited for the thread.
    std::thread releaser([&debug, held = page.get()] {
        debug.seen.Wait(60000);
        held->release.Set();
    });
    page.reset();  // the stop times out, then the destructor waits for the thread
    releaser.join();
    EXPECT_EQ(debug.Count(kTimedOut), 2u);
    EXPECT_EQ(debug.Count(kThreadExit), 2u);
}

// The device-bar entry drives a page on the simulated mouse by its timers on a manual clock.
class LightStreamTest : public ::testing::Test, protected tolv::testsupport::DeviceBarFixture<TestPage> {
protected:
    void SetUp() override {
        tolv::sim::SimMouseOptions options;
        options.keyCount = 11;
        OpenDeviceBar(tolv::sim::MakeSimulatedMouse(options), L"<Option name=\"device_select\"/>");
        if (HasFatalFailure()) return;
        page_->SetLedCount(16);
        for (int i = 0; i < 16; ++i) page_->SetLedColor(i, MakeLedWord(uint8_t(10 * i), uint8_t(255 - i), uint8_t(i), 0x80));
        SetLight(*page_, LIGHT_MODE_STREAMED, 0);
    }
    void TearDown() override { window_.reset(); }

    void Connect(bool receiver) {
        OpenLink(receiver);
        if (HasFatalFailure()) return;
        entry_->StartConnectTimer();
        Step(CONNECT_DELAY_MS);
        // To the tick of a frame.
        const uint32_t frames = state_->LightFrames();
        for (int ms = 0; ms < 100 && state_->LightFrames() == frames; ++ms) Step(1);
        ASSERT_GT(state_->LightFrames(), frames);
    }
    // The frame the page's words make: each LED's colour scaled by its brightness.
    static std::vector<uint8_t> ExpectedFrame(size_t leds) {
        std::vector<uint8_t> frame;
        for (size_t i = 0; i < leds; ++i) {
            frame.push_back(ScaleByte(uint8_t(10 * i), 0x80));
            frame.push_back(ScaleByte(uint8_t(255 - i), 0x80));
            frame.push_back(ScaleByte(uint8_t(i), 0x80));
        }
        return frame;
    }
};

// By cable a frame goes every 10 ms for the keys the mouse reports; through the receiver every
// 50 ms for the page's LEDs. Each frame holds the page's words.
TEST_F(LightStreamTest, FramesReachTheMouseAtTheLinksPeriod) {
    struct Case {
        const char* name;
        bool receiver;
        uint32_t period;
        size_t leds;
    };
    const Case cases[] = {{"wired", false, LIGHT_FRAME_WIRED_MS, 11}, {"receiver", true, LIGHT_FRAME_RECEIVER_MS, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connect(c.receiver);
        state_->ClearRecords();
        for (int i = 1; i <= 20; ++i) {
            Step(c.period - 1);
            ASSERT_EQ(state_->LightFrames(), uint32_t(i - 1));
            Step(1);
            ASSERT_EQ(state_->LightFrames(), uint32_t(i));
        }
        const auto frames = state_->LightFrameRecords();
        ASSERT_EQ(frames.size(), 20u);
        for (const auto& frame : frames) ASSERT_EQ(frame, ExpectedFrame(c.leds));

        // Another mode paints the page but sends nothing.
        SetLight(*page_, kStatic, 0);
        Step(10 * c.period);
        EXPECT_EQ(state_->LightFrames(), 20u);
        page_->GetCommandChannel().SetOpened(false);  // lost: the frame timer ends
        Step(c.period);
        SetLight(*page_, LIGHT_MODE_STREAMED, 0);
    }
}

// A gated exchange refused while I/O is off leaves the channel busy: frames are dropped, not
// queued, until a gated exchange runs with I/O on again.
TEST_F(LightStreamTest, FramesAreDroppedWhileTheChannelIsBusy) {
    tolv::DebugCapture debug;
    Connect(false);
    CUsbHidComm& comm = page_->GetCommandChannel();
    comm.SetIoEnabled(false);
    EXPECT_EQ(comm.BeginSession(), HID_NOT_SENT);
    ASSERT_TRUE(comm.IsBusy());
    state_->ClearRecords();
    Step(200);
    EXPECT_EQ(state_->LightFrames(), 0u);
    EXPECT_TRUE(debug.Contains(L"放弃灯光数据"));

    comm.SetIoEnabled(true);
    ASSERT_EQ(comm.BeginSession(), HID_OK);
    ASSERT_EQ(comm.EndSession(), HID_OK);
    EXPECT_FALSE(comm.IsBusy());
    Step(10 * LIGHT_FRAME_WIRED_MS);
    EXPECT_EQ(state_->LightFrames(), 10u);
    EXPECT_EQ(state_->LightFrameRecords().back(), ExpectedFrame(11));
}

}  // namespace
