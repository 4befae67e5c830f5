// gtest main for tests that need a QApplication (widgets, painting, dialogs).
#include "platform/NumericLocale.h"
#include "platformui/QtMessageBox.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    platform::UseCNumericLocale();
    platformui::InstallQtMessageBoxes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
