// The job properties dialog offscreen: the job's identity and its two processes' values.
#include "foundation/QLLangIni.h"
#include "jobs/KX_Job.h"
#include "jobsui/KX_JobPropertiesDlg.h"
#include "platform/Archive.h"

#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A process as a material file holds it (setters would clamp to the laser limits, which this
// test has none of).
ZD_Process Process(float power, float speed, int32_t frequency) {
    // Raw bytes are laid out in the order ZD_Process::Serialize reads them, in host byte order:
    // colour, power, speed, kind, unit, an empty name, the air-assist flag, passes, frequency and
    // two zero 32-bit values.
    std::string bytes;
    auto put = [&bytes](const void* data, size_t size) {
        bytes.append(static_cast<const char*>(data), size);
    };
    const uint8_t colour[3] = {0, 0, 0};
    const uint16_t kind = 1, unit = ZD_Process::UnitFrequency, passes = 1;
    const int32_t zero = 0;
    put(colour, 3);
    put(&power, 4);
    put(&speed, 4);
    put(&kind, 2);
    put(&unit, 2);
    bytes += '\0'; // empty name
    bytes += '\0'; // no air assist
    put(&passes, 2);
    put(&frequency, 4);
    put(&zero, 4);
    put(&zero, 4);
    // A string_view archive loads, so Serialize reads these bytes back.
    platform::CArchive ar{std::string_view(bytes)};
    ZD_Process p;
    p.Serialize(ar);
    return p;
}

QString Text(QWidget& dlg, int id) {
    // Labels are looked up by an object name equal to their decimal id. A missing label fails the
    // expectation but returns empty text, so the loop continues.
    auto* label = dlg.findChild<QLabel*>(QString::number(id));
    EXPECT_NE(label, nullptr) << id;
    return label ? label->text() : QString();
}

TEST(JobPropertiesDlg, ShowsTheJobAndItsEngravingAndCuttingValues) {
    TheLangIni().SetLanguageDir(KORVEX_SOURCE_DIR "/data/");
    TheLangIni().SetLanguage(QLLangIni::kEnglish);
    KX_Job job;
    job.SetName("Door sign");
    job.SetNumber("4711");
    job.SetDataFileName("door.tsf");
    // The first process fills the engraving rows and the second fills the cutting rows.
    job.GetMaterial().AddProcess(Process(55.5f, 12.25f, 5000));
    job.GetMaterial().AddProcess(Process(100, 1.5f, 20000));
    using D = KX_JobPropertiesDlg;
    struct Row {
        int id;
        const char* text;
    };
    // Power and speed show two decimals (55.5 becomes "55.50"), while frequency shows as a plain
    // integer.
    const Row rows[] = {
        {D::IdName, "Door sign"},     {D::IdDataFile, "door.tsf"},  {D::IdNumber, "4711"},
        {D::IdEngravePower, "55.50"}, {D::IdEngraveSpeed, "12.25"}, {D::IdEngraveFrequency, "5000"},
        {D::IdCutPower, "100.00"},    {D::IdCutSpeed, "1.50"},      {D::IdCutFrequency, "20000"}};

    KX_JobPropertiesDlg dlg;
    dlg.SetJob(&job);
    dlg.show();
    // Waiting for exposure lets layout finish before label widths are compared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.windowTitle(), "Job properties");
    for (const Row& row : rows) {
        EXPECT_EQ(Text(dlg, row.id).toStdString(), row.text) << row.id;
    }
    for (QLabel* label : dlg.findChildren<QLabel*>()) {
        // Each label must be at least as wide as its text needs, so no text is clipped.
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
    }
    // mkpath creates the output directory so the screenshot can be saved for inspection.
    QDir().mkpath(KORVEX_TEST_OUTPUT_DIR);
    dlg.grab().save(KORVEX_TEST_OUTPUT_DIR "/job_properties.png");

    // A job whose material lacks the cutting process shows only what it has.
    KX_Job shortJob;
    shortJob.SetName("Short");
    shortJob.GetMaterial().AddProcess(Process(10, 20, 300));
    KX_JobPropertiesDlg second;
    second.SetJob(&shortJob);
    // OnInitDialog is called directly, which fills the labels without showing a window.
    second.OnInitDialog();
    EXPECT_EQ(Text(second, D::IdEngravePower), "10.00");
    // With no second process, the cutting labels stay empty.
    EXPECT_EQ(Text(second, D::IdCutPower), "");
    TheLangIni().SetLanguage(QLLangIni::kNoLanguage);
}

} // namespace
