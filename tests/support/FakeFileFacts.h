#pragma once

#include "platform/FileCalls.h"

#include <QByteArray>

#include <cerrno>
#include <map>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// File calls that tell chosen facts, as another machine or another user
// would see them: the owner, permissions and immutable or append-only flags
// of chosen files (the flags through statx, or only through
// FS_IOC_GETFLAGS, or from neither), a hard link or an open for reading of
// such a file that is refused, the user the process is and whether it acts
// as every file's owner, and the room left. The files themselves are real;
// whatever is not chosen goes to the system.
class FakeFileFacts : public FileCalls
{
public:
    struct Facts
    {
        std::optional<uid_t> owner;
        std::optional<mode_t> permissions; // the bits beside the file type (07777)
        unsigned attributes = 0;           // STATX_ATTR_IMMUTABLE, STATX_ATTR_APPEND
        // Where the flags are told: statx, else FS_IOC_GETFLAGS (its flags,
        // or the error it fails with: ENOTTY, EOPNOTSUPP).
        bool flagsInStatx = true;
        int inodeFlags = 0;
        int inodeFlagsError = 0;
        int linkError = 0; // a hard link of the file fails with it
        int readError = 0; // opening it for reading fails with it
    };
    // By path, as the caller passes it.
    std::map<QByteArray, Facts> files;
    uid_t user = ::geteuid();
    bool everyOwner = false;
    // The room left in every folder; none: the system's.
    std::optional<qint64> freeBytes;

    int open(const char *path, int flags, mode_t mode) override
    {
        const Facts *facts = find(path);
        if (facts && facts->readError != 0 && (flags & O_ACCMODE) == O_RDONLY) {
            errno = facts->readError;
            return -1;
        }
        return FileCalls::open(path, flags, mode);
    }
    int link(const char *from, const char *to) override
    {
        const Facts *facts = find(from);
        if (facts && facts->linkError != 0) {
            errno = facts->linkError;
            return -1;
        }
        return FileCalls::link(from, to);
    }
    int statvfs(const char *path, struct statvfs *out) override
    {
        if (FileCalls::statvfs(path, out) != 0)
            return -1;
        if (freeBytes) {
            out->f_frsize = 1;
            out->f_bsize = 4096;
            out->f_bavail = fsblkcnt_t(*freeBytes);
        }
        return 0;
    }
    int statx(const char *path, int flags, unsigned mask, struct statx *out) override
    {
        if (FileCalls::statx(path, flags, mask, out) != 0)
            return -1;
        if (const Facts *facts = find(path)) {
            if (facts->owner)
                out->stx_uid = *facts->owner;
            if (facts->permissions)
                out->stx_mode = (out->stx_mode & S_IFMT) | *facts->permissions;
            constexpr unsigned flagBits = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
            out->stx_attributes &= ~quint64(flagBits);
            out->stx_attributes_mask &= ~quint64(flagBits);
            if (facts->flagsInStatx) {
                out->stx_attributes |= facts->attributes;
                out->stx_attributes_mask |= flagBits;
            }
        }
        return 0;
    }
    int inodeFlags(const char *path, int *flags) override
    {
        const Facts *facts = find(path);
        if (!facts)
            return FileCalls::inodeFlags(path, flags);
        if (facts->inodeFlagsError != 0) {
            errno = facts->inodeFlagsError;
            return -1;
        }
        *flags = facts->inodeFlags;
        return 0;
    }
    uid_t userId() override { return user; }
    bool actsAsEveryOwner() override { return everyOwner; }

private:
    const Facts *find(const char *path) const
    {
        const auto it = files.find(QByteArray(path));
        return it == files.end() ? nullptr : &it->second;
    }
};

// Installs the facts for the lifetime of the fixture.
struct ScopedFileFacts
{
    FakeFileFacts calls;
    ScopedFileCalls installed{calls};
};
