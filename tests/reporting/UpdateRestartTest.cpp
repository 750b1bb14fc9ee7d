#include "reporting/UpdateRestart.h"
#include "common/LocaleFormat.h"
#include "common/Text8.h"
#include "platform/UpdateFallback.h"
#include "reporting/ReportingTexts.h"
#include "station/StationCore.h"
#include "station/StationTexts.h"
#include "support/FailingFileCalls.h"
#include "support/ManualClock.h"
#include "support/RecordingProgramRestart.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>

using namespace ReportingTexts;

// A waiting station update that the restart refuses is removed with one log
// line of its own and causes no restart; the station goes on. Among them an
// update whose head passes but that cannot be read whole (a read error past
// the head): without its digest a failure would not be told again, and it
// would be installed and fall back at every report; and one that the
// program's folder cannot take (the folder is asked with the update's size):
// the restart would only start this program again.
TEST(UpdateRestart, RefusedUpdateIsDroppedWithOneLogLineAndNoRestart)
{
    QFile self(QStringLiteral("/proc/self/exe"));
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray program = self.read(4096); // passes the header check
    const QByteArray digest = QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex();
    const QString reason = QStringLiteral("create: Read-only file system");
    const QByteArray folderLine = Text8::cp(UpdateFolderDropped) + Text8::cp(FolderRefusal) +
                                  Text8::fromQString(QCoreApplication::applicationDirPath()) +
                                  Text8::cp(FolderRefusalReason) + reason.toLatin1() +
                                  Text8::cp(FolderRefusalEnd);
    const struct
    {
        const char *what;
        QByteArray update;
        bool readFails;
        bool failedBefore;
        QByteArray line;
        QString folderRefusal = {};
    } cases[] = {
        {"no program for this machine", QByteArray(4096, '\x7f'), false, false, Text8::cp(UpdateNotRunnable)},
        {"read error past the head", program, true, false, Text8::cp(UpdateUnreadable)},
        {"failed here before", program, false, true, Text8::cp(UpdateFailedBefore)},
        {"program's folder cannot take it", program, false, false, folderLine, reason},
    };
    const QByteArrayList refusals{Text8::cp(UpdateNotRunnable), Text8::cp(UpdateUnreadable),
                                  Text8::cp(UpdateFailedBefore), folderLine};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedWorkDir work;
        work.write(QString::fromLatin1(StationUpdateFile), c.update);
        if (c.failedBefore)
            work.write(QString::fromLatin1(UpdateFallback::FailedUpdateFile),
                       "program=/opt/klima/klimawarte\nstatus=255\nupdate=" + digest + "\n");
        std::optional<ScopedFailingFiles> failing;
        if (c.readFails) {
            failing.emplace();
            failing->calls.match = StationUpdateFile;
            failing->calls.readError = EIO;
            failing->calls.readableBytes = 1000;
        }
        ManualClock clock;
        RecordingView view;
        RecordingProgramRestart restart;
        restart.refusal = c.folderRefusal;
        StationPlatform platform = platformWith(clock);
        platform.restart = &restart;
        StationCore core(view, platform);
        core.mirror.UpdatePending = true;

        EXPECT_FALSE(UpdateRestart(core).run());
        failing.reset();
        EXPECT_FALSE(QFileInfo::exists(work.file(QString::fromLatin1(StationUpdateFile))));
        EXPECT_FALSE(core.mirror.UpdatePending.load());
        EXPECT_TRUE(restart.plans.isEmpty());
        EXPECT_FALSE(core.state.TerminateRequested.load());
        EXPECT_FALSE(core.state.RebootAfterUpdate.load());
        EXPECT_FALSE(QFileInfo::exists(work.file(QString::fromLatin1(RestartScript))));
        const QByteArray log = work.read(QString::fromLatin1(StationTexts::LogFileName));
        for (const QByteArray &refusal : refusals)
            EXPECT_EQ(log.count(" /Sensor/ " + refusal + "\r\n"), refusal == c.line ? 1 : 0)
                << log.constData();
        if (!c.folderRefusal.isEmpty()) {
            ASSERT_EQ(restart.folderTests.size(), 1);
            EXPECT_EQ(restart.folderTests[0].executable, QCoreApplication::applicationFilePath());
            EXPECT_EQ(restart.folderTests[0].bytes, program.size());
        }
    }
    EXPECT_EQ(folderLine, Text8::cp("Update Klimawarte.upd verworfen: Programmordner ") +
                              Text8::fromQString(QCoreApplication::applicationDirPath()) +
                              Text8::cp(" nimmt es nicht auf (create: Read-only file system), bisheriges "
                                        "Programm l\u00e4uft weiter"));
    EXPECT_EQ(
        Text8::cp(UpdateUnreadable),
        Text8::cp("Update Klimawarte.upd nicht lesbar: verworfen, bisheriges Programm l\u00e4uft weiter"));
}

// An update whose replace failed in the program's folder a while ago (a
// fault of the machine: a sync that failed once) is dropped with a line that
// says until when; once that time has passed the same update is installed.
TEST(UpdateRestart, UpdateWhoseReplaceFailedIsHeldBackOnlyForItsTime)
{
    QFile self(QStringLiteral("/proc/self/exe"));
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray program = self.read(4096);
    const QByteArray digest = QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex();
    const QByteArray replace = "sync: sync: error syncing '/opt/klima/klimawarte.new77': Input/output error";

    ScopedWorkDir work;
    ManualClock clock;
    RecordingView view;
    RecordingProgramRestart restart;
    StationPlatform platform = platformWith(clock);
    platform.restart = &restart;
    StationCore core(view, platform);
    const QDateTime failed = clock.localDateTime().addSecs(-60);
    work.write(QString::fromLatin1(UpdateFallback::FailedUpdateFile),
               "program=/opt/klima/klimawarte\nreplace=" + replace +
                   "\nfailed=" + QByteArray::number(failed.toSecsSinceEpoch()) + "\nupdate=" + digest + "\n");
    const QByteArray line = Text8::cp(UpdateHeldBack) + replace + Text8::cp(UpdateHeldBackUntil) +
                            LocaleFormat::dateTime(failed.addSecs(UpdateFallback::ReplaceHoldSeconds)) +
                            Text8::cp(UpdateHeldBackEnd);

    const auto offer = [&] {
        work.write(QString::fromLatin1(StationUpdateFile), program);
        core.mirror.UpdatePending = true;
        return UpdateRestart(core).run();
    };
    // Within the time, up to its last second.
    for (qint64 after : {qint64(0), UpdateFallback::ReplaceHoldSeconds - 61}) {
        SCOPED_TRACE(after);
        clock.setLocalDateTime(failed.addSecs(60 + after));
        EXPECT_FALSE(offer());
        EXPECT_FALSE(QFileInfo::exists(work.file(QString::fromLatin1(StationUpdateFile))));
        EXPECT_TRUE(restart.plans.isEmpty());
        EXPECT_FALSE(core.state.TerminateRequested.load());
    }
    EXPECT_EQ(work.read(QString::fromLatin1(StationTexts::LogFileName)).count(" /Sensor/ " + line + "\r\n"),
              2);

    clock.setLocalDateTime(failed.addSecs(UpdateFallback::ReplaceHoldSeconds));
    EXPECT_TRUE(offer());
    ASSERT_EQ(restart.plans.size(), 1);
    EXPECT_EQ(restart.plans[0].digest, digest);
    EXPECT_TRUE(core.state.TerminateRequested.load());
}
