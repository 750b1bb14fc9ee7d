#include "platform/UpdateFallback.h"

#include "platform/FileCalls.h"
#include "platform/FileReplace.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UpdateFallback {

namespace {

constexpr int kDigestHexDigits = 64;
constexpr int kDigestBlockBytes = 65536;

// A number of at most `digits` decimal digits and nothing else; -1 otherwise.
qint64 decimal(const QByteArray &text, int digits)
{
    if (text.isEmpty() || text.size() > digits)
        return -1;
    for (char c : text)
        if (c < '0' || c > '9')
            return -1;
    return text.toLongLong();
}

// 1 to 255 in decimal digits only; 0 otherwise.
int code(const QByteArray &text)
{
    const qint64 n = decimal(text, 3);
    return n >= 1 && n <= 255 ? int(n) : 0;
}

// Seconds since 1970 in decimal digits only; 0 otherwise.
qint64 seconds(const QByteArray &text)
{
    return std::max<qint64>(decimal(text, 18), 0);
}

bool printable(const QByteArray &text)
{
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return false;
    }
    return true;
}

bool digest(const QByteArray &text)
{
    if (text.size() != kDigestHexDigits)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// "<step>: <reason>": a step of lower-case letters, a reason of printable
// ASCII, no longer than MaxReplaceBytes together.
bool replaceFailure(const QByteArray &text)
{
    if (text.size() > MaxReplaceBytes)
        return false;
    const qsizetype colon = text.indexOf(": ");
    if (colon <= 0 || colon + 2 >= text.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i < colon ? !(c >= 'a' && c <= 'z') : !(c >= 0x20 && c <= 0x7E))
            return false;
    }
    return true;
}

bool updateLine(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line.startsWith(QByteArray(UpdateKey) + '=');
}

// The whole file when it is no longer than a note may be; nothing when it
// cannot be read or is longer.
std::optional<QByteArray> readSmall(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.read(MaxNoteBytes + 1);
    if (f.error() != QFileDevice::NoError || bytes.size() > MaxNoteBytes)
        return std::nullopt;
    return bytes;
}

QString fileName(const char *name)
{
    return QString::fromLatin1(name);
}

// A file of the working directory as a message names it.
QString shown(const char *name)
{
    return QFileInfo(fileName(name)).absoluteFilePath();
}

// A sound note that names its update as the record keeps it.
QByteArray recorded(const Note &note)
{
    const QByteArray how = !note.replace.isEmpty() ? QByteArray(ReplaceKey) + '=' + note.replace
                           : note.signalled ? QByteArray(SignalKey) + '=' + QByteArray::number(note.code)
                                            : QByteArray(StatusKey) + '=' + QByteArray::number(note.code);
    const QByteArray failedAt = !note.replace.isEmpty() && note.failedAt > 0
                                    ? QByteArray(FailedAtKey) + '=' + QByteArray::number(note.failedAt) + '\n'
                                    : QByteArray();
    return QByteArray(ProgramKey) + '=' + note.program + '\n' + how + '\n' + failedAt + UpdateKey + '=' +
           note.update + '\n';
}

// The record as read: its sound notes, or why it exists and cannot be read.
struct Record
{
    QList<Note> notes;
    QString unreadable;
};

// The sound notes of the record that name their update, oldest first, as
// the record keeps them; its last MaxRecordBytes are read. What is no such
// note (garbage, a note cut at the start of what was read, lines after the
// last update line) is passed over. No notes when there is no record; when
// there is one that cannot be read, the reason.
Record recordedNotes()
{
    FileCalls &calls = FileCalls::instance();
    int fd = -1;
    do {
        fd = calls.open(FailedUpdateFile, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ENOENT ? Record{} : Record{{}, qt_error_string(errno)};
    const auto failed = [&calls, fd](int error) {
        (void)calls.close(fd);
        return Record{{}, qt_error_string(error)};
    };
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return failed(errno);
    if (!S_ISREG(st.st_mode))
        return failed(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    const bool cut = st.st_size > MaxRecordBytes;
    if (cut && ::lseek(fd, st.st_size - MaxRecordBytes, SEEK_SET) < 0)
        return failed(errno);
    QByteArray bytes(MaxRecordBytes, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = calls.read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(errno);
        if (n == 0)
            break;
        got += n;
    }
    (void)calls.close(fd);
    bytes.truncate(got);
    // What is read from the middle of a line is no line.
    if (cut)
        bytes.remove(0, bytes.indexOf('\n') + 1);
    QList<Note> notes;
    QByteArray note;
    for (const QByteArray &line : bytes.split('\n')) {
        note += line + '\n';
        // A note ends with its update line.
        if (!updateLine(line))
            continue;
        const std::optional<Note> sound = parse(note);
        if (sound && !sound->update.isEmpty())
            notes.append(*sound);
        note.clear();
    }
    return {notes, {}};
}

} // namespace

std::optional<Note> parse(const QByteArray &bytes)
{
    if (bytes.size() > MaxNoteBytes)
        return std::nullopt;
    Note note;
    int seenProgram = 0;
    int seenHow = 0;
    int seenUpdate = 0;
    bool soundHow = false;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            return std::nullopt;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key == ProgramKey) {
            ++seenProgram;
            note.program = value;
        } else if (key == StatusKey || key == SignalKey) {
            ++seenHow;
            note.signalled = key == SignalKey;
            note.code = code(value);
            soundHow = note.code != 0;
        } else if (key == ReplaceKey) {
            ++seenHow;
            note.replace = value;
            soundHow = replaceFailure(value);
        } else if (key == FailedAtKey) {
            note.failedAt = seconds(value);
        } else if (key == UpdateKey) {
            ++seenUpdate;
            note.update = digest(value) ? value : QByteArray();
        }
        // Other keys are left to later versions of the script.
    }
    if (seenProgram != 1 || seenHow != 1 || !soundHow || seenUpdate > 1 || note.program.isEmpty() ||
        !printable(note.program))
        return std::nullopt;
    return note;
}

Taken takeNote(qint64 now)
{
    const QString noteName = fileName(NoteFile);
    const QFileInfo info(noteName);
    if (!info.exists() && !info.isSymLink())
        return {};
    Taken taken;
    const std::optional<QByteArray> bytes = readSmall(noteName);
    if (bytes)
        taken.note = parse(*bytes);
    if (!taken.note)
        taken.problem = QStringLiteral("%1 is unreadable or no note of a put-back program; it is removed")
                            .arg(shown(NoteFile));
    if (taken.note && !taken.note->replace.isEmpty())
        taken.note->failedAt = now;

    const auto problem = [&taken](const QString &why) {
        taken.problem = taken.problem.isEmpty() ? why : taken.problem + QStringLiteral("; ") + why;
    };
    if (taken.note && !taken.note->update.isEmpty()) {
        const Note &note = *taken.note;
        const Record record = recordedNotes();
        const auto same = [&](const Note &n) { return n.update == note.update; };
        // A record that cannot be read is kept: written over, it would lose
        // the updates it names, and they would be installed again.
        if (!record.unreadable.isEmpty()) {
            taken.recordUnreadable = record.unreadable;
            problem(
                QStringLiteral("cannot read %1 (%2); it is kept as it is, without the note of %3: the same "
                               "update may be installed again")
                    .arg(shown(FailedUpdateFile), record.unreadable, shown(NoteFile)));
        } else if (std::none_of(record.notes.begin(), record.notes.end(),
                                [&](const Note &n) { return same(n) && n.replace.isEmpty(); })) {
            // Added behind the notes of the record, whose oldest go when it
            // would grow beyond its bound; an older note of a replace of the
            // same update that failed goes, this one holds it back from
            // now. The record is replaced whole, so a power cut leaves the
            // old one or the new one.
            QByteArrayList notes;
            for (const Note &n : record.notes)
                if (!same(n))
                    notes.append(recorded(n));
            notes.append(recorded(note));
            qsizetype size = 0;
            for (const QByteArray &n : notes)
                size += n.size();
            while (size > MaxRecordBytes && notes.size() > 1)
                size -= notes.takeFirst().size();
            const FileReplace::Result kept =
                FileReplace::replaceWhole(fileName(FailedUpdateFile),
                                          fileName(FailedUpdateFile) + QStringLiteral(".new"), notes.join());
            if (kept.replaced && !kept.ok())
                problem(QStringLiteral("%1 added to %2, but %3: a power cut may yet undo it")
                            .arg(shown(NoteFile), shown(FailedUpdateFile), kept.reason()));
            else if (!kept.ok())
                problem(QStringLiteral("cannot add %1 to %2: %3; the same update may be installed again")
                            .arg(shown(NoteFile), shown(FailedUpdateFile), kept.reason()));
        }
    }
    if (!QFile::remove(noteName))
        problem(QStringLiteral("cannot remove %1; it is read again at the next start").arg(shown(NoteFile)));
    return taken;
}

QByteArray digestOf(const QString &file)
{
    FileCalls &calls = FileCalls::instance();
    const int fd = calls.open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block(kDigestBlockBytes, Qt::Uninitialized);
    ssize_t n = 0;
    while ((n = calls.read(fd, block.data(), size_t(block.size()))) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            calls.close(fd);
            return {};
        }
        hash.addData(QByteArrayView(block.constData(), n));
    }
    calls.close(fd);
    return hash.result().toHex();
}

Refusal refusalOf(const QByteArray &digest, qint64 now)
{
    if (digest.isEmpty())
        return {};
    Refusal refusal;
    for (const Note &note : recordedNotes().notes) {
        if (note.update != digest)
            continue;
        if (note.replace.isEmpty())
            return {true, {}, 0};
        // Held back from the failure on, for its time; a time ahead of now
        // (a clock set back) holds nothing back.
        if (note.failedAt > 0 && note.failedAt <= now && now - note.failedAt < ReplaceHoldSeconds)
            refusal = {true, note.replace, note.failedAt + ReplaceHoldSeconds};
    }
    return refusal;
}

bool failedBefore(const QByteArray &digest, qint64 now)
{
    return refusalOf(digest, now).refused;
}

} // namespace UpdateFallback
