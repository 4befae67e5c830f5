#include "PlateEnvironment.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_JobEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Without an installed environment the settings answer neutrally, but a message that nobody
// could see ends the program and names itself, instead of counting as answered.
TEST(JobEnvironmentDeathTest, AMessageWithoutAnInstalledEnvironmentEndsTheProgramNamingIt) {
    const KX_JobEnvironment& neutral = KX_JobEnvironment::Current();
    EXPECT_EQ(neutral.GetWorkPath(), "");
    EXPECT_EQ(neutral.GetUsableWidthUm(), 0);
    EXPECT_EQ(neutral.FindMaterial("Standard"), nullptr);

    CPlatteDoc doc;
    PlateJob(doc, "a.tsf", "1", {0, 0, 100000, 100000});
    PlateJob(doc, "b.tsf", "2", {200000, 0, 300000, 100000}, true);
    // Moving the selected job onto the other one asks for the collision warning.
    EXPECT_DEATH(doc.CheckCollision(50000, 0),
                 "No job environment is installed to show the message WARNINGS W_COLLISSION");
    EXPECT_DEATH(neutral.ShowText("Internal Warning"),
                 "No job environment is installed to show the text \"Internal Warning\"");
    EXPECT_DEATH(neutral.ReportSpoolFailure("a.tsf", "unreadable"),
                 "No job environment is installed to show the spool failure of a.tsf: unreadable");

    // With an environment the same move is refused by the warning it was shown.
    PlateEnvironment env;
    EXPECT_EQ(doc.CheckCollision(50000, 0), 0);
    EXPECT_EQ(env.messages, (std::vector<std::string>{"WARNINGS:W_COLLISSION"}));
}

} // namespace
