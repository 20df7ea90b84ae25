// tolv-devsim in a process of its own; this test process is the second one, on TOLV_HID=sim.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/hid/hid.h"
#include "sim/devsim_server.h"
#include "tests/sim/test_devices.h"
#include "tests/support/scoped_env.h"

// Handed to posix_spawn below, so the simulator also gets the variables that ScopedEnv has set in
// this process.
extern char** environ;

namespace tolv::sim {
namespace {

namespace fs = std::filesystem;

const char* kDeviceFile = R"({
  "descriptors": { "command64": "06 00 ff 09 01 a1 01 85 04 09 02 15 00 26 ff 00 75 08 95 3f 81 02 09 03 95 3f 91 02 09 04 95 20 b1 02 c0" },
  "devices": [
    { "name": "probe", "vendorId": "0x1209", "productId": "0x7a10", "serial": "P1",
      "interfaces": [ { "number": 1, "descriptor": "command64", "model": "echo" } ] },
    { "name": "spare", "vendorId": "0x1209", "productId": "0x7a11", "serial": "P2", "plugged": false,
      "interfaces": [ { "number": 1, "descriptor": "command64", "model": "echo" } ] }
  ]
})";

// A private folder for the device file and the socket.
struct TempFolder {
    fs::path path;
    TempFolder() {
        // An array and not a pointer to the literal, because mkdtemp writes the final name over
        // the X characters.
        char templ[] = "/tmp/tolv-devsim-test.XXXXXX";
        path = mkdtemp(templ);
    }
    ~TempFolder() { fs::remove_all(path); }
};

// tolv-devsim, started and waited for by the line it prints once it listens.
class DevsimProcess {
public:
    // Returns true only when a whole line has arrived. On failure, line holds whatever was printed
    // before the end or the timeout, which the tests show in their message.
    bool Start(const fs::path& deviceFile, const std::string& socket, std::string& line) {
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string file = deviceFile.string();
        const char* argv[] = {TOLV_DEVSIM_PROGRAM, "--socket", socket.c_str(), file.c_str(), nullptr};
        const int rc = posix_spawn(&pid_, TOLV_DEVSIM_PROGRAM, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its own write end. While it stays open, a simulator that dies
        // early would never cause an end of file, and the loop below would sit out its full
        // timeout.
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            // posix_spawn leaves the pid unspecified when it fails, so it is reset to keep the
            // destructor from signalling an unrelated process.
            pid_ = -1;
            return false;
        }
        // The ready line; a simulator that fails to start closes the pipe instead.
        char c = 0;
        // The 20-second limit applies to each byte, not to the whole line. Reading byte by byte
        // stops right at the newline.
        pollfd p{out[0], POLLIN, 0};
        while (poll(&p, 1, 20000) == 1 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        // After an end of file or a timeout, c still holds the last character read, or 0 if there
        // was none.
        return c == '\n';
    }
    // The exit status once it has ended.
    int Wait() {
        int status = -1;
        // Blocks without a limit, so the simulator must have been told to quit first. Clearing the
        // pid after a successful wait keeps the destructor from killing a process number that may
        // already belong to another process. The result is the raw waitpid status, to be read with
        // WIFEXITED and its kin, or -1 if there was no child.
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
        return status;
    }
    ~DevsimProcess() {
        // Reached with a live child when a failed ASSERT leaves the test early. Waiting after the
        // kill reaps the child, so no zombie stays behind.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

std::vector<std::wstring> Paths() {
    std::vector<std::wstring> paths;
    std::string error;
    EXPECT_TRUE(hid::EnumerateInterfacePaths(paths, error)) << error;
    return paths;
}

TEST(DevsimSocket, NoSimulatorListeningMeansNoDevices) {
    TempFolder dir;
    ScopedEnv backend("TOLV_HID", "sim");
    ScopedEnv socketVariable("TOLV_DEVSIM_SOCKET", (dir.path / "none.sock").c_str());
    // A missing simulator is not an error for the listing, which succeeds with nothing in it.
    // Opening a path does fail, and has to say why.
    EXPECT_TRUE(Paths().empty());
    std::string error;
    EXPECT_FALSE(hid::Device::Open(L"sim:vid_1209&pid_7a10&mi_01#P1", {}, error));
    EXPECT_FALSE(error.empty());
}

TEST(DevsimProcessThreads, SecondProcessWritesReadsAndSeesTheDeviceVanish) {
    // Declared before the process, so it is destroyed after it: the simulator is gone before its
    // folder is removed.
    TempFolder dir;
    const fs::path file = dir.path / "devices.json";
    std::ofstream(file) << kDeviceFile;
    const std::string socket = (dir.path / "devsim.sock").string();
    ScopedEnv backend("TOLV_HID", "sim");
    ScopedEnv socketVariable("TOLV_DEVSIM_SOCKET", socket.c_str());

    DevsimProcess devsim;
    std::string ready;
    ASSERT_TRUE(devsim.Start(file, socket, ready)) << ready;
    EXPECT_NE(ready.find(socket), std::string::npos) << ready;

    // The spare device is marked as not plugged in, so it must not be listed yet.
    ASSERT_EQ(Paths(), std::vector<std::wstring>{L"sim:vid_1209&pid_7a10#P1"});
    std::string error;
    auto device = hid::Device::Open(L"sim:vid_1209&pid_7a10#P1", {}, error);
    ASSERT_TRUE(device) << error;
    EXPECT_EQ(device->Attributes().ProductID, 0x7a10);
    EXPECT_EQ(device->Caps().OutputReportByteLength, 64);

    std::vector<uint8_t> sent(64, 0);
    sent[0] = 4;
    sent[1] = 0x30;
    // The last byte is set as well, so an echo cut short would show up in the comparison.
    sent[63] = 0x5A;
    const hid::IoResult wrote = device->WriteReport(sent, 1000, nullptr);
    ASSERT_TRUE(wrote.ok()) << wrote.error;
    std::vector<uint8_t> got(64);
    const hid::IoResult answer = device->ReadReport(got, 2000, nullptr);
    ASSERT_TRUE(answer.ok()) << answer.error;
    EXPECT_EQ(got, sent);

    // A read that waits without limit returns as soon as the device is pulled.
    hid::IoResult waiting;
    // The thread writes to waiting, and the test reads it only after join, so the two never touch
    // it at the same time.
    std::thread reader([&] {
        std::vector<uint8_t> buffer(64);
        waiting = device->ReadReport(buffer, kInfinite, nullptr);
    });
    // Pulled only once the read is inside, so that it is a waiting read that sees it.
    while (!device->ReadInProgress()) std::this_thread::yield();
    std::string reply;
    ASSERT_TRUE(SendDevsimCommand(socket, "unplug probe", reply)) << reply;
    reader.join();
    EXPECT_EQ(waiting.status, hid::IoStatus::Disconnected);
    EXPECT_EQ(device->WriteReport(sent, 1000, nullptr).status, hid::IoStatus::Disconnected);
    EXPECT_TRUE(Paths().empty());
    EXPECT_FALSE(hid::Device::Open(L"sim:vid_1209&pid_7a10#P1", {}, error));
    EXPECT_NE(error.find("unplugged"), std::string::npos) << error;

    // A fault's answer repeats it.
    ASSERT_TRUE(SendDevsimCommand(socket, "fault probe late 2600", reply)) << reply;
    EXPECT_EQ(reply, "probe: fault late 2600");
    ASSERT_TRUE(SendDevsimCommand(socket, "fault probe none", reply)) << reply;
    EXPECT_EQ(reply, "probe: fault none");

    // Plugged back in, the device is new to the handle opened before: it stays dead, and an
    // answer queued before the unplug is not handed out.
    ASSERT_TRUE(SendDevsimCommand(socket, "plug probe", reply)) << reply;
    auto replugged = hid::Device::Open(L"sim:vid_1209&pid_7a10#P1", {}, error);
    ASSERT_TRUE(replugged) << error;
    // The echo of this write is deliberately left unread, so an answer is queued when the device
    // is pulled.
    ASSERT_TRUE(replugged->WriteReport(sent, 1000, nullptr).ok());
    ASSERT_TRUE(SendDevsimCommand(socket, "unplug probe", reply)) << reply;
    ASSERT_TRUE(SendDevsimCommand(socket, "plug probe", reply)) << reply;
    simtest::ExpectDeadHandle(*replugged);
    simtest::ExpectDeadHandle(*device);
    // The probe is pulled once more so that the next listing holds the spare device alone.
    ASSERT_TRUE(SendDevsimCommand(socket, "unplug probe", reply)) << reply;

    ASSERT_TRUE(SendDevsimCommand(socket, "plug spare", reply)) << reply;
    EXPECT_EQ(Paths(), std::vector<std::wstring>{L"sim:vid_1209&pid_7a11#P2"});
    EXPECT_FALSE(SendDevsimCommand(socket, "plug nobody", reply));
    EXPECT_NE(reply.find("nobody"), std::string::npos) << reply;

    device.reset();
    ASSERT_TRUE(SendDevsimCommand(socket, "quit", reply)) << reply;
    const int status = devsim.Wait();
    // Asks for a normal exit with code 0; a simulator ended by a signal would fail here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(socket)) << "the socket is removed on exit";
}

// The program's own device file: a button pressed on Finch by command reaches a reader of its
// notification collection in this process.
TEST(DevsimProcessThreads, AButtonPressedByCommandReachesTheNotificationReader) {
    TempFolder dir;
    const std::string socket = (dir.path / "devsim.sock").string();
    ScopedEnv backend("TOLV_HID", "sim");
    ScopedEnv socketVariable("TOLV_DEVSIM_SOCKET", socket.c_str());
    DevsimProcess devsim;
    std::string ready;
    ASSERT_TRUE(devsim.Start(fs::path(TOLV_SOURCE_DIR) / "sim/devices/default.json", socket, ready)) << ready;

    std::wstring path;
    // The notification collection has a path of its own, told apart by product, interface and
    // collection number. The path is searched for and not spelled out, so the rest of it may
    // change.
    for (const std::wstring& p : Paths()) {
        if (p.find(L"pid_0010&mi_01&col03") != std::wstring::npos) path = p;
    }
    ASSERT_FALSE(path.empty()) << "Finch's notification collection";
    std::string error;
    auto device = hid::Device::Open(path, {}, error);
    ASSERT_TRUE(device) << error;
    // One byte of report ID and a two-byte code, sent low byte first.
    ASSERT_EQ(device->Caps().InputReportByteLength, 3);

    std::string reply;
    ASSERT_TRUE(SendDevsimCommand(socket, "press Finch dpi", reply)) << reply;
    EXPECT_EQ(reply, "Finch: press dpi");
    std::vector<uint8_t> got(3);
    const hid::IoResult r = device->ReadReport(got, 5000, nullptr);
    ASSERT_TRUE(r.ok()) << r.error;
    // Stage 2 of profile 0 (Finch starts on stage 1).
    EXPECT_EQ(got, (std::vector<uint8_t>{3, 0x20, 0x11}));

    EXPECT_FALSE(SendDevsimCommand(socket, "press Mole dpi", reply)) << "a keyboard has no mouse buttons";
    // One code is 16 bits wide, so 65535 is the highest number accepted.
    EXPECT_FALSE(SendDevsimCommand(socket, "notify Finch 70000", reply));
    device.reset();
    ASSERT_TRUE(SendDevsimCommand(socket, "quit", reply)) << reply;
    devsim.Wait();
}

}  // namespace
}  // namespace tolv::sim
