/*
 * Checks how a message box gets its answer. DefaultAnswer picks the button named by the style's
 * button set and its MB_DEFBUTTONn flag. MessageBox asks an installed handler first, then a
 * presenter, and with neither writes "caption: text" to standard error and returns that default.
 * Both setters return the callback they replace, and each test puts that one back so the next test
 * starts from the same state.
 */
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

// The default is the n-th button of the set, counting from the first: MB_YESNOCANCEL with
// MB_DEFBUTTON3 has Yes, No, Cancel, so the answer is IDCANCEL.
TEST(MessageBox, DefaultAnswerFollowsStyle) {
    struct Case {
        unsigned style;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONSTOP, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        // A default button beyond the buttons falls back to the first.
        {MB_OK | MB_DEFBUTTON3, IDOK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultAnswer(c.style), c.answer) << std::hex << c.style;
}

TEST(MessageBox, WithoutApplicationWritesToStandardErrorAndAnswersDefault) {
    testing::internal::CaptureStderr();
    // Yes/No with the second button as default gives IDNO, the answer checked below.
    int answer = MessageBox("Disk full", "KORVEX", MB_YESNO | MB_DEFBUTTON2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, IDNO);
    EXPECT_NE(err.find("KORVEX: Disk full"), std::string::npos) << err;
}

TEST(MessageBox, HandlerRecordsAndAnswers) {
    struct Shown {
        std::string text, caption;
        unsigned style;
    };
    std::vector<Shown> shown;
    std::vector<int> script = {IDNO, IDYES};
    // The handler answers from a script, one entry per call, so the two calls get IDNO then IDYES;
    // the old handler is kept so it can be restored before the checks.
    auto old = SetMessageBoxHandler([&](const std::string& t, const std::string& c, unsigned s) {
        shown.push_back({t, c, s});
        int a = script.front();
        script.erase(script.begin());
        return a;
    });
    EXPECT_EQ(MessageBox("first?", "", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox("second?", "cap", MB_YESNO | MB_ICONQUESTION), IDYES);
    SetMessageBoxHandler(old);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, "second?");
    EXPECT_EQ(shown[1].caption, "cap");
    EXPECT_EQ(shown[1].style, unsigned(MB_YESNO | MB_ICONQUESTION));
}

// The user-interface layer's presenter draws the boxes that models ask for; a test's handler
// comes first, and taking the presenter away brings standard error back.
TEST(MessageBox, PresenterAnswersUnlessAHandlerIsInstalled) {
    std::vector<std::string> presented;
    auto oldPresenter =
        SetMessageBoxPresenter([&](const std::string& t, const std::string&, unsigned) {
            presented.push_back(t);
            return IDRETRY;
        });
    // The presenter's IDRETRY wins over the style's default, IDCANCEL, which is the answer once
    // standard error takes over further down.
    EXPECT_EQ(MessageBox("retry?", "", MB_RETRYCANCEL | MB_DEFBUTTON2), IDRETRY);

    auto oldHandler = SetMessageBoxHandler(
        [](const std::string&, const std::string&, unsigned) { return IDCANCEL; });
    EXPECT_EQ(MessageBox("handled", "", MB_RETRYCANCEL), IDCANCEL);
    SetMessageBoxHandler(oldHandler);

    SetMessageBoxPresenter(oldPresenter);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox("unpresented", "", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unpresented"), std::string::npos);
    // Only the first text reached the presenter: the handler took the second call and standard
    // error the third.
    EXPECT_EQ(presented, std::vector<std::string>{"retry?"});
}
