#include "tk52/live/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tk52 {

int WriteAll(int fd, std::string_view text, std::size_t* written) {
    std::size_t done = 0;
    int err = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written) *written = done;
    return err;
}

std::string WriteFileWhole(const std::string& path, std::string_view text) {
    const std::string part = path + ".part";
    struct stat old {};
    const bool replaces = ::stat(path.c_str(), &old) == 0;
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    int err = WriteAll(fd, text);
    if (err == 0 && replaces && ::fchmod(fd, old.st_mode & 07777) != 0) err = errno;
    // The data on the disk before the name: a file system that allocates
    // late says only here that it is full.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && std::rename(part.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(part.c_str());
        return std::strerror(err);
    }
    return {};
}

}  // namespace tk52
