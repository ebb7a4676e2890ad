// The speed worked out from fixes: the ring of 8 speeds, equal positions, time steps that do
// not move forward.
#include "gps/CalcSpeedMonitor.h"
#include "tests/display/MonitorTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr double kSecond = 1.0 / 3600; // hours

} // namespace

TEST(CalcSpeedMonitor, TheAverageFillsOverEightFixes)
{
    CCalcSpeedMonitor m;
    m.SetName(L"CalcSpeed");
    m.Update(0, 0, 10.0);
    EXPECT_FALSE(m.HasValue()); // the first fix only starts the motion
    m.Update(0, 0.001, 10.0 + kSecond);
    const double step = CCalcSpeedMonitor::EllipsoidDistance(0, 0, 0.001, 0) / kSecond;
    EXPECT_NEAR(step, 398.07, 0.01);
    EXPECT_NEAR(m.GetValue(), step / 8, 1e-9); // about 49.8 km/h
    for (int i = 2; i <= 8; ++i)
        m.Update(0, 0.001 * i, 10.0 + i * kSecond);
    EXPECT_NEAR(m.GetValue(), step, 1e-6); // from the ninth fix on: the whole speed
    m.Update(0, 0.009, 10.0 + 9 * kSecond);
    EXPECT_NEAR(m.GetValue(), step, 1e-6);

    RecordingPainter painter;
    m.Paint(painter);
    EXPECT_EQ(painter.Last().value, L"398kmh");
}

TEST(CalcSpeedMonitor, StandingStillAndTimeGoingBack)
{
    CCalcSpeedMonitor m;
    m.Update(11.5, 48.1, 1.0);
    m.Update(11.5, 48.1, 1.0 + kSecond);
    EXPECT_TRUE(m.HasValue());
    EXPECT_EQ(m.GetValue(), 0.0);

    m.Update(11.6, 48.1, 1.0 + kSecond); // no time passed: start afresh
    EXPECT_FALSE(m.HasValue());
    m.Update(11.6, 48.1, 2.0); // this fix only starts the motion again
    EXPECT_FALSE(m.HasValue());
    m.Update(11.6, 48.1, 2.0 + kSecond);
    EXPECT_EQ(m.GetValue(), 0.0);
    m.Update(11.6, 48.2, 1.5); // back in time
    EXPECT_FALSE(m.HasValue());

    m.Update(0, 0, 3.0);
    m.Update(0, 0.001, 3.0 + kSecond);
    m.Reset();
    EXPECT_FALSE(m.HasValue());
    m.Update(0, 0.002, 3.0 + 2 * kSecond); // no previous fix after a reset
    EXPECT_FALSE(m.HasValue());
}
