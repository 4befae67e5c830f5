// A value committed in the parameter bar while a plate is being sent reaches the simulated
// engraver before the plate's next pass: the whole road from the field through the controller,
// the raster output engine, the command stream and the transport.
#include "ControllerRun.h"
#include "jobs/CPlatteDoc.h"
#include "laser/KX_Trans.h"
#include "shell/KX_ParamBar.h"

#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using M = KX_ParamBarModel;

// Protocol type 4 sends a pass's power as command 0x44: 2, 0, then the power byte
// (percent x 255 / 100, truncated) x 10000 / 255, truncated, as 16 bits big-endian.
std::vector<unsigned char> PowerCommand(int percent) {
    int byte = percent * 255 / 100;
    int value = byte * 10000 / 255;
    return {0x44, 0x02, 0x00, 0x00, uint8_t(value >> 8), uint8_t(value & 0xFF)};
}

bool Contains(const std::vector<unsigned char>& data, const std::vector<unsigned char>& part) {
    return std::search(data.begin(), data.end(), part.begin(), part.end()) != data.end();
}

class ParamBarRun : public ::testing::Test {
protected:
    ParamBarRun() {
        // The parameter bar on a bar of its own, over this plate and controller.
        for (int i = 0; i < 18; ++i)
            m_toolBar.addSeparator();
        m_bar = std::make_unique<KX_ParamBar>(KX_ParamBar::Environment{
            [this] { return &m_run.Doc(); }, [] { return nullptr; }, [] { return M::kMillimetre; },
            [this] { return m_run.Trans(); }});
        m_bar->SetupControls(&m_toolBar);
    }

    std::vector<unsigned char> Immediates() {
        return m_run.Sim([](kxsim::SimEngraver& e) { return e.immediates(); });
    }
    KX_TransState State() { return m_run.Trans()->GetState(); }

    kxtest::ControllerRun m_run;
    QToolBar m_toolBar;
    std::unique_ptr<KX_ParamBar> m_bar;
};

TEST_F(ParamBarRun, EnterInAFieldDuringARunSendsThePassSettingsAtOnce) {
    m_run.AddJob(1, 60, 40, 4, 6);
    m_run.AddJob(2, 60, 40, 4, 60);
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(4));
    m_run.Trans()->BeginSendPlate(&m_run.Doc());
    ASSERT_EQ(State(), KX_TransState::Sending);
    for (int tick = 0; tick < 3; ++tick)
        m_run.Tick();
    ASSERT_EQ(State(), KX_TransState::Sending) << "the run must still be going";
    m_bar->UpdateControls();
    auto* power = qobject_cast<QLineEdit*>(m_bar->GetControl(M::kPowerEngrave));
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->text(), "100.00");
    power->setText("37");
    QTest::keyClick(power, Qt::Key_Return);
    EXPECT_FLOAT_EQ(m_run.Doc().GetPlatte().GetMaterial().GetProcess(1)->GetPower(), 37.0f);
    // The engraver gets the new power among the immediate commands while the run goes on.
    bool arrived = false;
    m_run.TickWhile([&] {
        arrived = Contains(Immediates(), PowerCommand(37));
        return !arrived && State() == KX_TransState::Sending;
    });
    EXPECT_TRUE(arrived) << "before the run ended";
    m_run.TickWhile([&] { return State() == KX_TransState::Sending; });
    EXPECT_EQ(State(), KX_TransState::Idle);
    EXPECT_TRUE(m_run.Host().errors.empty());
}

TEST_F(ParamBarRun, EnterWhileIdleStoresTheValueAndSendsNothing) {
    m_run.AddJob(1, 30, 20, 4, 6);
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(4));
    m_run.Sim([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
    auto* power = qobject_cast<QLineEdit*>(m_bar->GetControl(M::kPowerEngrave));
    power->setText("37");
    QTest::keyClick(power, Qt::Key_Return);
    EXPECT_FLOAT_EQ(m_run.Doc().GetPlatte().GetMaterial().GetProcess(1)->GetPower(), 37.0f);
    for (int tick = 0; tick < 20; ++tick)
        m_run.Tick();
    EXPECT_FALSE(Contains(Immediates(), PowerCommand(37)));
    EXPECT_EQ(m_run.Sim([](kxsim::SimEngraver& e) { return e.delivered().size(); }), 0u);
}

} // namespace
