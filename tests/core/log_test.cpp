/*
 * Checks the log writer and the user data folder by what lands on disk. The log tests make a
 * TestFolder, under which the log is found at Tolv/Corvun.log, call WriteLog and compare the
 * file's bytes, its size or the text on stderr. Clock and environment are swapped through scoped
 * objects, which must exist before the call they are to affect.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include "core/diagnostics.h"
#include "platform/base/clock.h"
#include "test_support.h"

namespace {

std::filesystem::path LogPath(const TestFolder& dir) { return dir.Path() / "Tolv" / "Corvun.log"; }

// Binary mode keeps the line ends as written, so comparisons see the exact bytes. A file that
// cannot be opened reads as an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WriteLog, AppendsTimeStampedLines) {
    TestFolder dir;
    std::filesystem::create_directory(dir.Path() / "Tolv");
    tolv::ManualClock clock;
    tolv::ScopedClock installed(clock);
    WriteLog("device id 1209:0001");
    // 61000 ms is one minute and one second, so 09-05-03 becomes 09-06-04 in the second line.
    clock.Advance(61000);
    WriteLog("second");
    EXPECT_EQ(ReadBytes(LogPath(dir)),
              "2024-03-07-09-05-03:device id 1209:0001\n2024-03-07-09-06-04:second\n");
}

TEST(WriteLog, FirstLineMakesTheMissingFoldersPrivately) {
    TestFolder dir;
    const std::filesystem::path dataHome = dir.Path() / "fresh" / "share";
    ScopedEnv fresh("TOLV_DATA_HOME", dataHome.c_str());
    WriteLog("first");
    // The stamp takes 19 characters. No manual clock is installed here, so its value is unknown
    // and the check starts behind it.
    EXPECT_EQ(ReadBytes(dataHome / "Tolv" / "Corvun.log").substr(19), ":first\n");
    for (const auto& folder : {dir.Path() / "fresh", dataHome, dataHome / "Tolv"}) {
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all)
            << folder;
    }
}

TEST(WriteLog, UnusableFolderIsReportedOnStderrOnly) {
    TestFolder dir;
    std::ofstream(dir.Path() / "Tolv") << "a file where the folder belongs";
    testing::internal::CaptureStderr();
    WriteLog("lost");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to open log file\n");
}

TEST(WriteLog, RestartsOnlyAboveTheLimit) {
    for (const uint64_t size : {LOG_FILE_LIMIT, LOG_FILE_LIMIT + 1}) {
        TestFolder dir;
        std::filesystem::create_directory(dir.Path() / "Tolv");
        {
            // The inner block closes the stream, so all bytes are in the file before WriteLog
            // runs.
            std::ofstream out(LogPath(dir), std::ios::binary);
            out << std::string(size, 'x');
        }
        WriteLog("next");
        const auto after = std::filesystem::file_size(LogPath(dir));
        const uint64_t line = std::string("YYYY-MM-DD-hh-mm-ss:next\n").size();
        if (size == LOG_FILE_LIMIT) {
            EXPECT_EQ(after, size + line) << "a file of exactly the limit is kept";
        } else {
            EXPECT_EQ(after, line) << "a file above the limit starts afresh";
        }
    }
}

TEST(WriteLogThreads, ConcurrentLinesStayWhole) {
    TestFolder dir;
    std::filesystem::create_directory(dir.Path() / "Tolv");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 1000; ++i) WriteLog("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (auto& th : threads) th.join();
    std::istringstream in(ReadBytes(LogPath(dir)));
    // A torn or mixed line fails the pattern and a lost one shows in the count: 8 threads with
    // 1000 lines each, numbered 0 to 999, make 8000.
    const std::regex line(R"(\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}:thread [0-7] line \d{1,3})");
    int count = 0;
    for (std::string text; std::getline(in, text); ++count) ASSERT_TRUE(std::regex_match(text, line)) << text;
    EXPECT_EQ(count, 8000);
}

TEST(UserDataFolder, CreatedWithTrailingSeparatorOrEmptyWithoutHome) {
    TestFolder dir;
    EXPECT_EQ(GetUserDataFolder(), dir.Wide("Tolv") + L"/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "Tolv"));

    // With all three variables unset there is no folder to build on, and the result is the empty
    // string.
    ScopedEnv noData("TOLV_DATA_HOME", nullptr);
    ScopedEnv noHome("HOME", nullptr);
    ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(GetUserDataFolder(), L"");
    EXPECT_FALSE(IsRunningUnderWow64());
}

}  // namespace
