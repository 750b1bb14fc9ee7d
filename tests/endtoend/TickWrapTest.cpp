#include "endtoend/StationProcess.h"

#include "HeronStandin.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>

// The real station on a clock whose millisecond tick counter starts again at
// 0 a few minutes after the station's start, as it does after 49.7 days of a
// machine's uptime. The station's clock (libfaketime) begins at a date whose
// milliseconds since 1970 are a multiple of 2^32 less kWrapAfterS seconds:
// the tick the station reads (those milliseconds, taken to 32 bits) wraps at
// that date plus kWrapAfterS. It runs twenty times faster than real time, so
// that an alarm interval of one hour takes three minutes.
namespace {

constexpr int kSpeed = 20;
constexpr qint64 kWrapAfterS = 300;
// 375 x 2^32 ms after 1970 is a whole second: 2021-01-14 08:25:36 UTC.
const QDateTime kWrapAt = QDateTime::fromSecsSinceEpoch(375LL * (qint64(1) << 32) / 1000, QTimeZone::utc());

int realMs(qint64 stationMs)
{
    return int(stationMs / kSpeed);
}

// The date and time of an error file's first record ("DD-MM-YY;hh:mm:ss;"),
// in the station's time zone (UTC here).
QDateTime recordTime(const QByteArray &content)
{
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(content.left(17)), QStringLiteral("dd-MM-yy;HH:mm:ss"));
    return QDateTime(t.date().addYears(t.date().year() < 2000 ? 100 : 0), t.time(), QTimeZone::utc());
}

// The error files of the temperature alarm the server got, in order.
QList<QByteArray> temperatureErrorFiles(const HeronStandin &server)
{
    QList<QByteArray> files;
    for (const HeronStandin::Upload &u : server.uploads())
        if (u.name.startsWith("data\\SIM1234") && u.name.endsWith('R') && u.content.contains(";001-001;Temperatur;r;"))
            files.append(u.content);
    return files;
}

} // namespace

// An alarm raised shortly before the tick counter wraps expires one interval
// after it was raised, so the temperature that stays above its maximum is
// raised and filed again then, as far from the wrap; the wrap itself makes
// one interval report.
TEST(TickWrap, AlarmRaisedBeforeTheWrapIsFiledAgainOneIntervalLater)
{
    if (!QFile::exists(StationProcess::fasterClockLibrary()))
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
    const QDateTime start = kWrapAt.addSecs(-kWrapAfterS);
    station->setEnv(QStringLiteral("TZ"), QStringLiteral("UTC"));
    station->setEnv(QStringLiteral("FAKETIME"),
                    QStringLiteral("@%1 x%2").arg(start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))).arg(kSpeed));
    QElapsedTimer real;
    real.start();
    station->start();

    // The alarm is raised and filed before the wrap.
    ASSERT_TRUE(server.waitUntil([](const HeronStandin &s) { return !temperatureErrorFiles(s).isEmpty(); },
                                 realMs(kWrapAfterS * 1000 / 2)))
        << station->output().constData();
    const QDateTime first = recordTime(temperatureErrorFiles(server).first());
    ASSERT_LT(first, kWrapAt) << qPrintable(first.toString(Qt::ISODate));

    // The station's log: what its reports brought, then what waits.
    const auto log = [&] {
        QByteArray out;
        for (const HeronStandin::Upload &u : server.uploads())
            if (u.name.startsWith("sensorlogfile\\"))
                out += u.content;
        return out + station->file(QStringLiteral("zav_sensor_logfile.log"));
    };
    const QByteArray intervalReport("!!Intervallmeldung!");
    EXPECT_FALSE(log().contains(intervalReport)) << log().constData();
    // The wrap makes an interval report at once.
    EXPECT_TRUE(StationProcess::waitUntil([&] { return log().contains(intervalReport); },
                                          realMs((kWrapAfterS + 60) * 1000)))
        << log().constData();

    // One interval after it was raised the alarm has expired and is filed
    // again.
    ASSERT_TRUE(server.waitUntil([](const HeronStandin &s) { return temperatureErrorFiles(s).size() >= 2; },
                                 realMs((3600 + 600) * 1000)))
        << log().constData();
    const QDateTime second = recordTime(temperatureErrorFiles(server).at(1));
    const qint64 apart = first.secsTo(second);
    EXPECT_GE(apart, 3600);
    EXPECT_LE(apart, 3700);
    std::fprintf(stderr, "error files at %s and %s (%lld s apart), the tick wrapped at %s; %lld ms real time\n",
                 qPrintable(first.toString(Qt::ISODate)), qPrintable(second.toString(Qt::ISODate)),
                 qlonglong(apart), qPrintable(kWrapAt.toString(Qt::ISODate)), qlonglong(real.elapsed()));
    EXPECT_TRUE(station->shutdown(realMs(30000) + 5000));
}
