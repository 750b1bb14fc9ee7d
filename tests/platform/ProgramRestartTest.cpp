#include "platform/ProgramRestart.h"
#include "platform/UpdateFallback.h"
#include "support/FailingFileCalls.h"
#include "support/FakeFileFacts.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool waitForFile(const QString &path, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(path)) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

template <typename Pred> bool waitUntil(Pred pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

const QByteArray kOldProgram = "#!/bin/sh\necho old > ran\n";
const QByteArray kNewProgram = "#!/bin/sh\necho new > ran\n";

} // namespace

// The detached helper waits for the program to end, then replaces it with a
// complete update in one rename and starts it in the working directory; an
// empty or missing update never replaces the program. A replace that fails
// (the copies cannot be synced, the program's folder is full or read-only)
// replaces nothing either: the helper removes its copies and the update,
// leaves the note of the failed replace (its step and the last line the
// failing command said, printable ASCII, cut to its end) and starts the old
// program.
TEST(DetachedProgramRestart, ReplacesTheProgramOnlyWithACompleteUpdateOnceItEnded)
{
    enum class Folder { Plain, Full, ReadOnly };
    const QByteArray digest(64, 'a');
    const struct
    {
        const char *what;
        bool updatePresent;
        QByteArray update;
        QByteArray ran;
        // A sync first on PATH that fails (as on an I/O error) with this
        // script; none: the system's.
        QByteArray failingSync = {};
        Folder folder = Folder::Plain;
        QByteArray replace = {};   // how the note's replace line starts; none: no note
        QByteArray reasonEnd = {}; // and ends
    } cases[] = {
        {"complete update", true, kNewProgram, "new\n"},
        {"empty update", true, "", "old\n"},
        {"no update", false, "", "old\n"},
        {"copies cannot be synced", true, kNewProgram, "old\n", "exit 1", Folder::Plain,
         "replace=sync: exit status 1", ""},
        {"the failing sync says too much", true, kNewProgram, "old\n",
         "printf 'first line\\nsync: \\033[2J\\303\\274 %0300d\\n' 0 >&2; exit 1", Folder::Plain,
         "replace=sync: ..." + QByteArray(197, '0'), ""},
        {"program's folder full",
         true,
         kNewProgram,
         "old\n",
         {},
         Folder::Full,
         "replace=copy: cp: ",
         ": No space left on device"},
        {"program's folder read-only",
         true,
         kNewProgram,
         "old\n",
         {},
         Folder::ReadOnly,
         "replace=keep: cp: ",
         ": Read-only file system"},
    };
    const QByteArray path = qgetenv("PATH");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedWorkDir dir;
        // The helper finds a sync that fails first.
        QDir().mkpath(dir.file(QStringLiteral("failing")));
        dir.write(QStringLiteral("failing/sync"), "#!/bin/sh\n" + c.failingSync + "\n");
        QFile::setPermissions(dir.file(QStringLiteral("failing/sync")),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        qputenv("PATH", !c.failingSync.isEmpty()
                            ? dir.file(QStringLiteral("failing")).toLocal8Bit() + ":" + path
                            : path);
        // The program in a folder of its own, a small tmpfs where it is to
        // be full or read-only.
        const QString bin = dir.file(QStringLiteral("bin"));
        std::optional<ScopedTmpfs> tmpfs;
        if (c.folder != Folder::Plain) {
            tmpfs.emplace(bin, 64 * 1024);
            if (!tmpfs->mounted())
                GTEST_SKIP() << qPrintable(tmpfs->whyNot());
        }
        QDir().mkpath(bin);
        const QString exe = dir.file(QStringLiteral("bin/program"));
        dir.write(QStringLiteral("bin/program"), kOldProgram);
        QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (c.folder == Folder::Full) {
            ASSERT_TRUE(tmpfs->fill());
        } else if (c.folder == Folder::ReadOnly) {
            ASSERT_TRUE(tmpfs->remountReadOnly());
        }
        if (c.updatePresent)
            dir.write(QStringLiteral("Klimawarte.upd"), c.update); // not executable as received

        // The program that has to end first.
        QProcess program;
        program.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(program.waitForStarted());

        DetachedProgramRestart restart;
        ProgramRestart::Plan plan{
            dir.path(), QStringLiteral("Klimawarte.upd"), exe, program.processId(), 0, 60000, digest};
        ASSERT_EQ(restart.schedule(plan), QString());
        qputenv("PATH", path);
        EXPECT_FALSE(waitForFile(dir.file(QStringLiteral("ran")), 300)); // still running: nothing happens
        EXPECT_EQ(dir.read(QStringLiteral("bin/program")), kOldProgram);

        program.kill();
        program.waitForFinished();
        // The shell makes the file, then the echo writes its line.
        ASSERT_TRUE(waitUntil([&] { return dir.read(QStringLiteral("ran")).endsWith('\n'); }, 10000));
        EXPECT_EQ(dir.read(QStringLiteral("ran")), c.ran);
        const bool replaced = !c.update.isEmpty() && c.replace.isEmpty();
        EXPECT_EQ(dir.read(QStringLiteral("bin/program")), replaced ? kNewProgram : kOldProgram);
        // The previous program stays beside the new one.
        EXPECT_EQ(dir.read(QStringLiteral("bin/program.old")), replaced ? kOldProgram : QByteArray());
        EXPECT_TRUE(QFileInfo(exe).isExecutable());
        EXPECT_EQ(QFileInfo::exists(dir.file(QStringLiteral("Klimawarte.upd"))),
                  c.updatePresent && c.update.isEmpty());
        EXPECT_TRUE(QDir(bin).entryList({QStringLiteral("*.new*")}, QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.new*")}, QDir::Files).isEmpty());
        const QByteArray note = dir.read(QString::fromLatin1(UpdateFallback::NoteFile));
        if (c.replace.isEmpty()) {
            EXPECT_TRUE(note.isNull());
            continue;
        }
        const QByteArrayList lines = note.split('\n');
        ASSERT_EQ(lines.size(), 4) << note.constData();
        EXPECT_EQ(lines[0], "program=" + exe.toLocal8Bit());
        EXPECT_TRUE(lines[1].startsWith(c.replace) && lines[1].endsWith(c.reasonEnd)) << lines[1].constData();
        EXPECT_EQ(lines[2], "update=" + digest);
        EXPECT_EQ(lines[3], "");
        // The station reads it as the note of a failed replace.
        const std::optional<UpdateFallback::Note> read = UpdateFallback::parse(note);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ("replace=" + read->replace, lines[1]);
    }
}

namespace {

// A fake program: it appends its name and process id to "ran" in the working
// directory, then does what `body` says.
QByteArray fakeProgram(const char *name, const QByteArray &body)
{
    return QByteArray("#!/bin/sh\necho \"") + name + " $$\" >> ran\n" + body + "\n";
}

// Whether the restart helper of `dir` still runs (it runs under the name
// klimawarte-restart with the directory among its parameters).
bool helperRunning(const QString &dir)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &e : entries) {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(e));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray cmdline = f.readAll();
        if (cmdline.contains("klimawarte-restart") && cmdline.contains(dir.toLocal8Bit()))
            return true;
    }
    return false;
}

// The names in "ran", in order, and the process ids behind them.
struct Ran
{
    QByteArrayList names;
    QList<qint64> pids;
};
Ran ranIn(const ScopedWorkDir &dir)
{
    Ran out;
    for (const QByteArray &line : dir.read(QStringLiteral("ran")).split('\n')) {
        const QByteArrayList f = line.split(' ');
        if (f.size() != 2)
            continue;
        out.names.append(f[0]);
        out.pids.append(f[1].toLongLong());
    }
    return out;
}

} // namespace

namespace {

// Whether process `pid` runs (exists and is no zombie).
bool running(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

// A new program that fails at once (a status other than 0, or a signal
// other than those of an outside end) gives the previous one back: it is
// put in the program's place and started once with a note for it; a new
// program that ends itself with 0 or is ended by someone else is no
// failure, and one that outlived the window stays whatever happens to it
// later. The previous program is watched by the same rule: when it fails
// too, the note goes, and so does the note of this update that it may have
// added to the record of failed updates; the notes of older updates stay
// there as they were, and a record left empty goes.
TEST(DetachedProgramRestart, PutsThePreviousProgramBackWhenTheNewOneFailsAtOnce)
{
    const QByteArray digest = QByteArray(32, '\x5a').toHex();
    // Two older notes, one with CR LF.
    const QByteArray olderRecord = "program=/p\nstatus=2\nupdate=" + QByteArray(64, 'e') +
                                   "\nprogram=/q\r\nsignal=11\r\nupdate=" + QByteArray(64, 'd') + "\r\n";
    // What the previous program does as the station does at the end of its
    // start: it adds the note to the record of failed updates.
    const QByteArray takesNote = "cat Klimawarte.zurueck >> Klimawarte.defekt; rm Klimawarte.zurueck; ";
    // The same with CR LF line ends, as a record edited elsewhere may have.
    const QByteArray takesNoteCrLf =
        "sed 's/$/\\r/' Klimawarte.zurueck >> Klimawarte.defekt; rm Klimawarte.zurueck; ";
    // Klimawarte.defekt once the helper is done: the older notes it held
    // before (none: no record), or they and the note.
    enum class Record { Older, Note };
    const struct
    {
        const char *what;
        const char *newBody;
        QByteArray oldBody;
        int windowMs;
        QByteArrayList ran;    // who ran, in order
        QByteArray reason;     // the note's reason line; empty: no failure, the new program stays
        bool noteStays = true; // the note is left for the put-back program
        Record record = Record::Older;
        bool runsOn = false;     // the program started last still runs once the helper has ended
        bool crashLater = false; // the sound new program faults after the window
    } cases[] = {
        // The previous program ends itself with 0 here: no failure, the
        // helper is done.
        {"failure status", "exit 3", "exit 0", 10000, {"new", "old"}, "status=3"},
        {"segmentation fault", "kill -SEGV $$", "exit 0", 10000, {"new", "old"}, "signal=11"},
        {"abort", "kill -ABRT $$", "exit 0", 10000, {"new", "old"}, "signal=6"},
        // main returning -1: a status above 128 that is no signal's.
        {"status 255", "exit 255", "exit 0", 10000, {"new", "old"}, "status=255"},
        {"a signal of no outside end", "kill -USR1 $$", "exit 0", 10000, {"new", "old"}, "signal=10"},
        // The previous program is started once: it failing too starts
        // nothing, and the update is not held against.
        {"previous fails too", "exit 3", "exit 1", 10000, {"new", "old"}, "status=3", false},
        {"previous fails after taking the note",
         "exit 3",
         takesNote + "exit 1",
         10000,
         {"new", "old"},
         "status=3",
         false,
         Record::Older},
        {"previous fails after taking the note with CR LF",
         "exit 3",
         takesNoteCrLf + "exit 1",
         10000,
         {"new", "old"},
         "status=3",
         false,
         Record::Older},
        {"previous took the note, then was ended from outside",
         "exit 3",
         takesNote + "kill -TERM $$",
         10000,
         {"new", "old"},
         "status=3",
         false,
         Record::Note},
        {"previous runs past the window",
         "kill -SEGV $$",
         takesNote + "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > sigign; exec sleep 30",
         2000,
         {"new", "old"},
         "signal=11",
         false,
         Record::Note,
         true},
        // A second instance or an orderly end within the window.
        {"ends itself with 0", "exit 0", "exec sleep 30", 10000, {"new"}, ""},
        // Someone ended it: no fault of the program.
        {"ended by SIGTERM", "kill -TERM $$", "exec sleep 30", 10000, {"new"}, ""},
        {"sound, faults after the window",
         "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > sigign; exec sleep 30",
         "exec sleep 30",
         300,
         {"new"},
         "",
         true,
         Record::Older,
         true,
         true},
    };
    // Each case with older notes in the record; one whose previous program
    // takes the note also without a record before.
    QList<std::pair<const std::remove_reference_t<decltype(cases[0])> *, bool>> runs;
    for (const auto &c : cases) {
        runs.append({&c, true});
        if (c.oldBody.startsWith(takesNote))
            runs.append({&c, false});
    }
    for (const auto &[run, older] : runs) {
        const auto &c = *run;
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(older ? "older notes in the record" : "no record before");
        ScopedWorkDir dir;
        const QString exe = dir.file(QStringLiteral("bin-program"));
        const QByteArray oldProgram = fakeProgram("old", c.oldBody);
        const QByteArray newProgram = fakeProgram("new", c.newBody);
        dir.write(QStringLiteral("bin-program"), oldProgram);
        QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        dir.write(QStringLiteral("Klimawarte.upd"), newProgram);
        const QByteArray before = older ? olderRecord : QByteArray();
        if (older)
            dir.write(QStringLiteral("Klimawarte.defekt"), olderRecord);

        // The program that has to end first has ended already.
        QProcess ended;
        ended.start(QStringLiteral("true"));
        ASSERT_TRUE(ended.waitForStarted());
        const qint64 endedPid = ended.processId();
        ended.waitForFinished();

        DetachedProgramRestart restart;
        ProgramRestart::Plan plan{dir.path(), QStringLiteral("Klimawarte.upd"), exe, endedPid, 0, c.windowMs,
                                  digest};
        ASSERT_EQ(restart.schedule(plan), QString());
        auto ranNames = [&] { return ranIn(dir).names; };
        ASSERT_TRUE(waitUntil([&] { return ranNames().size() >= c.ran.size(); }, 10000))
            << ranNames().join(' ').constData();
        ASSERT_TRUE(waitUntil([&] { return !helperRunning(dir.path()); }, 10000));
        EXPECT_EQ(running(ranIn(dir).pids.value(c.ran.size() - 1)), c.runsOn);
        if (c.crashLater) {
            // Past the window the helper is gone; a fault now is no failure of
            // the update.
            ::kill(pid_t(ranIn(dir).pids.value(0)), SIGSEGV);
        }
        QThread::msleep(300); // time for anything that would come after
        const Ran ran = ranIn(dir);
        EXPECT_EQ(ran.names, c.ran);

        const bool putBack = !c.reason.isEmpty();
        EXPECT_EQ(dir.read(QStringLiteral("bin-program")), putBack ? oldProgram : newProgram);
        EXPECT_TRUE(QFileInfo(exe).isExecutable());
        EXPECT_EQ(dir.read(QStringLiteral("bin-program.old")), putBack ? QByteArray() : oldProgram);
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("Klimawarte.upd"))));
        const QByteArray note =
            "program=" + exe.toLocal8Bit() + "\n" + c.reason + "\nupdate=" + digest + "\n";
        EXPECT_EQ(dir.read(QStringLiteral("Klimawarte.zurueck")),
                  putBack && c.noteStays ? note : QByteArray());
        const QByteArray record = c.record == Record::Note ? before + note : before;
        EXPECT_EQ(QFileInfo::exists(dir.file(QStringLiteral("Klimawarte.defekt"))), !record.isEmpty());
        EXPECT_EQ(dir.read(QStringLiteral("Klimawarte.defekt")), record);
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.new*")}, QDir::Files).isEmpty());
        if (c.runsOn) {
            // Like a program the script replaces itself by, the program that
            // runs on does not ignore INT and QUIT.
            bool ok = false;
            const qulonglong ignored = dir.read(QStringLiteral("sigign")).trimmed().toULongLong(&ok, 16);
            EXPECT_TRUE(ok);
            EXPECT_EQ(ignored & ((1u << (SIGINT - 1)) | (1u << (SIGQUIT - 1))), 0u);
        }
        for (qint64 pid : ran.pids)
            ::kill(pid_t(pid), SIGKILL);
    }
}

// A helper that cannot be started says why, in the system's words, so that
// the station can keep running and log it instead of ending for a restart
// that will not come. (A working directory that is gone makes the start
// fail here; a refused fork, as under a process limit, gives "fork: ...".)
TEST(DetachedProgramRestart, SaysWhyTheHelperDidNotStart)
{
    ScopedWorkDir dir;
    QProcess ended; // the program to wait for has ended already
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    ProgramRestart::Plan plan;
    plan.directory = dir.file(QStringLiteral("gone"));
    plan.update = QStringLiteral("Klimawarte.upd");
    plan.executable = dir.file(QStringLiteral("klimawarte"));
    plan.pid = endedPid;
    plan.delayMs = 0;
    EXPECT_EQ(DetachedProgramRestart().schedule(plan), QStringLiteral("chdir: ") + qt_error_string(ENOENT));
}

TEST(DetachedProgramRestart, DelayComesFromTheEnvironment)
{
    qunsetenv("KLIMAWARTE_RESTART_DELAY_MS");
    EXPECT_EQ(DetachedProgramRestart::delayMs(), 216000);
    qputenv("KLIMAWARTE_RESTART_DELAY_MS", "1500");
    EXPECT_EQ(DetachedProgramRestart::delayMs(), 1500);
    qputenv("KLIMAWARTE_RESTART_DELAY_MS", "soon");
    EXPECT_EQ(DetachedProgramRestart::delayMs(), 216000);
    qunsetenv("KLIMAWARTE_RESTART_DELAY_MS");
}

// What a replace that was cut off left beside the program (the temporary
// names of the update's copy and of the kept program, with the helper's
// process id) goes at the next start; the names of a helper that still runs
// and every other file stay.
TEST(DetachedProgramRestart, RemovesWhatACutOffReplaceLeft)
{
    ScopedWorkDir dir;
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted());
    const QString gone = QString::number(ended.processId());
    ended.waitForFinished();
    const QString alive = QString::number(QCoreApplication::applicationPid());
    const struct
    {
        QString name;
        bool removed;
    } cases[] = {
        {"klimawarte.new" + gone, true},
        {"klimawarte.old.new" + gone, true},
        {"klimawarte.new" + alive, false},
        {"klimawarte.old.new" + alive, false},
        {QStringLiteral("klimawarte"), false},
        {QStringLiteral("klimawarte.old"), false},
        {QStringLiteral("klimawarte.new"), false},
        {QStringLiteral("klimawarte.newer"), false},
        {QStringLiteral("klimawarte.new12ab"), false},
        {"klimawarte.new+" + gone, false},
        {"fernblick.new" + gone, false},
        {"klimawarte.upd.new" + gone, false},
    };
    for (const auto &c : cases)
        dir.write(c.name, c.name.toLatin1());
    QDir().mkpath(dir.file("klimawarte.new" + gone + "0")); // a folder is no copy of a replace

    DetachedProgramRestart restart;
    EXPECT_EQ(restart.removeCutOffReplace(dir.file(QStringLiteral("klimawarte"))), QString());
    for (const auto &c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.file(c.name)), !c.removed) << qPrintable(c.name);
    EXPECT_TRUE(QFileInfo(dir.file("klimawarte.new" + gone + "0")).isDir());
}

// A copy that cannot be removed (a read-only folder) stays, and is said.
TEST(DetachedProgramRestart, SaysWhatOfACutOffReplaceItCannotRemove)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ScopedTmpfs folder(tmp.filePath(QStringLiteral("bin")), 1 << 20);
    if (!folder.mounted())
        GTEST_SKIP() << qPrintable(folder.whyNot());
    const QString left = tmp.filePath(QStringLiteral("bin/klimawarte.new4194305")); // beyond every pid
    ScopedWorkDir::writeTo(left, "cut off");
    ASSERT_TRUE(folder.remountReadOnly());
    const QString problem =
        DetachedProgramRestart().removeCutOffReplace(tmp.filePath(QStringLiteral("bin/klimawarte")));
    EXPECT_TRUE(problem.contains(left) && problem.contains(qt_error_string(EROFS))) << qPrintable(problem);
    EXPECT_TRUE(QFileInfo::exists(left));
}

// The folder test does in the program's folder what the replace does and
// leaves nothing there; a folder that cannot take it says the step that
// failed and why.
TEST(DetachedProgramRestart, FolderTestTriesTheReplaceInTheProgramsFolder)
{
    enum class Folder { Plain, Full, ReadOnly };
    const struct
    {
        const char *what;
        Folder folder;
        int syncError; // the probe's sync fails with it
        QString reason;
    } cases[] = {
        {"writable", Folder::Plain, 0, {}},
        {"read-only", Folder::ReadOnly, 0, QStringLiteral("create: ") + qt_error_string(EROFS)},
        {"full", Folder::Full, 0, QStringLiteral("write: ") + qt_error_string(ENOSPC)},
        {"sync fails", Folder::Plain, EIO, QStringLiteral("sync: ") + qt_error_string(EIO)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString bin = tmp.filePath(QStringLiteral("bin"));
        std::optional<ScopedTmpfs> tmpfs;
        if (c.folder != Folder::Plain) {
            tmpfs.emplace(bin, 4 << 20);
            if (!tmpfs->mounted())
                GTEST_SKIP() << qPrintable(tmpfs->whyNot());
        }
        QDir().mkpath(bin);
        const QString exe = QDir(bin).filePath(QStringLiteral("klimawarte"));
        ScopedWorkDir::writeTo(exe, kOldProgram);
        if (c.folder == Folder::Full) {
            ASSERT_TRUE(tmpfs->fill());
        } else if (c.folder == Folder::ReadOnly) {
            ASSERT_TRUE(tmpfs->remountReadOnly());
        }
        const QStringList before = QDir(bin).entryList(QDir::Files | QDir::Hidden);
        {
            ScopedFailingFiles failing;
            failing.calls.match = "klimawarte.new";
            failing.calls.syncError = c.syncError;
            EXPECT_EQ(DetachedProgramRestart().cannotReplace(exe, 1000), c.reason);
        }
        EXPECT_EQ(QDir(bin).entryList(QDir::Files | QDir::Hidden), before);
    }
}

// Beyond the test of the folder, it must have room for the update's copy
// and a margin.
TEST(DetachedProgramRestart, FolderTestAsksForRoomForTheUpdate)
{
    QTemporaryDir tmp;
    const QString bin = tmp.filePath(QStringLiteral("bin"));
    ScopedTmpfs tmpfs(bin, 4 << 20);
    if (!tmpfs.mounted())
        GTEST_SKIP() << qPrintable(tmpfs.whyNot());
    const QString exe = QDir(bin).filePath(QStringLiteral("klimawarte"));
    ScopedWorkDir::writeTo(exe, kOldProgram);
    const qint64 free = tmpfs.freeBytes();
    const qint64 fits = free - DetachedProgramRestart::ReplaceMarginBytes;
    ASSERT_GT(fits, 0);
    DetachedProgramRestart restart;
    EXPECT_EQ(restart.cannotReplace(exe, fits), QString());
    EXPECT_EQ(
        restart.cannotReplace(exe, fits + 1),
        QStringLiteral("%1: %2 bytes free, %3 needed").arg(qt_error_string(ENOSPC)).arg(free).arg(free + 1));
    EXPECT_EQ(tmpfs.freeBytes(), free);
}

namespace {

enum class Who { Root, Nobody };
enum class Flag { None, Immutable, AppendOnly };
// Where the file system tells the flags: statx, only FS_IOC_GETFLAGS, or
// nowhere (FS_IOC_GETFLAGS fails with ENOTTY or EOPNOTSUPP). Only statx is
// set up for real; the others are faked.
enum class Told { Statx, OnlyIoctl, NowhereEnotty, NowhereEopnotsupp };
// Plenty, or room for the update's copy and the margin but not for a copy
// of the program as well.
enum class Room { Plenty, ForTheUpdateOnly };

constexpr uid_t kNobody = 65534;

uid_t uidOf(Who who)
{
    return who == Who::Root ? 0 : kNobody;
}

struct FileSetup
{
    Who owner;
    mode_t mode;
    Flag flag = Flag::None;
};

struct ProgramFileCase
{
    const char *what;
    Who who; // the user the station runs as
    Who folderOwner;
    bool sticky;
    FileSetup program;             // klimawarte
    std::optional<FileSetup> kept; // klimawarte.old
    // The kernel refuses the hard link of the program: another user's
    // program that is not ours to read and write (fs.protected_hardlinks),
    // or an immutable or append-only one.
    bool linkRefused;
    Room room;
    // The reason; %EPERM and %EACCES stand for the system's texts, %ROOM for
    // "No space left on device: <free> bytes free, <update, program and
    // margin> needed".
    const char *reason;
    Told told = Told::Statx;
};

const ProgramFileCase kProgramFileCases[] = {
    // A sticky folder: a rename over another user's file is refused unless
    // the folder is ours or we act as every owner (root).
    {"another user's program in a sticky folder",
     Who::Nobody,
     Who::Root,
     true,
     {Who::Root, 0755},
     {},
     true,
     Room::Plenty,
     "rename over klimawarte of uid 0 in a sticky folder: %EPERM"},
    {"another user's kept program in a sticky folder",
     Who::Nobody,
     Who::Root,
     true,
     {Who::Nobody, 0755},
     FileSetup{Who::Root, 0755},
     false,
     Room::Plenty,
     "rename over klimawarte.old of uid 0 in a sticky folder: %EPERM"},
    {"our program and kept program in a sticky folder",
     Who::Nobody,
     Who::Root,
     true,
     {Who::Nobody, 0755},
     FileSetup{Who::Nobody, 0755},
     false,
     Room::Plenty,
     ""},
    {"another user's programs in our sticky folder",
     Who::Nobody,
     Who::Nobody,
     true,
     {Who::Root, 0755},
     FileSetup{Who::Root, 0755},
     true,
     Room::Plenty,
     ""},
    {"root in another user's sticky folder",
     Who::Root,
     Who::Nobody,
     true,
     {Who::Nobody, 0755},
     FileSetup{Who::Nobody, 0755},
     false,
     Room::Plenty,
     ""},
    // Immutable and append-only files cannot be renamed over, by root
    // either.
    {"immutable program",
     Who::Root,
     Who::Root,
     false,
     {Who::Root, 0755, Flag::Immutable},
     {},
     true,
     Room::Plenty,
     "rename over immutable klimawarte: %EPERM"},
    {"append-only program",
     Who::Root,
     Who::Root,
     false,
     {Who::Root, 0755, Flag::AppendOnly},
     {},
     true,
     Room::Plenty,
     "rename over append-only klimawarte: %EPERM"},
    {"immutable kept program",
     Who::Root,
     Who::Root,
     false,
     {Who::Root, 0755},
     FileSetup{Who::Root, 0755, Flag::Immutable},
     false,
     Room::Plenty,
     "rename over immutable klimawarte.old: %EPERM"},
    {"append-only kept program",
     Who::Root,
     Who::Root,
     false,
     {Who::Root, 0755},
     FileSetup{Who::Root, 0755, Flag::AppendOnly},
     false,
     Room::Plenty,
     "rename over append-only klimawarte.old: %EPERM"},
    // Another user's program cannot be hard-linked (fs.protected_hardlinks):
    // the replace keeps a copy, which must be readable and needs room.
    {"another user's program kept as a copy, no room for it",
     Who::Nobody,
     Who::Nobody,
     false,
     {Who::Root, 0755},
     {},
     true,
     Room::ForTheUpdateOnly,
     "%ROOM with a copy of klimawarte"},
    {"another user's program that we cannot read",
     Who::Nobody,
     Who::Nobody,
     false,
     {Who::Root, 0711},
     {},
     true,
     Room::Plenty,
     "keep a copy of klimawarte: %EACCES"},
    {"our program linked, room for the update only",
     Who::Nobody,
     Who::Nobody,
     false,
     {Who::Nobody, 0755},
     {},
     false,
     Room::ForTheUpdateOnly,
     ""},
    {"root links another user's program, room for the update only",
     Who::Root,
     Who::Root,
     false,
     {Who::Nobody, 0700},
     {},
     false,
     Room::ForTheUpdateOnly,
     ""},
};

// File systems that tell the flags only through FS_IOC_GETFLAGS, or not at
// all (tmpfs before Linux 6.0, some network file systems): faked only.
const ProgramFileCase kFlagsElsewhereCases[] = {
    {"immutable program, told only by FS_IOC_GETFLAGS",
     Who::Root,
     Who::Root,
     false,
     {Who::Root, 0755, Flag::Immutable},
     {},
     true,
     Room::Plenty,
     "rename over immutable klimawarte: %EPERM",
     Told::OnlyIoctl},
    {"append-only kept program, told only by FS_IOC_GETFLAGS",
     Who::Root,
     Who::Root,
     false,
     {Who::Root, 0755},
     FileSetup{Who::Root, 0755, Flag::AppendOnly},
     false,
     Room::Plenty,
     "rename over append-only klimawarte.old: %EPERM",
     Told::OnlyIoctl},
    {"no flags: FS_IOC_GETFLAGS fails with ENOTTY",
     Who::Root,
     Who::Root,
     false,
     {Who::Root, 0755},
     FileSetup{Who::Root, 0755},
     false,
     Room::Plenty,
     "",
     Told::NowhereEnotty},
    {"no flags: FS_IOC_GETFLAGS fails with EOPNOTSUPP",
     Who::Root,
     Who::Root,
     false,
     {Who::Root, 0755},
     FileSetup{Who::Root, 0755},
     false,
     Room::Plenty,
     "",
     Told::NowhereEopnotsupp},
};

// A failed case shows its "what".
void PrintTo(const ProgramFileCase &c, std::ostream *out)
{
    *out << c.what;
}

// Readable names for the table's cases: their "what", letters and digits.
struct ProgramFileCaseName
{
    std::string operator()(const ::testing::TestParamInfo<ProgramFileCase> &info) const
    {
        std::string n = std::to_string(info.index);
        for (const char *c = info.param.what; *c; ++c)
            n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return n;
    }
};

// The program's size where the room counts; a few bytes elsewhere.
constexpr qint64 kProgramBytes = 512 * 1024;

QByteArray programBytes(const ProgramFileCase &c)
{
    return c.room == Room::ForTheUpdateOnly ? kOldProgram.leftJustified(kProgramBytes, '#') : kOldProgram;
}

// The update's size for the case's room, in a folder with `free` bytes free.
qint64 updateBytes(const ProgramFileCase &c, qint64 free)
{
    return c.room == Room::ForTheUpdateOnly
               ? free - DetachedProgramRestart::ReplaceMarginBytes - kProgramBytes / 2
               : 1000;
}

QString expectedReason(const ProgramFileCase &c, qint64 free)
{
    QString reason = QString::fromLatin1(c.reason);
    reason.replace(QStringLiteral("%EPERM"), qt_error_string(EPERM));
    reason.replace(QStringLiteral("%EACCES"), qt_error_string(EACCES));
    reason.replace(QStringLiteral("%ROOM"), QStringLiteral("%1: %2 bytes free, %3 needed")
                                                .arg(qt_error_string(ENOSPC))
                                                .arg(free)
                                                .arg(updateBytes(c, free) + kProgramBytes +
                                                     DetachedProgramRestart::ReplaceMarginBytes));
    return reason;
}

bool readableBy(Who who, const FileSetup &file)
{
    if (who == Who::Root)
        return true;
    return (file.mode & (file.owner == who ? S_IRUSR : S_IROTH)) != 0;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class FolderTestOfTheProgramFile : public ::testing::TestWithParam<ProgramFileCase>
{
};
using FolderTestOfTheProgramFileForReal = FolderTestOfTheProgramFile;

} // namespace

// The folder test asks what the replace does to the program file itself,
// with the facts of each case told by the file calls (another user, another
// owner, a sticky folder, the flags, a refused link, the room), so that the
// decision is tried on every machine; the folder stays as it was.
TEST_P(FolderTestOfTheProgramFile, RefusesWhatTheReplaceOfTheProgramFileCannotDo)
{
    const ProgramFileCase &c = GetParam();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString bin = tmp.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString exe = QDir(bin).filePath(QStringLiteral("klimawarte"));
    const QString kept = exe + QStringLiteral(".old");
    ScopedWorkDir::writeTo(exe, programBytes(c));
    if (c.kept)
        ScopedWorkDir::writeTo(kept, kOldProgram);

    ScopedFileFacts facts;
    const auto told = [&](const FileSetup &file) {
        FakeFileFacts::Facts f;
        f.owner = uidOf(file.owner);
        f.permissions = file.mode;
        const unsigned attribute = file.flag == Flag::Immutable    ? unsigned(STATX_ATTR_IMMUTABLE)
                                   : file.flag == Flag::AppendOnly ? unsigned(STATX_ATTR_APPEND)
                                                                   : 0u;
        f.flagsInStatx = c.told == Told::Statx;
        f.attributes = attribute;
        f.inodeFlags = file.flag == Flag::Immutable    ? FS_IMMUTABLE_FL
                       : file.flag == Flag::AppendOnly ? FS_APPEND_FL
                                                       : 0;
        f.inodeFlagsError = c.told == Told::NowhereEnotty       ? ENOTTY
                            : c.told == Told::NowhereEopnotsupp ? EOPNOTSUPP
                                                                : 0;
        f.readError = readableBy(c.who, file) ? 0 : EACCES;
        return f;
    };
    facts.calls.files[QFile::encodeName(bin)] =
        FakeFileFacts::Facts{uidOf(c.folderOwner), mode_t(c.sticky ? 01777 : 0755)};
    facts.calls.files[QFile::encodeName(exe)] = told(c.program);
    facts.calls.files[QFile::encodeName(exe)].linkError = c.linkRefused ? EPERM : 0;
    if (c.kept)
        facts.calls.files[QFile::encodeName(kept)] = told(*c.kept);
    facts.calls.user = uidOf(c.who);
    facts.calls.everyOwner = c.who == Who::Root;
    const qint64 free = c.room == Room::Plenty ? qint64(1) << 30 : qint64(64) << 20;
    facts.calls.freeBytes = free;

    const QStringList before = entriesOf(bin);
    EXPECT_EQ(DetachedProgramRestart().cannotReplace(exe, updateBytes(c, free)).toStdString(),
              expectedReason(c, free).toStdString());
    EXPECT_EQ(entriesOf(bin).join(QLatin1Char(' ')).toStdString(),
              before.join(QLatin1Char(' ')).toStdString());
}

namespace {

// Sets an inode flag (FS_IOC_SETFLAGS, as chattr +i or +a does) and takes
// it off again at the end, so that the folder can be removed.
class ScopedInodeFlag
{
public:
    ScopedInodeFlag() = default;
    ScopedInodeFlag(const ScopedInodeFlag &) = delete;
    ScopedInodeFlag &operator=(const ScopedInodeFlag &) = delete;
    ~ScopedInodeFlag()
    {
        for (const QByteArray &path : m_set)
            change(path, 0);
    }
    // Empty, or why the flag could not be set.
    QString set(const QString &path, int flag)
    {
        const QByteArray name = QFile::encodeName(path);
        if (!change(name, flag))
            return QStringLiteral("the file system here takes no inode flags (FS_IOC_SETFLAGS: %1)")
                .arg(qt_error_string(errno));
        m_set.append(name);
        return {};
    }

private:
    static bool change(const QByteArray &path, int flag)
    {
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = (flags & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)) | flag;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        const int error = errno;
        ::close(fd);
        errno = error;
        return ok;
    }

    QByteArrayList m_set;
};

// What `run` returns, run in a child process that has become user nobody
// (65534, no groups, no capabilities left); an empty optional when the
// child could not become it, with why in `failure`.
std::optional<QString> asNobody(const std::function<QString()> &run, QString &failure)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        failure = QStringLiteral("pipe: ") + qt_error_string(errno);
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QByteArray said;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            said = "!" + QByteArray(std::strerror(errno));
        else
            said = run().toUtf8();
        const char *data = said.constData();
        qsizetype left = said.size();
        while (left > 0) {
            const ssize_t n = ::write(channel[1], data, size_t(left));
            if (n <= 0)
                break;
            data += n;
            left -= n;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    if (child < 0) {
        failure = QStringLiteral("fork: ") + qt_error_string(errno);
        ::close(channel[0]);
        return std::nullopt;
    }
    QByteArray said;
    char block[512];
    for (;;) {
        const ssize_t n = ::read(channel[0], block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        said.append(block, n);
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (said.startsWith('!')) {
        failure = QStringLiteral("the child could not become user nobody: ") + QString::fromUtf8(said.mid(1));
        return std::nullopt;
    }
    return QString::fromUtf8(said);
}

// Whether every folder above `path` lets other users through.
bool othersReach(const QString &path)
{
    for (QDir dir(path); !dir.isRoot(); dir.cdUp()) {
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(dir.absolutePath()).constData(), &st) != 0 ||
            (st.st_mode & S_IXOTH) == 0)
            return false;
    }
    return true;
}

} // namespace

// The same cases for real: the folder, the program and the kept program
// with their owners, modes and flags (chattr), the station as user nobody
// in a child process that gave up root, with fs.protected_hardlinks as the
// system has it and a small tmpfs where the room counts. Needs root, and
// inode flags on the temporary folder's file system for the flagged cases.
TEST_P(FolderTestOfTheProgramFileForReal, RefusesWhatTheReplaceOfTheProgramFileCannotDo)
{
    const ProgramFileCase &c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "not running as root: the owners, modes and flags cannot be set";
    QFile hardlinks(QStringLiteral("/proc/sys/fs/protected_hardlinks"));
    if (c.linkRefused && c.program.flag == Flag::None &&
        (!hardlinks.open(QIODevice::ReadOnly) || hardlinks.readAll().trimmed() != "1"))
        GTEST_SKIP() << "fs.protected_hardlinks is not 1 here: the link is not refused";

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    if (c.who == Who::Nobody && !othersReach(tmp.path()))
        GTEST_SKIP() << "user nobody cannot reach the temporary folder " << qPrintable(tmp.path());
    const QString bin = tmp.filePath(QStringLiteral("bin"));
    std::optional<ScopedTmpfs> tmpfs;
    if (c.room == Room::ForTheUpdateOnly) {
        tmpfs.emplace(bin, 4 << 20);
        if (!tmpfs->mounted())
            GTEST_SKIP() << qPrintable(tmpfs->whyNot());
    }
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString exe = QDir(bin).filePath(QStringLiteral("klimawarte"));
    const QString kept = exe + QStringLiteral(".old");
    ScopedInodeFlag flags;
    const auto make = [&](const QString &path, const QByteArray &bytes, const FileSetup &file) {
        ScopedWorkDir::writeTo(path, bytes);
        const QByteArray name = QFile::encodeName(path);
        if (::chown(name.constData(), uidOf(file.owner), uidOf(file.owner)) != 0 ||
            ::chmod(name.constData(), file.mode) != 0)
            return QStringLiteral("owner and mode of %1: %2").arg(path, qt_error_string(errno));
        if (file.flag == Flag::None)
            return QString();
        return flags.set(path, file.flag == Flag::Immutable ? FS_IMMUTABLE_FL : FS_APPEND_FL);
    };
    QString problem = make(exe, programBytes(c), c.program);
    if (problem.isEmpty() && c.kept)
        problem = make(kept, kOldProgram, *c.kept);
    if (problem.startsWith(QStringLiteral("the file system")))
        GTEST_SKIP() << qPrintable(problem);
    ASSERT_TRUE(problem.isEmpty()) << qPrintable(problem);
    const QByteArray binName = QFile::encodeName(bin);
    ASSERT_EQ(::chown(binName.constData(), uidOf(c.folderOwner), uidOf(c.folderOwner)), 0);
    ASSERT_EQ(::chmod(binName.constData(), c.sticky ? 01777 : 0755), 0);

    struct statvfs fs
    {
    };
    ASSERT_EQ(::statvfs(binName.constData(), &fs), 0);
    const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    const qint64 bytes = updateBytes(c, free);
    const auto test = [&] { return DetachedProgramRestart().cannotReplace(exe, bytes); };
    const QStringList before = entriesOf(bin);
    if (c.who == Who::Nobody) {
        QString failure;
        const std::optional<QString> reason = asNobody(test, failure);
        ASSERT_TRUE(reason.has_value()) << qPrintable(failure);
        EXPECT_EQ(reason->toStdString(), expectedReason(c, free).toStdString());
    } else {
        EXPECT_EQ(test().toStdString(), expectedReason(c, free).toStdString());
    }
    EXPECT_EQ(entriesOf(bin).join(QLatin1Char(' ')).toStdString(),
              before.join(QLatin1Char(' ')).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Table, FolderTestOfTheProgramFile, ::testing::ValuesIn(kProgramFileCases),
                         ProgramFileCaseName());
INSTANTIATE_TEST_SUITE_P(FlagsElsewhere, FolderTestOfTheProgramFile,
                         ::testing::ValuesIn(kFlagsElsewhereCases), ProgramFileCaseName());
INSTANTIATE_TEST_SUITE_P(Table, FolderTestOfTheProgramFileForReal, ::testing::ValuesIn(kProgramFileCases),
                         ProgramFileCaseName());
