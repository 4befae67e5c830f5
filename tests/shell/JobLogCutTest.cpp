// A job log cut short while the manager was closed (a copy broken off, a partial restore), met
// as the operator meets it: the start tells that the log is damaged, as for any damaged log, and
// writes nothing into it; with the cut-off part back, the manager starts and History shows every
// record the log held.
#include "ManagerArgs.h"
#include "ManagerFixture.h"
#include "ModalAnswer.h"

#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_HistoryDlg.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_HistoryModel.h"
#include "shellcore/KX_JobLog.h"

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr int kRecords = 60;
constexpr size_t kBlock = 2048;

// Record i as the manager writes it after a run.
kx_joblog::Record LogRecord(int i) {
    kx_joblog::Record r;
    r[kx_joblog::kDate] = "2026-12-" + std::to_string(10 + i % 18);
    r[kx_joblog::kTime] = "09-" + std::to_string(10 + i % 50);
    r[kx_joblog::kDuration] = "00-02-" + std::to_string(10 + i % 50);
    r[kx_joblog::kJobName] = "Nameplate " + std::to_string(i + 1);
    r[kx_joblog::kJobNumber] = std::to_string(4000 + i);
    r[kx_joblog::kJobFile] = "job" + std::to_string(i + 1) + ".tsf";
    r[kx_joblog::kProcess] = "Standard";
    r[kx_joblog::kResolution] = "500";
    return r;
}

class JobLogCut : public ManagerFixture {
protected:
    const std::string volume = dir.str() + kx_joblog::kVolumeName;

    // The log of earlier runs, written through the store as the manager writes it.
    void WriteLog() {
        KX_JobLog log;
        ASSERT_EQ(log.Open(volume, CManagerApp::JobLogPassword()), 0);
        for (int i = 0; i < kRecords; ++i)
            ASSERT_TRUE(KX_JobLog::WriteRecord(log.GetHandle(), LogRecord(i))) << i;
        ASSERT_EQ(log.Close(), 0);
    }

    // The manager started, History opened and closed with OK: the range and cells it showed.
    void StartAndShowHistory() {
        auto app = kxtest::MakeManagerApp<CManagerApp>();
        ASSERT_TRUE(app->InitInstance()) << (boxes.empty() ? "" : boxes.back());
        CMainFrame* frame = app->GetMainFrame();
        int first = 0, last = 0, count = 0;
        std::vector<std::vector<std::string>> rows;
        kxtest::ModalAnswers answers({kxtest::Take<KX_HistoryDlg>([&](KX_HistoryDlg& dlg) {
            const KX_HistoryModel& model = dlg.GetModel();
            first = model.GetFirst();
            last = model.GetLast();
            count = model.GetRecordCount();
            for (int row = 0; row < model.GetShownRows(); ++row) {
                std::vector<std::string> cells;
                for (int column = -1; column < kx_joblog::kFieldCount; ++column)
                    cells.push_back(model.GetCellText(column, row));
                rows.push_back(cells);
            }
            dlg.accept();
        })});
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(kx_cmd::ID_SHOW_HISTORY));
        EXPECT_EQ(answers.Answered(), 1u);
        EXPECT_EQ(count, kRecords);
        EXPECT_EQ(first, kRecords - 11);
        EXPECT_EQ(last, kRecords);
        ASSERT_EQ(rows.size(), 12u);
        for (int row = 0; row < 12; ++row) {
            const int number = first + row;
            const kx_joblog::Record expected = LogRecord(number - 1);
            EXPECT_EQ(rows[size_t(row)][0], std::to_string(number) + " ");
            for (int id = 0; id < kx_joblog::kFieldCount; ++id)
                EXPECT_EQ(rows[size_t(row)][size_t(id + 1)], expected[size_t(id)].value_or(""))
                    << number << ":" << id;
        }
        frame->close();
        app->ExitInstance();
    }
};

TEST_F(JobLogCut, TheStartTellsTheLogIsDamagedAndNothingOfItIsLost) {
    ASSERT_NO_FATAL_FAILURE(WriteLog());
    const std::string whole = kxtest::ReadFile(volume);
    ASSERT_EQ(whole.size() % kBlock, 0u);
    const size_t blocks = whole.size() / kBlock;
    ASSERT_GE(blocks, 10u) << "the log spans many blocks";

    struct Case {
        const char* what;
        size_t size; // bytes left of the file
    };
    const Case cases[] = {
        {"cut to half its blocks", blocks / 2 * kBlock},
        {"cut inside a block", blocks / 2 * kBlock + 700},
        {"the last block missing", (blocks - 1) * kBlock},
        {"cut to the root", 2 * kBlock},
        {"cut inside the root", kBlock + 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cut = whole.substr(0, c.size);
        kxtest::WriteFile(volume, cut);
        boxes.clear();
        {
            auto app = kxtest::MakeManagerApp<CManagerApp>();
            EXPECT_FALSE(app->InitInstance()) << "the program ends as for any damaged log";
            EXPECT_EQ(app->GetMainFrame(), nullptr);
            if (app->GetMainFrame())
                app->GetMainFrame()->close();
            app->ExitInstance();
        }
        EXPECT_EQ(boxes.size(), 1u);
        const std::string box = boxes.empty() ? "" : boxes[0];
        EXPECT_NE(box.find("The job log " + volume + " cannot be opened: the file is damaged"),
                  std::string::npos)
            << box;
        EXPECT_NE(box.find("This program will exit."), std::string::npos) << box;
        EXPECT_EQ(kxtest::ReadFile(volume), cut) << "not a byte of the log written";
        EXPECT_FALSE(std::filesystem::exists(volume + "-journal"));

        // The operator puts the whole copy back: every record is there.
        kxtest::WriteFile(volume, whole);
        boxes.clear();
        ASSERT_NO_FATAL_FAILURE(StartAndShowHistory());
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    }
}

} // namespace
