// What several benchmarks share: navigation page text and the CPU time of
// the programs a benchmark ran.
#ifndef KOH_BENCH_BENCHSUPPORT_H
#define KOH_BENCH_BENCHSUPPORT_H

#include <sys/resource.h>

#include <string>

namespace benchsupport {

// Sections of 4 parts each under prefix, n entries in all, as list items.
inline std::string sections(int n, const std::string& prefix) {
    std::string p;
    for (int s = 0, written = 0; written < n; ++s) {
        std::string sec = prefix + "/s" + std::to_string(s) + ".htm";
        p += "<li><a href=\"" + sec + "\">Section " + std::to_string(s) + "</a>\n<ul>\n";
        ++written;
        for (int k = 0; k < 4 && written < n; ++k, ++written)
            p += "<li><a href=\"" + sec + "#p" + std::to_string(k) + "\">Part " + std::to_string(k) + "</a>\n";
        p += "</ul>\n";
    }
    return p;
}

// Chapters of 100 entries (the chapter and 99 in sections), n entries, as
// one list.
inline std::string chapters(int n) {
    std::string p = "<ul>\n";
    for (int c = 0, written = 0; written < n; ++c, written += 100) {
        std::string name = "c" + std::to_string(c);
        p += "<li><a href=\"" + name + "/index.htm\">Chapter " + name + "</a>\n<ul>\n";
        p += sections(n - written < 100 ? n - written - 1 : 99, name) + "</ul>\n";
    }
    return p + "</ul>\n";
}

// A navigation page of the lists, with a first heading.
inline std::string navigationPage(const std::string& lists) {
    return "<html><head><title>Bench</title></head><body>\n<h1>Bench</h1>\n" + lists + "</body></html>\n";
}

// User and system seconds of the ended child processes.
inline double childCpuSeconds() {
    struct rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace benchsupport

#endif
