// The update restart: once a station update waits in its place, the
// scripts that replace and start the program are written, the identifier
// copy makes the new program report at once, and the program ends.

#include "reporting/UpdateRestart.h"

#include "common/LocaleFormat.h"
#include "common/StationConfigFormat.h"
#include "common/Text8.h"
#include "platform/ProgramHeader.h"
#include "platform/ProgramRestart.h"
#include "platform/ServiceStore.h"
#include "platform/UpdateFallback.h"
#include "reporting/ReportingHelpers.h"
#include "reporting/ReportingTexts.h"
#include "station/LogFile.h"
#include "station/ServiceControl.h"
#include "station/StartupTexts.h"
#include "station/StationConfigFile.h"
#include "station/StationCore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

using namespace ReportingTexts;
using namespace ReportingHelpers;

constexpr int kRestartTickMs = 10;
constexpr int kRestartOffsetSeconds = 216; // 0.0025 days
constexpr int kTimerPauseMs = 50;

bool writeWhole(const QString &file, const QByteArray &bytes)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The explicit flush: a commit whose last write failed in the buffer
    // would otherwise put an empty or cut file in place (seen with a full
    // disk).
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace

UpdateRestart::UpdateRestart(StationCore &core)
    : m_core(core)
{
}

QByteArray UpdateRestart::RestartBatch(const QByteArray &dir)
{
    return "cd " + dir + "\r\n" + "del " + dir + "\\Klimawarte.exe\r\n" + "ren Klimawarte.upd Klimawarte.exe\r\n"
           + dir + "\\Klimawarte.exe\r\n" + "exit\r\n";
}

QByteArray UpdateRestart::JobAtBatch(const QByteArray &dir, const QTime &now)
{
    const QTime at = now.addSecs(kRestartOffsetSeconds); // wraps past midnight
    return "AT " + LocaleFormat::longTime(at) + " /interactive \"" + dir + "\\restart.bat\"\r\n";
}

QByteArray UpdateRestart::FolderRefusal(StationCore &core, qint64 bytes)
{
    ProgramRestart *restart = core.platform().restart;
    if (!restart)
        return {};
    const QString executable = QCoreApplication::applicationFilePath();
    const QString reason = restart->cannotReplace(executable, bytes);
    if (reason.isEmpty())
        return {};
    const QString folder = QDir::toNativeSeparators(QFileInfo(executable).absolutePath());
    return cp(ReportingTexts::FolderRefusal) + Text8::fromQString(folder) + cp(FolderRefusalReason) +
           Text8::fromQString(reason) + cp(FolderRefusalEnd);
}

bool UpdateRestart::run()
{
    if (!m_core.mirror.UpdatePending.load())
        return false;
    StationState &s = m_core.state;
    const StationPlatform &platform = m_core.platform();

    // An update that is refused is dropped with a log line, and this
    // program goes on.
    const auto drop = [this](const QByteArray &why) {
        QFile::remove(name(StationUpdateFile));
        m_core.mirror.UpdatePending = false;
        WriteLogLine(m_core, why);
        return false;
    };
    // An update that cannot run here would leave no program at all.
    if (!ProgramHeader::runsHere(name(StationUpdateFile)))
        return drop(cp(UpdateNotRunnable));
    // An update that cannot be read whole has no digest: after a failure
    // nothing would tell it again, and it would be installed and fall back
    // at every report.
    const QByteArray digest = UpdateFallback::digestOf(name(StationUpdateFile));
    if (digest.isEmpty())
        return drop(cp(UpdateUnreadable));
    // The same update as one that could not run here before: its restart
    // would only end in the previous program again. One that could not be
    // put in the program's place failed for a reason of the machine: it is
    // held back for a while, then taken again.
    const QDateTime now = m_core.clock().localDateTime();
    const UpdateFallback::Refusal before = UpdateFallback::refusalOf(digest, now.toSecsSinceEpoch());
    if (before.refused && before.replace.isEmpty())
        return drop(cp(UpdateFailedBefore));
    if (before.refused) {
        const QDateTime until = now.addSecs(before.until - now.toSecsSinceEpoch());
        return drop(cp(UpdateHeldBack) + before.replace + cp(UpdateHeldBackUntil) +
                    LocaleFormat::dateTime(until) + cp(UpdateHeldBackEnd));
    }
    // A folder that cannot take the update (asked again: it may have changed
    // since the update was asked for, or the update itself filled the disk)
    // would only have the restart start this program again, and the next
    // report fetch the update again.
    if (const QByteArray refusal = FolderRefusal(m_core, QFileInfo(name(StationUpdateFile)).size());
        !refusal.isEmpty())
        return drop(cp(UpdateFolderDropped) + refusal);

    // 1, 2
    const QByteArray dir = currentDirectory();
    writeWhole(name(RestartScript), RestartBatch(dir)); // a failure is not reported

    // 3: the identifier copy makes the new program report at once.
    QByteArray copy;
    QString copyName;
    {
        SharedDataLock lock(m_core.semaphore);
        copy = StationConfigFileBytes(m_core.config);
        copyName = StationConfigFitsLines(m_core.config) ? StationIdCopyFileName(m_core.config.StationId)
                                                         : QString();
    }
    if (copyName.isEmpty() || !writeWhole(copyName, copy)) {
        m_core.onGui([](StationView &v) { v.Timer1Status(false); });
        m_core.sleep(kTimerPauseMs);
        m_core.onGui([this](StationView &v) {
            v.Timer1Status(true);
            m_core.notify(cp(RestartWriteError));
        });
    }

    // Why the restart did not come about: the helper that replaces and
    // starts the program could not be started. Empty once it is scheduled.
    QString notStarted;
    bool controlWritten = false;
    bool asked = false; // the platform's scheduler answered
    try {
        // 4: the service host restarts a service itself; it learns why.
        if (platform.service) {
            const QByteArray display = ServiceControl::ReadServiceValue(*platform.service, ServiceDisplayName);
            if (Text8::upper(display) == ServiceHostName) {
                ServiceControl::WriteServiceControl(*platform.service, ControlUpdate);
                controlWritten = true;
            }
        }
        // 5
        writeWhole(name(ScheduleScript), JobAtBatch(dir, m_core.clock().localDateTime().time()));
        // 6: jobat.bat has no interpreter here; the platform's scheduler
        // does what it and restart.bat do.
        if (platform.restart) {
            ProgramRestart::Plan plan;
            plan.directory = QDir::currentPath();
            plan.update = name(StationUpdateFile);
            plan.executable = QCoreApplication::applicationFilePath();
            plan.pid = QCoreApplication::applicationPid();
            plan.delayMs = platform.restartDelayMs;
            plan.digest = digest;
            notStarted = platform.restart->schedule(plan);
            asked = true;
        }
        // 7: the next supervision tick ends the program.
        if (notStarted.isEmpty()) {
            s.TerminateRequested = true;
            s.RebootAfterUpdate = true;
            m_core.onGui([](StationView &v) { v.rearmTimer1(kRestartTickMs); });
        }
    } catch (...) {
        // Before the platform's scheduler answered, nothing is known to
        // start the program again. Otherwise the tick ends the program at
        // its regular interval.
        if (platform.restart && !asked)
            notStarted = QStringLiteral("exception before the helper's start");
        if (notStarted.isEmpty()) {
            s.RebootAfterUpdate = true;
            s.TerminateRequested = true;
        }
    }
    if (notStarted.isEmpty())
        return true;

    // Ending now would leave no program at all (nothing starts it again):
    // this one goes on, and the update goes as a refused one does. It is
    // not recorded as failed: a later offer of it is restarted as usual once
    // the helper can start (the process limit, the memory may be back).
    // The scripts go with it: restart.bat would delete the program and find
    // no update to put in its place. The identifier copy stays; it holds the
    // configuration in force, and the next report sends it as after a
    // change of the configuration. The service host no longer waits for an
    // update.
    QFile::remove(name(RestartScript));
    QFile::remove(name(ScheduleScript));
    if (controlWritten)
        ServiceControl::WriteServiceControl(*platform.service, StartupTexts::Running);
    return drop(cp(UpdateFolderDropped) + cp(RestartNotStarted) + Text8::fromQString(notStarted) +
                cp(FolderRefusalEnd));
}
