/*
 * Replaces a file by writing the bytes to a temporary file, syncing it, renaming it over the
 * target and syncing the folder. All calls except the rename go through FileCalls::instance(), so
 * a test double can fail them. Result names the first step that failed with its errno.
 */
#include "platform/FileReplace.h"

#include "platform/FileCalls.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

namespace FileReplace {

namespace {

// Retries the open only while a signal interrupts it (EINTR); any other failure returns -1 with
// errno set.
int openRetrying(FileCalls &calls, const char *path, int flags, mode_t mode = 0)
{
    int fd = -1;
    do {
        fd = calls.open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

QString Result::reason() const
{
    if (ok())
        return {};
    // For example, {"sync", ENOSPC} gives "sync: " followed by the system's text for ENOSPC.
    return QString::fromLatin1(step) + QStringLiteral(": ") + qt_error_string(error);
}

Result replaceWhole(const QString &path, const QString &temporary, const QByteArray &bytes)
{
    FileCalls &calls = FileCalls::instance();
    const QByteArray tmp = QFile::encodeName(temporary);
    // O_TRUNC empties a temporary file left by an earlier call.
    const int fd = openRetrying(calls, tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return {"create", errno};

    Result result;
    const char *data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (result.ok() && left > 0) {
        const ssize_t n = calls.write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 counts as EIO, so the loop cannot spin without progress.
        if (n <= 0) {
            result = {"write", n < 0 ? errno : EIO};
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (result.ok() && calls.fdatasync(fd) != 0)
        result = {"sync", errno};
    // Close always runs; its error is kept only when no earlier step failed.
    if (calls.close(fd) != 0 && result.ok())
        result = {"close", errno};
    if (result.ok() && std::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0)
        result = {"rename", errno};
    if (!result.ok()) {
        (void)calls.unlink(tmp.constData());
        return result;
    }
    result = syncFolder(QFileInfo(path).absolutePath());
    // Set even when the folder sync fails, because the rename has already put the new file in
    // place.
    result.replaced = true;
    return result;
}

Result syncFolder(const QString &folder)
{
    FileCalls &calls = FileCalls::instance();
    const int fd =
        openRetrying(calls, QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {"sync folder", errno};
    Result result;
    if (calls.fdatasync(fd) != 0)
        result = {"sync folder", errno};
    (void)calls.close(fd);
    return result;
}

} // namespace FileReplace
