// A file's pages taken out of the system's cache, so that its next read
// comes from the disk, as for a file stored earlier and not read since.
#ifndef KOH_TESTS_SUPPORT_PAGECACHE_H
#define KOH_TESTS_SUPPORT_PAGECACHE_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// What the system tells of the mapping of this process that holds address
// (/proc/self/smaps).
struct MappingPages {
    bool found = false;
    bool hugeAdvised = false;  // asked for huge pages
    long hugeMappedKb = 0;     // of a file, mapped in huge pages
};
inline MappingPages mappingPagesAt(const void* address) {
    MappingPages pages;
    std::ifstream smaps("/proc/self/smaps");
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long begin, end;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2 && line.find(':') > line.find(' ')) {
            if (pages.found) break;
            inside = at >= begin && at < end;
            pages.found = inside;
        } else if (inside && line.compare(0, 14, "FilePmdMapped:") == 0) {
            pages.hugeMappedKb = std::atol(line.c_str() + 14);
        } else if (inside && line.compare(0, 8, "VmFlags:") == 0) {
            pages.hugeAdvised = (line + " ").find(" hg ") != std::string::npos;
        }
    }
    return pages;
}

// Reads a byte of every page of the mapping at mapped.
inline void readEveryPage(const void* mapped, size_t length) {
    volatile const char* bytes = static_cast<const char*>(mapped);
    for (size_t at = 0; at < length; at += 4096) (void)bytes[at];
}

// How much of the file, mapped whole and read, is mapped in huge pages.
inline long hugePagesMappedKb(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    struct stat status;
    size_t length = ::fstat(fd, &status) == 0 ? static_cast<size_t>(status.st_size) : 0;
    void* mapped = length == 0 ? MAP_FAILED : ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) return -1;
    readEveryPage(mapped, length);
    long kb = mappingPagesAt(mapped).hugeMappedKb;
    ::munmap(mapped, length);
    return kb;
}

// Whether the system reads a file in huge pages when its mapping asks for
// them, and maps them whole for a later mapping: a file of 6 MB at path
// (removed after), dropped and read so.
inline bool cachesFilesInHugePages(const std::string& path) {
    const size_t length = size_t{6} << 20;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(length, 'h');
    bool cached = false;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0 && dropFromPageCache(path)) {
        void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            if (::madvise(mapped, length, MADV_HUGEPAGE) == 0) {
                readEveryPage(mapped, length);
                cached = true;
            }
            ::munmap(mapped, length);
        }
    }
    if (fd >= 0) ::close(fd);
    cached = cached && hugePagesMappedKb(path) > 0;
    std::remove(path.c_str());
    return cached;
}

}  // namespace testsupport

#endif
