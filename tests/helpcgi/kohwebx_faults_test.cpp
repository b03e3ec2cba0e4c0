// Every traced call of a kohwebx request failed in turn: the request's
// events are counted with the fault seam's trace, then each open, stat,
// read, seek, write and flush is failed alone. A request ends failed whole
// (the 500 page, before any byte of the body), or cut short with a status
// that is not 0 and a response the client can tell is short (its length
// not reached, or its header not ended); never a status of 0 over a short
// or wrong body.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "helpcgi/CgiRun.h"
#include "tests/helpcgi/KohwebxTest.h"

namespace {

using namespace kohwebxtest;
using helpfixture::entry;

// One line of the trace: the kind of event and the file as the file layer
// names it.
struct TracedEvent {
    std::string kind;
    std::string name;
};

std::vector<TracedEvent> readTrace(const std::string& path) {
    std::vector<TracedEvent> events;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t blank = line.find(' ');
        if (blank != std::string::npos) events.push_back({line.substr(0, blank), line.substr(blank + 1)});
    }
    return events;
}

std::string folded(std::string s) {
    for (char& c : s) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whether a rule naming name counts the events of path (the seam's match:
// the end of the path, from a component boundary, without case).
bool ruleNames(const std::string& name, const std::string& path) {
    std::string n = folded(name), p = folded(path);
    if (p.size() < n.size() || p.compare(p.size() - n.size(), n.size(), n) != 0) return false;
    size_t at = p.size() - n.size();
    return at == 0 || p[at - 1] == '/' || n[0] == '/';
}

// The KOH_FAULTS rule that fails event i of the trace alone.
std::string ruleFailing(const std::vector<TracedEvent>& events, size_t i) {
    const TracedEvent& e = events[i];
    int nth = 0;
    for (size_t j = 0; j <= i; ++j)
        if (events[j].kind == e.kind && ruleNames(e.name, events[j].name)) ++nth;
    std::string rule = e.kind + ":" + e.name + ":" + std::to_string(nth);
    if (e.kind == "open") rule += ":60";
    return rule;
}

// A help directory of its own: a product whose navigation database lists a
// page (so that the page is edited: the "Where Am I?" link goes in) and an
// image of more than one piece of 64 KB (written as it is read).
class FaultHelp {
public:
    FaultHelp() {
        testsupport::runProgram("/bin/cp", {testsupport::binPath("kohwebx.cat"), dir.file("kohwebx.cat")});
        helpfixture::ProductDef p;
        p.name = p.title = "fa";
        p.directory = ".";
        p.components = {{"main", "."}};
        helpfixture::writeConfig(dir.file("kohelp.cfg"), {p});
        helpfixture::writeNavDatabase(dir.file("fa.toc"), {entry("$book.htm", "Book", {entry("main/x.htm", "X")}),
                                                           entry("main/y.htm", "Y"), entry("main/big.htm", "Big")});
        std::string image = helpfixture::gifBytes();
        for (int i = 0; image.size() < 150000; ++i) image += static_cast<char>(i * 13);
        std::string big = "<html><head><title>Big</title></head><body>\n";
        while (big.size() < 40000) big += "<p>paragraph</p>\n";
        helpfixture::writeArchive(dir.file("main.zip"),
                                  {{"x.htm", "<html><head><title>X</title></head><body>x</body></html>\n"},
                                   {"y.htm", "<html><body>y</body></html>\n"},
                                   {"big.htm", big + "</body></html>\n"},
                                   {"images/big.gif", image}});
    }
    testsupport::RunResult run(const std::string& pathInfo, const std::string& faults) const {
        testsupport::RunOptions options;
        options.cwd = dir.path();
        options.cleanEnv = true;
        options.setEnv = {{"PATH_INFO", pathInfo}, {"KOH_FAULTS", faults}};
        return testsupport::runProgram("/usr/bin/timeout", {"20", testsupport::binPath("kohwebx")}, options);
    }
    testsupport::TempDir dir;
};

// The header of a response, up to the blank line; "" when it has none.
std::string headerOf(const std::string& out) {
    size_t end = out.find("\n\n");
    return end == std::string::npos ? "" : out.substr(0, end + 2);
}

// The length a header sends; -1 for none.
long lengthSent(const std::string& header) {
    const std::string field = "\nContent-Length: ";
    size_t at = ("\n" + header).find(field);
    return at == std::string::npos ? -1 : std::stol(header.substr(at - 1 + field.size()));
}

// Whether a client sees the response as short: its header not ended, or
// the length it sends not reached.
bool seenAsShort(const std::string& out) {
    std::string header = headerOf(out);
    if (header.empty()) return true;
    long length = lengthSent(header);
    return length >= 0 && out.size() - header.size() < static_cast<size_t>(length);
}

// What a run under one fault gave, against the run without it.
enum class Outcome {
    kDoneWhole,    // the response and status of the run without the fault
    kFailedWhole,  // the 500 page, naming the file whose call failed where it names one
    kCutShort,     // status 8, the response short of the whole, and the client can tell
    kFlushFailed,  // status 8 over every byte: the stream did not confirm them
    kOther,
};

const char* nameOf(Outcome o) {
    switch (o) {
    case Outcome::kDoneWhole: return "done whole";
    case Outcome::kFailedWhole: return "failed whole";
    case Outcome::kCutShort: return "cut short";
    case Outcome::kFlushFailed: return "flush failed";
    case Outcome::kOther: break;
    }
    return "other";
}

bool isFailurePage(const std::string& out, const std::string& failedFile) {
    if (out == errorPage(500, "The requested file was not found in the database.")) return true;
    const std::string begin =
        errorPage(500, "The CGI was unable to open the database. The full pathname searched was ");
    const std::string prefix = begin.substr(0, begin.size() - 1);
    const std::string end = ".\n";
    if (out.size() < prefix.size() + end.size() || out.compare(0, prefix.size(), prefix) != 0 ||
        out.compare(out.size() - end.size(), end.size(), end) != 0)
        return false;
    std::string named = out.substr(prefix.size(), out.size() - prefix.size() - end.size());
    std::string base = folded(failedFile);
    base = base.substr(base.find_last_of('/') + 1);
    return ruleNames(base, named);
}

Outcome outcomeOf(const testsupport::RunResult& good, const testsupport::RunResult& r, const TracedEvent& failed) {
    if (r.out == good.out && r.status == good.status) return Outcome::kDoneWhole;
    if (r.status == 0 && isFailurePage(r.out, failed.name)) return Outcome::kFailedWhole;
    if (r.status != kExitIncompleteResponse || good.out.compare(0, r.out.size(), r.out) != 0) return Outcome::kOther;
    if (r.out.size() == good.out.size()) return failed.kind == "flush" ? Outcome::kFlushFailed : Outcome::kOther;
    // A response whose length is not known before its body (Expand's page)
    // tells the client nothing; the status does.
    bool lengthKnown = lengthSent(headerOf(good.out)) >= 0;
    return !lengthKnown || seenAsShort(r.out) ? Outcome::kCutShort : Outcome::kOther;
}

// The outcomes that a fault of each kind may have. An open that fails once
// is tried again.
bool allowed(const std::string& kind, bool once, Outcome o) {
    if (kind == "open" && once && o == Outcome::kDoneWhole) return true;
    if (kind == "write") return o == Outcome::kCutShort;
    if (kind == "flush") return o == Outcome::kFlushFailed;
    return o == Outcome::kFailedWhole || o == Outcome::kCutShort;
}

// Fails each call of a page (edited on its way out), a large one (mapped,
// then edited), an image (written as it is read, in three pieces) and
// Expand; a write keeps nothing, or 100 bytes, of what it was given; an
// open fails once, or every time.
TEST(KohwebxFaults, EachTracedCallFailedInTurn) {
    FaultHelp h;
    std::map<std::string, int> kinds;
    std::map<Outcome, int> outcomes;
    for (const char* pathInfo : {"/en/fa/Extract/0/x.htm", "/en/fa/Extract/0/big.htm",
                                 "/en/fa/Extract/0/images/big.gif", "/en/fa/Expand/0/0"}) {
        std::string trace = h.dir.file("trace");
        std::remove(trace.c_str());
        testsupport::RunResult good = h.run(pathInfo, "trace:" + trace);
        std::vector<TracedEvent> events = readTrace(trace);
        ASSERT_FALSE(events.empty()) << pathInfo;
        for (size_t i = 0; i < events.size(); ++i) {
            ++kinds[events[i].kind];
            std::string rule = ruleFailing(events, i);
            std::vector<std::pair<std::string, bool>> rules = {{rule, true}};
            if (events[i].kind == "write") rules.emplace_back(rule + ":100", true);
            if (events[i].kind == "open") rules.emplace_back(rule + ":0", false);
            for (const auto& [faults, once] : rules) {
                testsupport::RunResult r = h.run(pathInfo, faults);
                Outcome o = outcomeOf(good, r, events[i]);
                ++outcomes[o];
                EXPECT_TRUE(allowed(events[i].kind, once, o))
                    << pathInfo << " " << faults << ": " << nameOf(o) << ", status " << r.status << ", " << r.out.size()
                    << " of " << good.out.size() << " bytes:\n"
                    << r.out.substr(0, 300);
            }
        }
    }
    // Every kind of call was met, and each way a request may end.
    for (const char* kind : {"open", "stat", "read", "seek", "write", "flush"}) EXPECT_GT(kinds[kind], 0) << kind;
    for (Outcome o : {Outcome::kDoneWhole, Outcome::kFailedWhole, Outcome::kCutShort, Outcome::kFlushFailed})
        EXPECT_GT(outcomes[o], 0) << nameOf(o);
}

// Runs kohwebx on pathInfo, stopped by the fault seam at each of its
// events; at event number stop the archive main.zip is cut to length bytes,
// and it is put back whole once the run ended. What the run printed, and
// its exit status (-1 when it did not exit).
testsupport::RunResult runCutAt(const FaultHelp& h, const std::string& pathInfo, size_t stop, off_t length) {
    const std::string archive = h.dir.file("main.zip"), kept = h.dir.file("main.zip.kept");
    testsupport::runProgram("/bin/cp", {archive, kept});
    const std::string out = h.dir.file("out");
    testsupport::RunResult result;
    result.status = -1;
    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        if (chdir(h.dir.path().c_str()) != 0 || !std::freopen(out.c_str(), "w", stdout)) _exit(127);
        std::string program = testsupport::binPath("kohwebx");
        std::string path = "PATH_INFO=" + pathInfo, faults = std::string("KOH_FAULTS=pause");
        char* argv[] = {&program[0], nullptr};
        char* envp[] = {&path[0], &faults[0], nullptr};
        execve(program.c_str(), argv, envp);
        _exit(127);
    }
    int status = 0;
    for (size_t at = 0;; ++at) {
        if (waitpid(pid, &status, WUNTRACED) != pid) break;
        if (!WIFSTOPPED(status)) break;
        if (at == stop && ::truncate(archive.c_str(), length) != 0) ADD_FAILURE() << "truncate";
        kill(pid, SIGCONT);
    }
    std::rename(kept.c_str(), archive.c_str());
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    std::ifstream in(out);
    result.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}

// The number of the last event of a kind on a file in a trace.
size_t lastEvent(const std::vector<TracedEvent>& events, const std::string& kind, const std::string& name) {
    size_t last = events.size();
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].kind == kind && ruleNames(name, events[i].name)) last = i;
    return last;
}

// The large page, edited on its way out, run whole with its events traced.
struct TracedBigPage {
    FaultHelp h;
    const std::string pathInfo = "/en/fa/Extract/0/big.htm";
    testsupport::RunResult good;
    std::vector<TracedEvent> events;
    TracedBigPage() {
        const std::string trace = h.dir.file("trace");
        good = h.run(pathInfo, "trace:" + trace);
        events = readTrace(trace);
    }
};

// A large page is mapped from its archive, not read. When the archive is
// cut while kohwebx stands at the mapping (stopped there by the fault
// seam), the request is no crash and no page of zeros: the 500 page, as for
// a read of it that fails. Uncut, the page goes out edited.
TEST(KohwebxFaults, APageWhoseArchiveShrinksUnderItsMappingIsNoAnswer) {
    TracedBigPage page;
    ASSERT_EQ(page.good.status, 0);
    ASSERT_NE(page.good.out.find("Where Am I?"), std::string::npos) << page.good.out.substr(0, 300);
    // The mapping is the archive's last read.
    size_t mapping = lastEvent(page.events, "read", "main.zip");
    ASSERT_LT(mapping, page.events.size());

    testsupport::RunResult uncut = runCutAt(page.h, page.pathInfo, page.events.size(), 0);
    EXPECT_EQ(uncut.status, 0);
    EXPECT_EQ(uncut.out, page.good.out);
    testsupport::RunResult cut = runCutAt(page.h, page.pathInfo, mapping, 0);
    EXPECT_EQ(cut.status, static_cast<int>(kCgiExitOk));
    EXPECT_EQ(cut.out, errorPage(500, "The requested file was not found in the database."));
}

// The archive cut while the edited page is being written, inside the last
// page of memory that the member's mapping holds: the system reads the
// bytes gone as zeros, without a fault. The response has gone out; the run
// ends incomplete, never with 0 over a page that is not the member's.
TEST(KohwebxFaults, APageWhoseArchiveShrinksWhileItIsWrittenEndsIncomplete) {
    TracedBigPage page;
    const testsupport::RunResult& good = page.good;
    ASSERT_EQ(good.status, 0);
    size_t writing = lastEvent(page.events, "write", "stdout");
    ASSERT_LT(writing, page.events.size());
    // The member is stored: its last byte is the end of its text in the
    // archive. The cut keeps the bytes before it.
    std::ifstream in(page.h.dir.file("main.zip"), std::ios::binary);
    std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string tail = "<p>paragraph</p>\n</body></html>\n";
    size_t end = archive.find(tail);
    ASSERT_NE(end, std::string::npos);
    end += tail.size();
    ASSERT_NE((end - 1) % 4096, 0u) << "the last byte begins a page of its own";

    testsupport::RunResult cut = runCutAt(page.h, page.pathInfo, writing, static_cast<off_t>(end - 1));
    EXPECT_EQ(cut.status, static_cast<int>(kExitIncompleteResponse));
    ASSERT_EQ(cut.out.size(), good.out.size());
    EXPECT_EQ(cut.out.back(), '\0');
    EXPECT_EQ(cut.out.substr(0, cut.out.size() - 1), good.out.substr(0, good.out.size() - 1));
}

}  // namespace
