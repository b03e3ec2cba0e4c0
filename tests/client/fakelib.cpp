// A stand-in for libKOHELP10.so that only records the calls helpctl makes,
// one line each, in $KOH_STUB_LOG: "HtmlHelp|TEXT|COMMAND|DATA2" (TEXT
// "<null>" for a null pointer) and "StartHelpApps|CODE|HIDDEN|DBCSSIFT"
// with the environment values helpctl set ("-" when unset).
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void record(const std::string& line) {
    const char* log = std::getenv("KOH_STUB_LOG");
    if (log) std::ofstream(log, std::ios::app) << line << "\n";
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "-";
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int HtmlHelp(char* data, unsigned long command, unsigned long data2) {
    record(std::string("HtmlHelp|") + (data ? data : "<null>") + "|" + std::to_string(command) + "|" +
           std::to_string(data2));
    return 1;
}

extern "C" __attribute__((visibility("default"))) int StartHelpApps(int code) {
    record("StartHelpApps|" + std::to_string(code) + "|" + env("HTMLHELP_HIDDEN") + "|" + env("HTML_DBCSSIFT"));
    return 1;
}
