// The link label: which addresses a click opens, its notification, blinking and gradient strips.
#include "matlib/ZUI_LinkLabel.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ZUI_LinkLabel, OpensOnlyWebAndMailAddresses) {
    struct Case {
        const char* address;
        bool safe;
    } cases[] = {
        {"https://example.org/x", true},
        {"http://example.org", true},
        {"mailto:info@example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"mailto:", false},
        {"http://", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZUI_LinkLabel::IsSafeAddress(c.address), c.safe) << c.address;

    QStringList opened;
    ZUI_LinkLabel::SetOpener([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    ZUI_LinkLabel label("info@example.org");
    label.resize(120, 20);
    QTest::mouseClick(&label, Qt::LeftButton); // no link kind: nothing
    label.EnableMailLink(true, false);
    QTest::mouseClick(&label, Qt::LeftButton);
    label.setText("https://example.org");
    label.EnableLink(true, false);
    QTest::mouseClick(&label, Qt::LeftButton); // empty target: the label's text
    label.SetTarget("file:///etc/passwd");
    QTest::mouseClick(&label, Qt::LeftButton); // refused
    int notified = 0;
    QObject::connect(&label, &ZUI_LinkLabel::notified, [&](int, int code) {
        EXPECT_EQ(code, ZUI_LinkLabel::kNotifyCode);
        ++notified;
    });
    label.EnableLink(true, true);
    QTest::mouseClick(&label, Qt::LeftButton);
    ZUI_LinkLabel::SetOpener(nullptr);
    EXPECT_EQ(opened, (QStringList{"mailto:info@example.org", "https://example.org"}));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(ZUI_LinkLabel::GradientSteps(1), 1);
    EXPECT_EQ(ZUI_LinkLabel::GradientSteps(57), 57);
    EXPECT_EQ(ZUI_LinkLabel::GradientSteps(400), 100);
}

// Blinking text takes the background colour every other tick: black without an own brush.
TEST(ZUI_LinkLabel, BlinkingTextVanishesEveryOtherTick) {
    ZUI_LinkLabel label("MMMMMMMM");
    label.resize(100, 30);
    label.SetForeColor(0x0000FF);
    label.SetBackground(0xFFFFFF, 0, false);
    label.StartTextBlink(true);
    auto hasRed = [&] {
        const QImage img = label.grab().toImage();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == QColor(255, 0, 0))
                    return true;
        return false;
    };
    EXPECT_FALSE(hasRed());
    // The first tick comes after one interval; a loaded machine may take longer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return label.GetBlinkState(); }, 5000));
    EXPECT_TRUE(hasRed());
}

} // namespace
