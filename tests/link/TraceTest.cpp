// The link's trace lines without a host (the program as shipped installs none): none unless the
// user asks for them, then on standard output.
#include "LinkFixture.h"

#include "link/TP_Transport.h"
#include "link/TraceTime.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using Bytes = std::vector<unsigned char>;

// Standard output goes into a file while the object lives.
class CapturedStdout {
public:
    explicit CapturedStdout(const std::string& path) {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~CapturedStdout() {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;

private:
    int m_saved = -1;
};

class LinkTraceOutput : public kxtest::LinkTest {
public:
    bool Ready() const { return Status() > 0 && (Status() & TP_ISREADY); }
    // A block of data frames sent to the simulated engraver and acknowledged; what standard
    // output got meanwhile.
    std::string SendBlock() {
        const std::string path = m_dir.file("stdout.txt");
        {
            CapturedStdout captured(path);
            const Bytes block(9000, 0x41);
            EXPECT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
            EXPECT_TRUE(Run([&] { return Ready(); }));
        }
        return kxtest::ReadFile(path);
    }
    kxtest::TempDir m_dir;
};

TEST_F(LinkTraceOutput, StandardOutputGetsTraceLinesOnlyWhenAskedFor) {
    Open(2);
    StartSim({});
    SetLinkHost(nullptr);
    struct Case {
        const char* value; // nullptr: not set
        bool traced;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "not set");
        kxtest::ScopedEnv variable(kLinkTraceVariable, c.value ? c.value : "");
        if (c.value == nullptr)
            ::unsetenv(kLinkTraceVariable);
        EXPECT_EQ(LinkTraceWanted(), c.traced);
        const std::string out = SendBlock();
        if (c.traced)
            EXPECT_NE(out.find(" send "), std::string::npos) << out;
        else
            EXPECT_EQ(out, "");
    }
    SetLinkHost(&m_trace);
}

} // namespace
