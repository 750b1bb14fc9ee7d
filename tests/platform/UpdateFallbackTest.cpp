#include "platform/UpdateFallback.h"
#include "support/FailingFileCalls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace {

const QByteArray kDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"; // of "abc"
const QByteArray kOtherDigest = QByteArray(64, 'e');
// The time of the tests' takes and looks, in seconds since 1970.
constexpr qint64 kNow = 1765000000;

} // namespace

// The note of a put-back program is taken once: a sound one that names its
// update is added to the record of failed updates behind the older notes,
// anything else (no whole note, garbage, too long, unreadable) is removed
// and said, and never hurts.
TEST(UpdateFallback, NoteIsTakenOnceAndRecordsTheFailedUpdate)
{
    const QByteArray olderRecord = "program=/p\nstatus=2\nupdate=" + kOtherDigest + "\n";
    // Takes the note `bytes` (a folder in its place when null) beside an
    // older record; checks that the record gains `recorded` (none: nothing)
    // and that a second take finds nothing.
    auto take = [&](const QByteArray &bytes, const QByteArray &recorded) {
        ScopedWorkDir dir;
        const QString note = dir.file(QString::fromLatin1(UpdateFallback::NoteFile));
        dir.write(QString::fromLatin1(UpdateFallback::FailedUpdateFile), olderRecord);
        const bool folder = bytes.isNull();
        if (folder)
            EXPECT_TRUE(QDir().mkpath(note));
        else
            dir.write(QString::fromLatin1(UpdateFallback::NoteFile), bytes);
        const UpdateFallback::Taken taken = UpdateFallback::takeNote(kNow);
        EXPECT_EQ(QFileInfo::exists(note), folder); // a folder cannot be removed as a note
        EXPECT_EQ(dir.read(QString::fromLatin1(UpdateFallback::FailedUpdateFile)), olderRecord + recorded);
        EXPECT_EQ(UpdateFallback::failedBefore(kDigest, kNow), !recorded.isEmpty());
        EXPECT_TRUE(UpdateFallback::failedBefore(kOtherDigest, kNow));
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.new")}).isEmpty());
        if (!folder) {
            const UpdateFallback::Taken again = UpdateFallback::takeNote(kNow);
            EXPECT_FALSE(again.note.has_value());
            EXPECT_TRUE(again.problem.isEmpty());
        }
        return taken;
    };

    const QByteArray replace =
        "copy: cp: error writing '/opt/klima/klimawarte.new4242': No space left on device";
    const struct
    {
        const char *what;
        QByteArray note;
        QByteArray how;    // the line of the exit, signal or replace as the record keeps it
        QByteArray update; // the digest taken; a note without one is not kept
    } sound[] = {
        {"signal", "program=/opt/klima/klimawarte\nsignal=11\nupdate=" + kDigest + "\n", "signal=11",
         kDigest},
        {"status, CR LF, a key of a later script",
         "program=/opt/klima/klimawarte\r\nstatus=3\r\nreason=later\r\nupdate=" + kDigest + "\r\n",
         "status=3", kDigest},
        {"replace that failed",
         "program=/opt/klima/klimawarte\nreplace=" + replace + "\nupdate=" + kDigest + "\n",
         "replace=" + replace + "\nfailed=" + QByteArray::number(kNow), kDigest},
        {"no digest", "program=/opt/klima/klimawarte\nstatus=1\nupdate=\n", "status=1", {}},
        {"digest that is none", "program=/opt/klima/klimawarte\nstatus=1\nupdate=ABC\n", "status=1", {}},
    };
    for (const auto &c : sound) {
        SCOPED_TRACE(c.what);
        const UpdateFallback::Taken taken =
            take(c.note, c.update.isEmpty()
                             ? QByteArray()
                             : "program=/opt/klima/klimawarte\n" + c.how + "\nupdate=" + c.update + "\n");
        ASSERT_TRUE(taken.note.has_value());
        EXPECT_EQ(taken.note->program, "/opt/klima/klimawarte");
        const bool replaced = c.how.startsWith("replace=");
        EXPECT_EQ(taken.note->replace, replaced ? replace : QByteArray());
        EXPECT_EQ(taken.note->failedAt, replaced ? kNow : 0);
        EXPECT_EQ(taken.note->signalled, c.how.startsWith("signal="));
        EXPECT_EQ(taken.note->code, replaced ? 0 : c.how.mid(c.how.indexOf('=') + 1).toInt());
        EXPECT_EQ(taken.note->update, c.update);
        EXPECT_TRUE(taken.problem.isEmpty()) << qPrintable(taken.problem);
    }

    const struct
    {
        const char *what;
        QByteArray note; // null: a folder in the note's place
    } refused[] = {
        {"status 0", "program=/opt/klima/klimawarte\nstatus=0\nupdate=" + kDigest + "\n"},
        {"status beyond 255", "program=/p\nstatus=256\n"},
        {"status and signal", "program=/p\nstatus=1\nsignal=11\n"},
        {"status and replace", "program=/p\nstatus=1\nreplace=sync: exit status 1\n"},
        {"two replaces", "program=/p\nreplace=sync: exit status 1\nreplace=sync: exit status 1\n"},
        {"replace without reason", "program=/p\nreplace=sync\n"},
        {"replace with an empty reason", "program=/p\nreplace=sync: \n"},
        {"replace of a step that is no word", "program=/p\nreplace=Sync 2: failed\n"},
        {"replace with a control character", "program=/p\nreplace=sync: \x1b[2J\n"},
        {"replace beyond ASCII", "program=/p\nreplace=sync: \xfc\n"},
        {"replace beyond its bound",
         "program=/p\nreplace=sync: " + QByteArray(UpdateFallback::MaxReplaceBytes - 5, 'x') + "\n"},
        {"no program", "status=1\n"},
        {"control character in the program", "program=/p\x1b[2J\nstatus=1\n"},
        {"a line without key", "program=/p\nstatus=1\ngarbage\n"},
        {"cut", "program=/opt/kli"},
        {"garbage", QByteArray::fromHex("7f454c460201010000003dff0a")},
        {"too long",
         "program=/p\nsignal=11\nupdate=" + kDigest + "\n" + QByteArray(UpdateFallback::MaxNoteBytes, '\n')},
        {"unreadable (a folder)", QByteArray()},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        const UpdateFallback::Taken taken = take(c.note, {});
        EXPECT_FALSE(taken.note.has_value());
        EXPECT_FALSE(taken.problem.isEmpty());
        if (c.note.isNull()) {
            EXPECT_TRUE(taken.problem.contains(QStringLiteral("cannot remove"))) << qPrintable(taken.problem);
        }
    }
    EXPECT_TRUE(UpdateFallback::parse("program=/p\nreplace=sync: " +
                                      QByteArray(UpdateFallback::MaxReplaceBytes - 6, 'x') + "\n")
                    .has_value()); // at the bound
}

namespace {

QByteArray noteOf(char digit)
{
    return "program=/opt/klima/klimawarte\nsignal=11\nupdate=" + QByteArray(64, digit) + "\n";
}

} // namespace

// The record keeps the note of every failed update, oldest first, and never
// one update twice; a record that would grow beyond its bound loses its
// oldest notes, and of a longer one (not of this program's making) only the
// end counts.
TEST(UpdateFallback, RecordKeepsEveryFailedUpdateWithinItsBound)
{
    ScopedWorkDir dir;
    const QString record = QString::fromLatin1(UpdateFallback::FailedUpdateFile);
    const QString noteFile = QString::fromLatin1(UpdateFallback::NoteFile);
    const auto take = [&](const QByteArray &note) {
        dir.write(noteFile, note);
        const UpdateFallback::Taken taken = UpdateFallback::takeNote(kNow);
        EXPECT_TRUE(taken.note.has_value());
        EXPECT_TRUE(taken.problem.isEmpty()) << qPrintable(taken.problem);
        EXPECT_FALSE(QFileInfo::exists(dir.file(noteFile)));
    };
    take(noteOf('a'));
    take(noteOf('b'));
    take(noteOf('a')); // the same update failed again
    EXPECT_EQ(dir.read(record), noteOf('a') + noteOf('b'));
    for (char digit : {'a', 'b'})
        EXPECT_TRUE(UpdateFallback::failedBefore(QByteArray(64, digit), kNow));
    EXPECT_FALSE(UpdateFallback::failedBefore(QByteArray(64, 'c'), kNow));

    // A record at its bound: the next note pushes out the oldest.
    const auto numbered = [](qsizetype i) { return QByteArray::number(i).rightJustified(64, '0'); };
    const auto notes = [&](qsizetype count) {
        QByteArray out;
        for (qsizetype i = 0; i < count; ++i)
            out += "program=/opt/klima/klimawarte\nsignal=11\nupdate=" + numbered(i) + "\n";
        return out;
    };
    const qsizetype fit = UpdateFallback::MaxRecordBytes / noteOf('0').size();
    const QByteArray full = notes(fit);
    dir.write(record, full);
    take(noteOf('f'));
    const QByteArray bounded = dir.read(record);
    EXPECT_LE(bounded.size(), UpdateFallback::MaxRecordBytes);
    EXPECT_EQ(bounded, full.mid(noteOf('0').size()) + noteOf('f'));
    EXPECT_FALSE(UpdateFallback::failedBefore(numbered(0), kNow));
    EXPECT_TRUE(UpdateFallback::failedBefore(numbered(1), kNow));
    EXPECT_TRUE(UpdateFallback::failedBefore(QByteArray(64, 'f'), kNow));

    // Twice the bound, made elsewhere: its beginning is not read; the note
    // the bound cuts is passed over, the next one counts.
    dir.write(record, notes(2 * fit));
    ASSERT_EQ(2 * fit * noteOf('0').size() - UpdateFallback::MaxRecordBytes, fit * noteOf('0').size() - 16);
    EXPECT_FALSE(UpdateFallback::failedBefore(numbered(fit - 1), kNow));
    EXPECT_TRUE(UpdateFallback::failedBefore(numbered(fit), kNow));
    EXPECT_TRUE(UpdateFallback::failedBefore(numbered(2 * fit - 1), kNow));

    // A record that cannot be replaced stays as it was, and so says the
    // take; the note goes.
    dir.write(record, noteOf('a'));
    {
        ScopedFailingFiles failing;
        failing.calls.match = QByteArray(UpdateFallback::FailedUpdateFile) + ".new";
        failing.calls.spaceLeft = 10;
        dir.write(noteFile, noteOf('b'));
        const UpdateFallback::Taken taken = UpdateFallback::takeNote(kNow);
        EXPECT_TRUE(taken.problem.contains(QStringLiteral("write: ") + qt_error_string(ENOSPC)))
            << qPrintable(taken.problem);
    }
    EXPECT_EQ(dir.read(record), noteOf('a'));
    EXPECT_FALSE(QFileInfo::exists(dir.file(noteFile)));
    EXPECT_FALSE(QFileInfo::exists(dir.file(record + QStringLiteral(".new"))));
}

TEST(UpdateFallback, DigestIsTheUpdatesSha256AndARecordOfGarbageMatchesNothing)
{
    ScopedWorkDir dir;
    dir.write(QStringLiteral("Klimawarte.upd"), "abc");
    EXPECT_EQ(UpdateFallback::digestOf(QStringLiteral("Klimawarte.upd")), kDigest);
    // A program is read in more than one piece.
    const QByteArray big = QByteArray(300000, 'x') + "end";
    dir.write(QStringLiteral("big.upd"), big);
    EXPECT_EQ(UpdateFallback::digestOf(QStringLiteral("big.upd")),
              QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(UpdateFallback::digestOf(QStringLiteral("missing.upd")).isEmpty());
    // A file that cannot be read whole has none: a read error at once or
    // past its head.
    for (qint64 readable : {0, 100000}) {
        SCOPED_TRACE(readable);
        ScopedFailingFiles failing;
        failing.calls.match = "big.upd";
        failing.calls.readError = EIO;
        failing.calls.readableBytes = readable;
        EXPECT_TRUE(UpdateFallback::digestOf(QStringLiteral("big.upd")).isEmpty());
    }

    EXPECT_FALSE(UpdateFallback::failedBefore(kDigest, kNow)); // no record
    dir.write(QString::fromLatin1(UpdateFallback::FailedUpdateFile), "\xff\xfe garbage " + kDigest);
    EXPECT_FALSE(UpdateFallback::failedBefore(kDigest, kNow));
    dir.write(QString::fromLatin1(UpdateFallback::FailedUpdateFile),
              "program=/p\nsignal=11\nupdate=" + kDigest + "\n");
    EXPECT_TRUE(UpdateFallback::failedBefore(kDigest, kNow));
    EXPECT_FALSE(UpdateFallback::failedBefore(QByteArray(), kNow)); // an update that could not be read
}

// An update whose replace failed failed for a reason of the machine (a disk
// full for a moment, a sync that failed once): it is held back from when
// the note was taken for its time, then taken again. The same failure again
// holds it back anew from then; a failure of its new program holds it back
// for good. A replace note without its time (of an older build) or from
// later than now (a clock set back since) holds nothing back.
TEST(UpdateFallback, ReplaceThatFailedHoldsTheUpdateBackForItsTimeOnly)
{
    ScopedWorkDir dir;
    const QString record = QString::fromLatin1(UpdateFallback::FailedUpdateFile);
    const qint64 hold = UpdateFallback::ReplaceHoldSeconds;
    const QByteArray replace = "sync: sync: error syncing '/opt/klima/klimawarte.new77': Input/output error";
    const QByteArray replaceNote =
        "program=/opt/klima/klimawarte\nreplace=" + replace + "\nupdate=" + kDigest + "\n";
    const auto take = [&](const QByteArray &note, qint64 at) {
        dir.write(QString::fromLatin1(UpdateFallback::NoteFile), note);
        const UpdateFallback::Taken taken = UpdateFallback::takeNote(at);
        EXPECT_TRUE(taken.note.has_value());
        EXPECT_TRUE(taken.problem.isEmpty()) << qPrintable(taken.problem);
    };
    const auto recordedAt = [&](qint64 at) {
        return "program=/opt/klima/klimawarte\nreplace=" + replace + "\nfailed=" + QByteArray::number(at) +
               "\nupdate=" + kDigest + "\n";
    };
    // Refused at each of `refused`, taken at each of `taken`.
    const auto check = [&](std::initializer_list<qint64> refused, std::initializer_list<qint64> taken) {
        for (qint64 at : refused)
            EXPECT_TRUE(UpdateFallback::failedBefore(kDigest, at)) << at - kNow;
        for (qint64 at : taken)
            EXPECT_FALSE(UpdateFallback::failedBefore(kDigest, at)) << at - kNow;
    };
    dir.write(record, noteOf('a'));

    take(replaceNote, kNow);
    EXPECT_EQ(dir.read(record), noteOf('a') + recordedAt(kNow));
    check({kNow, kNow + 1, kNow + hold - 1}, {kNow - 1, kNow + hold, kNow + 40 * hold});
    const UpdateFallback::Refusal refusal = UpdateFallback::refusalOf(kDigest, kNow + 60);
    EXPECT_TRUE(refusal.refused);
    EXPECT_EQ(refusal.replace, replace);
    EXPECT_EQ(refusal.until, kNow + hold);
    EXPECT_TRUE(
        UpdateFallback::failedBefore(QByteArray(64, 'a'), kNow + 40 * hold)); // an older one, for good

    // Taken again after the hold, and the replace failed again: one note,
    // held back from the second failure.
    take(replaceNote, kNow + hold + 300);
    EXPECT_EQ(dir.read(record), noteOf('a') + recordedAt(kNow + hold + 300));
    check({kNow + hold + 300, kNow + 2 * hold + 299}, {kNow + 2 * hold + 300});

    // Then the new program ran and failed: held back for good, and a later
    // failed replace does not shorten that.
    const QByteArray crashed = "program=/opt/klima/klimawarte\nsignal=11\nupdate=" + kDigest + "\n";
    take(crashed, kNow + 3 * hold);
    EXPECT_EQ(dir.read(record), noteOf('a') + crashed);
    take(replaceNote, kNow + 4 * hold);
    EXPECT_EQ(dir.read(record), noteOf('a') + crashed);
    check({kNow - 1, kNow + 4 * hold, kNow + 400 * hold}, {});
    EXPECT_TRUE(UpdateFallback::refusalOf(kDigest, kNow).replace.isEmpty());

    // Records of other makes: a replace note without its time, CR LF lines,
    // a time that is no number.
    const struct
    {
        const char *what;
        QByteArray record;
        bool refusedAtNow;
    } others[] = {
        {"no time", "program=/p\nreplace=" + replace + "\nupdate=" + kDigest + "\n", false},
        {"CR LF",
         "program=/p\r\nreplace=" + replace + "\r\nfailed=" + QByteArray::number(kNow - 10) +
             "\r\nupdate=" + kDigest + "\r\n",
         true},
        {"time no number", "program=/p\nreplace=" + replace + "\nfailed=-5\nupdate=" + kDigest + "\n", false},
    };
    for (const auto &c : others) {
        SCOPED_TRACE(c.what);
        dir.write(record, c.record);
        EXPECT_EQ(UpdateFallback::failedBefore(kDigest, kNow), c.refusedAtNow);
    }
}

// A record that exists but cannot be read is kept as it is: written over
// with the new note alone, it would forget the updates it names, and they
// would be installed again. A record whose replace went through but whose
// folder could not be synced holds the note, and the take says so, not that
// the update may be installed again.
TEST(UpdateFallback, RecordThatCannotBeReadIsKeptAndOneNotSyncedIsInPlace)
{
    ScopedWorkDir dir;
    const QString record = QString::fromLatin1(UpdateFallback::FailedUpdateFile);
    const QString noteFile = QString::fromLatin1(UpdateFallback::NoteFile);
    const QByteArray older = noteOf('a') + noteOf('b');
    const struct
    {
        const char *what;
        int openError;
        int readError;
    } unreadable[] = {
        {"cannot be opened", EACCES, 0},
        {"read error", 0, EIO},
    };
    for (const auto &c : unreadable) {
        SCOPED_TRACE(c.what);
        dir.write(record, older);
        dir.write(noteFile, noteOf('c'));
        UpdateFallback::Taken taken;
        {
            ScopedFailingFiles failing;
            failing.calls.match = UpdateFallback::FailedUpdateFile;
            failing.calls.openError = c.openError;
            failing.calls.readError = c.readError;
            taken = UpdateFallback::takeNote(kNow);
        }
        EXPECT_EQ(dir.read(record), older);
        ASSERT_TRUE(taken.note.has_value());
        const QString reason = qt_error_string(c.openError != 0 ? c.openError : c.readError);
        EXPECT_EQ(taken.recordUnreadable, reason);
        EXPECT_TRUE(taken.problem.contains(reason)) << qPrintable(taken.problem);
        EXPECT_FALSE(QFileInfo::exists(dir.file(noteFile)));
        EXPECT_FALSE(QFileInfo::exists(dir.file(record + QStringLiteral(".new"))));
    }

    dir.write(record, older);
    dir.write(noteFile, noteOf('c'));
    UpdateFallback::Taken taken;
    {
        ScopedFailingFiles failing;
        failing.calls.match = QFile::encodeName(dir.path());
        failing.calls.folderSyncError = EIO;
        taken = UpdateFallback::takeNote(kNow);
    }
    EXPECT_EQ(dir.read(record), older + noteOf('c'));
    EXPECT_TRUE(taken.recordUnreadable.isEmpty());
    EXPECT_TRUE(taken.problem.contains(QStringLiteral("sync folder: ") + qt_error_string(EIO)))
        << qPrintable(taken.problem);
    EXPECT_FALSE(taken.problem.contains(QStringLiteral("installed again"))) << qPrintable(taken.problem);
}
