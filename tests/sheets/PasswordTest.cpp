// The Password dialog in front of the Service sheet, and the service access code.
#include "ModalAnswer.h"
#include "SheetsEnv.h"

#include "platform/Profile.h"
#include "settings/KX_ServiceAccessCode.h"
#include "sheets/KX_PasswordDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

#include <tuple>

namespace {

using kxtest::SheetsEnv;

// Answers the Password dialog with `entry` (OK, or Cancel when `cancel`) and, when the Service
// sheet follows, notes that and closes it.
struct Operator {
    std::string entry;
    bool cancel = false;
    bool opens = false; // the Service sheet is to follow
    // Set by the dialog step; if it stays false, the Password dialog never appeared.
    bool passwordShown = false;
    // The dialog's window title, as captured when it appeared.
    std::string caption;
    bool sheetShown = false;

    // Builds the expected modal sequence. The password step is always included; the sheet step is
    // added only when opens is set, so an unexpected or missing Service sheet leaves the answers
    // unfinished.
    std::vector<kxtest::ModalAnswers::Step> Steps() {
        std::vector<kxtest::ModalAnswers::Step> steps = {
            kxtest::Take<KX_PasswordDlg>([this](KX_PasswordDlg& dialog) {
                passwordShown = true;
                caption = dialog.windowTitle().toStdString();
                auto* field = dialog.findChild<QLineEdit*>("1049");
                // The field must mask its text before the entry is typed into it.
                EXPECT_EQ(field->echoMode(), QLineEdit::Password);
                field->setText(QString::fromStdString(entry));
                // Buttons are found by object name: 2 for Cancel, 1 for OK.
                dialog.findChild<QPushButton*>(cancel ? "2" : "1")->click();
            })};
        if (opens)
            steps.push_back(kxtest::Take<KX_PropertySheet>([this](KX_PropertySheet& sheet) {
                sheetShown = true;
                sheet.PressCancel();
            }));
        return steps;
    }
};

TEST(PasswordDialog, OnlyTheExactCodeOpensTheServiceSheet) {
    struct Case {
        const char* entry;
        bool cancel;
        bool opens;
    };
    // The right code is matched case-sensitively and without trimming. Cancel with the right code
    // still opens nothing.
    const Case cases[] = {
        {"tusk", false, true},   {"Tusk", false, false}, {"TUSK", false, false},
        {"tusk ", false, false}, {"", false, false},     {"tusk", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        SheetsEnv env;
        Operator op;
        op.entry = c.entry;
        op.cancel = c.cancel;
        op.opens = c.opens;
        kxtest::ModalAnswers answers(op.Steps());
        KX_RunServiceSheetWithPassword(*env.context);
        // Done confirms that each planned modal appeared and was answered.
        EXPECT_TRUE(answers.Done());
        EXPECT_TRUE(op.passwordShown);
        EXPECT_EQ(op.caption, "Password");
        EXPECT_EQ(op.sheetShown, c.opens);
        // A wrong code is told; Cancel and the right code show no message.
        const bool refused = !c.opens && !c.cancel;
        ASSERT_EQ(env.messages.size(), refused ? 1u : 0u);
        if (refused)
            EXPECT_EQ(env.messages[0],
                      "The service access code is wrong. The Service settings stay closed.");
    }
}

TEST(ServiceAccessCode, AChangedCodeIsStoredAsASaltedDigestOnly) {
    SheetsEnv env;
    // Store writes the digest into the Service section of the settings file. The rfind from
    // position 0 below matches only a prefix.
    ASSERT_TRUE(KX_ServiceAccessCode::Store("Walrus-7"));
    const std::string stored = env.File("Service", "AccessCode");
    EXPECT_EQ(stored.rfind("pbkdf2-sha256:20000:", 0), 0u) << stored;
    // The plaintext code must appear nowhere in the settings file.
    EXPECT_EQ(kxtest::ReadFile(env.files.SettingsFile()).find("Walrus"), std::string::npos);
    EXPECT_TRUE(KX_ServiceAccessCode::Check("Walrus-7"));
    EXPECT_FALSE(KX_ServiceAccessCode::Check("walrus-7"));
    EXPECT_FALSE(KX_ServiceAccessCode::Check("tusk"));
    // A fresh salt each time: the same code never gives the same text.
    EXPECT_NE(KX_ServiceAccessCode::MakeDigest("Walrus-7"),
              KX_ServiceAccessCode::MakeDigest("Walrus-7"));
}

// The technician's way to a new code: kxaccesscode reads it from standard input and stores its
// digest; --reset brings the delivered code back. A refused entry changes nothing.
TEST(ServiceAccessCode, TheToolSetsANewCodeAndTakesTheDeliveredOneBack) {
    SheetsEnv env;
    // Runs the built kxaccesscode with the given arguments and input, then closes stdin so the
    // tool sees end of input. It waits up to 20 s and returns the exit code with stdout and stderr
    // joined.
    auto run = [](const QStringList& arguments, const QByteArray& input) {
        QProcess tool;
        tool.start(QString(KORVEX_BIN_DIR) + "/kxaccesscode", arguments);
        tool.write(input);
        tool.closeWriteChannel();
        EXPECT_TRUE(tool.waitForFinished(20000));
        return std::make_pair(tool.exitCode(), tool.readAllStandardOutput().toStdString() +
                                                   tool.readAllStandardError().toStdString());
    };
    auto [code, output] = run({}, "Walrus-7\n");
    EXPECT_EQ(code, 0) << output;
    // The tool's output names the settings file it wrote to.
    EXPECT_NE(output.find(env.files.SettingsFile().string()), std::string::npos) << output;
    EXPECT_TRUE(KX_ServiceAccessCode::Check("Walrus-7"));
    EXPECT_FALSE(KX_ServiceAccessCode::Check("tusk"));
    EXPECT_EQ(kxtest::ReadFile(env.files.SettingsFile()).find("Walrus"), std::string::npos);

    const std::string before = env.File("Service", "AccessCode");
    // An empty line, no input at all and an entry with bytes outside ASCII are each refused with
    // exit code 1, and the stored value stays exactly as it was.
    for (const QByteArray& refused :
         {QByteArray("\n"), QByteArray(""), QByteArray("K\xc3\xa4se\n")}) {
        std::tie(code, output) = run({}, refused);
        EXPECT_EQ(code, 1) << output;
        EXPECT_NE(output.find("nothing was changed"), std::string::npos) << output;
        EXPECT_EQ(env.File("Service", "AccessCode"), before);
    }

    std::tie(code, output) = run({"--reset"}, "");
    EXPECT_EQ(code, 0) << output;
    EXPECT_TRUE(KX_ServiceAccessCode::Check("tusk"));
    EXPECT_FALSE(KX_ServiceAccessCode::Check("Walrus-7"));

    std::tie(code, output) = run({"-h"}, "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output.rfind("usage: kxaccesscode", 0), 0u) << output;
}

TEST(ServiceAccessCode, AValueThatIsNoDigestOpensNothing) {
    SheetsEnv env;
    const std::string good = KX_ServiceAccessCode::MakeDigest("tusk");
    // The damaged forms are: plaintext, empty, too few fields, another scheme, the count changed
    // to 1, a non-hex salt, and the digest cut short by two characters. In pbkdf2-sha256: the
    // colon sits at index 13, so the find from 14 reaches the colon after 20000.
    const std::string damaged[] = {
        "tusk",
        "",
        "pbkdf2-sha256:20000:abcd",
        "md5:20000:00:" + good.substr(good.rfind(':') + 1),
        "pbkdf2-sha256:1:" + good.substr(good.find(':', 14) + 1),
        "pbkdf2-sha256:20000:zz:" + good.substr(good.rfind(':') + 1),
        good.substr(0, good.size() - 2),
    };
    EXPECT_TRUE(KX_ServiceAccessCode::Matches("tusk", good));
    for (const std::string& value : damaged) {
        SCOPED_TRACE(value);
        // Each damaged value is also tried with an empty entry, so an empty field can never open
        // the sheet.
        EXPECT_FALSE(KX_ServiceAccessCode::Matches("tusk", value));
        EXPECT_FALSE(KX_ServiceAccessCode::Matches("", value));
    }
}

} // namespace
