#include "platform/WholeFile.h"

#include "platform/AtomicFile.h"
#include "platform/Profile.h"

#include "FifoGuard.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

using platform::FileRead;

TEST(WholeFile, ReadsFilesAndTellsMissingFromUnreadable) {
    kxtest::TempDir tmp;
    std::string bytes(100000, 'x');
    bytes[5] = '\0';
    kxtest::WriteFile(tmp.file("a.bin"), bytes);
    std::string read = "old";
    struct stat st;
    ASSERT_EQ(platform::ReadWholeFile(tmp.file("a.bin").string(), read, &st), FileRead::Ok);
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(st.st_size, 100000);

    EXPECT_EQ(platform::ReadWholeFile(tmp.file("none").string(), read), FileRead::Missing);
    EXPECT_EQ(platform::ReadWholeFile(tmp.file("a.bin/x").string(), read), FileRead::Missing);
    EXPECT_EQ(platform::ReadWholeFile(tmp.path().string(), read), FileRead::NotRegular);
}

// Something else where a file is expected: refused at once, with what it is, and never waited on
// (a FIFO without a writer lets a plain open wait for good; its guard fails the row at a deadline
// instead). Profile reads give their defaults, and a profile write does not replace the thing.
TEST(WholeFile, SpecialFilesAreRefusedAtOnceAndNotReplaced) {
    kxtest::TempDir tmp;
    struct Row {
        const char* what;
        std::string path;
        const char* told;
        std::function<std::unique_ptr<kxtest::FifoGuard>(const std::string&)> make;
    };
    auto none = [](const std::string&) { return std::unique_ptr<kxtest::FifoGuard>(); };
    const std::vector<Row> rows = {
        {"a FIFO without a writer", tmp.file("fifo.ini").string(), "is no regular file",
         [](const std::string& p) { return std::make_unique<kxtest::FifoGuard>(p); }},
        {"a directory", tmp.file("dir.ini").string(), "is a directory",
         [](const std::string& p) {
             std::filesystem::create_directory(p);
             return std::unique_ptr<kxtest::FifoGuard>();
         }},
        {"a device", "/dev/null", "is no regular file", none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto guard = row.make(row.path);
        std::string read = "old";
        EXPECT_EQ(platform::ReadWholeFile(row.path, read), FileRead::NotRegular);
        EXPECT_EQ(platform::OpenRegularForReading(row.path), -1);
        EXPECT_EQ(platform::DescribeNonRegular(row.path), row.told);
        EXPECT_EQ(platform::GetProfileString("S", "K", "default", row.path), "default");
        if (row.path != "/dev/null") {
            EXPECT_FALSE(platform::WritePrivateProfileString("S", "K", "v", row.path.c_str()));
            EXPECT_FALSE(platform::WriteFileAtomically(row.path, "replacement"));
            struct stat st {};
            ASSERT_EQ(::lstat(row.path.c_str(), &st), 0);
            EXPECT_EQ(S_ISFIFO(st.st_mode) || S_ISDIR(st.st_mode), true) << "still there";
        }
        if (guard) {
            EXPECT_FALSE(guard->Waited()) << "a reader waited on the FIFO";
        }
    }
    // A regular file and a missing one say nothing; a link is followed unless it must not be.
    kxtest::WriteFile(tmp.file("plain.ini"), "[S]\r\nK=v\r\n");
    std::filesystem::create_symlink(tmp.file("plain.ini"), tmp.file("link.ini"));
    EXPECT_EQ(platform::DescribeNonRegular(tmp.file("plain.ini").string()), "");
    EXPECT_EQ(platform::DescribeNonRegular(tmp.file("none.ini").string()), "");
    const int followed = platform::OpenRegularForReading(tmp.file("link.ini").string());
    EXPECT_GE(followed, 0);
    ::close(followed);
    EXPECT_EQ(platform::OpenRegularForReading(tmp.file("link.ini").string(), true), -1);
    EXPECT_EQ(errno, ELOOP);
}
