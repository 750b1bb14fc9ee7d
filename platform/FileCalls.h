#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

// The file system calls through which the station writes its own files
// (records, log, flag file), reads a received update whole and asks whether
// the program's folder takes the program's replace. Each returns what the
// system call returns and sets errno as it does. Production uses the
// system's calls; tests install a double that fails chosen calls (a full
// disk, a read-only folder, a read error) or tells chosen facts (another
// owner, an immutable file, another user).
class FileCalls
{
public:
    virtual ~FileCalls() = default;

    virtual int open(const char *path, int flags, mode_t mode = 0);
    virtual ssize_t read(int fd, void *data, size_t size);
    virtual ssize_t write(int fd, const void *data, size_t size);
    virtual ssize_t pwrite(int fd, const void *data, size_t size, off_t offset);
    virtual int fdatasync(int fd);
    virtual int ftruncate(int fd, off_t length);
    virtual int unlink(const char *path);
    virtual int close(int fd);
    virtual int link(const char *from, const char *to);
    virtual int statvfs(const char *path, struct statvfs *out);
    // statx(2) of `path` (relative paths from the working directory).
    virtual int statx(const char *path, int flags, unsigned mask, struct statx *out);
    // The inode flags of `path` (FS_IOC_GETFLAGS: FS_IMMUTABLE_FL, ...),
    // read through a descriptor opened for reading; a file system without
    // them fails with ENOTTY or EOPNOTSUPP.
    virtual int inodeFlags(const char *path, int *flags);
    // Who this process is to the file system: its user id (the effective
    // one, which the file system user id follows), and whether it may act
    // as the owner of any file (CAP_FOWNER: a sticky folder, the hard link
    // of another user's file).
    virtual uid_t userId();
    virtual bool actsAsEveryOwner();

    // The installed calls; the system's when none is installed.
    static FileCalls &instance();
    static void setInstance(FileCalls *calls);
};

// Installs file calls for the lifetime of the guard (tests).
class ScopedFileCalls
{
public:
    explicit ScopedFileCalls(FileCalls &calls) { FileCalls::setInstance(&calls); }
    ~ScopedFileCalls() { FileCalls::setInstance(nullptr); }
    ScopedFileCalls(const ScopedFileCalls &) = delete;
    ScopedFileCalls &operator=(const ScopedFileCalls &) = delete;
};
