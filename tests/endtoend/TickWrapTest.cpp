#include "endtoend/StationProcess.h"

#include "HeronStandin.h"
#include "common/Text8.h"
#include "reporting/ReportingTexts.h"
#include "station/SupervisionTexts.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>

// The real station on a clock whose millisecond tick counter starts again at
// 0 while the station runs, as it does after 49.7 days of a machine's uptime.
// The station's clock (libfaketime) reads date and time and the monotonic
// clock that the tick counter counts (SystemClock::tickCount) from one date
// on; those milliseconds since 1970, taken to 32 bits, are the tick, which
// wraps at kWrapAt. The clock runs twenty times faster than real time, and
// where the station only waits the test moves it forward: an alarm interval
// of one hour takes seconds.
namespace {

constexpr int kSpeed = 20;
// 375 x 2^32 ms after 1970 is a whole second: 2021-01-14 08:25:36 UTC.
const QDateTime kWrapAt = QDateTime::fromSecsSinceEpoch(375LL * (qint64(1) << 32) / 1000, QTimeZone::utc());
// The station starts this long before the wrap: room for its start and its
// first report at its own pace.
constexpr qint64 kStartLeadS = 2400;
// Where the clock is moved to, this long before what the station waits for.
constexpr qint64 kLeadS = 20;
constexpr int kSlackMs = 30000;

int realMs(qint64 stationMs)
{
    return int(stationMs / kSpeed);
}

// The thread-safe build of libfaketime: it reads the clock's file under the
// lock that all its clock calls take, so every thread of the station sees a
// move at the same moment, never half of it.
QString movableClockLibrary()
{
    return QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1");
}

// The station's clock, kept in a file that libfaketime reads
// (FAKETIME_TIMESTAMP_FILE): "@date x20" runs the clock from that date at
// twenty times real speed. The library looks at the file again at its first
// clock call in every new second of real time (FAKETIME_CACHE_DURATION=0);
// a new date there sets the clock to that date at that moment, wall clock and
// monotonic clock alike (FAKETIME_DONT_RESET is not set), and it runs on at
// the same speed. So until the look the station may read its old clock for
// up to a real second more, and from the look on it reads the new date
// exactly, however late the look came.
class StationClock
{
public:
    explicit StationClock(QString path)
        : m_path(std::move(path))
    {}

    // The date the clock was set to last.
    const QDateTime &from() const { return m_from; }

    // The environment of a station that runs on this clock.
    void applyTo(StationProcess &station) const
    {
        station.setEnv(QStringLiteral("LD_PRELOAD"), movableClockLibrary());
        station.unsetEnv(QStringLiteral("FAKETIME")); // it would win over the file
        station.setEnv(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), m_path);
        station.setEnv(QStringLiteral("FAKETIME_CACHE_DURATION"), QStringLiteral("0"));
        station.setEnv(QStringLiteral("TZ"), QStringLiteral("UTC"));
    }

    // The date the station's clock starts from (before the station starts).
    bool set(const QDateTime &at) { return write(at, false); }

    // The latest the station's clock can read now: it runs from the last
    // date set, from no earlier than the moment it was set.
    QDateTime latest() const { return m_from.addMSecs(m_since.elapsed() * kSpeed); }

    // Moves the station's clock forward to `at`. Not done (false) when the
    // station's clock might read `at` or more before the library looks at
    // the file: it must never go back.
    bool moveTo(const QDateTime &at) { return write(at, true); }

private:
    // Up to a real second until the library's look, and a second more for
    // the test between its look at latest() and the file's replacement.
    static constexpr qint64 kBeforeTheLookMs = 2000;

    bool write(const QDateTime &at, bool forwardOnly)
    {
        const QByteArray line = '@' + at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1() + " x" +
                                QByteArray::number(kSpeed) + '\n';
        const QString next = m_path + QStringLiteral(".next");
        QFile f(next);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(line) != line.size())
            return false;
        f.close();
        if (f.error() != QFileDevice::NoError)
            return false;
        if (forwardOnly && latest().addMSecs(kBeforeTheLookMs * kSpeed) >= at) {
            f.remove();
            return false;
        }
        // Replaced whole, in one step: the library reads the old line or
        // the new one, and the new clock starts no earlier than now.
        QElapsedTimer since;
        since.start();
        if (std::rename(QFile::encodeName(next).constData(), QFile::encodeName(m_path).constData()) != 0)
            return false;
        m_from = at;
        m_since = since;
        return true;
    }

    QString m_path;
    QDateTime m_from;
    QElapsedTimer m_since;
};

// The date and time of an error file's first record ("DD-MM-YY;hh:mm:ss;"),
// in the station's time zone (UTC here).
QDateTime recordTime(const QByteArray &content)
{
    const QDateTime t =
        QDateTime::fromString(QString::fromLatin1(content.left(17)), QStringLiteral("dd-MM-yy;HH:mm:ss"));
    return QDateTime(t.date().addYears(t.date().year() < 2000 ? 100 : 0), t.time(), QTimeZone::utc());
}

// The error files of the temperature alarm the server got, in order.
QList<QByteArray> temperatureErrorFiles(const HeronStandin &server)
{
    QList<QByteArray> files;
    for (const HeronStandin::Upload &u : server.uploads())
        if (u.name.startsWith("data\\SIM1234") && u.name.endsWith('R') &&
            u.content.contains(";001-001;Temperatur;r;"))
            files.append(u.content);
    return files;
}

// The station's report on a connection after `after` is over: it logged out
// and closed the connection. From then on no transfer of it measures the
// time, so the clock may move.
bool reportOver(const HeronStandin &server, int after)
{
    const int last = server.connectionCount();
    if (last <= after || server.connectionOpen())
        return false;
    for (const HeronStandin::Received &r : server.frames())
        if (r.connection == last && r.payload == "*ENDE*")
            return true;
    return false;
}

} // namespace

// An alarm raised shortly before the tick counter wraps expires one interval
// after it was raised, so the temperature that stays above its maximum is
// raised and filed again then, as far from the wrap; the wrap itself makes
// one interval report.
TEST(TickWrap, AlarmRaisedBeforeTheWrapIsFiledAgainOneIntervalLater)
{
    if (!QFile::exists(movableClockLibrary()))
        GTEST_SKIP() << "libfaketime is missing: the station's tick counter cannot be moved to its wrap";
    QTemporaryDir tmp;
    const QString root = tmp.path();
    std::unique_ptr<StationProcess> station = StationProcess::simulated(root);
    ASSERT_TRUE(station);
    HeronStandin server;
    server.setUploadDir(tmp.filePath(QStringLiteral("uploads")));
    ASSERT_TRUE(server.start());

    QList<QByteArray> values = StationProcess::configValues();
    values[1] = "25"; // Temp-Max
    values[12] = "SIM1234";
    values[13] = "127.0.0.1:" + QByteArray::number(server.port());
    values[15] = "1"; // Alarmintervall: one hour
    station->writeFile(QStringLiteral("r2arodire.cfg"), StationProcess::configFile(values));
    {
        QFile sim(QDir(root).filePath(QStringLiteral("sensor-sim.txt")));
        ASSERT_TRUE(sim.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(sim.write("raw_temp=6780\nraw_humidity=1500\n"), 0); // 27.20 degrees all along
    }
    StationClock clock(tmp.filePath(QStringLiteral("station-clock")));
    const QDateTime start = kWrapAt.addSecs(-kStartLeadS);
    ASSERT_TRUE(clock.set(start));
    clock.applyTo(*station);
    QElapsedTimer real;
    real.start();
    station->start();

    // The station's log: what its reports brought, then what waits.
    const auto log = [&] {
        QByteArray out;
        for (const HeronStandin::Upload &u : server.uploads())
            if (u.name.startsWith("sensorlogfile\\"))
                out += u.content;
        return out + station->file(QStringLiteral("zav_sensor_logfile.log"));
    };

    // The alarm is raised and filed before the wrap.
    ASSERT_TRUE(server.waitUntil([](const HeronStandin &s) { return !temperatureErrorFiles(s).isEmpty(); },
                                 realMs(kStartLeadS * 1000) + kSlackMs))
        << station->output().constData();
    const QDateTime first = recordTime(temperatureErrorFiles(server).first());
    ASSERT_LT(first, kWrapAt) << qPrintable(first.toString(Qt::ISODate));
    ASSERT_TRUE(server.waitUntil([](const HeronStandin &s) { return reportOver(s, 0); }, kSlackMs))
        << log().constData();

    const QByteArray intervalReport = Text8::cp(ReportingTexts::LogIntervalReport);
    EXPECT_FALSE(log().contains(intervalReport)) << log().constData();

    // On to shortly before the wrap, which makes an interval report at once.
    const int beforeWrap = server.connectionCount();
    const bool movedToWrap = clock.moveTo(kWrapAt.addSecs(-kLeadS));
    ASSERT_TRUE(server.waitUntil(
        [&](const HeronStandin &s) { return log().contains(intervalReport) && reportOver(s, beforeWrap); },
        realMs(clock.from().msecsTo(kWrapAt)) + kSlackMs))
        << log().constData();

    // On to shortly before the alarm expires: it was raised after the
    // station's start, so it expires later than one interval after the start.
    // It is filed again then.
    const int afterWrap = server.connectionCount();
    const bool movedToExpiry = clock.moveTo(start.addSecs(3600 - kLeadS));
    ASSERT_TRUE(server.waitUntil([](const HeronStandin &s) { return temperatureErrorFiles(s).size() >= 2; },
                                 realMs(clock.from().msecsTo(first.addSecs(3700))) + kSlackMs))
        << log().constData();
    const QDateTime second = recordTime(temperatureErrorFiles(server).at(1));
    const qint64 apart = first.secsTo(second);
    EXPECT_GE(apart, 3600);
    EXPECT_LE(apart, 3700);

    // Nothing took a move of the clock for a transfer that took too long, a
    // report that was due or a station that hangs. (Once the report is over
    // the log lines it sent are no longer in the station's file.)
    ASSERT_TRUE(server.waitUntil([&](const HeronStandin &s) { return reportOver(s, afterWrap); }, kSlackMs))
        << log().constData();
    const QByteArray all = log();
    EXPECT_EQ(all.count(intervalReport), 1) << all.constData();
    for (const char *text : {ReportingTexts::FrameTooSlow, ReportingTexts::FileTooSlow,
                             ReportingTexts::AlarmCut, SupervisionTexts::DeadlockLog})
        EXPECT_FALSE(all.contains(Text8::cp(text))) << text << "\n" << all.constData();
    for (const HeronStandin::Upload &u : server.uploads())
        EXPECT_FALSE(u.content.contains(Text8::cp(ReportingTexts::LanError))) << u.name.constData();

    std::fprintf(stderr,
                 "error files at %s and %s (%lld s apart), the tick wrapped at %s; the clock %s moved to the "
                 "wrap and %s moved to the expiry; %lld ms real time\n",
                 qPrintable(first.toString(Qt::ISODate)), qPrintable(second.toString(Qt::ISODate)),
                 qlonglong(apart), qPrintable(kWrapAt.toString(Qt::ISODate)), movedToWrap ? "was" : "was not",
                 movedToExpiry ? "was" : "was not", qlonglong(real.elapsed()));
    EXPECT_TRUE(station->shutdown(realMs(30000) + 5000));
}
