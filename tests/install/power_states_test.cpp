// Every state a power loss can leave while a writing command runs, and the
// next command on each. The command runs once with the fault seam's pause:
// it stops before each of its calls, and the files are read each time (their
// names, inodes, bytes and modes). From those views and the trace the
// durable state at each moment follows, after the rules of the disk:
// - a file's bytes are those of its last fsync (before it, those it had
//   before the run; a file made by the run and never synced is empty);
// - a directory's entries are those of its last sync (before it, those it
//   had before the run; a directory made by the run and never synced is
//   empty).
// Install of a first product, regen of two components, remove /i and
// renindex are run so. Before each call three states are made: names and
// bytes as durable, the names as they are with the durable bytes, and the
// durable names with the bytes as they are. Each is written into the help
// directory, the next command (list) runs, and the tree must then be
// exactly the tree before the command or the tree after it: the tree after
// it when the journal said done.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>

#include "tests/install/InstallTest.h"

extern char** environ;

namespace {

using namespace installtest;

// One object of the tree as seen between two calls.
struct Seen {
    bool directory = false;
    ino_t inode = 0;
    std::string bytes;
    mode_t mode = 0;
    int identity = 0;  // the object, the same across views while it lives
};
using View = std::map<std::string, Seen>;  // relative name -> object

struct Event {
    std::string kind;
    std::string name;  // relative to the help directory ("" for itself)
};

class PowerStates : public KohcfgTest {
protected:
    void SetUp() override {
        mainComponent("w/main.zip", {"main", "extra"});
        component("w/extra.zip", "Extra", "", {{"extra/x.htm", "X", {}}});
        temp();
    }

    // The tree below the help directory, the stand-ins' log left out.
    View look() const {
        View view;
        walk("", view);
        return view;
    }
    void walk(const std::string& rel, View& view) const {
        std::string path = rel.empty() ? dir.path() : dir.file(rel);
        DIR* d = opendir(path.c_str());
        if (!d) return;
        std::vector<std::string> names;
        while (struct dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
        for (const std::string& name : names) {
            std::string child = rel.empty() ? name : rel + "/" + name;
            if (child == "standin.log") continue;
            struct stat st;
            if (lstat(dir.file(child).c_str(), &st) != 0) continue;
            Seen s;
            s.directory = S_ISDIR(st.st_mode);
            s.inode = st.st_ino;
            s.mode = st.st_mode & 07777;
            if (!s.directory) s.bytes = dir.read(child);
            view[child] = s;
            if (s.directory) walk(child, view);
        }
    }

    // The name of a traced path relative to the help directory.
    std::string relative(const std::string& path) const {
        std::string clean = tracedPath(path, dir.path());
        const std::string& root = dir.path();
        if (clean == root) return "";
        if (clean.compare(0, root.size() + 1, root + "/") == 0) return clean.substr(root.size() + 1);
        return "/outside" + clean;
    }

    // Runs kohcfg with args in the help directory, stopping at each call:
    // the views before each call (and the last one after the run), and the
    // events of the trace, one for each view but the last.
    void runPaused(const std::vector<std::string>& args, std::vector<View>& views, std::vector<Event>& events) {
        std::string trace = traced.file("trace");
        std::remove(trace.c_str());
        std::string out = traced.file("out");
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            size_t eq = kv.find('=');
            if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const char* gone : {"KOHCFG_LOG", "SXRINSTSRV", "KOH_STANDIN_RC", "KOH_STANDIN_LIST", "OLDIMPORT"})
            env.erase(gone);
        const char* bin = std::getenv("KOH_BIN");
        env["PATH"] = std::string(bin ? bin : ".") + "/../tests/standins/bin:" + std::getenv("PATH");
        env["KOH_STANDIN_LOG"] = dir.file("standin.log");
        env["TEMP"] = temp();
        env["KOH_FAULTS"] = "trace:" + trace + ";pause";
        std::vector<std::string> envText;
        for (const auto& kv : env) envText.push_back(kv.first + "=" + kv.second);
        std::string program = testsupport::binPath("kohcfg");
        std::vector<std::string> words = {program};
        words.insert(words.end(), args.begin(), args.end());

        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::vector<char*> argv, envp;
            for (std::string& w : words) argv.push_back(&w[0]);
            argv.push_back(nullptr);
            for (std::string& e : envText) envp.push_back(&e[0]);
            envp.push_back(nullptr);
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            FILE* o = std::freopen(out.c_str(), "w", stdout);
            (void)o;
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        int status = 0;
        for (;;) {
            ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
            if (!WIFSTOPPED(status)) break;
            views.push_back(look());
            kill(pid, SIGCONT);
        }
        ASSERT_TRUE(WIFEXITED(status)) << status;
        std::ifstream said(out);
        std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
        ASSERT_EQ(WEXITSTATUS(status), 0) << text;
        views.push_back(look());
        std::ifstream in(trace);
        for (std::string kind, path; in >> kind && std::getline(in >> std::ws, path);)
            events.push_back({kind, relative(path)});
        ASSERT_EQ(events.size() + 1, views.size());
    }

    testsupport::TempDir traced;
};

// Gives every object of the views an identity that stays while the object
// lives (an inode met again after it was gone is a new object).
void identify(std::vector<View>& views) {
    int next = 0;
    std::map<std::pair<bool, ino_t>, int> alive;
    for (View& view : views) {
        std::map<std::pair<bool, ino_t>, int> now;
        for (auto& entry : view) {
            auto key = std::make_pair(entry.second.directory, entry.second.inode);
            auto was = alive.find(key);
            int id = was != alive.end() ? was->second : now.count(key) ? now[key] : ++next;
            entry.second.identity = id;
            now[key] = id;
        }
        alive.swap(now);
    }
}

// The file an fsync traced under name makes durable: the seam names a
// version built aside, a kept copy or a scratch file by the name it was
// made from ("w/main.toc" for "w/main.toc.kohnew" and six characters), so
// the newest file of that name or of that name and a made-up ending.
int fsyncedIdentity(const View& view, const std::string& name) {
    int best = 0;
    for (const auto& entry : view) {
        const std::string& n = entry.first;
        if (entry.second.directory || n.compare(0, name.size(), name) != 0) continue;
        size_t extra = n.size() - name.size();
        bool made = extra == 6 || (extra == 13 && n.compare(name.size(), 7, ".kohnew") == 0);
        if ((extra == 0 || made) && entry.second.identity > best) best = entry.second.identity;
    }
    return best;
}

// A state of the tree: relative name -> object (bytes, mode; directories
// with no bytes).
using Tree = std::map<std::string, Seen>;

// The state a power loss leaves before call k (k == the number of calls:
// after the last one): names and bytes each as durable or as they are.
Tree durableState(const std::vector<View>& views, const std::vector<Event>& events, size_t k, bool namesNow,
                  bool bytesNow) {
    // The view of each identity's last fsync and each directory's last sync before k.
    std::map<int, size_t> fsynced, synced;
    std::map<int, Seen> last;  // the last seen of each identity, up to k
    for (size_t j = 0; j <= k; ++j)
        for (const auto& entry : views[j]) last[entry.second.identity] = entry.second;
    for (size_t j = 0; j < k; ++j) {
        const Event& e = events[j];
        if (e.kind == "fsync") {
            int id = fsyncedIdentity(views[j], e.name);
            if (id != 0) fsynced[id] = j;
        } else if (e.kind == "dirsync") {
            if (e.name.empty()) synced[0] = j;
            auto it = views[j].find(e.name);
            if (it != views[j].end()) synced[it->second.identity] = j;
        }
    }
    auto bytesOf = [&](const Seen& s) {
        if (bytesNow) {
            for (const auto& entry : views[k])
                if (entry.second.identity == s.identity) return entry.second.bytes;
        }
        auto f = fsynced.find(s.identity);
        if (f != fsynced.end())
            for (const auto& entry : views[f->second])
                if (entry.second.identity == s.identity) return entry.second.bytes;
        for (const auto& entry : views[0])
            if (entry.second.identity == s.identity) return entry.second.bytes;
        return std::string();  // made by the run, never synced
    };
    // The entries of a directory (its identity, 0 for the help directory)
    // as durable: those of the view of its last sync, or of the first view.
    auto entriesOf = [&](int directory, const std::string& name) {
        std::map<std::string, Seen> out;
        size_t from = 0;
        bool known = directory == 0;
        for (const auto& entry : views[0]) known = known || entry.second.identity == directory;
        auto s = synced.find(directory);
        if (s != synced.end()) from = s->second;
        else if (!known) return out;  // made by the run, never synced
        // The directory's name in that view.
        std::string there = name;
        if (directory != 0) {
            there.clear();
            for (const auto& entry : views[from])
                if (entry.second.identity == directory) there = entry.first;
            if (there.empty()) return out;
        }
        std::string prefix = there.empty() ? "" : there + "/";
        for (const auto& entry : views[from]) {
            const std::string& n = entry.first;
            if (n.compare(0, prefix.size(), prefix) != 0) continue;
            std::string rest = n.substr(prefix.size());
            if (rest.empty() || rest.find('/') != std::string::npos) continue;
            out[rest] = entry.second;
        }
        return out;
    };
    Tree tree;
    if (namesNow) {
        for (const auto& entry : views[k]) {
            Seen s = entry.second;
            if (!s.directory) s.bytes = bytesOf(s);
            tree[entry.first] = s;
        }
        return tree;
    }
    std::vector<std::pair<int, std::string>> todo = {{0, ""}};
    std::set<int> done;
    while (!todo.empty()) {
        auto [directory, name] = todo.back();
        todo.pop_back();
        if (!done.insert(directory).second) continue;
        for (auto& child : entriesOf(directory, name)) {
            std::string rel = name.empty() ? child.first : name + "/" + child.first;
            Seen s = last.count(child.second.identity) ? last[child.second.identity] : child.second;
            if (!s.directory) s.bytes = bytesOf(s);
            tree[rel] = s;
            if (s.directory) todo.push_back({s.identity, rel});
        }
    }
    return tree;
}

std::string describe(const Tree& tree) {
    std::string out;
    for (const auto& entry : tree)
        out += entry.first + (entry.second.directory ? "/" : " " + std::to_string(entry.second.bytes.size())) + "\n";
    return out;
}

// A command and the state it starts from.
struct Case {
    const char* name;
    std::vector<std::vector<std::string>> setup;  // commands run before it
    std::vector<std::string> command;
    bool changed = false;  // the second component's archive changed after the setup
    std::vector<std::pair<std::string, std::string>> files = {};  // files made first
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PowerStatesOf : public PowerStates, public ::testing::WithParamInterface<Case> {};

TEST_P(PowerStatesOf, EveryStateRollsBackOrForward) {
    const Case& c = GetParam();
    for (const auto& f : c.files) dir.write(f.first, f.second);
    for (const auto& args : c.setup) ASSERT_EQ(kohcfg(args).status, 0) << args[0];
    if (c.changed) component("w/extra.zip", "Extra", "", {{"extra/x.htm", "X", {}}, {"extra/y.htm", "Y", {}}});
    standinLog();
    testsupport::TempDir saved;
    saveTo(saved);
    const std::map<std::string, std::string> before = state();
    std::vector<View> views;
    std::vector<Event> events;
    runPaused(c.command, views, events);
    if (HasFatalFailure()) return;
    const std::map<std::string, std::string> after = state();
    ASSERT_TRUE(before != after);
    identify(views);

    std::set<std::string> tried;
    int states = 0, old = 0, fresh = 0;
    for (size_t k = 0; k < views.size(); ++k) {
        for (int variant = 0; variant < 3; ++variant) {
            Tree tree = durableState(views, events, k, variant == 1, variant == 2);
            std::string key = describe(tree);
            for (const auto& entry : tree) key += entry.second.bytes;
            if (!tried.insert(key).second) continue;
            ++states;
            // The state written into the help directory: directories first,
            // a second name of a file as a link.
            ASSERT_EQ(std::system(("find '" + dir.path() + "' -mindepth 1 -delete").c_str()), 0);
            std::map<int, std::string> written;
            for (const auto& entry : tree) {
                if (!entry.second.directory) continue;
                ASSERT_EQ(mkdir(dir.file(entry.first).c_str(), 0700), 0) << entry.first;
            }
            for (const auto& entry : tree) {
                if (entry.second.directory) continue;
                auto w = written.find(entry.second.identity);
                if (w != written.end()) {
                    ASSERT_EQ(link(dir.file(w->second).c_str(), dir.file(entry.first).c_str()), 0) << entry.first;
                    continue;
                }
                dir.write(entry.first, entry.second.bytes);
                written[entry.second.identity] = entry.first;
            }
            for (auto it = tree.rbegin(); it != tree.rend(); ++it) chmod(dir.file(it->first).c_str(), it->second.mode);
            RunResult next = kohcfg({"list"});
            std::map<std::string, std::string> now = state();
            std::string at = k < events.size() ? events[k].kind + " " + events[k].name : "the end";
            const char* kinds[] = {"durable", "names as they are", "bytes as they are"};
            // A journal that says done is rolled forward: the run had put
            // everything in place.
            auto journal = tree.find("kohelp.jnl");
            bool done = journal != tree.end() && journal->second.bytes.find("\ndone ") != std::string::npos;
            if (now == before && !done) {
                ++old;
            } else if (now == after) {
                ++fresh;
            } else {
                ADD_FAILURE() << "power loss before call " << k << " (" << at << "), " << kinds[variant]
                              << (done ? ": the journal says done, and the tree is not the new one"
                                       : ": neither the old nor the new tree")
                              << "\nagainst the old:\n"
                              << differences(before, now) << "against the new:\n"
                              << differences(after, now) << "the state:\n"
                              << describe(tree) << next.out;
            }
        }
    }
    std::printf("%s: %zu calls, %d power-loss states: %d old, %d new\n", c.name, events.size(), states, old, fresh);
    RecordProperty("power_loss_states", states);
    restoreFrom(saved);
}

const std::string kField("OLDIDX\0\0", 8);

INSTANTIATE_TEST_SUITE_P(
    Commands, PowerStatesOf,
    ::testing::Values(
        Case{"installFirst", {}, {"install", "/wdir", "w"}},
        Case{"regen",
             {{"install", "/wdir", "w", "/quiet"}, {"regen", "/prod", "prod", "/quiet"}},
             {"regen", "/prod", "prod"},
             true},
        Case{"removeKeepingIndexes", {{"install", "/wdir", "w", "/quiet"}}, {"remove", "/prod", "prod", "/i"}},
        Case{"renindex",
             {},
             {"renindex", "oldidx", "newidx", "idx/oldidx"},
             false,
             {{"idx/oldidx/a.ixd", std::string(100, 'q') + kField + std::string(5000, 'q') + kField},
              {"idx/oldidx/sub/b.ixd", kField + "tail"},
              {"idx/oldidx/c.ixd", "no name"}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
