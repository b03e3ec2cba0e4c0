// Shared set-up of the kohwebx end-to-end tests: the standard help
// directory (built once per test program) with the catalog beside it, and
// runs of the built program with a CGI environment.
#ifndef KOH_TESTS_HELPCGI_KOHWEBXTEST_H
#define KOH_TESTS_HELPCGI_KOHWEBXTEST_H

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "tests/helpcgi/HelpFixture.h"
#include "tests/support/RunProgram.h"

namespace kohwebxtest {

const char kHtml[] = "Content-type: text/html\n\n";
// How a page of Extract begins (its length follows).
const char kExtractedHtml[] = "Content-type: text/html\nContent-Length: ";
const char kPageHeader[] = "<html><head><title>Corlune C++ Navigation</title></head><body bgcolor=\"#FFFFFF\">";

// The standard help directory (absolute path), built on first use and
// removed when the test program ends.
inline const std::string& helpDir() {
    static const std::unique_ptr<testsupport::TempDir> dir = [] {
        auto d = std::make_unique<testsupport::TempDir>();
        helpfixture::buildStandardHelp(d->path());
        testsupport::RunResult r =
            testsupport::runProgram("/bin/cp", {testsupport::binPath("kohwebx.cat"), d->file("kohwebx.cat")});
        EXPECT_EQ(r.status, 0);
        return d;
    }();
    return dir->path();
}

// Runs kohwebx in the help directory with only the given variables set.
inline testsupport::RunResult runCgi(const std::map<std::string, std::string>& env,
                                     const std::vector<std::string>& args = {}) {
    testsupport::RunOptions options;
    options.cwd = helpDir();
    options.cleanEnv = true;
    options.setEnv = env;
    return testsupport::runProgram(testsupport::binPath("kohwebx"), args, options);
}

inline testsupport::RunResult request(const std::string& pathInfo, const std::string& query = "") {
    std::map<std::string, std::string> env = {{"PATH_INFO", pathInfo}};
    if (!query.empty()) env["QUERY_STRING"] = query;
    return runCgi(env);
}

// The CGI "Status:" line of an error page's HTTP status.
inline std::string statusLine(int status) {
    const char* reason = status == 400 ? "Bad Request" : status == 404 ? "Not Found" : "Internal Server Error";
    return "Status: " + std::to_string(status) + " " + reason + "\n";
}

inline std::string errorPage(int status, const std::string& text) {
    return statusLine(status) + kHtml + kPageHeader + text + "\n";
}

// A file or page that Extract serves: its type and length, then its bytes.
inline std::string extracted(const std::string& type, const std::string& body) {
    return "Content-type: " + type + "\nContent-Length: " + std::to_string(body.size()) + "\n\n" + body;
}
inline std::string extractedPage(const std::string& body) { return extracted("text/html", body); }

// Replaces every "@DIR@" by the help directory.
inline std::string withDir(std::string s) {
    for (size_t at = s.find("@DIR@"); at != std::string::npos; at = s.find("@DIR@", at)) s.replace(at, 5, helpDir());
    return s;
}

}  // namespace kohwebxtest

#endif
