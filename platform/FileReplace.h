#pragma once

#include <QByteArray>
#include <QString>

// Replacing a small file whole, so that the new bytes are on the disk before
// they take the file's place: they are written to a temporary file beside
// it, synced, renamed over the file in one step, and the folder is synced
// after the rename. A power cut leaves the old file or the new one, never a
// cut one, and never loses the rename once the call returned.
namespace FileReplace {

// The step that failed and its errno; no step when all went through.
struct Result
{
    const char *step = nullptr; // "create", "write", "sync", "close", "rename", "sync folder"
    int error = 0;
    // The new bytes took the file's place: all went through, or only the
    // folder's sync after the rename failed (the new file is in place, and
    // only a power cut before the folder reaches the disk may yet undo it).
    bool replaced = false;

    bool ok() const { return step == nullptr; }
    // "<step>: <the system's text of the error>"; empty when all went through.
    QString reason() const;
};

// Replaces (or creates) `path` with `bytes` through the file `temporary` in
// the same folder; a temporary file that a failed step left is removed. The
// file calls go through FileCalls.
Result replaceWhole(const QString &path, const QString &temporary, const QByteArray &bytes);

// Syncs the folder itself, so that the names made or changed in it reach
// the disk.
Result syncFolder(const QString &folder);

} // namespace FileReplace
