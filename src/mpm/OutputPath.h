#pragma once
// A result file's path before it is opened to write: a FIFO that no program
// reads would hold the open (and the run) until a reader comes, so such a
// path is refused with UnreadFifoReason instead. A device, a FIFO that is
// read and a regular file are written as usual.

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutputPath {

constexpr const char* UnreadFifoReason = "it is a FIFO that no program reads";

// True when path (links followed) is a FIFO that no program has open to read.
inline bool UnreadFifo(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode))
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENXIO;
    ::close(fd);
    return false;
}

} // namespace OutputPath
