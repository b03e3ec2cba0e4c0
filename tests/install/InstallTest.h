// Shared set-up of the end-to-end tests of kohcfg's installation commands:
// a temporary from directory, component archives made with "zip -0", runs
// of the built kohcfg with the search-engine stand-ins first on PATH, and the
// readers of what a run leaves behind (the list command, the dump tool, the
// stand-ins' log, every file of the directory).
#ifndef KOH_TESTS_INSTALL_INSTALLTEST_H
#define KOH_TESTS_INSTALL_INSTALLTEST_H

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/helpcgi/HelpFixture.h"
#include "tests/support/RunProgram.h"

namespace installtest {

using testsupport::RunResult;
using Members = std::vector<helpfixture::Member>;

// One navigation item of a component's "control/nav.htm".
struct Item {
    std::string href;
    std::string title;
    std::vector<Item> children;
};

inline std::string itemsHtml(const std::vector<Item>& items) {
    std::string out = "<ul>\n";
    for (const Item& i : items) {
        out += "<li><a href=\"" + i.href + "\">" + i.title + "</a>\n";
        if (!i.children.empty()) out += itemsHtml(i.children);
    }
    return out + "</ul>\n";
}

// The navigation page: first heading (the component's title), index meta
// tag, the items.
inline std::string navPage(const std::string& title, const std::string& index, const std::vector<Item>& items) {
    std::string meta = index.empty() ? "" : "<meta name=\"indexname\" content=\"" + index + "\">\n";
    return "<html><head><title>nav</title>\n" + meta + "</head><body>\n<h1>" + title + "</h1>\n" + itemsHtml(items) +
           "</body></html>\n";
}

// A product description naming the product and ordering the components.
inline std::string description(const std::string& heading, const std::vector<std::string>& order) {
    std::string out = "<html><head><title>d</title></head><body>\n<h1>" + heading + "</h1>\n<ul>\n";
    for (const std::string& name : order) out += "<li>" + name + ": component\n";
    return out + "</ul>\n</body></html>\n";
}

inline std::string searchForm() {
    return "<html><head><title>Search</title></head><body>\n<form action=\"/cgi-bin/search\">\n"
           "<input type=hidden name=SelectIndex value=old>\n<input type=text name=q>\n</form>\n</body></html>\n";
}

// A name of the fault seam's trace with "/" separators, absolute (a
// relative name is taken in base, the run's from directory) and without
// "." or "..".
inline std::string tracedPath(std::string path, const std::string& base) {
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || path[0] != '/') path = base + "/" + path;
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    std::string clean;
    for (const std::string& part : parts) clean += "/" + part;
    return clean.empty() ? "/" : clean;
}

// The names that got differs from want in, for a failure's message.
inline std::string differences(const std::map<std::string, std::string>& want,
                               const std::map<std::string, std::string>& got) {
    std::string out;
    for (const auto& w : want) {
        auto g = got.find(w.first);
        if (g == got.end()) out += "  missing " + w.first + "\n";
        else if (g->second != w.second) out += "  changed " + w.first + "\n";
    }
    for (const auto& g : got)
        if (!want.count(g.first)) out += "  stray " + g.first + "\n";
    return out;
}

class KohcfgTest : public ::testing::Test {
protected:
    // Runs the built kohcfg in the from directory (built-in message texts:
    // no catalog there).
    RunResult kohcfg(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra = {}) {
        return kohcfgThrough({}, args, extra);
    }
    // The same run, started by another program that then runs kohcfg in its
    // place (nohup, env --ignore-signal=...): through is its path and words.
    RunResult kohcfgThrough(const std::vector<std::string>& through, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& extra = {}) {
        testsupport::RunOptions o;
        o.cwd = dir.path();
        o.unsetEnv = {"KOHCFG_LOG", "SXRINSTSRV", "KOH_FAULTS", "KOH_STANDIN_RC", "KOH_STANDIN_LIST", "OLDIMPORT"};
        const char* bin = std::getenv("KOH_BIN");
        o.setEnv["PATH"] = std::string(bin ? bin : ".") + "/../tests/standins/bin:" + std::getenv("PATH");
        o.setEnv["KOH_STANDIN_LOG"] = dir.file("standin.log");
        o.setEnv["TEMP"] = temp();
        for (const auto& e : extra) o.setEnv[e.first] = e.second;
        std::string program = testsupport::binPath("kohcfg");
        std::vector<std::string> words = args;
        if (!through.empty()) {
            words.insert(words.begin(), program);
            words.insert(words.begin(), through.begin() + 1, through.end());
            program = through[0];
        }
        RunResult r = testsupport::runProgram(program, words, o);
        r.out = withoutDir(r.out);
        return r;
    }
    // The list command's report.
    std::string list(std::vector<std::string> args = {}) {
        args.insert(args.begin(), "list");
        return kohcfg(args).out;
    }
    // A node database as the dump tool prints it.
    std::string dump(const std::string& rel) { return testsupport::runProgram(NODEDUMP_PROGRAM, {dir.file(rel)}).out; }
    void archive(const std::string& rel, const Members& members) { helpfixture::writeArchive(dir.file(rel), members); }
    // A component archive with its navigation page and further members.
    void component(const std::string& rel, const std::string& title, const std::string& index,
                   const std::vector<Item>& items, Members more = {}) {
        more.push_back({"control/nav.htm", navPage(title, index, items)});
        archive(rel, more);
    }
    // The component main of the product prod: the product description
    // (ordering the components named in order), a search form, an update
    // file (news.htm) and the index prodmain.
    void mainComponent(const std::string& rel, const std::vector<std::string>& order = {"main"}) {
        component(rel, "Main", "prodmain", {{"main/a.htm", "A", {}}},
                  {{"prodmain/m.ixd", "M"},
                   {"control/helpcfg.htm", description("prod: The Product Help", order)},
                   {"control/hgssrch.htm", searchForm()},
                   {"updates/updates.htm", "<html><body><ul><li><a href=\"news.htm\">n</a></ul></body></html>"},
                   {"updates/news.htm", "news"}});
    }
    // The stand-ins' log (emptied), the directory written as @.
    std::string standinLog() {
        std::string text = dir.exists("standin.log") ? dir.read("standin.log") : "";
        std::remove(dir.file("standin.log").c_str());
        return withoutDir(text);
    }
    std::string withoutDir(std::string text) const {
        const std::string& d = dir.path();
        for (size_t at = text.find(d); at != std::string::npos; at = text.find(d, at)) text.replace(at, d.size(), "@");
        return text;
    }
    std::string temp() const {
        mkdir(dir.file(".temp").c_str(), 0777);
        return dir.file(".temp");
    }
    // Every file below the directory (relative name -> bytes), and every
    // directory (name -> "<dir>"); the stand-ins' log left out.
    std::map<std::string, std::string> snapshot(const std::string& rel = "") const {
        std::map<std::string, std::string> files;
        DIR* d = opendir(rel.empty() ? dir.path().c_str() : dir.file(rel).c_str());
        if (!d) return files;
        while (struct dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || (rel.empty() && name == "standin.log")) continue;
            std::string child = rel.empty() ? name : rel + "/" + name;
            if (e->d_type == DT_DIR) {
                files[child] = "<dir>";
                for (auto& f : snapshot(child)) files.insert(f);
            } else {
                files[child] = dir.read(child);
            }
        }
        closedir(d);
        return files;
    }
    // Every name below the directory with its bytes and mode.
    std::map<std::string, std::string> state() const {
        std::map<std::string, std::string> out = snapshot();
        for (auto& entry : out) {
            struct stat st;
            lstat(dir.file(entry.first).c_str(), &st);
            entry.second += " mode " + std::to_string(st.st_mode & 07777);
        }
        return out;
    }
    // Modes that a restore through a 0600 copy, or a file made anew, would not give.
    void setUnusualModes() const {
        ASSERT_EQ(std::system(("find '" + dir.path() + "' -type f -exec chmod 0640 {} + && find '" + dir.path() +
                               "' -mindepth 1 -type d -exec chmod 0750 {} +")
                                  .c_str()),
                  0);
    }
    // The directory copied to, and made again from, saved.
    void saveTo(const testsupport::TempDir& saved) const {
        ASSERT_EQ(std::system(("cp -a '" + dir.path() + "/.' '" + saved.path() + "'").c_str()), 0);
    }
    void restoreFrom(const testsupport::TempDir& saved) const {
        ASSERT_EQ(std::system(("find '" + dir.path() + "' -mindepth 1 -delete && cp -a '" + saved.path() + "/.' '" +
                               dir.path() + "'")
                                  .c_str()),
                  0);
    }
    testsupport::TempDir dir;
};

}  // namespace installtest

#endif
