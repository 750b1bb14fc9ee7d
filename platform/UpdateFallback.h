#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the update restart leaves when a new station program could not run:
// the restart keeps the previous program beside the new one
// (<program>.old), and when the new one fails right after its start it
// puts the previous one back, starts it and leaves a note in the working
// directory; so it does when the update could not be put in the program's
// place (no room, a read-only folder, a sync that failed) and the previous
// program starts again. The program that starts then reads the note once,
// when its start got through, and adds it to the record of the updates that
// failed: an update whose new program failed is never installed again; one
// that could not be put in place failed for a reason of the machine, which
// may pass, and is held back only for ReplaceHoldSeconds. When the previous
// program fails too, the restart removes the note (or its note in the
// record) again: then the machine failed, not the update.
namespace UpdateFallback {

// The previous program, beside the program file.
inline constexpr char KeptProgramSuffix[] = ".old";
// The note of a put-back program, in the working directory; read once at
// the next start.
inline constexpr char NoteFile[] = "Klimawarte.zurueck";
// The record of the updates that failed: their notes one after another,
// the oldest first.
inline constexpr char FailedUpdateFile[] = "Klimawarte.defekt";

// The note's lines, each "key=value" and ended by LF:
//   program=<the program file started again>
//   status=<exit status> or signal=<signal number> of a new program that
//     failed, or replace=<step>: <reason> of an update that could not be put
//     in the program's place (the step of the replace and the last line the
//     failing command wrote, printable ASCII)
//   update=<SHA-256 of the update that failed, 64 lower-case hex digits>
// The restart script writes them under these keys. In the record each note
// ends with its update line, and the note of a replace that failed has
//   failed=<when the program that started again took the note, in seconds
//     since 1970-01-01 UTC>
// before it.
inline constexpr char ProgramKey[] = "program";
inline constexpr char StatusKey[] = "status";
inline constexpr char SignalKey[] = "signal";
inline constexpr char ReplaceKey[] = "replace";
inline constexpr char FailedAtKey[] = "failed";
inline constexpr char UpdateKey[] = "update";

// How long an update whose replace failed is held back: 12 hours. A fault of
// the machine that passes (a disk full for a moment, a sync that failed
// once) lets the sound update in after it; one that lasts costs at most one
// restart in this time.
inline constexpr qint64 ReplaceHoldSeconds = 12 * 3600;

// A note is read only up to this size; a longer one is no note.
inline constexpr qint64 MaxNoteBytes = 4096;
// A replace line's value is no longer; the script cuts what a command said.
inline constexpr int MaxReplaceBytes = 240;
// The record is read up to this size (its end, where the newest notes are);
// a note added to a record that would grow beyond it pushes out the oldest
// notes. That holds some hundreds of notes.
inline constexpr qint64 MaxRecordBytes = 64 * 1024;

struct Note
{
    QByteArray program; // as the script wrote it (the file name's bytes)
    bool signalled = false;
    int code = 0;       // the exit status, or the signal that ended it; 0 when the replace failed
    QByteArray replace; // the step and reason of a replace that failed; empty when the new program ran
    QByteArray update;  // the failed update's digest; empty when the note names none
    // A replace that failed: when its note was taken (seconds since 1970);
    // 0: not known.
    qint64 failedAt = 0;
};

// The note in `bytes`, or nothing when they hold no whole, sound note (or
// more than MaxNoteBytes): a program without control characters, and one
// exit status or signal from 1 to 255 or one replace of "<step>: <reason>"
// (a step of lower-case letters, then printable ASCII, MaxReplaceBytes at
// the most). A digest that is not 64 lower-case hex digits is left out, so
// is a time that is not a number of seconds.
std::optional<Note> parse(const QByteArray &bytes);

struct Taken
{
    std::optional<Note> note; // the note, when there was a sound one
    // Said when the note could not be read, was no note, or could not be
    // kept or removed; empty otherwise.
    QString problem;
    // The reason why the record exists but could not be read (the system's
    // text); empty otherwise. Such a record is kept as it is.
    QString recordUnreadable;
};

// Takes the note of the working directory, once, at `now` (seconds since
// 1970): a sound note that names its update is added to the record of
// failed updates (FailedUpdateFile), unless the record names that update as
// failed in its new program already; the note of a replace that failed
// carries `now` and takes the place of an older one of the same update. The
// record is replaced whole (written, synced, renamed, the folder synced) and
// keeps the notes of older updates; a record that exists but cannot be read
// is left as it is. Then the note is removed, as any other note, an
// unreadable one or garbage. Nothing when there is no note.
Taken takeNote(qint64 now);

// The digest of a file as the note names it (SHA-256, lower-case hex);
// empty when the file cannot be read whole (read through FileCalls).
QByteArray digestOf(const QString &file);

// Why the update of `digest` is not installed at `now` (seconds since 1970).
struct Refusal
{
    bool refused = false;
    // A replace that failed: its step and reason, and until when the update
    // is held back (seconds since 1970). Empty for an update whose new
    // program failed: that one is refused for good.
    QByteArray replace;
    qint64 until = 0;
};

// Whether the record names `digest` as failed in its new program, or as an
// update whose replace failed less than ReplaceHoldSeconds before `now`. A
// replace note from a later time than `now` (the clock was set back since)
// or without its time holds nothing back: that costs one restart at most.
Refusal refusalOf(const QByteArray &digest, qint64 now);
bool failedBefore(const QByteArray &digest, qint64 now);

} // namespace UpdateFallback
