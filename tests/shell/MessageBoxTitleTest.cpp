// The manager's message boxes as the operator meets them, drawn by the program's own presenter:
// a box without a caption of its own, and the framework's refusal of a typed number, is titled
// with the application's name, the name the main window shows. Left untitled, the window system
// would title it with the program file's name ("manager").
#include "JobFileFixture.h"
#include "ManagerOnEngraver.h"
#include "ModalAnswer.h"
#include "SpoolJob.h"

#include "foundation/QLLangIni.h"
#include "jobsui/KX_PlatteSetupDlg.h"
#include "platform/MessageBox.h"
#include "settings/KX_Settings.h"
#include "shell/KX_GraverFrame.h"
#include "shellcore/KX_CommandIds.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace kx_cmd;

namespace {

class BoxTitles : public ManagerOnEngraver {
protected:
    // The boxes shown, their texts and titles, in order.
    std::vector<std::pair<std::string, std::string>> shown;

    kxtest::ModalAnswers::Step Answer(QMessageBox::StandardButton button) {
        return kxtest::Take<QMessageBox>([this, button](QMessageBox& box) {
            shown.emplace_back(box.text().toStdString(), box.windowTitle().toStdString());
            QTest::mouseClick(box.button(button), Qt::LeftButton);
        });
    }
    void TypeInto(QWidget& parent, int id, const QString& text) {
        auto* field = parent.findChild<QLineEdit*>(QString::number(id));
        ASSERT_NE(field, nullptr) << "field " << id;
        field->selectAll();
        QTest::keyClicks(field, text);
    }
};

TEST_F(BoxTitles, BoxesWithoutACaptionOfTheirOwnCarryTheApplicationsName) {
    StartEngraver(kxsim::SimConfig::OfType(4));
    ASSERT_NO_FATAL_FAILURE(StartManager());
    app->GetSettings().SetIgnoreAbsWarn(0); // the exhaust, never switched on, is not ready
    app->GetSettings().SetAutoFocus(false);
    ASSERT_NO_FATAL_FAILURE(Connect());
    platform::SetMessageBoxHandler({});

    // The lens question of a move with a height, answered No.
    QToolBar* bar = frame->GetToolBar(BAR_LASER_POSITION);
    ASSERT_NE(bar, nullptr);
    TypeInto(*bar, 182, "20.00");
    TypeInto(*bar, 185, "10.00");
    TypeInto(*bar, 188, "3.00");
    {
        kxtest::ModalAnswers answers({Answer(QMessageBox::No)});
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_LASER_MOVE));
        EXPECT_TRUE(answers.Done());
    }
    // The exhaust question of a plate start, answered Cancel.
    kxfix::JobContent content;
    content.jobName = "Door sign";
    kxtest::SpoolJob(*app, *frame, "sign.tsf", content);
    frame->GetQueueBar()->GetQueue().SelectOnly(0);
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_ADD_JOB));
    {
        kxtest::ModalAnswers answers({Answer(QMessageBox::Cancel)});
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_START));
        EXPECT_TRUE(answers.Done());
    }
    // Letters as the plate's width: OK is refused, and the dialog cancelled.
    {
        kxtest::ModalAnswers answers({
            kxtest::Take<KX_PlatteSetupDlg>([this](KX_PlatteSetupDlg& dialog) {
                TypeInto(dialog, KX_PlatteSetupDlg::IdWidth, "abc");
                QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            }),
            Answer(QMessageBox::Ok),
            kxtest::Take<KX_PlatteSetupDlg>([](KX_PlatteSetupDlg& dialog) { dialog.reject(); }),
        });
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_PLATE_SETUP));
        EXPECT_TRUE(answers.Done());
    }
    // The changed plate closed: whether to save it, answered No.
    {
        kxtest::ModalAnswers answers({Answer(QMessageBox::No)});
        frame->GetActiveGraverFrame()->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers.Done(); }, kxtest::kModalDeadlineMs));
    }

    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].first.rfind("The Z axis moves to the focus of a lens", 0), 0u)
        << shown[0].first;
    EXPECT_EQ(shown[1].first, TheLangIni().GetText("WARNINGS", "W_EXHAUST_NOT_READY", true));
    EXPECT_EQ(shown[2].first, "Please enter a number.");
    EXPECT_EQ(shown[3].first.rfind("Save changes to Plate", 0), 0u) << shown[3].first;
    for (const auto& [text, title] : shown)
        EXPECT_EQ(title, CManagerApp::kProductName) << text;
}

} // namespace
