/*
 * Checks the engraver information dialog against a parsed identity and reply. The fixture loads
 * the English texts and parses the identity string into a KX_GraverInfo. Each test then sets the
 * process-wide protocol type, hands the info to the dialog and runs OnInitDialog. Labels are found
 * by object names equal to their numeric ids. Type 4 must fill and show the controller version
 * rows, and type 2 must hide them.
 */
#include "laserui/KX_InfoDlg.h"

#include "TempDir.h"
#include "foundation/QLLangIni.h"
#include "laser/KX_GraverInfo.h"
#include "link/KX_ProtocolType.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

class InfoDlg : public ::testing::Test {
protected:
    void SetUp() override {
        TheLangIni().SetLanguageDir(KORVEX_SOURCE_DIR "/data/");
        TheLangIni().SetLanguage(QLLangIni::kEnglish);
        // The model and firmware fields come from this string: the type 4 test expects "KXSIM" and
        // "V1.234" from it.
        std::string id = "4.02-KXSIM-V1.234";
        info.ParseIdString(id);
    }
    void TearDown() override {
        TheLangIni().Close();
        // The protocol type is process-wide, so it goes back to Unknown before the next test sets
        // its own.
        SetProtocolType(KX_ProtocolType::Unknown);
    }
    QString Text(KX_InfoDlg& dlg, int id) {
        auto* label = dlg.findChild<QLabel*>(QString::number(id));
        return label ? label->text() : "<none>";
    }
    bool Shown(KX_InfoDlg& dlg, int id) {
        auto* label = dlg.findChild<QLabel*>(QString::number(id));
        // isVisibleTo asks relative to the dialog, so it answers before the dialog has been shown.
        return label && label->isVisibleTo(&dlg);
    }
    KX_GraverInfo info;
};

TEST_F(InfoDlg, Type4ShowsTheControllerVersions) {
    SetProtocolType(KX_ProtocolType::Type4);
    const unsigned char reply[] = {0x01, 0, 0, 0, 0, 0, 0,    0x01, 0x02,  // FramNr 1.2
                                   0x52, 0, 0, 0, 0, 0, 0x01, 0xAA, 0x27,  // 109095 m
                                   0x56, 0, 0, 0, 0, 0, 0,    0x1C, 0x9A}; // 7322 s
    ASSERT_EQ(info.ParseReply(reply, sizeof reply, 25.4), 1);
    KX_InfoDlg dlg;
    dlg.SetGraverInfo(&info);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), "Engraver information");
    EXPECT_EQ(Text(dlg, KX_InfoDlg::IdPathX), "109.095 km ");
    // 7322 s from the reply is 2 × 3600 + 2 × 60 + 2.
    EXPECT_EQ(Text(dlg, KX_InfoDlg::IdGraverTime), "2 h  2 min  2 sec");
    EXPECT_EQ(Text(dlg, KX_InfoDlg::IdExhaustFailTime), "-1 sec");
    EXPECT_EQ(Text(dlg, KX_InfoDlg::IdFirmwareVersion), "V1.234");
    EXPECT_EQ(Text(dlg, KX_InfoDlg::IdModelVersion), "KXSIM");
    EXPECT_EQ(Text(dlg, KX_InfoDlg::IdFramNr), "1.2");
    EXPECT_EQ(Text(dlg, KX_InfoDlg::LabelFramNr), "FRAM:");
    for (int id : std::initializer_list<int>{KX_InfoDlg::IdFramNr, KX_InfoDlg::LabelFramNr,
                                             KX_InfoDlg::IdRgvDsp, KX_InfoDlg::LabelC167})
        EXPECT_TRUE(Shown(dlg, id)) << id;
    dlg.show();
    // The grabbed picture goes to the test output directory to be looked at by eye; nothing
    // compares it.
    dlg.grab().save(KORVEX_TEST_OUTPUT_DIR "/info-type4.png");
}

TEST_F(InfoDlg, Type2HidesTheVersionRows) {
    SetProtocolType(KX_ProtocolType::Type2);
    KX_InfoDlg dlg;
    dlg.SetGraverInfo(&info);
    dlg.OnInitDialog();
    for (int id : std::initializer_list<int>{KX_InfoDlg::IdFramNr, KX_InfoDlg::LabelFramNr,
                                             KX_InfoDlg::IdC167, KX_InfoDlg::LabelC167,
                                             KX_InfoDlg::IdRgvDsp, KX_InfoDlg::LabelRgvDsp})
        EXPECT_FALSE(Shown(dlg, id)) << id;
    EXPECT_TRUE(Shown(dlg, KX_InfoDlg::IdFirmwareVersion));
    EXPECT_TRUE(Shown(dlg, KX_InfoDlg::LabelFirmwareVersion));
    EXPECT_EQ(Text(dlg, KX_InfoDlg::IdPathY), "-0.001 km ");
    dlg.show();
    dlg.grab().save(KORVEX_TEST_OUTPUT_DIR "/info-type2.png");
}

} // namespace
