#include "platform/ProgramRestart.h"

#include "platform/FileCalls.h"
#include "platform/FileReplace.h"
#include "platform/UpdateFallback.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr int kDefaultDelayMs = 216000;
// The program gets this long (in steps of 0.1 s) to end; a program that
// does not end by then is ended by the start-up of the new one.
constexpr int kEndWaitSteps = 1200;
// What a failed command of the replace said goes into the note cut to this
// many bytes (its end, where the system's reason stands); the step's name
// and ": " before it fit in the rest of a replace line.
constexpr int kReasonBytes = 200;
static_assert(kReasonBytes + 16 <= UpdateFallback::MaxReplaceBytes);

// The number written in decimal digits only, or nothing.
std::optional<qint64> digitsOnly(const QString &text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text.toLongLong();
}

// Whether process `pid` runs; a number that is no process id is none.
bool running(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The statuses with which the shell's wait reports a program that someone
// else ended (128 + the signal), as a case pattern: no failure of the
// program. wait gives a program's own exit with such a status the same way.
QString outsideEnds()
{
    QStringList statuses;
    for (int signal : {SIGHUP, SIGINT, SIGKILL, SIGTERM})
        statuses.append(QString::number(128 + signal));
    return statuses.join(QLatin1Char('|'));
}

// A file name in a reason of the folder test: printable ASCII (other bytes
// as '?'), at most kShownNameBytes of it (its end, "..." before it).
constexpr int kShownNameBytes = 64;
// A reason of the folder test, as the log shows it: printable ASCII, at
// most this many bytes (its end).
constexpr int kFolderReasonBytes = 199;

QByteArray printableAscii(const QByteArray &bytes, int most)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out.append(c >= ' ' && c <= '~' ? c : '?');
    if (out.size() > most)
        out = "..." + out.right(most - 3);
    return out;
}

QString shownName(const QString &name)
{
    return QString::fromLatin1(printableAscii(QFile::encodeName(name), kShownNameBytes));
}

QString shown(const QString &reason)
{
    return QString::fromLatin1(printableAscii(reason.toUtf8(), kFolderReasonBytes));
}

// What a rename over a file depends on besides the folder itself.
struct ReplacedFile
{
    uid_t owner = 0;
    qint64 size = 0;
    bool immutable = false;
    bool appendOnly = false;
};

// The file at `path` itself (a symbolic link is not followed: a rename
// replaces the link); nothing, with errno, when it cannot be read, ENOENT
// when there is none. Its immutable and append-only flags come from statx,
// or from FS_IOC_GETFLAGS where the file system does not tell them there;
// a file system that has no such flags (or says nothing of them) gives none.
std::optional<ReplacedFile> replacedFile(FileCalls &calls, const QByteArray &path)
{
    struct statx st
    {
    };
    if (calls.statx(path.constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_UID | STATX_SIZE, &st) != 0)
        return std::nullopt;
    ReplacedFile file;
    file.owner = st.stx_uid;
    file.size = qint64(st.stx_size);
    constexpr quint64 flags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if ((st.stx_attributes_mask & flags) == flags) {
        file.immutable = (st.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
        file.appendOnly = (st.stx_attributes & STATX_ATTR_APPEND) != 0;
    } else if (S_ISREG(st.stx_mode)) {
        int inode = 0;
        if (calls.inodeFlags(path.constData(), &inode) == 0) {
            file.immutable = (inode & FS_IMMUTABLE_FL) != 0;
            file.appendOnly = (inode & FS_APPEND_FL) != 0;
        }
    }
    return file;
}

// Why a rename over `file` in the folder `holder` is refused (EPERM), as the
// reason; empty when it is not: an immutable or append-only file, or
// another user's file in a sticky folder that is not ours either, unless
// this process acts as every file's owner (CAP_FOWNER, root).
QString renameRefusal(FileCalls &calls, const struct statx &holder, const ReplacedFile &file,
                      const QString &name)
{
    const QString refused = qt_error_string(EPERM);
    if (file.immutable)
        return QStringLiteral("rename over immutable %1: %2").arg(name, refused);
    if (file.appendOnly)
        return QStringLiteral("rename over append-only %1: %2").arg(name, refused);
    if ((holder.stx_mode & S_ISVTX) != 0) {
        const uid_t me = calls.userId();
        if (file.owner != me && holder.stx_uid != me && !calls.actsAsEveryOwner())
            return QStringLiteral("rename over %1 of uid %2 in a sticky folder: %3")
                .arg(name)
                .arg(file.owner)
                .arg(refused);
    }
    return {};
}

} // namespace

int DetachedProgramRestart::delayMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariable("KLIMAWARTE_RESTART_DELAY_MS").toInt(&ok);
    return ok && ms >= 0 ? ms : kDefaultDelayMs;
}

QString DetachedProgramRestart::script()
{
    // state: the state letter of process $1 in $s, empty once it is gone.
    // watched: runs the program file $exe as a child and watches it for the
    // window; false when it failed within it, with the failure in $reason.
    // The child gets the default INT and QUIT a started program has (a
    // shell lets the programs it starts in the background ignore them), and
    // it runs on past the window.
    // run: runs a command of the replace (the step's name first) in the C
    // locale, so that what it says is ASCII; false when it failed, with
    // "<step>: <the last line it wrote to its error channel>" in $failed,
    // printable ASCII only and no longer than a note line may be.
    // note: leaves the note for the previous program, written to the disk
    // (sync FILE: fsync) before it takes its name, and the folder after. A
    // sync that fails does not hold the note back: without it the previous
    // program would not know the update, and the next report would fetch it
    // and end the program for it again; a note that a power cut left torn
    // is no sound note and is removed at the start.
    // forget: takes the note of this update out of the record of failed
    // updates, which keeps the notes of older ones; the record is replaced
    // whole, synced before its rename, or not at all.
    // The update's copy and the kept program reach the disk before they are
    // renamed into place, and the folder after the renames, so that a power
    // cut leaves a whole program at the program's path. A replace that fails
    // (no room, a read-only folder, a sync that fails) leaves nothing of
    // itself nor the update (it must not fill the disk) and the note for
    // the previous program, which starts again and records the update as
    // failed: a server that keeps offering it does not end the station for
    // it again.
    // The previous program, put back, is watched the same way: when it fails
    // too, the fault is not the update's (a flag file that cannot be written,
    // no display), so the note goes, and with it the update's note in the
    // record when the previous program took the note before it failed; the
    // update may come again.
    return QStringLiteral(
               "pid=$1; delay=$2; dir=$3; update=$4; exe=$5; window=$6; digest=$7\n"
               "keep=$exe%2\n"
               "state() {\n"
               "  s=\n"
               "  { read -r line < \"/proc/$1/stat\"; } 2>/dev/null || return 0\n"
               "  s=${line##*) }; s=${s%% *}\n"
               "}\n"
               "watched() {\n"
               "  defaults=--default-signal=INT,QUIT; launch=\n"
               "  env $defaults true 2>/dev/null && launch=\"env $defaults\"\n"
               "  $launch \"$exe\" &\n"
               "  child=$!\n"
               "  n=0\n"
               "  while [ $n -lt \"$window\" ]; do\n"
               "    state \"$child\"\n"
               "    if [ -z \"$s\" ] || [ \"$s\" = Z ]; then\n"
               "      wait \"$child\"; rc=$?\n"
               "      case $rc in 0|%8) return 0 ;; esac\n"
               "      sig=$((rc - 128)); reason=\"%5=$rc\"\n"
               "      [ $rc -gt 128 ] && kill -l $sig >/dev/null 2>&1 && reason=\"%4=$sig\"\n"
               "      return 1\n"
               "    fi\n"
               "    sleep 0.1; n=$((n+1))\n"
               "  done\n"
               "  return 0\n"
               "}\n"
               "run() {\n"
               "  step=$1; shift\n"
               "  err=$(LC_ALL=C \"$@\" 2>&1 >/dev/null) && return 0\n"
               "  rc=$?\n"
               "  err=$(printf '%s\\n' \"$err\" | tail -n 1 | LC_ALL=C tr -cd ' -~')\n"
               "  [ -n \"$err\" ] || err=\"exit status $rc\"\n"
               "  [ ${#err} -le %12 ] || err=\"...$(printf '%s' \"$err\" | tail -c %13)\"\n"
               "  failed=\"$step: $err\"\n"
               "  return 1\n"
               "}\n"
               "note() {\n"
               "  if printf '%6=%s\\n%s\\n%7=%s\\n' \"$exe\" \"$1\" \"$digest\" 2>/dev/null > \"%3.new\"; "
               "then\n"
               "    sync \"%3.new\"; mv -f \"%3.new\" \"%3\" && sync .\n"
               "  fi 2>/dev/null\n"
               "  rm -f \"%3.new\"\n"
               "}\n"
               "forget() {\n"
               "  [ -n \"$digest\" ] && awk -v gone=\"%7=$digest\" '\n"
               "      { sub(/\\r$/, \"\") } $0 == gone { found = 1 }\n"
               "      END { exit !found }' \"%9\" 2>/dev/null || return 0\n"
               "  { awk -v gone=\"%7=$digest\" '\n"
               "      { kept = kept $0 \"\\n\"; line = $0; sub(/\\r$/, \"\", line) }\n"
               "      line ~ /^%7=/ { if (line != gone) printf \"%s\", kept; kept = \"\" }\n"
               "      END { printf \"%s\", kept }' \"%9\" > \"%9.new\" && sync \"%9.new\" &&\n"
               "    if [ -s \"%9.new\" ]; then mv -f \"%9.new\" \"%9\"; else rm -f \"%9.new\" \"%9\"; fi &&\n"
               "    sync .; } 2>/dev/null || rm -f \"%9.new\"\n"
               "}\n"
               "n=0\n"
               "while [ $n -lt %1 ]; do\n"
               "  state \"$pid\"\n"
               "  { [ -z \"$s\" ] || [ \"$s\" = Z ]; } && break\n"
               "  sleep 0.1; n=$((n+1))\n"
               "done\n"
               "sleep \"$delay\"\n"
               "cd \"$dir\" || exit 1\n"
               "if [ -f \"$update\" ] && [ -s \"$update\" ]; then\n"
               "  new=\"$exe%10$$\"; old=\"$keep%10$$\"; folder=$(dirname -- \"$exe\")\n"
               "  if { run keep ln -T \"$exe\" \"$old\" || run keep cp -pT \"$exe\" \"$old\"; } &&\n"
               "     run copy cp \"$update\" \"$new\" && run chmod chmod +x \"$new\" &&\n"
               "     run sync sync \"$new\" \"$old\" &&\n"
               "     run rename mv -fT \"$old\" \"$keep\" && run rename mv -f \"$new\" \"$exe\"; then\n"
               "    sync \"$folder\"\n"
               "    rm -f \"$update\"\n"
               "    watched && exit 0\n"
               "    if mv -f \"$keep\" \"$exe\"; then sync \"$folder\"; else exe=$keep; fi\n"
               "    note \"$reason\"\n"
               "    watched && exit 0\n"
               "    rm -f \"%3\"\n"
               "    forget\n"
               "    exit 0\n"
               "  fi\n"
               "  rm -f \"$new\" \"$old\" \"$update\"\n"
               "  note \"%11=$failed\"\n"
               "fi\n"
               "exec \"$exe\"\n")
        .arg(kEndWaitSteps)
        .arg(QLatin1String(UpdateFallback::KeptProgramSuffix), QLatin1String(UpdateFallback::NoteFile),
             QLatin1String(UpdateFallback::SignalKey), QLatin1String(UpdateFallback::StatusKey),
             QLatin1String(UpdateFallback::ProgramKey), QLatin1String(UpdateFallback::UpdateKey),
             outsideEnds(), QLatin1String(UpdateFallback::FailedUpdateFile), QLatin1String(ReplaceSuffix))
        .arg(QLatin1String(UpdateFallback::ReplaceKey))
        .arg(kReasonBytes)
        .arg(kReasonBytes - 3);
}

QString DetachedProgramRestart::removeCutOffReplace(const QString &executable)
{
    const QFileInfo program(executable);
    const QDir folder = program.absoluteDir();
    const QString suffix = QLatin1String(ReplaceSuffix);
    const QStringList prefixes{program.fileName() + suffix,
                               program.fileName() + QLatin1String(UpdateFallback::KeptProgramSuffix) +
                                   suffix};
    QStringList problems;
    const QStringList names =
        folder.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        for (const QString &prefix : prefixes) {
            if (!name.startsWith(prefix))
                continue;
            const std::optional<qint64> pid = digitsOnly(name.mid(prefix.size()));
            if (!pid || running(*pid))
                continue;
            const QString path = folder.filePath(name);
            if (::unlink(QFile::encodeName(path).constData()) != 0) {
                const int error = errno;
                problems.append(QStringLiteral("cannot remove %1, left by a replace that was cut off: %2")
                                    .arg(path, qt_error_string(error)));
            }
        }
    }
    return problems.join(QStringLiteral("; "));
}

QString DetachedProgramRestart::cannotReplace(const QString &executable, qint64 bytes)
{
    const QString program = QFileInfo(executable).absoluteFilePath();
    const QString pid = QString::number(::getpid());
    const QString suffix = QLatin1String(ReplaceSuffix) + pid;
    const QString probe = program + suffix;
    const QString kept = program + QLatin1String(UpdateFallback::KeptProgramSuffix);
    const QString second = kept + suffix;
    const QByteArray secondName = QFile::encodeName(second);
    FileCalls &calls = FileCalls::instance();

    FileReplace::Result result;
    const int fd = calls.open(secondName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        result = {"create", errno};
    } else {
        (void)calls.close(fd);
        result = FileReplace::replaceWhole(second, probe, QByteArray(ProbeBytes, '\0'));
        // The probe, renamed, or the second file when it was not.
        if (calls.unlink(secondName.constData()) != 0 && result.ok())
            result = {"remove", errno};
    }
    if (!result.ok())
        return shown(result.reason());

    // The program file itself: the replace renames over it and over the
    // kept program, and keeps it by a hard link or else a copy.
    const QByteArray programName = QFile::encodeName(program);
    const QString programShown = shownName(QFileInfo(program).fileName());
    const QString keptShown = shownName(QFileInfo(kept).fileName());
    const QString folder = QFileInfo(program).absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    const std::optional<ReplacedFile> current = replacedFile(calls, programName);
    if (!current) {
        const int error = errno;
        return shown(QStringLiteral("stat %1: %2").arg(programShown, qt_error_string(error)));
    }
    const std::optional<ReplacedFile> previous = replacedFile(calls, QFile::encodeName(kept));
    if (!previous && errno != ENOENT) {
        const int error = errno;
        return shown(QStringLiteral("stat %1: %2").arg(keptShown, qt_error_string(error)));
    }
    struct statx holder
    {
    };
    if (calls.statx(folderName.constData(), 0, STATX_MODE | STATX_UID, &holder) != 0)
        return shown(FileReplace::Result{"stat folder", errno}.reason());
    const QString refusal = renameRefusal(calls, holder, *current, programShown);
    if (!refusal.isEmpty())
        return shown(refusal);
    if (previous) {
        const QString keptRefusal = renameRefusal(calls, holder, *previous, keptShown);
        if (!keptRefusal.isEmpty())
            return shown(keptRefusal);
    }

    // The link under the kept program's temporary name, as the replace makes
    // it; where it is refused (another user's program with
    // fs.protected_hardlinks, a link count at its limit) the replace keeps a
    // copy, which must be readable and needs room.
    bool copy = false;
    if (calls.link(programName.constData(), secondName.constData()) == 0) {
        if (calls.unlink(secondName.constData()) != 0)
            return shown(FileReplace::Result{"remove", errno}.reason());
    } else {
        copy = true;
        const int source = calls.open(programName.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (source < 0) {
            const int error = errno;
            return shown(QStringLiteral("keep a copy of %1: %2").arg(programShown, qt_error_string(error)));
        }
        (void)calls.close(source);
    }

    struct statvfs fs
    {
    };
    if (calls.statvfs(folderName.constData(), &fs) != 0)
        return shown(FileReplace::Result{"statvfs", errno}.reason());
    const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    const qint64 needed = std::max<qint64>(bytes, 0) + (copy ? current->size : 0) + ReplaceMarginBytes;
    if (free < needed) {
        const QString room =
            QStringLiteral("%1: %2 bytes free, %3 needed").arg(qt_error_string(ENOSPC)).arg(free).arg(needed);
        return shown(copy ? room + QStringLiteral(" with a copy of ") + programShown : room);
    }
    return {};
}

QString DetachedProgramRestart::schedule(const Plan &plan)
{
    const QString delay = QStringLiteral("%1.%2")
                              .arg(plan.delayMs / 1000)
                              .arg(plan.delayMs % 1000, 3, 10, QLatin1Char('0'));
    QProcess helper;
    helper.setProgram(QStringLiteral("/bin/sh"));
    helper.setArguments({QStringLiteral("-c"), script(), QStringLiteral("klimawarte-restart"),
                         QString::number(plan.pid), delay, plan.directory, plan.update, plan.executable,
                         QString::number(std::max(0, plan.windowMs) / 100),
                         QString::fromLatin1(plan.digest)});
    helper.setWorkingDirectory(plan.directory);
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.setStandardOutputFile(QProcess::nullDevice());
    helper.setStandardErrorFile(QProcess::nullDevice());
    if (helper.startDetached())
        return {};
    // QProcess words the step that failed and the system's reason; a reason
    // is always given.
    const QString reason = helper.errorString();
    return reason.isEmpty() ? QStringLiteral("helper not started") : reason;
}
