/*
 * Forwards each FileCalls method to the system call of the same name, returning its result and
 * errno unchanged. instance() returns the FileCalls installed through setInstance (as
 * ScopedFileCalls does) or, when none is installed, a function-local default whose methods reach
 * the system directly.
 */
#include "platform/FileCalls.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Null means no calls are installed. Being atomic, setInstance and instance() on different threads
// do not race on the pointer.
std::atomic<FileCalls *> g_installed{nullptr};
} // namespace

int FileCalls::open(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

ssize_t FileCalls::read(int fd, void *data, size_t size)
{
    return ::read(fd, data, size);
}

ssize_t FileCalls::write(int fd, const void *data, size_t size)
{
    return ::write(fd, data, size);
}

ssize_t FileCalls::pwrite(int fd, const void *data, size_t size, off_t offset)
{
    return ::pwrite(fd, data, size, offset);
}

int FileCalls::fdatasync(int fd)
{
    return ::fdatasync(fd);
}

int FileCalls::ftruncate(int fd, off_t length)
{
    return ::ftruncate(fd, length);
}

int FileCalls::unlink(const char *path)
{
    return ::unlink(path);
}

int FileCalls::close(int fd)
{
    return ::close(fd);
}

int FileCalls::link(const char *from, const char *to)
{
    return ::link(from, to);
}

int FileCalls::statvfs(const char *path, struct statvfs *out)
{
    return ::statvfs(path, out);
}

int FileCalls::statx(const char *path, int flags, unsigned mask, struct statx *out)
{
    // AT_FDCWD makes a relative path count from the working directory.
    return ::statx(AT_FDCWD, path, flags, mask, out);
}

int FileCalls::inodeFlags(const char *path, int *flags)
{
    // Non-blocking: a FIFO put in the program's place does not hold the
    // open; no controlling terminal from a device.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int result = ::ioctl(fd, FS_IOC_GETFLAGS, flags);
    // errno is saved across close, so the caller sees the ioctl's error and not one that close may
    // set.
    const int error = errno;
    ::close(fd);
    errno = error;
    return result;
}

uid_t FileCalls::userId()
{
    return ::geteuid();
}

bool FileCalls::actsAsEveryOwner()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    // When capget fails, an effective user id of 0 is taken to act as every file's owner.
    if (::syscall(SYS_capget, &header, data) != 0)
        return ::geteuid() == 0;
    // Only the effective set counts; CAP_TO_INDEX and CAP_TO_MASK pick CAP_FOWNER's word and bit.
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

FileCalls &FileCalls::instance()
{
    static FileCalls system;
    // This is read on every call, so setInstance(nullptr) returns later callers to the system's
    // calls.
    FileCalls *installed = g_installed.load();
    return installed ? *installed : system;
}

void FileCalls::setInstance(FileCalls *calls)
{
    g_installed.store(calls);
}
