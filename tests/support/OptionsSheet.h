#pragma once

#include "ModalAnswer.h"
#include "sheets/KX_PPRotary.h"
#include "sheets/KX_PageWindow.h"
#include "sheets/KX_PasswordDlg.h"
#include "sheets/KX_PropertySheet.h"
#include "shell/CMainFrame.h"
#include "shellcore/KX_CommandIds.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kxtest {

// Options through the main frame's command, as its menu item runs it: `change` edits the sheet,
// then OK. False when the command did not run or no sheet showed.
inline bool OptionsOk(CMainFrame& frame, const std::function<void(KX_PropertySheet&)>& change) {
    Answer<KX_PropertySheet> answer([&change](KX_PropertySheet& sheet) {
        change(sheet);
        EXPECT_TRUE(sheet.PressOk());
    });
    frame.UpdateCommandUI();
    const bool ran = frame.RunCommand(kx_cmd::ID_OPTIONS);
    EXPECT_TRUE(ran);
    return ran && answer.Answered();
}

// Runs a settings command as its menu item does; `act` works on the open sheet and ends it (a
// sheet still open is cancelled afterwards). The Service sheet is opened with the delivered
// access code. False when the command was not enabled or no sheet showed.
inline bool WithSheet(CMainFrame& frame, int command,
                      const std::function<void(KX_PropertySheet&)>& act) {
    bool ran = false;
    std::vector<ModalAnswers::Step> steps;
    if (command == kx_cmd::ID_SERVICE || command == kx_cmd::ID_SERVICE_DIRECT)
        steps.push_back(Take<KX_PasswordDlg>([](KX_PasswordDlg& password) {
            password.findChild<QLineEdit*>(QString::number(KX_PasswordDlg::kEntryId))
                ->setText("tusk");
            password.findChild<QPushButton*>("1")->click();
        }));
    steps.push_back(Take<KX_PropertySheet>([&](KX_PropertySheet& sheet) {
        ran = true;
        act(sheet);
        if (sheet.isVisible())
            sheet.PressCancel();
    }));
    ModalAnswers answers(std::move(steps));
    frame.UpdateCommandUI();
    if (!frame.GetCommandAction(command)->isEnabled())
        return false;
    frame.GetCommandAction(command)->trigger();
    return ran;
}

// On the Options sheet's Rotary page: the fixture on for a workpiece of `diameter`, or switched
// off (it left the engraver) without one.
inline void SwitchRotaryFixture(KX_PropertySheet& sheet, const char* diameter) {
    const int rotary = 4; // the Rotary page's place in the Options sheet
    ASSERT_TRUE(sheet.SetActivePage(rotary));
    KX_PageWindow* page = sheet.GetPageWindow(rotary);
    auto* use = qobject_cast<QCheckBox*>(page->Control(KX_PPRotary::kUse));
    ASSERT_NE(use, nullptr);
    ASSERT_TRUE(use->isEnabled()) << "the fixture may be switched";
    use->setChecked(diameter != nullptr);
    if (diameter != nullptr)
        qobject_cast<QLineEdit*>(page->Control(KX_PPRotary::kDiameter))->setText(diameter);
}

// On the Options sheet's Rotary page: the fixture on for a workpiece of that diameter.
inline void PutOnRotaryFixture(KX_PropertySheet& sheet, const char* diameter) {
    SwitchRotaryFixture(sheet, diameter);
}

} // namespace kxtest
