#include "support/ReportingPass.h"

#include <QDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <random>

using namespace ReportingTexts;

TEST_F(ReportingPass, AlarmIntervalGivesTheReportIntervalAndIsCutInPlace)
{
    const struct
    {
        const char *setting;
        qint32 seconds;
        const char *afterwards;
    } cases[] = {
        {"4", 14400, "4"},   {"24", 86400, "24"}, {"25", 86400, "25"},  {"0", 86400, "0"},
        {"", 86400, "0"},    {"abc", 86400, "0"}, {"4h", 14400, "4"},   {"4.5", 86400, "4.5"},
        {"2:30", 7200, "2"}, {" 3", 10800, " 3"}, {"1\xE4", 3600, "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        core.config.AlarmInterval = c.setting;
        pass();
        EXPECT_EQ(thread.state().ReportInterval, c.seconds);
        EXPECT_EQ(core.config.AlarmInterval, QByteArray(c.afterwards));
    }
}

TEST_F(ReportingPass, AcknowledgementWithAndWithoutAlarmsAndWithImmediateReport)
{
    const struct
    {
        const char *name;
        quint32 alarms;
        bool immediate;
        QByteArray status;
        bool logsKey;
        bool forcesReport;
        bool keepsAlarmState;
    } cases[] = {
        {"alarms raised", AlarmBit::TempHigh, false, cp(ErrorAcknowledged), false, false, false},
        {"no alarms", 0, false, cp(AcknowledgeConnect) + "127.0.0.1:2000", true, true, false},
        {"immediate report", AlarmBit::TempHigh, true, cp(AcknowledgeConnect) + "127.0.0.1:2000", true, true,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        work.write(QStringLiteral("zav_sensor_logfile.log"), {});
        view.lines.clear();
        view.reportCommandsEnabled.clear();
        thread.sessions = 0;
        thread.state().FirstPass = false;
        thread.state().ReportFailed = true;
        thread.state().LanErrorFiled = true;
        const TickSeconds lastReport = now() - 10;
        s.LastReportTime = lastReport;
        s.AlarmFlags = s.FiledAlarmFlags = s.ReportedAlarmFlags = c.alarms;
        s.AlarmT = LimitAlarm{31.0, 10.0, 30.0, now() - 5, 77.0, 12};
        s.AlarmCpu = CpuAlarm{now() - 5, 66.0, 3};
        s.AlarmRI.AlarmTime = s.AlarmDC.AlarmTime = s.AlarmSensor.AlarmTime = now() - 5;
        s.AlarmSensor.SensorErrorCount = 251;
        s.ImmediateReport = c.immediate;
        s.AcknowledgeRequest = true;

        pass();

        EXPECT_FALSE(s.AcknowledgeRequest.load());
        ASSERT_FALSE(view.lines.isEmpty());
        EXPECT_EQ(view.lines.first(), c.status);
        EXPECT_EQ(logged(LogAcknowledgeKey), c.logsKey);
        // Only the acknowledgement with alarms gives the commands back at once.
        EXPECT_EQ(view.reportCommandsEnabled.value(0, false), !c.forcesReport);
        EXPECT_EQ(thread.sessions, c.forcesReport ? 1 : 0);
        if (c.forcesReport)
            EXPECT_TRUE(logged(LogIntervalReport)); // -2 x interval: due by time
        else
            EXPECT_EQ(s.LastReportTime, lastReport);
        if (c.keepsAlarmState) {
            EXPECT_EQ(s.AlarmFlags, c.alarms);
            EXPECT_NE(s.AlarmT.AlarmTime, 0);
            EXPECT_EQ(s.AlarmT.RedCount, 12);
            EXPECT_EQ(s.AlarmSensor.SensorErrorCount, 251);
        } else {
            EXPECT_EQ(s.AlarmFlags | s.FiledAlarmFlags | s.ReportedAlarmFlags, 0u);
            EXPECT_EQ(s.AlarmT.AlarmTime, 0);
            EXPECT_EQ(s.AlarmT.LastAlarmTime, 0);
            EXPECT_EQ(s.AlarmT.RedCount, 0);
            EXPECT_EQ(s.AlarmCpu.AlarmTime + s.AlarmCpu.LastAlarmTime, 0);
            EXPECT_EQ(s.AlarmCpu.RedCount, 0);
            EXPECT_EQ(s.AlarmRI.AlarmTime + s.AlarmDC.AlarmTime + s.AlarmSensor.AlarmTime, 0);
            EXPECT_EQ(s.AlarmSensor.SensorErrorCount, 0);
        }
        EXPECT_FALSE(thread.state().LanErrorFiled);
        s.ImmediateReport = false;
    }
}

// Each group's alarm raised at t expires at the first pass after
// t + interval, not at t + interval itself; also when the tick counter
// starts again at 0 in between (49.7 days of uptime), so that the group's
// bits leave the three sets and a new excursion can raise it again.
TEST_F(ReportingPass, AlarmsExpireStrictlyAfterTheInterval)
{
    TickSeconds t = 0; // the alarm time of the round below
    const TickSeconds interval = 14400;
    // The tick time `seconds` after 0, as the counter shows it.
    const auto shown = [](TickSeconds seconds) { return std::fmod(seconds, TickRangeSeconds); };
    struct Case
    {
        const char *name;
        quint32 bits;
        std::function<void()> raise;
        std::function<void()> expectExpired;
    };
    const Case cases[] = {
        {"air temperature", AlarmBit::TempHigh, [&] { s.AlarmT = LimitAlarm{31, 10, 30, t, 0, 10}; },
         [&] {
             EXPECT_EQ(s.AlarmT.AlarmTime, 0);
             EXPECT_EQ(s.AlarmT.LastAlarmTime, t);
             EXPECT_EQ(s.AlarmT.RedCount, 0);
         }},
        {"dew point", AlarmBit::DewPointLow, [&] { s.AlarmTP = LimitAlarm{1, 2, 9, t, 0, 10}; },
         [&] { EXPECT_EQ(s.AlarmTP.LastAlarmTime, t); }},
        {"distance", AlarmBit::DistanceHigh, [&] { s.AlarmT_TP = LimitAlarm{9, 2, 8, t, 0, 10}; },
         [&] { EXPECT_EQ(s.AlarmT_TP.LastAlarmTime, t); }},
        {"humidity", AlarmBit::HumidityLow, [&] { s.AlarmRH = LimitAlarm{5, 20, 80, t, 0, 10}; },
         [&] { EXPECT_EQ(s.AlarmRH.LastAlarmTime, t); }},
        {"input 1", AlarmBit::Input1,
         [&] {
             s.AlarmRI = InputAlarm{t, 3, 1, 1};
         },
         [&] {
             EXPECT_EQ(s.AlarmRI.AlarmTime, 0);
             EXPECT_EQ(s.AlarmRI.Count, 0);
         }},
        {"input 2", AlarmBit::Input2,
         [&] {
             s.AlarmDC = InputAlarm{t, 3, 1, 1};
         },
         [&] { EXPECT_EQ(s.AlarmDC.AlarmTime, 0); }},
        // The sensor's alarm time stays; only its bits go.
        {"sensor", AlarmBit::SensorQuery | AlarmBit::SensorZero,
         [&] {
             s.AlarmSensor = SensorAlarm{t, 255};
         },
         [&] { EXPECT_EQ(s.AlarmSensor.AlarmTime, t); }},
        {"cpu", AlarmBit::Cpu,
         [&] {
             s.AlarmCpu = CpuAlarm{t, 0, 10};
         },
         [&] {
             EXPECT_EQ(s.AlarmCpu.AlarmTime, 0);
             EXPECT_EQ(s.AlarmCpu.LastAlarmTime, t);
         }},
    };
    // Far from the wrap; raised 10 minutes before it; raised a millisecond
    // before it, the interval ending just after it.
    for (const TickSeconds raisedAt :
         {TickSeconds(2000), TickRangeSeconds - 600, TickRangeSeconds - 0.001L}) {
        t = raisedAt;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(double(t));
            thread.state().FirstPass = false;
            clearAlarms();
            c.raise();
            // Filed and reported, so the pass has nothing else to do.
            s.AlarmFlags = s.FiledAlarmFlags = s.ReportedAlarmFlags = c.bits | AlarmBit::Network;
            for (const TickSeconds before : {TickSeconds(1), interval / 2, interval}) {
                tickAt(shown(t + before));
                s.LastReportTime = now() - 10;
                pass();
                EXPECT_EQ(s.AlarmFlags & c.bits, c.bits) << "expired " << double(before) << " s after";
            }

            tickAt(shown(t + interval + 0.001L));
            s.LastReportTime = now() - 10;
            pass();
            EXPECT_EQ(s.AlarmFlags, AlarmBit::Network); // 0x2000 never expires
            EXPECT_EQ(s.FiledAlarmFlags, AlarmBit::Network);
            EXPECT_EQ(s.ReportedAlarmFlags, AlarmBit::Network);
            c.expectExpired();
        }
    }

    // While the server cannot be reached nothing expires.
    t = 2000;
    clearAlarms();
    s.AlarmT = LimitAlarm{31, 10, 30, t, 0, 10};
    s.AlarmFlags = s.FiledAlarmFlags = s.ReportedAlarmFlags = AlarmBit::TempHigh;
    thread.state().ReportFailed = true;
    thread.state().LanErrorFiled = true;
    tickAt(t + 3 * interval);
    pass();
    EXPECT_EQ(s.AlarmFlags, AlarmBit::TempHigh);
    EXPECT_EQ(s.AlarmT.AlarmTime, t);
}

// The measurement thread and the activity list raise alarms with the tick of
// their moment, which can lie a little ahead of the tick the pass read before
// it looked at the alarms. Such an alarm is new, not one from before a wrap
// of the tick counter: it stays and is filed.
TEST_F(ReportingPass, AlarmRaisedJustAfterThePassReadItsTickIsFiledNotExpired)
{
    TickSeconds t = 0; // the alarm time of the round below
    const struct
    {
        const char *name;
        quint32 bits;
        std::function<void()> raise;
        std::function<TickSeconds()> alarmTime;
    } groups[] = {
        {"air temperature", AlarmBit::TempHigh, [&] { s.AlarmT = LimitAlarm{31, 10, 30, t, 0, 10}; },
         [&] { return s.AlarmT.AlarmTime; }},
        {"dew point", AlarmBit::DewPointLow, [&] { s.AlarmTP = LimitAlarm{1, 2, 9, t, 0, 10}; },
         [&] { return s.AlarmTP.AlarmTime; }},
        {"distance", AlarmBit::DistanceHigh, [&] { s.AlarmT_TP = LimitAlarm{9, 2, 8, t, 0, 10}; },
         [&] { return s.AlarmT_TP.AlarmTime; }},
        {"humidity", AlarmBit::HumidityLow, [&] { s.AlarmRH = LimitAlarm{5, 20, 80, t, 0, 10}; },
         [&] { return s.AlarmRH.AlarmTime; }},
        {"input 1", AlarmBit::Input1, [&] { s.AlarmRI = InputAlarm{t, 1, 1, 1}; },
         [&] { return s.AlarmRI.AlarmTime; }},
        {"input 2", AlarmBit::Input2, [&] { s.AlarmDC = InputAlarm{t, 1, 1, 1}; },
         [&] { return s.AlarmDC.AlarmTime; }},
        {"sensor", AlarmBit::SensorQuery, [&] { s.AlarmSensor = SensorAlarm{t, 250}; },
         [&] { return s.AlarmSensor.AlarmTime; }},
        {"cpu", AlarmBit::Cpu, [&] { s.AlarmCpu = CpuAlarm{t, 0, 10}; },
         [&] { return s.AlarmCpu.AlarmTime; }},
    };
    // Far from the wrap, and with the pass's tick just before it (the alarm
    // then counts from 0 again).
    for (const TickSeconds passTick : {TickSeconds(2000), TickRangeSeconds - 0.003L}) {
        for (const int aheadMs : {1, 5, 50}) {
            for (const auto &g : groups) {
                SCOPED_TRACE(g.name);
                SCOPED_TRACE(double(passTick));
                SCOPED_TRACE(aheadMs);
                ScopedWorkDir dir;
                clock.setLocalDateTime(passTime());
                thread.state().FirstPass = false;
                thread.state().PendingAlarmFlags = 0;
                thread.state().ErrorFileCount = 0; // each round files anew, within the hour's bound
                clearAlarms();
                tickAt(passTick);
                t = std::fmod(now() + aheadMs / 1000.0L, TickRangeSeconds);
                g.raise();
                s.AlarmFlags = g.bits;
                s.LastReportTime = now() - 10;
                pass();
                EXPECT_EQ(s.AlarmFlags & g.bits, g.bits) << "expired in the pass that saw it raised";
                EXPECT_EQ(g.alarmTime(), t);
                EXPECT_EQ(s.FiledAlarmFlags & g.bits, g.bits);
                EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*R")}, QDir::Files).size(), 1);
            }
        }
    }
}

// The interval's end is exact for any tick and interval: not expired at the
// alarm time + the interval, expired a millisecond later; across a wrap of
// the counter too.
TEST(TickTime, IntervalEndsExactlyAfterItsWholeMilliseconds)
{
    std::mt19937_64 random(20261212);
    std::uniform_int_distribution<qint64> ticks(0, TickRangeMs - 1);
    std::uniform_int_distribution<qint64> hours(1, 24);
    std::uniform_int_distribution<qint64> seconds(3600, 86400);
    const auto at = [](qint64 ms) { return TickSeconds(ms % TickRangeMs) / 1000.0L; };
    for (int i = 0; i < 200000; ++i) {
        const qint64 tick = ticks(random);
        const qint64 interval = i % 2 == 0 ? hours(random) * 3600 : seconds(random);
        const TickSeconds since = at(tick);
        const qint64 end = tick + interval * 1000;
        ASSERT_FALSE(tickTimePassed(since, interval, at(end))) << tick << " + " << interval << " s";
        ASSERT_TRUE(tickTimePassed(since, interval, at(end + 1))) << tick << " + " << interval << " s";
    }
    // A time less than a minute ahead is "not yet", also where the counter
    // is about to start again at 0; a minute ahead it is one from before a
    // wrap.
    for (const qint64 now : {qint64(0), qint64(5000), TickRangeMs - 30000, TickRangeMs - 1}) {
        SCOPED_TRACE(now);
        for (const qint64 ahead : {qint64(1), qint64(50), TickAheadMs - 1})
            EXPECT_FALSE(tickTimePassed(at(now + ahead), 0, at(now))) << ahead;
        EXPECT_TRUE(tickTimePassed(at(now + TickAheadMs), 86400, at(now)));
    }
}

// The time of an expired alarm holds back a new error file of its group
// only for its interval. Half a counter range later it is forgotten, so when
// the counter has come round to it again (49.7 days on) a new alarm of the
// group is filed at once and does not wait out a "repeat" of one long gone.
TEST_F(ReportingPass, ExpiredAlarmTimeIsForgottenBeforeTheCounterComesRoundToIt)
{
    const TickSeconds last = 5000;
    const TickSeconds day = 86400;
    thread.state().FirstPass = false;
    clearAlarms();
    s.AlarmT = LimitAlarm{31, 10, 30, 0, last, 0};
    s.AlarmCpu = CpuAlarm{0, last, 0};
    for (const TickSeconds after : {day, 24 * day}) {
        tickAt(last + after);
        s.LastReportTime = now() - 10;
        pass();
        EXPECT_EQ(s.AlarmT.LastAlarmTime, last) << double(after);
        EXPECT_EQ(s.AlarmCpu.LastAlarmTime, last) << double(after);
    }
    tickAt(last + 25 * day);
    s.LastReportTime = now() - 10;
    pass();
    EXPECT_EQ(s.AlarmT.LastAlarmTime, 0);
    EXPECT_EQ(s.AlarmCpu.LastAlarmTime, 0);

    // The counter shows the old time again: a new temperature alarm.
    tickAt(last + 100);
    s.LastReportTime = now() - 10;
    s.AlarmT.AlarmTime = now();
    s.AlarmFlags = AlarmBit::TempHigh;
    pass();
    ASSERT_EQ(errorFiles().size(), 1);
    EXPECT_TRUE(work.read(errorFiles().first()).contains("001-001;Temperatur"));
    EXPECT_EQ(s.FiledAlarmFlags, AlarmBit::TempHigh);
}

TEST_F(ReportingPass, FirstDueTestEndsAnIdlePassWhileTheIntervalRuns)
{
    const struct
    {
        const char *name;
        bool firstPass;
        TickSeconds left; // next report - tick time
        bool alarmsChanged;
        bool immediate;
        QList<QByteArray> intervallLeft; // texts of the pass
        bool connects;
        bool intervalLogged;
    } cases[] = {
        {"interval runs", false, 100.4L, false, false, {"100"}, false, false},
        {"rounds half to even", false, 100.5L, false, false, {"100"}, false, false},
        {"first pass skips the test", true, 100.4L, false, false, {"100"}, false, false},
        {"alarms differ from the report", false, 100.4L, true, false, {"100"}, true, false},
        {"immediate report", false, 100.4L, false, true, {"100", "100"}, true, false},
        {"interval ran out", false, -0.4L, false, false, {"0", "0"}, true, true},
        {"left equals the interval", false, 14400, false, false, {"14400", "14400"}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        work.write(QStringLiteral("zav_sensor_logfile.log"), {});
        view.intervallLeft.clear();
        thread.sessions = 0;
        thread.state().FirstPass = c.firstPass;
        thread.state().ReportDue = false;
        thread.state().PendingAlarmFlags = 0;
        s.AlarmFlags = s.FiledAlarmFlags = AlarmBit::Input1;
        s.ReportedAlarmFlags = c.alarmsChanged ? 0 : AlarmBit::Input1;
        if (c.alarmsChanged)
            thread.state().PendingAlarmFlags = AlarmBit::Input1;
        s.AlarmRI.AlarmTime = now();
        s.ImmediateReport = c.immediate;
        s.LastReportTime = now() + c.left - 14400;

        const qint64 waited = pass();

        EXPECT_EQ(view.intervallLeft, c.intervallLeft);
        EXPECT_EQ(thread.sessions, c.connects ? 1 : 0);
        EXPECT_EQ(waited, c.connects ? 0 : 1000);
        EXPECT_EQ(logged(LogIntervalReport), c.intervalLogged);
        EXPECT_EQ(logged(LogImmediateActive), c.immediate);
        EXPECT_EQ(logged(LogConnecting), c.connects);
        s.ImmediateReport = false;
    }
}

TEST_F(ReportingPass, SecondDueTestByTimeByWrapAndOnRequest)
{
    const TickSeconds interval = 14400;
    const TickSeconds wrapAt = 4294967.296L;
    const struct
    {
        const char *name;
        TickSeconds tick;
        TickSeconds lastReport;
        bool immediate;
        bool due;
        bool intervalLogged;
    } cases[] = {
        {"interval runs", 50000, 50000 - 100, false, false, false},
        {"interval just over", 50000, 50000 - interval - 0.001L, false, true, true},
        {"interval exactly over", 50000, 50000 - interval, false, false, false},
        {"on request", 50000, 50000 - 100, true, true, false},
        // 49.7 days: the tick starts again near 0, the last report lies
        // above it.
        {"tick counter wrapped", 5, wrapAt - 60, false, true, true},
        {"wrap within the interval", 5, 5 + interval - 1, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        work.write(QStringLiteral("zav_sensor_logfile.log"), {});
        thread.sessions = 0;
        thread.state().FirstPass = true; // the first due test stays out of the way
        thread.state().ReportDue = false;
        tickAt(c.tick);
        s.LastReportTime = c.lastReport;
        s.ImmediateReport = c.immediate;
        pass();
        EXPECT_EQ(thread.sessions, c.due ? 1 : 0);
        EXPECT_EQ(logged(LogIntervalReport), c.intervalLogged);
        s.ImmediateReport = false;
    }
}

TEST_F(ReportingPass, WrappedTickCounterPassesTheFirstDueTestToo)
{
    thread.state().FirstPass = false;
    s.LastReportTime = 4294967.295L - 30;
    tickAt(2); // 32 s later, after the wrap
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(thread.sessions, 1);
    EXPECT_TRUE(logged(LogIntervalReport));
}

TEST_F(ReportingPass, OneLanErrorFilePerFailureStreak)
{
    thread.outcome = ScriptedHERONThread::Outcome::Fail;
    thread.state().FirstPass = false;
    s.ImmediateReport = true; // makes every pass connect

    EXPECT_EQ(pass(), 5000);
    EXPECT_TRUE(thread.state().ReportFailed);
    EXPECT_TRUE(errorFiles().isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pass(), 5000);
    ASSERT_EQ(errorFiles(), QStringList{QStringLiteral("ABC12342.E0R")});
    EXPECT_EQ(work.read(QStringLiteral("ABC12342.E0R")),
              "03-12-24;14:05:14;001-001;LAN- / INTERNET-FEHLER;r;;;;21;ABC1234-001;\r\n");
    EXPECT_EQ(s.AlarmFlags, AlarmBit::Network);
    EXPECT_EQ(thread.lastPending, AlarmBit::Network);

    // The operator's acknowledgement ends the streak; the next failure
    // starts a new one.
    s.AcknowledgeRequest = true;
    pass();
    EXPECT_EQ(errorFiles().size(), 1);
    pass();
    pass();
    EXPECT_EQ(errorFiles().size(), 2);

    // So does a completed report.
    thread.outcome = ScriptedHERONThread::Outcome::Complete;
    pass();
    EXPECT_FALSE(thread.state().LanErrorFiled);
    thread.outcome = ScriptedHERONThread::Outcome::Fail;
    s.ImmediateReport = true;
    pass();
    pass();
    pass();
    EXPECT_EQ(errorFiles().size(), 3);
}

TEST_F(ReportingPass, WaitingFilesAtTheStartForceTheFirstReport)
{
    const struct
    {
        const char *name;
        QStringList files;
        QStringList dirs;
        bool forced;
    } cases[] = {
        {"none", {}, {}, false},
        {"one record file", {"ABC12342.EMS"}, {}, false},
        {"two record files", {"ABC12342.EMS", "abc1234x.fms"}, {}, true},
        {"one file and a folder", {"ABC12342.EMS"}, {"ABC12343.AMS"}, false},
        {"other station", {"XYZ98762.EMS", "XYZ98763.AMS"}, {}, false},
        {"update configuration", {"ABC1234.cfg"}, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWorkDir dir;
        for (const QString &f : c.files)
            dir.write(f, "x");
        for (const QString &d : c.dirs)
            QDir(dir.path()).mkdir(d);
        view.lines.clear();
        ScriptedHERONThread fresh{core};
        s.AcknowledgeRequest = false;
        s.AlarmFlags = 0;
        s.LastReportTime = now();
        const qint64 before = clock.totalSlept();
        fresh.threadStart();
        EXPECT_EQ(clock.totalSlept() - before, 10000);
        EXPECT_EQ(s.AcknowledgeRequest.load(), c.forced);
        EXPECT_EQ(view.lines.contains(cp(ReportAfterUpdate)), c.files.contains("ABC1234.cfg"));
        ASSERT_TRUE(fresh.step());
        EXPECT_EQ(fresh.sessions, c.forced ? 1 : 0);
        fresh.threadEnd();
    }
}

TEST_F(ReportingPass, FailedPassReleasesTheSemaphore)
{
    // The activity list breaks while the acknowledgement's status line is
    // handed over under the semaphore.
    view.throwAdds = 1;
    s.AcknowledgeRequest = true;
    EXPECT_EQ(pass(), 5000);
    EXPECT_EQ(core.semaphore.available(), 1);
    EXPECT_EQ(pass(), 1000); // the next pass runs as usual
    EXPECT_EQ(core.semaphore.available(), 1);
}

TEST_F(ReportingPass, ThreadEndsAtTheLoopHeadAndCountsItselfOut)
{
    EXPECT_EQ(s.ActiveThreadCount.load(), 1);
    EXPECT_TRUE(thread.step());
    s.TerminateRequested = true;
    EXPECT_FALSE(thread.step());
    thread.threadEnd();
    EXPECT_EQ(s.ActiveThreadCount.load(), 0);
    EXPECT_EQ(view.lines.last(), cp(DisconnectIfConnected));
}

TEST(ReportingThread, RunsOnItsOwnThreadAndEndsOnTerminate)
{
    ScopedWorkDir work;
    ManualClock clock;
    RecordingView view;
    StationCore core{view, platformWith(clock)};
    core.config.StationId = "ABC1234";
    core.config.AlarmInterval = "4";
    core.state.LastReportTime = clock.tickSeconds();
    MyHERONThread thread{core};
    thread.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.totalSlept() > 20000; }, 10000));
    EXPECT_EQ(core.state.ActiveThreadCount.load(), 1);
    core.state.TerminateRequested = true;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            core.handover.drain();
            return thread.isFinished();
        },
        10000));
    EXPECT_EQ(core.state.ActiveThreadCount.load(), 0);
}
