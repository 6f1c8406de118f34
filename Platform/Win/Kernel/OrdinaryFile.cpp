#include "Platform/Win/Kernel/OrdinaryFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

int OpenOrdinaryFile(const char* path, int flags)
{
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK keeps the open of a pipe from waiting for its other end
    // and that of a device from waiting for the device; neither is kept.
    const int fd = open(path, flags | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info {};
    int error = 0;
    if (fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = ENXIO;
    else if (!(flags & O_NONBLOCK)) {
        const int status = fcntl(fd, F_GETFL);
        if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool IsOrdinaryFile(const char* path)
{
    struct stat info {};
    return path != nullptr && *path != '\0' && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool NamesOtherThanFile(const char* path)
{
    struct stat info {};
    return path != nullptr && *path != '\0' && stat(path, &info) == 0 && !S_ISREG(info.st_mode);
}

} // namespace win
