// A file's pages taken out of the system's cache, so that its next read
// comes from the disk, as for a file stored earlier and not read since.
#ifndef KOH_TESTS_SUPPORT_PAGECACHE_H
#define KOH_TESTS_SUPPORT_PAGECACHE_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testsupport {

// How many of a file's pages are in the cache; -1 when it cannot be told.
inline long cachedPages(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    struct stat status;
    bool examined = ::fstat(fd, &status) == 0;
    size_t length = examined ? static_cast<size_t>(status.st_size) : 0;
    void* mapped = length == 0 ? MAP_FAILED : ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (!examined || length == 0) return examined ? 0 : -1;
    if (mapped == MAP_FAILED) return -1;
    size_t pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((length + pageSize - 1) / pageSize);
    long cached = -1;
    if (::mincore(mapped, length, resident.data()) == 0) {
        cached = 0;
        for (unsigned char page : resident) cached += page & 1;
    }
    ::munmap(mapped, length);
    return cached;
}

// Writes the file's pages out and drops them from the cache; whether they
// went (a file system kept in memory keeps them).
inline bool dropFromPageCache(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool asked = ::fsync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return asked && cachedPages(path) == 0;
}

}  // namespace testsupport

#endif
