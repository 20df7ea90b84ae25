/*
 * Checks messaging between two programs by running a separate peer process and talking to its
 * window through ProcessLink. A test opens its own link first, starts the peer in a given mode,
 * and for a window peer waits for the line "ready" before it looks for the window. The peer
 * reports what it handles as lines on stdout, so a test can compare both ends of an exchange.
 * Sends from the peer are served while this side is blocked in its own send, whereas posted
 * broadcasts need LoopUntil to run the loop. A window peer is normally ended by posting
 * TolvTestQuit.
 */
#include "platform/winmsg/process_link.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/debug_out.h"
#include "platform/base/instance_lock.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/timers.h"
#include "platform/winmsg/window.h"
#include "tests/support/peer_process.h"
#include "tests/support/scoped_env.h"

namespace tolv {
namespace {

// The kind travels in dwData, so the first three numbers must agree with the peer's constants of
// the same names. The peer has no branch for kPlain and answers it with the number of bytes
// received.
constexpr uintptr_t kEchoBack = 1, kEchoed = 2, kFind = 3, kPlain = 4;
constexpr uintptr_t kGuardTimer = 99;

// Runs the loop until done() holds or ten seconds of real time pass.
bool LoopUntil(Hwnd host, const std::function<bool()>& done) {
    bool timedOut = false;
    // The timer also wakes GetMessage when nothing else arrives; without it the loop could block
    // for good.
    SetTimer(host, kGuardTimer, 10000);
    Msg msg;
    // The condition is tested before GetMessage, so a result that is already there does not wait
    // for another message.
    while (!done() && !timedOut && GetMessage(msg)) {
        if (msg.message == WM_TIMER && msg.wParam == kGuardTimer) timedOut = true;
        DispatchMessage(msg);
    }
    KillTimer(host, kGuardTimer);
    // Asked once more instead of returning !timedOut, so a condition met during the last dispatch
    // still counts as success.
    return done();
}

class ProcessLinkThreads : public ::testing::Test {
protected:
    // Gives each test its own folder for the link's socket. As a fixture member it is set up
    // before the test body creates a link or starts a peer, and goes away after them.
    ScopedEnvFolder runtime{"TOLV_RUNTIME_DIR"};
};

TEST_F(ProcessLinkThreads, TwoProcessesBroadcastCopyDataAndFindEachOther) {
    ProcessLink link;
    ASSERT_TRUE(link.Listening()) << link.Error();
    const uint32_t hello = RegisterWindowMessage(L"TolvTestHello");
    const uint32_t ack = RegisterWindowMessage(L"TolvTestHelloAck");
    const uint32_t quit = RegisterWindowMessage(L"TolvTestQuit");
    std::vector<std::pair<WParam, LParam>> acks;
    std::string echoed;
    Window host({L"TolvTestHost", L"Host Window", true}, [&](Hwnd, uint32_t m, WParam w, LParam l) -> LResult {
        if (m == ack) acks.emplace_back(w, l);
        if (m == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const CopyDataStruct*>(l);
            // The bytes are copied because the pointer in a WM_COPYDATA structure is good only
            // while the message is being handled. The length is passed on, so zero bytes inside
            // the data survive.
            if (cds->dwData == kEchoed) echoed.assign(static_cast<const char*>(cds->lpData), cds->cbData);
            // This answer goes to the peer's nested send; the peer returns it from its own
            // handler, and so it comes back as the result of our outer SendMessage.
            return 77;
        }
        return 0;
    });

    PeerProcess peer({"window", "TolvTestPeer", "Peer Window"});
    ASSERT_EQ(peer.ReadLine(), "ready");

    const Hwnd found = FindWindow(L"TolvTestPeer", L"Peer Window");
    ASSERT_NE(found, kNullHwnd);
    EXPECT_TRUE(IsWindow(found));
    EXPECT_EQ(FindWindow(L"tolvtestpeer", std::nullopt), found) << "by class alone";
    EXPECT_EQ(FindWindow(std::nullopt, L"PEER WINDOW"), found) << "by title alone";
    EXPECT_EQ(FindWindow(L"TolvTestPeer", L"Another Title"), kNullHwnd);

    // A broadcast by name reaches the peer, whose own broadcast comes back.
    ASSERT_TRUE(BroadcastMessage(hello, 5, 6));
    EXPECT_EQ(peer.ReadLine(), "hello 5 6");
    ASSERT_TRUE(LoopUntil(host.Handle(), [&] { return !acks.empty(); }));
    // The peer adds one to each parameter of the hello, so 5 and 6 come back as 6 and 7.
    EXPECT_EQ(acks.front(), (std::pair<WParam, LParam>(6, 7)));

    // WM_COPYDATA with its payload; the peer answers by sending back to us while we wait.
    const std::string payload("hel\0lo", 6);
    CopyDataStruct cds{kEchoBack, static_cast<uint32_t>(payload.size()), payload.data()};
    EXPECT_EQ(SendMessage(found, WM_COPYDATA, host.Handle(), reinterpret_cast<LParam>(&cds)), 77);
    EXPECT_EQ(peer.ReadLine(), std::string("copydata 1 hel\0lo", 17));
    // No loop is needed before this check: the peer sent the reversed bytes from within its
    // handler, so our procedure had run before SendMessage returned.
    EXPECT_EQ(echoed, std::string("ol\0leh", 6));

    // The peer finds our window by class and title.
    const std::string query = "TolvTestHost\tHost Window";
    CopyDataStruct find{kFind, static_cast<uint32_t>(query.size()), query.data()};
    LResult r = 0;
    // The peer calls FindWindow from its handler while this thread waits here, so the query about
    // our window has to be answered during the wait.
    ASSERT_TRUE(SendMessageTimeout(found, WM_COPYDATA, host.Handle(), reinterpret_cast<LParam>(&find), SMTO_NORMAL, 10000, &r));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(peer.ReadLine(), "copydata 3 " + query);

    // Private numbers never leave the program: in their own program they may carry pointers.
    EXPECT_FALSE(PostMessage(found, WM_USER + 121, 0x1234, 0));
    // The peer's procedure has no branch for WM_CLOSE, and its window must still be there
    // afterwards, because the quit below is posted to the same handle.
    EXPECT_EQ(SendMessage(found, WM_CLOSE, 0, 0), 0);

    ASSERT_TRUE(PostMessage(found, quit, 0, 0));
    EXPECT_EQ(peer.Wait(), 0);
}

// We send to the peer, its handler sends back to us, and ours sends to it once more (and
// looks for it meanwhile): none of these may wait behind the send that is still under way.
TEST_F(ProcessLinkThreads, NestedSendsAndFindsBetweenTwoProgramsGoAtOnce) {
    ProcessLink link;
    ASSERT_TRUE(link.Listening()) << link.Error();
    PeerProcess peer({"window", "TolvTestPeer", "Nested"});
    ASSERT_EQ(peer.ReadLine(), "ready");
    const Hwnd found = FindWindow(L"TolvTestPeer", L"Nested");
    ASSERT_NE(found, kNullHwnd);

    Hwnd foundInside = kNullHwnd;
    bool innerSent = false;
    LResult innerResult = 0;
    Window host({L"TolvTestHost", L"Nested Host", true}, [&](Hwnd self, uint32_t m, WParam, LParam l) -> LResult {
        // The message number has to be tested first: lParam is a pointer to CopyDataStruct only
        // for WM_COPYDATA.
        if (m != WM_COPYDATA || reinterpret_cast<const CopyDataStruct*>(l)->dwData != kEchoed) return 0;
        foundInside = FindWindow(L"TolvTestPeer", L"Nested");
        const std::string again = "again";
        CopyDataStruct more{kPlain, static_cast<uint32_t>(again.size()), again.data()};
        // Innermost of three sends: "ping" goes out, the peer sends "gnip" back, and this handler
        // sends "again". Its limit of 4 seconds is well below the outer 20, so a send stuck behind
        // the outer one fails by itself and shows up in innerSent.
        innerSent = SendMessageTimeout(found, WM_COPYDATA, self, reinterpret_cast<LParam>(&more), SMTO_NORMAL, 4000, &innerResult);
        return 55;
    });
    const std::string payload = "ping";
    CopyDataStruct cds{kEchoBack, static_cast<uint32_t>(payload.size()), payload.data()};
    LResult outer = 0;
    ASSERT_TRUE(SendMessageTimeout(found, WM_COPYDATA, host.Handle(), reinterpret_cast<LParam>(&cds), SMTO_NORMAL, 20000, &outer));
    // 55 is what the handler above returned to the peer's send. The inner result, 5, is the length
    // of "again".
    EXPECT_EQ(outer, 55) << "the peer answers what our handler answered it";
    EXPECT_EQ(foundInside, found) << "a find while a send to the same program is under way";
    EXPECT_TRUE(innerSent) << "the innermost send queued behind the outer one";
    EXPECT_EQ(innerResult, 5);
    // The peer writes its line before it sends anything back, so the outer message is reported
    // before the nested one.
    EXPECT_EQ(peer.ReadLine(), "copydata 1 ping");
    EXPECT_EQ(peer.ReadLine(), "copydata 4 again");
    ASSERT_TRUE(PostMessage(found, RegisterWindowMessage(L"TolvTestQuit"), 0, 0));
    EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(ProcessLinkThreads, ChildWindowsAreOutOfReachOfOtherPrograms) {
    ProcessLink link;
    ASSERT_TRUE(link.Listening()) << link.Error();
    auto quiet = [](Hwnd, uint32_t, WParam, LParam) -> LResult { return 0; };
    Window top({L"TolvTestTop", L"Top", true}, quiet);
    // The last member, false, makes this a window that is not top level; otherwise it is set up
    // like the one above.
    Window child({L"TolvTestChild", L"Child", false}, quiet);
    PeerProcess peer({"window", "TolvTestPeer", "Asker"});
    ASSERT_EQ(peer.ReadLine(), "ready");
    const Hwnd found = FindWindow(L"TolvTestPeer", L"Asker");
    ASSERT_NE(found, kNullHwnd);
    struct Case {
        const char* name;
        std::string query;  // class TAB title, as the peer looks for it
        LResult found;
    };
    // The first case is the control: it proves that the peer's search works, so the 0 in the
    // second means the child is hidden and not that the lookup failed.
    const Case cases[] = {
        {"top-level window", "TolvTestTop\tTop", 1},
        {"child window", "TolvTestChild\tChild", 0},
    };
    for (const Case& c : cases) {
        CopyDataStruct find{kFind, static_cast<uint32_t>(c.query.size()), c.query.data()};
        EXPECT_EQ(SendMessage(found, WM_COPYDATA, top.Handle(), reinterpret_cast<LParam>(&find)), c.found) << c.name;
        EXPECT_EQ(peer.ReadLine(), "copydata 3 " + c.query) << c.name;
    }
    ASSERT_TRUE(PostMessage(found, RegisterWindowMessage(L"TolvTestQuit"), 0, 0));
    EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(ProcessLinkThreads, VanishedPeersAreDroppedWithoutError) {
    ProcessLink link;
    ASSERT_TRUE(link.Listening()) << link.Error();
    PeerProcess peer({"window", "TolvTestPeer", "Doomed"});
    ASSERT_EQ(peer.ReadLine(), "ready");
    // The handle has to be fetched while the peer lives, since the rest of the test is about using
    // a handle that has become stale.
    const Hwnd found = FindWindow(L"TolvTestPeer", std::nullopt);
    ASSERT_NE(found, kNullHwnd);
    peer.Kill();
    // A process ended by a signal is reported as 128 plus the signal number, here 128 + 9 = 137.
    EXPECT_EQ(peer.Wait(), 128 + SIGKILL);

    const std::string payload = "x";
    CopyDataStruct cds{kEchoBack, 1, payload.data()};
    LResult r = -1;
    EXPECT_FALSE(SendMessageTimeout(found, WM_COPYDATA, 0, reinterpret_cast<LParam>(&cds), SMTO_NORMAL, 10000, &r));
    EXPECT_EQ(r, -1);
    EXPECT_FALSE(IsWindow(found)) << "the handle went with its program";
    // A broadcast has no particular receiver, so it succeeds even though the only other program is
    // gone.
    EXPECT_TRUE(BroadcastMessage(RegisterWindowMessage(L"TolvTestHello"), 1, 2));
    EXPECT_EQ(FindWindow(L"TolvTestPeer", std::nullopt), kNullHwnd);
    // The dead peer's socket was cleared away; only ours is left.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(runtime.Path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{link.SocketPath().filename().string()});
}

TEST_F(ProcessLinkThreads, SecondInstanceBroadcastReachesTheRunningOneBeforeItEnds) {
    ProcessLink link;
    ASSERT_TRUE(link.Listening()) << link.Error();
    // This process takes the lock before the second one starts, which makes the second take the
    // path for a program already running. It would exit with 3 if it found the lock free.
    InstanceLock held(L"Tolv");
    ASSERT_TRUE(held.Held()) << held.Error();
    const uint32_t brand = RegisterWindowMessage(L"Tolv");
    std::vector<std::pair<WParam, LParam>> got;
    Window main({L"TolvMain", L"Tolv", true}, [&](Hwnd, uint32_t m, WParam w, LParam l) -> LResult {
        if (m == brand) got.emplace_back(w, l);
        return 0;
    });
    PeerProcess second({"second-instance"});
    EXPECT_EQ(second.Wait(), 0) << "it ends at once";
    // The sender has already ended when this loop starts, so its broadcast must have been handed
    // over completely before it exited.
    ASSERT_TRUE(LoopUntil(main.Handle(), [&] { return !got.empty(); }));
    EXPECT_EQ(got.front(), (std::pair<WParam, LParam>(0, 1)));
}

TEST_F(ProcessLinkThreads, GarbageOnTheSocketIsDroppedAndTheLinkGoesOn) {
    DebugCapture debug;
    ProcessLink link;
    ASSERT_TRUE(link.Listening()) << link.Error();
    ProcessLink second;
    // A second link on the same runtime folder in the same process must not take over the socket;
    // it reports the conflict in Error and the first goes on listening.
    EXPECT_FALSE(second.Listening());
    EXPECT_NE(second.Error().find("already"), std::string::npos);

    // A raw socket is used so that bytes can be sent that do not form a message frame.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, link.SocketPath().c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string garbage = "GET / HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::write(fd, garbage.data(), garbage.size()), static_cast<ssize_t>(garbage.size()));
    char c;
    // A read of 0 bytes means the other end closed the connection. The call blocks until then,
    // which also ensures that the link has dealt with the bytes before the debug output is
    // checked.
    EXPECT_EQ(::read(fd, &c, 1), 0) << "the link hangs up";
    ::close(fd);
    EXPECT_TRUE(debug.Contains(L"not a message frame"));

    Window host({L"StillHere", L"", true}, [](Hwnd, uint32_t, WParam, LParam) -> LResult { return 0; });
    // The bad connection must cost only itself: a new peer has to connect, be found from here and
    // find our window in return.
    PeerProcess peer({"window", "TolvTestPeer", "After"});
    ASSERT_EQ(peer.ReadLine(), "ready");
    const std::string query = "StillHere\t";
    CopyDataStruct find{kFind, static_cast<uint32_t>(query.size()), query.data()};
    const Hwnd found = FindWindow(L"TolvTestPeer", L"After");
    ASSERT_NE(found, kNullHwnd);
    // No sender handle is needed, because the peer answers a kFind through the return value and
    // does not send anything back.
    EXPECT_EQ(SendMessage(found, WM_COPYDATA, 0, reinterpret_cast<LParam>(&find)), 1);
    PostMessage(found, RegisterWindowMessage(L"TolvTestQuit"), 0, 0);
    EXPECT_EQ(peer.Wait(), 0);
}

}  // namespace
}  // namespace tolv
