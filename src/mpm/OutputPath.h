#pragma once
// A result file's path before it is opened to write. A FIFO that no program
// reads would hold the open (and the run) until a reader comes, so such a
// path is refused with UnreadFifoReason instead. A file written beside its
// place and renamed into it goes first to a temporary the run creates
// itself, under a name no file had (never an existing file, a link or a
// FIFO someone put there); a link, a device or a FIFO that is read at the
// place itself is written through, never replaced.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutputPath {

constexpr const char* UnreadFifoReason = "it is a FIFO that no program reads";

// True when path (links followed) is a FIFO that no program has open to read.
// It opens the FIFO and closes it again, which gives a reader its end of
// file: a file to be written is opened with OpenStream instead, whose check
// leaves no such gap.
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

// Opens file on path (links followed) with mode; false when it cannot,
// with the cause in error as an errno value (ENXIO: a FIFO that no program
// reads; 0: no cause known). A FIFO is looked at and opened without a
// moment in which it has no writer: the descriptor that finds its reader
// stays open until the stream holds the FIFO, so the reader sees no end of
// file before the stream's own close; and the run's own read end, held as
// long, keeps the stream's open from waiting for a reader that went away
// meanwhile (its writes then fail as a reader's going makes them).
inline bool OpenStream(std::ofstream& file, const std::string& path, std::ios::openmode mode, int& error)
{
    int writer = -1, reader = -1;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (writer < 0) {
            error = errno;
            return false;
        }
        reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    }
    errno = 0;
    file.open(path, mode);
    error = file.is_open() ? 0 : errno;
    if (reader >= 0)
        ::close(reader);
    if (writer >= 0)
        ::close(writer);
    return file.is_open();
}

// The cause OpenStream gave, as it follows a message naming the file: ": "
// and the reason, or nothing when no cause is known.
inline std::string OpenCause(int error)
{
    if (error == ENXIO)
        return std::string(": ") + UnreadFifoReason;
    return error != 0 ? std::string(": ") + std::strerror(error) : std::string();
}

// True when path (links followed) is a FIFO: its writes fail when its
// reader goes away, those of a file when the disk refuses them.
inline bool IsFifo(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

constexpr const char* ReaderGoneReason = "the FIFO's reader went away";

// True when something other than a regular file stands at path itself (a
// link, a device, a FIFO, a folder): the file is then written through that
// name (a folder refuses it), not replaced by a renamed temporary.
inline bool WrittenInPlace(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// Opens what stands at path (or a new file) to write it from its start. A
// FIFO that no program reads is not waited for: -1 with errno ENXIO.
inline int OpenInPlace(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Creates a new empty file beside path, "<path>.<8 hex digits>.part", to
// write only, and returns its descriptor with its name in temporary; -1 with
// errno set when no such file could be created.
inline int CreateTemporary(const std::string& path, std::string& temporary)
{
    std::mt19937 pick;
    try {
        std::random_device device;
        pick.seed(device());
    } catch (...) {
        pick.seed(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid()));
    }
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(pick()));
        temporary = path + suffix;
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Whether a descriptor takes writes at any offset (a regular file, most
// devices), as opposed to only in sequence (a FIFO, a terminal, a socket).
inline bool Seekable(int fd)
{
    return ::lseek(fd, 0, SEEK_CUR) >= 0;
}

} // namespace OutputPath
