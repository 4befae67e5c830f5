/*
 * Checks how KX_Exception reports itself. ReportError shows a message box, unless asked to stay
 * quiet, and appends one line to ZIVO.log in the folder named by KORVEX_PROGDIR; both are built
 * from the language file's text for the key, the code and any detail. The fixture writes a small
 * english.ini into a temporary folder, points TheLangIni at it, records boxes instead of showing
 * them, and sets TZ. TearDown restores the previous handler and closes the language file.
 * LogLines, IsStamp and UtcStamp check the log's layout and that its stamps are UTC.
 */
#include "foundation/KX_Exception.h"
#include "foundation/QLLangIni.h"
#include "platform/MessageBox.h"

#include "FifoGuard.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <string>
#include <vector>

namespace {

// E_TWO_LINES holds a literal backslash-n, which becomes a line break in the box and two blanks in
// the log.
const char kEnglish[] = "[ERRORS]\r\n"
                        "E_INIT_COM_FAILED=The serial port could not be opened.\r\n"
                        "E_TWO_LINES=First line\\nsecond line\r\n"
                        "[INFOS]\r\n"
                        "I_TRANS_NO_JOBS=The plate holds no jobs.\r\n";

struct Box {
    std::string text;
    unsigned style;
};

class Exception : public ::testing::Test {
protected:
    void SetUp() override {
        kxtest::WriteFile(dir.file("english.ini"), kEnglish);
        TheLangIni().SetLanguageDir(dir.str());
        TheLangIni().SetLanguage(QLLangIni::kEnglish);
        // Every box is recorded and answered with IDOK, so no test waits on a real window;
        // previous keeps the old handler so TearDown can restore it.
        previous = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned style) {
                boxes.push_back({text, style});
                return platform::IDOK;
            });
        // SetUp runs after the ScopedEnv members have set TZ, so rereading it here makes local
        // time use the far zone.
        tzset();
    }
    void TearDown() override {
        platform::SetMessageBoxHandler(previous);
        TheLangIni().Close();
        tzset();
    }

    std::string Log() const { return kxtest::ReadFile(dir.file("ZIVO.log")); }

    kxtest::TempDir dir;
    // dir is declared first, so it already exists when progdir and the fixture read its path;
    // moving it below them would read an unbuilt TempDir.
    kxtest::ScopedEnv progdir{"KORVEX_PROGDIR", dir.str()};
    // Far from UTC, so that a local time stamp cannot pass for the UTC one.
    kxtest::ScopedEnv zone{"TZ", "XST-14"};
    platform::MessageBoxHandler previous;
    std::vector<Box> boxes;
};

// "yyyy/mm/dd hh:mm:ss"
bool IsStamp(const std::string& text) {
    // Each 'd' stands for any digit, and every other character must match exactly, so a one-digit
    // month shifts the later characters and fails.
    const std::string form = "dddd/dd/dd dd:dd:dd";
    if (text.size() != form.size())
        return false;
    for (size_t i = 0; i < form.size(); ++i)
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                           : text[i] != form[i])
            return false;
    return true;
}

// The log's lines, each checked to be a time stamp, a tab, the message and CR LF.
std::vector<std::pair<std::string, std::string>> LogLines(const std::string& log) {
    std::vector<std::pair<std::string, std::string>> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find("\r\n", start);
        // The stamp is 19 characters, so byte 19 must be the tab; a line without CR LF stops the
        // scan before the tab is checked.
        if (end == std::string::npos || log[start + 19] != '\t') {
            ADD_FAILURE() << "not a log line: " << testing::PrintToString(log.substr(start));
            break;
        }
        // The message runs from just after the tab up to the CR, so its length, end - start - 20,
        // leaves out both the stamp and the tab.
        std::string stamp = log.substr(start, 19),
                    message = log.substr(start + 20, end - start - 20);
        EXPECT_TRUE(IsStamp(stamp)) << stamp;
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos);
        lines.emplace_back(stamp, message);
        start = end + 2;
    }
    return lines;
}

std::string UtcStamp(std::time_t t) {
    std::tm utc{};
    // gmtime_r ignores TZ, so this stamp is UTC even under the fixture's far zone.
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y/%m/%d %H:%M:%S", &utc);
    return text;
}

TEST_F(Exception, ReportsTheMessageInTheBoxAndTheLog) {
    // A key found in the language file is replaced by its text, while a missing key or plain text
    // appears as given; the code follows in parentheses except for -997, and no key gives just the
    // code.
    struct Case {
        KX_Exception error;
        std::string message;
    } cases[] = {
        {KX_Exception(), " (-999)"},
        {KX_Exception(-217), " (-217)"},
        {KX_Exception(-200, "E_INIT_COM_FAILED"), "The serial port could not be opened. (-200)"},
        {KX_Exception(-997, "I_TRANS_NO_JOBS"), "The plate holds no jobs."},
        {KX_Exception(-903, "AddJobToPlatte: job is NULL"), "AddJobToPlatte: job is NULL (-903)"},
        {KX_Exception(-250, "E_NOT_IN_THE_FILE"), "E_NOT_IN_THE_FILE (-250)"},
        {KX_Exception(-997, "I_NOT_IN_THE_FILE"), "I_NOT_IN_THE_FILE"},
    };
    for (const Case& c : cases) {
        // Each case starts without a log, so exactly one line is expected.
        std::filesystem::remove(dir.file("ZIVO.log"));
        boxes.clear();
        // The report may cross a second boundary, so the stamp may match the time taken either
        // just before or just after it.
        std::time_t before = std::time(nullptr);
        c.error.ReportError(false);
        std::time_t after = std::time(nullptr);

        auto lines = LogLines(Log());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].first == UtcStamp(before) || lines[0].first == UtcStamp(after))
            << lines[0].first;
        EXPECT_EQ(lines[0].second, c.message);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        // Every case shows the same OK button and information icon, whatever its code.
        EXPECT_EQ(boxes[0].style, platform::MB_OK | platform::MB_ICONINFORMATION);
    }
}

TEST_F(Exception, AppendsOneLinePerReportAndStaysQuietWhenAsked) {
    // A quiet report still logs, so two lines are expected but only one box.
    KX_Exception(-200, "E_INIT_COM_FAILED").ReportError(true);
    KX_Exception(-201, "E_TWO_LINES").ReportError(false);
    EXPECT_TRUE(IsStamp(GetTimeStamp()));

    auto lines = LogLines(Log());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second, "The serial port could not be opened. (-200)");
    // The log keeps each report on one line, so the break becomes two blanks here, while the box
    // gets CR LF.
    EXPECT_EQ(lines[1].second, "First line  second line (-201)");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "First line\r\nsecond line (-201)");
}

TEST_F(Exception, ReportsTheDetailOnALineOfItsOwn) {
    KX_Exception error(-200, "E_INIT_COM_FAILED", "COM3");
    EXPECT_EQ(error.GetDetail(), "COM3");
    EXPECT_EQ(error.GetKey(), "E_INIT_COM_FAILED");
    error.ReportError(false);
    ASSERT_EQ(boxes.size(), 1u);
    // The detail follows a newline in the box but a single blank in the log line.
    EXPECT_EQ(boxes[0].text, "The serial port could not be opened. (-200)\nCOM3");
    auto lines = LogLines(Log());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "The serial port could not be opened. (-200) COM3");
}

TEST_F(Exception, ShowsTheBoxWhenTheLogCannotBeWritten) {
    // Pointing the log at a folder that does not exist makes it unwritable; the box must still
    // appear, and no log may appear in dir.
    kxtest::ScopedEnv nowhere("KORVEX_PROGDIR", dir.str() + "no/such/folder/");
    KX_Exception(-200, "E_INIT_COM_FAILED").ReportError(false);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("ZIVO.log")));
}

// A FIFO or a directory under the log's name: the report is shown at once and the thing stays; a
// log that waited for a FIFO's reader would hold the program for good (the guard fails the test
// at its deadline instead).
TEST_F(Exception, ShowsTheBoxAtOnceWhenTheLogIsNoRegularFile) {
    {
        kxtest::FifoGuard fifo(dir.file("ZIVO.log").string());
        ASSERT_TRUE(fifo.Made());
        KX_Exception(-200, "E_INIT_COM_FAILED").ReportError(false);
        EXPECT_FALSE(fifo.Waited()) << "the log waited on the FIFO";
    }
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("ZIVO.log")));
}

TEST_F(Exception, IsThrownByValueAndCaughtByReference) {
    try {
        throw KX_Exception(-802, "E_WRONG_FILE_FORMAT");
    } catch (const std::exception& caught) {
        // It is caught through std::exception, so KX_Exception must derive from it, and what()
        // gives the key rather than the translated text.
        const auto* error = dynamic_cast<const KX_Exception*>(&caught);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->GetCode(), -802);
        EXPECT_EQ(error->GetKey(), "E_WRONG_FILE_FORMAT");
        EXPECT_STREQ(caught.what(), "E_WRONG_FILE_FORMAT");
    }
    // A default exception carries kx_code::kDefault and an empty key; the first report case shows
    // that code as -999.
    EXPECT_EQ(KX_Exception().GetCode(), kx_code::kDefault);
    EXPECT_EQ(KX_Exception().GetKey(), "");
}

} // namespace
