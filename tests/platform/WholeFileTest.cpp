#include "platform/WholeFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(platform::ReadWholeFile(tmp.path().string(), read), FileRead::Failed);
}
