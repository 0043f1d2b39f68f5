// SPDX-License-Identifier: MIT
// pc_file.cpp -- host files, opened so that nothing can block or be lost: a file is read only
// when it is a regular file (a FIFO or a device would block the program for ever), and a file
// the player would lose is replaced atomically, through symbolic links, keeping its mode.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
// differences.md M55: the temporary file is named after the target; a read-only file is
// kept.
namespace {
// Why the last save or lock failed. Namespace statics, not a routine's own: a save at exit
// (the joystick settings) must still find them alive.
std::string replace_why, lock_why;
}  // namespace

int pcl_replace_host(const std::string& path, const void* data, size_t n, const char** why_out) {
    std::string& why = replace_why;
    why.clear();
    std::string target;
    bool exists = false;
    struct stat st;
    int err = 0;
    if (resolve_links(path, target, exists, st, why)) {
        const size_t slash = target.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        // A file the player made read-only (or cannot write) stays as it is.
        if (exists && ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)) {
            err = (st.st_mode & 0222) == 0 ? EACCES : errno;
            why = std::string("the file is read-only (") + strerror(err) + ")";
        } else {
            // A random name beside the target, after it (so that the rename stays in one folder
            // and a later save finds what a killed one left), mode 0600 until complete.
            std::string tmp = pcl_temp_prefix(target) + "XXXXXX";
            int fd = mkostemp(tmp.data(), O_CLOEXEC);
            if (fd < 0) {
                err = errno;
                why = pcl_folder_error(dir.empty()      ? "."
                                       : dir.size() > 1 ? dir.substr(0, dir.size() - 1)
                                                        : dir,
                                       err);
            } else {
                const mode_t mode = exists ? st.st_mode & 07777 : new_file_mode();
                bool ok = write_all(fd, data, n) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
                if (!ok) err = errno;
                if (close(fd) != 0 && ok) {
                    ok = false;
                    err = errno;
                }
                if (ok && rename(tmp.c_str(), target.c_str()) != 0) {
                    ok = false;
                    err = errno;
                }
                if (ok) {
                    // The rename itself on disk too.
                    int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    if (dfd >= 0) {
                        fsync(dfd);
                        close(dfd);
                    }
                    if (why_out) *why_out = nullptr;
                    return 0;
                }
                why = strerror(err);
                unlink(tmp.c_str());
            }
        }
    } else {
        err = why == NOT_REGULAR ? EINVAL : errno;
    }
    // A folder that cannot be written is said once for all its files.
    if (why.rfind("the folder ", 0) != 0)
        pcl_say_once("pendulix: \"" + path + "\" was not saved: " + why +
                     (exists ? "; the old file is kept" : ""));
    if (why_out) *why_out = why.c_str();
    errno = err;
    return -1;
}

// The start of the temporary names of a save of `target`: ".NAME." in the target's folder.
std::string pcl_temp_prefix(const std::string& target) {
    const size_t slash = target.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, base) + "." + target.substr(base) + ".";
}

// The reason for a folder in which nothing can be made, said once on standard error.
std::string pcl_folder_error(const std::string& dir, int err) {
    char real[PATH_MAX];
    const std::string shown = realpath(dir.c_str(), real) ? std::string(real) : dir;
    std::string why = "the folder \"" + shown + "\" cannot be written: " + strerror(err);
    pcl_say_once("pendulix: " + why + "; nothing is saved there");
    return why;
}

// One line on standard error, unless the same line was said before in this run.
namespace {
std::set<std::string> said_lines;
}  // namespace

void pcl_say_once(const std::string& line) {
    if (said_lines.insert(line).second) fprintf(stderr, "%s\n", line.c_str());
}

void pcl_file_reset() { said_lines.clear(); }

// ---------------------------------------------------------------------------------------------
// Locks: a file beside the target (".NAME.lock"), held with flock. The target itself cannot
// carry the lock, since each save puts a new file in its place.
// ---------------------------------------------------------------------------------------------
namespace {
struct HeldLock {
    std::string path;
    int fd;
};
std::vector<HeldLock> held_locks;
const PcHostStore* host_store = nullptr;
}  // namespace

void pc_host_set_store(const PcHostStore* store) { host_store = store; }

namespace {
// What saves killed on the way left beside `target`: their temporary files, which no one else
// writes while the lock is held.
void remove_stale(const std::string& target) {
    const std::string prefix = pcl_temp_prefix(target);
    const size_t slash = prefix.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
    const std::string start = prefix.substr(slash == std::string::npos ? 0 : slash + 1);
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() == start.size() + 6 && name.compare(0, start.size(), start) == 0 &&
            std::all_of(name.begin() + long(start.size()), name.end(),
                        [](char c) { return isalnum((unsigned char)c); }))
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}
}  // namespace

int pcl_lock_host(const std::string& path, const char** why_out) {
    std::string& why = lock_why;
    why.clear();
    std::string target;
    bool exists = false;
    struct stat st;
    if (!resolve_links(path, target, exists, st, why)) target = path;  // the save says why
    if (host_store) {
        const char* w = nullptr;
        if (host_store->lock(path.c_str(), &w) != 0) {
            why = w ? w : "the player's files cannot be kept";
            pcl_say_once("pendulix: " + why);
            if (why_out) *why_out = why.c_str();
            errno = ENOSYS;
            return -1;
        }
        remove_stale(target);
        if (why_out) *why_out = nullptr;
        return 0;
    }
    const std::string lock = pcl_temp_prefix(target) + "lock";
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    int err = errno;
    if (fd < 0 && (err == EACCES || err == EROFS)) {  // a lock file made before will do
        fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno != ENOENT) err = errno;
    }
    if (fd < 0 && err != EACCES && err != EPERM && err != EROFS && err != ENOENT && err != ENOTDIR &&
        err != ENOSPC && err != EDQUOT) {  // not the folder's fault (too many files open, ...)
        why = std::string("cannot lock it: ") + strerror(err);
        pcl_say_once("pendulix: \"" + path + "\" was not saved: " + why);
        if (why_out) *why_out = why.c_str();
        errno = err;
        return -1;
    }
    if (fd < 0) {
        const size_t slash = target.rfind('/');
        why = pcl_folder_error(slash == std::string::npos ? "." : target.substr(0, slash ? slash : 1), err);
        if (why_out) *why_out = why.c_str();
        errno = err;
        return -1;
    }
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        err = errno;
        close(fd);
        why = std::string("cannot lock it: ") + strerror(err);
        pcl_say_once("pendulix: \"" + path + "\" was not saved: " + why);
        if (why_out) *why_out = why.c_str();
        errno = err;
        return -1;
    }
    remove_stale(target);
    held_locks.push_back({path, fd});
    if (why_out) *why_out = nullptr;
    return 0;
}

void pcl_unlock_host(const std::string& path) {
    if (host_store) {
        host_store->unlock(path.c_str());
        return;
    }
    for (size_t i = held_locks.size(); i-- > 0;) {
        if (held_locks[i].path == path) {
            close(held_locks[i].fd);  // lets go of the lock
            held_locks.erase(held_locks.begin() + long(i));
            return;
        }
    }
}

// A file made anew from `n` bytes: written beside it under a random name and renamed over the
// name, so a link there is replaced, never followed, and an old file's mode is not kept.
int pcl_create_host(const std::string& path, const void* data, size_t n) {
    std::string tmp = pcl_temp_prefix(path) + "XXXXXX";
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
