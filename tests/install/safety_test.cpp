// What kohcfg finds in the help directory never takes it outside: names in
// "kohelp.cfg" that would name a place outside their folder are refused by
// remove and remcomp (message 93); links planted at the names of temporary
// files, or standing as index folders, are never followed; rewritten files
// keep their modes, ACLs and extended attributes; a failure inside a walk over a folder's files (the
// index copy from the read-only directory, the search-prefix rewrite) is
// reported with status 8 and leaks nothing under the sanitizers.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/install/InstallTest.h"
#include "tests/support/ExtendedAttributes.h"
#include "tests/support/NodeTestFiles.h"

namespace {

using namespace installtest;
using nodetest::HandFile;
using nodetest::kCfg;
using nodetest::Rec;

// A configuration database written by hand: each entry with its children,
// linked as the file format links them, and the top-level names in their
// hash buckets.
struct Entry {
    Rec rec;
    std::vector<Entry> children;
};

class HandConfig {
public:
    explicit HandConfig(const std::vector<Entry>& top) {
        uint32_t next = 1;
        number(top, next);
        place(top, 0, 1);
        file_.root(ids_.front());
        for (size_t i = 0; i < top.size(); ++i) file_.bucket(nodetest::hashOf(top[i].rec.file), topIds_[i]);
    }
    const nodetest::Bytes& bytes() const { return file_.bytes; }

private:
    // Ids in the order the records are written: each entry, then its children.
    void number(const std::vector<Entry>& list, uint32_t& next) {
        for (const Entry& e : list) {
            ids_.push_back(next);
            next += static_cast<uint32_t>(nodetest::record(kCfg, e.rec).size() / 16);
            number(e.children, next);
        }
    }
    void place(const std::vector<Entry>& list, uint32_t parent, uint32_t level) {
        std::vector<uint32_t> mine;
        size_t first = at_;
        for (const Entry& e : list) {
            mine.push_back(ids_[at_]);
            at_ += 1 + count(e.children);
        }
        if (level == 1) topIds_ = mine;
        at_ = first;
        for (size_t i = 0; i < list.size(); ++i) {
            Rec r = list[i].rec;
            r.parent = parent;
            r.level = level;
            r.prev = i ? mine[i - 1] : 0;
            r.next = i + 1 < mine.size() ? mine[i + 1] : 0;
            r.child = list[i].children.empty() ? 0 : ids_[at_ + 1];
            file_.add(r);
            ++at_;
            place(list[i].children, mine[i], level + 1);
        }
    }
    static size_t count(const std::vector<Entry>& list) {
        size_t n = list.size();
        for (const Entry& e : list) n += count(e.children);
        return n;
    }
    HandFile file_{kCfg};
    std::vector<uint32_t> ids_, topIds_;
    size_t at_ = 0;
};

// An entry's record; its links and level are set where it is placed.
Rec entry(uint32_t type, const char* file, const char* title, const char* aux, const char* extra0 = nullptr) {
    return Rec{type, 0, 0, 0, 0, 0, 0, 0, 1, file, title, aux, extra0, nullptr};
}

std::string refused(const std::string& name, const std::string& kind) {
    return "Warning: the " + kind + " name \"" + name +
           "\" in kohelp.cfg is not a plain file name; nothing is removed through it.\n";
}

class Safety : public KohcfgTest {
protected:
    void putConfig(const std::vector<Entry>& top) {
        HandConfig config(top);
        const nodetest::Bytes& b = config.bytes();
        dir.write("kohelp.cfg", std::string(b.begin(), b.end()));
    }
    mode_t modeOf(const std::string& rel) const {
        struct stat st;
        return lstat(dir.file(rel).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    bool isLink(const std::string& path) const {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    testsupport::TempDir outside;
};

TEST_F(Safety, RemoveRefusesNamesThatLeaveTheirFolder) {
    // Files a name from kohelp.cfg would reach: deep\er\w\..\.. is deep.
    for (const char* f : {"deep/keep.txt", "deep/x.toc", "deep/victim.htm", "deep/hgssrch.htm", "deep/hgcsrch.htm",
                          "deep/nls.toc", "deep/er/w/news.htm", "deep/er/w/main.toc", "deep/er/w/prod.toc"})
        dir.write(f, f);
    putConfig({{entry(128, "prod", "The Product", "deep\\er\\w", "news.htm ..\\..\\victim.htm"),
                {{entry(192, "main", "Main", "deep\\er\\w", "..\\.."), {}},
                 {entry(192, "..\\..\\x", "X", "deep\\er\\w", ".."), {}}}},
               {entry(129, "nls", "NLS", nullptr), {{entry(209, "..\\..", "nls ..", "deep\\er\\w"), {}}}}});
    ASSERT_NE(list().find("Comp: ..\\..\\x"), std::string::npos) << list();

    RunResult r = kohcfg({"remove", "prod"});
    EXPECT_EQ(r.out, "Removing component main\n" + refused("..\\..", "index") + "Removing component ..\\..\\x\n" +
                         refused("..", "index") + refused("..\\..\\x", "component") + "Removing generated files\n" +
                         refused("..\\..\\victim.htm", "update file") +
                         "The product prod was removed from the configuration file.\n");
    EXPECT_EQ(r.status, 0);
    // Only main's own files went; nothing of the engine ran for the refused
    // index names.
    EXPECT_FALSE(dir.exists("deep/er/w/news.htm"));
    EXPECT_FALSE(dir.exists("deep/er/w/main.toc"));
    EXPECT_FALSE(dir.exists("deep/er/w/prod.toc"));
    for (const char* f : {"deep/keep.txt", "deep/x.toc", "deep/victim.htm"}) EXPECT_EQ(dir.read(f), f);
    EXPECT_EQ(standinLog(), "");

    r = kohcfg({"remove", "nls"});
    EXPECT_EQ(r.out, refused("..\\..", "language") +
                         "Removing language ..\\..\nRemoving generated files\n"
                         "This was the only product in the configuration, so kohelp.cfg has been removed.");
    EXPECT_EQ(r.status, 0);
    for (const char* f : {"deep/hgssrch.htm", "deep/hgcsrch.htm", "deep/nls.toc"}) EXPECT_EQ(dir.read(f), f);
    EXPECT_FALSE(dir.exists("kohelp.cfg"));
}

// A list of update files from an earlier version may name the system's own
// files: remove and remcomp leave them.
TEST_F(Safety, TheSystemsFilesAreNoUpdateFilesToRemove) {
    for (const char* f : {"w/news.htm", "w/main.zip", "w/kohwebx.exe", "w/prod.toc", "w/en_US/news.htm",
                          "w/en_US/guide.zip", "w/en_US/kohwebx.cat"})
        dir.write(f, f);
    putConfig({{entry(128, "prod", "The Product", "w", "news.htm main.zip KOHWEBX.EXE"), {}},
               {entry(129, "P", "P", nullptr),
                {{entry(209, "en_US", "P en_US", "w", "news.htm guide.zip kohwebx.cat"),
                  {{entry(193, "x", "X", "w\\en_US"), {}}}}}}});
    EXPECT_EQ(kohcfg({"remove", "prod", "/quiet"}).status, 0);
    EXPECT_EQ(kohcfg({"remcomp", "/prod", "P", "/lang", "en_US", "/comp", "x", "/ostra", "/quiet"}).status, 0);
    EXPECT_FALSE(dir.exists("w/news.htm"));
    EXPECT_FALSE(dir.exists("w/en_US/news.htm"));
    for (const char* f : {"w/main.zip", "w/kohwebx.exe", "w/en_US/guide.zip", "w/en_US/kohwebx.cat"})
        EXPECT_EQ(dir.read(f), f);
}

TEST_F(Safety, RemcompRefusesNamesThatLeaveTheirFolder) {
    // deep\er\w\en_US\..\.. is deep\er.
    for (const char* f : {"deep/er/x.toc", "deep/er/victim.htm", "deep/er/w/en_US/news.htm"}) dir.write(f, f);
    putConfig({{entry(129, "P", "P", nullptr),
                {{entry(209, "en_US", "P en_US", "deep\\er\\w", "news.htm ..\\..\\victim.htm \\victim.htm"),
                  {{entry(193, "..\\..\\x", "X", "deep\\er\\w\\en_US"), {}}}}}}});
    RunResult r = kohcfg({"remcomp", "/prod", "P", "/lang", "en_US", "/comp", "..\\..\\x", "/ostra"});
    EXPECT_EQ(r.out, refused("..\\..\\x", "component") + refused("..\\..\\victim.htm", "update file") +
                         refused("\\victim.htm", "update file") +
                         "The component ..\\..\\x was removed from the en_US language entry for P.\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(dir.exists("deep/er/w/en_US/news.htm"));
    for (const char* f : {"deep/er/x.toc", "deep/er/victim.htm"}) EXPECT_EQ(dir.read(f), f);
}

class InstalledSafety : public Safety {
protected:
    void SetUp() override {
        mainComponent("w/main.zip", {"main", "guide"});
        component("w/guide.zip", "Guide", "", {{"guide/t.htm", "T", {}}});
        outside.write("victim", "victim");
    }
};

TEST_F(InstalledSafety, LinksAtTemporaryNamesAreNeverFollowedAndRewrittenFilesKeepTheirModes) {
    const std::vector<std::string> planted = {"kohelp.cfg.kohbak", "kohelp.cfg.kohnew",  "w/prod.toc.kohnew",
                                              "w/main.toc.kohnew", "w/guide.toc.kohnew", "w/prod.toc.kohcopy",
                                              "w/prod.toc.kohbak", "w/up.htm",           "w/hgssrch.htm.kohbak",
                                              ".temp/kohixl",      ".temp/nav"};
    temp();
    for (const std::string& name : planted)
        ASSERT_EQ(symlink(outside.file("victim").c_str(), dir.file(name).c_str()), 0) << name;
    std::map<std::string, std::string> engine = {{"SXRINSTSRV", dir.path()}};
    ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}, engine).status, 0);
    const char* rewritten[] = {"kohelp.cfg", "w/prod.toc", "w/main.toc", "w/hgssrch.htm", "w/news.htm"};
    for (const char* f : rewritten) ASSERT_EQ(chmod(dir.file(f).c_str(), 0604), 0) << f;
    RunResult r = kohcfg({"regen", "/prod", "prod"}, engine);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* f : rewritten) EXPECT_EQ(modeOf(f), 0604u) << f;

    EXPECT_EQ(outside.read("victim"), "victim");
    for (const std::string& name : planted) EXPECT_TRUE(isLink(dir.file(name))) << name;
    EXPECT_FALSE(isLink(dir.file("kohelp.cfg")));
    EXPECT_FALSE(isLink(dir.file("w/prod.toc")));
    EXPECT_NE(dump("w/prod.toc").find("file \"main/a.htm\""), std::string::npos) << dump("w/prod.toc");
    EXPECT_NE(dump("w/guide.toc").find("file \"guide/t.htm\""), std::string::npos) << dump("w/guide.toc");
}

// A web server's user that an ACL lets read "kohelp.cfg", the navigation
// databases, the search form and an update file still may after a regen,
// which writes new files in their place; their own attributes go with them.
TEST_F(InstalledSafety, RewrittenFilesKeepTheirAclsAndAttributes) {
    ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
    const char* rewritten[] = {"kohelp.cfg", "w/prod.toc", "w/main.toc", "w/guide.toc", "w/hgssrch.htm", "w/news.htm"};
    std::map<std::string, ino_t> inodes;
    for (const char* f : rewritten) {
        std::string path = dir.file(f);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0) << f;
        if (!testsupport::setAttribute(path, "user.origin", f))
            GTEST_SKIP() << "no user attributes on this file system (" << errno << ")";
        if (!testsupport::setAttribute(path, testsupport::kAclAttribute, testsupport::aclReadableBy(33)))
            GTEST_SKIP() << "no ACLs on this file system (" << errno << ")";
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        inodes[f] = st.st_ino;
    }
    RunResult r = kohcfg({"regen", "/prod", "prod"});
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* f : rewritten) {
        std::string path = dir.file(f);
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_NE(st.st_ino, inodes[f]) << f << " was not written anew";
        EXPECT_EQ(st.st_mode & 07777, 0640u) << f;
        std::map<std::string, std::string> expected = {{"user.origin", f},
                                                       {testsupport::kAclAttribute, testsupport::aclReadableBy(33)}};
        EXPECT_EQ(testsupport::attributesOf(path), expected) << f;
    }
}

TEST_F(InstalledSafety, AnIndexFolderThatIsALinkGoesAsALink) {
    ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
    ASSERT_EQ(std::system(("rm -rf '" + dir.file("w/prodmain") + "'").c_str()), 0);
    outside.write("index/keep.ixd", "keep");
    ASSERT_EQ(symlink(outside.file("index").c_str(), dir.file("w/prodmain").c_str()), 0);
    RunResult r = kohcfg({"remove", "prod", "/quiet"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(isLink(dir.file("w/prodmain")));
    EXPECT_FALSE(dir.exists("w/prodmain"));
    EXPECT_EQ(outside.read("index/keep.ixd"), "keep");
}

// The index is copied from the read-only directory, file by file; a copy
// (or, with a search prefix, the rewrite of a copied file) that comes up
// short ends the run with the back-out, and nothing leaks on the way out.
TEST_F(Safety, AFailureInsideTheIndexCopyIsReportedAndLeaksNothing) {
    component("r/main.zip", "Main", "prodmain", {{"main/a.htm", "A", {}}},
              {{"control/helpcfg.htm", description("prod: The Product Help", {"main"})}});
    dir.write("r/prodmain/m.ixd", "PRODMAIN");
    dir.write("r/prodmain/n.ixd", "PRODMAIN");
    dir.write("w/placeholder", "");
    temp();
    const std::map<std::string, std::string> before = snapshot();
    const struct {
        std::vector<std::string> args;
        const char* fault;
        const char* file;
    } cases[] = {
        {{"install", "/wdir", "w", "/rdir", "r"}, "write:m.ixd:1", "w\\prodmain\\m.ixd"},
        {{"install", "/wdir", "w", "/rdir", "r", "/sprefix", "abcd"}, "write:m.ixd:2", "w\\abcdmain\\m.ixd"},
    };
    for (const auto& c : cases) {
        RunResult r = kohcfg(c.args, {{"KOH_FAULTS", c.fault}});
        EXPECT_EQ(r.status, 8) << c.fault << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("while trying to write:\n " + std::string(c.file) + ". "), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        EXPECT_EQ(snapshot(), before) << c.fault;
    }
    // Unfaulted, the copy is made.
    ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/rdir", "r", "/quiet"}).status, 0);
    EXPECT_EQ(dir.read("w/prodmain/n.ixd"), "PRODMAIN");
}

}  // namespace
