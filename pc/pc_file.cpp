// pc_file.cpp -- host files, opened so that nothing can block or be lost: a file is read only
// when it is a regular file (a FIFO or a device would block the program for ever), and a file
// the player would lose is replaced atomically, through symbolic links, keeping its mode.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/pc_internal.h"

namespace {

constexpr int MAX_LINKS = 40;  // as the kernel's own limit on a chain of links
const char* const NOT_REGULAR = "not a regular file";

// differences.md M50: a save writes through a link.
// The file a save writes: `path` itself, or the end of the chain of links it starts, in its
// own folder. `exists` tells whether that file is there already, `st` is then its status.
bool resolve_links(std::string path, std::string& out, bool& exists, struct stat& st, std::string& why) {
    for (int hop = 0; hop <= MAX_LINKS; hop++) {
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) break;
            exists = false;  // a new file, or the target of a dangling link
            out = path;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            if (!S_ISREG(st.st_mode)) {
                why = NOT_REGULAR;
                return false;
            }
            exists = true;
            out = path;
            return true;
        }
        char buf[PATH_MAX];
        ssize_t k = readlink(path.c_str(), buf, sizeof buf);
        if (k < 0) break;
        if (size_t(k) >= sizeof buf) {
            errno = ENAMETOOLONG;
            break;
        }
        std::string dest(buf, size_t(k));
        const size_t slash = path.rfind('/');
        if (dest[0] != '/' && slash != std::string::npos) dest = path.substr(0, slash + 1) + dest;
        path = dest;
        errno = ELOOP;
    }
    why = strerror(errno);
    return false;
}

bool write_all(int fd, const void* data, size_t n) {
    for (size_t done = 0; done < n;) {
        ssize_t w = write(fd, static_cast<const char*>(data) + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return false;
        }
        done += size_t(w);
    }
    return true;
}

// The mode of a new file: what open(0666) would give under the umask.
mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

// differences.md M48: a FIFO or a device is never opened for reading.
FILE* pc_fopen_host(const char* path, const char* mode, const char** why) {
    const char* dummy;
    if (!why) why = &dummy;
    *why = nullptr;
    if (!path || !mode) {
        errno = EINVAL;
        *why = strerror(errno);
        return nullptr;
    }
    if (mode[0] != 'r') {  // an output: a device or FIFO may be what the user asked for
        FILE* f = fopen(path, mode);
        if (!f) *why = strerror(errno);
        return f;
    }
    // Opened without blocking, so that a FIFO without a writer or a device is seen for what it
    // is before anyone waits on it; only then back to ordinary blocking reads.
    const bool update = strchr(mode, '+') != nullptr;
    int fd = open(path, (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = strerror(errno);
        return nullptr;
    }
    struct stat st;
    int fl = -1;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || (fl = fcntl(fd, F_GETFL)) < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) < 0) {
        int e = regular ? errno : EINVAL;
        *why = regular ? strerror(e) : NOT_REGULAR;
        close(fd);
        errno = e;
        return nullptr;
    }
    FILE* f = fdopen(fd, mode);
    if (!f) {
        *why = strerror(errno);
        close(fd);
    }
    return f;
}

// differences.md M46, M47: a failed save says why; the temporary name is random.
int pcl_replace_host(const std::string& path, const void* data, size_t n) {
    std::string target, why;
    bool exists = false;
    struct stat st;
    if (resolve_links(path, target, exists, st, why)) {
        const size_t slash = target.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        // A random name beside the target (so that the rename stays in one folder), mode 0600
        // until the file is complete.
        std::string tmp = dir + "pdxXXXXXX.tmp";
        int fd = mkostemps(tmp.data(), 4, O_CLOEXEC);
        if (fd < 0) {
            why = std::string("cannot create a new file beside it: ") + strerror(errno);
        } else {
            const mode_t mode = exists ? st.st_mode & 07777 : new_file_mode();
            bool ok = write_all(fd, data, n) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
            if (!ok) why = strerror(errno);
            if (close(fd) != 0 && ok) {
                ok = false;
                why = strerror(errno);
            }
            if (ok && rename(tmp.c_str(), target.c_str()) != 0) {
                ok = false;
                why = strerror(errno);
            }
            if (ok) {
                // The rename itself on disk too.
                int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (dfd >= 0) {
                    fsync(dfd);
                    close(dfd);
                }
                return 0;
            }
            unlink(tmp.c_str());
        }
    }
    fprintf(stderr, "pendulix: \"%s\" was not saved: %s; the old file is kept\n", path.c_str(),
            why.c_str());
    return -1;
}

// A file made anew from `n` bytes: written beside it under a random name and renamed over the
// name, so a link there is replaced, never followed, and an old file's mode is not kept.
int pcl_create_host(const std::string& path, const void* data, size_t n) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmp = dir + "." + base + ".XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    bool ok = write_all(fd, data, n) && fchmod(fd, new_file_mode()) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false, err = errno;
    if (ok) return 0;
    unlink(tmp.c_str());
    errno = err;
    return -1;
}
