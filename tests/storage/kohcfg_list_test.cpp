// Golden output of "kohcfg list", run as a program in a directory that
// holds a "kohelp.cfg" built through the node classes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "tests/support/NodeTestFiles.h"
#include "tests/support/RunProgram.h"

using namespace nodetest;

namespace {

struct ToolRun {
    // Standard output followed by standard error. The two are captured apart and joined
    // afterwards, so an error message stands last here even if the program wrote it in the middle
    // of the listing.
    std::string out;
    int status;
};

// Runs the built kohcfg with args in dir; standard output and error.
ToolRun kohcfg(const std::string& dir, const std::vector<std::string>& args) {
    testsupport::RunOptions options;
    options.cwd = dir;
    // Keeps a setting in the tester's own environment from reaching the tool.
    options.unsetEnv = {"KOHCFG_LOG"};
    testsupport::RunResult r = testsupport::runProgram(testsupport::binPath("kohcfg"), args, options);
    return {r.out + r.err, r.status};
}

// Each test works in its own scratch directory. The expected texts below mirror what buildConfig()
// stores, so a change to an entry there needs the same change in them.
class ListCommand : public ScratchDir {
protected:
    // Appends entry under parent and returns it (kept by the fixture).
    Node* add(Node* parent, Node* entry, const char* extra0 = nullptr) {
        // Slot 0 shows up in the listing as "Update files" for a product or language and as
        // "Index" for a component; null gives the "No ..." line instead. It is set before the
        // append so that the entry is complete when it joins its parent.
        entry->setExtraString(0, extra0);
        EXPECT_TRUE(parent->appendChild(entry));
        // Entries stay alive until the fixture goes, because a returned node serves as parent for
        // later calls. They therefore outlive the database object local to buildConfig().
        kept.emplace_back(entry);
        return entry;
    }
    void buildConfig() {
        NodeDatabase db(run.publication, path("kohelp.cfg").c_str(), &kConfigurationLayout, RootNode::kCreate);
        Node* my = add(&db, new ProductNode(&db, "MyProd", "My Product", "d:\\help\\my", false), "upd1.htm upd2.htm");
        add(my, new ComponentNode(&db, "main", "Main", "d:\\help\\my", false), "MYPRIDX1");
        add(my, new ComponentNode(&db, "extra", "Extra", "d:\\help\\ro", false));
        // The name "sampdir" is special: the listing prints such a component as one "Samples
        // directory" line, with no zip file or index.
        add(my, new ComponentNode(&db, "sampdir", "Samples Directory", "d:\\samples", false));
        ProductNode* nls = new ProductNode(&db, "NlsProd", "NLS Product", "d:\\help", true);
        // Slot 1 of this product is listed as its read-only directory. add() sets slot 0 alone, so
        // this value survives the call below.
        nls->setExtraString(1, "e:\\ro");
        add(&db, nls);
        // The blanks around the title are deliberate: the listing is expected to show "English"
        // without them.
        Node* en = add(nls, new LanguageNode(&db, "en_US", "  English  ", "d:\\help", "e:\\ro"), "u.htm");
        add(en, new ComponentNode(&db, "main", "Main NLS", "d:\\help", true), "NLSIDX01");
        Node* de = add(nls, new LanguageNode(&db, "de_DE", "Deutsch", nullptr, nullptr));
        add(de, new ComponentNode(&db, "base", "Basis", "d:\\help", true));
        add(nls, new ComponentNode(&db, "sampdir", "Samples Directory", "d:\\nls\\samples", false));
        add(&db, new ProductNode(&db, "Bare", "Bare", nullptr, false));
        // The tool opens the file by name from another process, so the database is closed before
        // any test runs it.
        db.close();
    }
    std::vector<std::unique_ptr<Node>> kept;
};

// The expected listing is cut into pieces at the points where a filter can drop something, so that
// each case can put together just what should remain.
const char kMyProd[] =
    "Product: MyProd (My Product)\n"
    "   Writable directory: d:\\help\\my\n"
    "      Update files: upd1.htm upd2.htm\n"
    "   Comp: main (Main)\n"
    "        Zip file: d:\\help\\my\\main.zip\n"
    "        Index: MYPRIDX1\n"
    "   Comp: extra (Extra)\n"
    "        Zip file: d:\\help\\ro\\extra.zip\n"
    "        No index for this component\n"
    "   Samples directory: d:\\samples\n";
const char kNlsHead[] =
    "Product: NlsProd (NLS Product)\n"
    "   Writable directory: d:\\help\\$LANG\n"
    "   Readonly directory: e:\\ro\\$LANG\n";
const char kEnglish[] =
    "   Language: en_US \"English\"\n"
    "      Writable path: d:\\help\n"
    "      Readonly path: e:\\ro\n"
    "      Update files: u.htm\n";
const char kEnglishMain[] =
    "      Comp: main (Main NLS)\n"
    "           Zip file: d:\\help\\$LANG\\main.zip\n"
    "           Index: NLSIDX01\n";
const char kGerman[] =
    "   Language: de_DE \"Deutsch\"\n"
    "      No update files for this language\n";
const char kGermanBase[] =
    "      Comp: base (Basis)\n"
    "           Zip file: d:\\help\\$LANG\\base.zip\n"
    "           No index for this component\n";
const char kNlsSamples[] = "   Samples directory: d:\\nls\\samples\n";
const char kBare[] =
    "Product: Bare (Bare)\n"
    "   No writable directory\n"
    "      No update files for this product\n";

TEST_F(ListCommand, ReportsAndFilters) {
    buildConfig();
    // Compared again at the end: listing must leave the configuration byte for byte as it was.
    const Bytes before = get("kohelp.cfg");
    const std::string all =
        std::string(kMyProd) + kNlsHead + kEnglish + kEnglishMain + kGerman + kGermanBase + kNlsSamples + kBare;
    const std::string myProdNoComp =
        "Product: MyProd (My Product)\n   Writable directory: d:\\help\\my\n      Update files: upd1.htm upd2.htm\n";
    // Product names match without case ("myprod" finds MyProd), component names with it ("Main"
    // does not find "main"). An unknown product ends with 8, but a component filter that matches
    // nothing still gives the product's head and 0. A language's head stays even when none of its
    // components match, as German does for "/comp main". "NONE" for /lang drops the languages with
    // their components but keeps the product's own; for /comp it drops the samples directories
    // too.
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{"list"}, all, 0},
        {{"LIST", "/prod", "myprod"}, kMyProd, 0},
        {{"list", "/prod", "nosuch"}, "The item you asked to list, nosuch, was not found.\n", 8},
        {{"list", "/p", "MyProd", "/l", "en_US"},
         "The product you specified, MyProd, is not NLS-enabled. Do not specify the /lang value.\n",
         8},
        {{"list", "/lang", "NONE"}, std::string(kMyProd) + kNlsHead + kNlsSamples + kBare, 0},
        {{"list", "/comp", "NONE"}, myProdNoComp + kNlsHead + kEnglish + kGerman + kBare, 0},
        {{"list", "/prod", "NlsProd", "/lang", "de_DE"},
         std::string(kNlsHead) + kGerman + kGermanBase + kNlsSamples,
         0},
        {{"list", "/prod", "MyProd", "/comp", "Main"}, myProdNoComp, 0},
        {{"list", "/prod", "MyProd", "/comp", "sampdir"}, myProdNoComp + "   Samples directory: d:\\samples\n", 0},
        {{"list", "/prod", "NlsProd", "/comp", "main"}, std::string(kNlsHead) + kEnglish + kEnglishMain + kGerman, 0},
    };
    for (const Case& c : cases) {
        ToolRun r = kohcfg(dir, c.args);
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.status, c.status) << what;
    }
    EXPECT_EQ(get("kohelp.cfg"), before);
}

TEST_F(ListCommand, NoProducts) {
    const std::string none = "No products were found in the configuration file\n";
    ToolRun missing = kohcfg(dir, {"list"});
    EXPECT_EQ(missing.out, none);
    EXPECT_EQ(missing.status, 0);
    // Listing must not create the file it failed to find.
    EXPECT_FALSE(exists("kohelp.cfg"));
    // A file of zero bytes gives the same message as a missing one. With a filter the status
    // becomes 8, since the item asked for was not found; a plain list ends with 0.
    put("kohelp.cfg", Bytes(516, 0));
    for (const char* option : {"/prod", "/lang", "/comp"}) {
        ToolRun r = kohcfg(dir, {"list", option, "x"});
        EXPECT_EQ(r.out, none) << option;
        EXPECT_EQ(r.status, 8) << option;
    }
    ToolRun empty = kohcfg(dir, {"list"});
    EXPECT_EQ(empty.out, none);
    EXPECT_EQ(empty.status, 0);
}

TEST_F(ListCommand, DamagedFilesListWhatTheyCan) {
    // P's children: a free record, a record of an unknown type, a component
    // whose next link points outside the file. Q is its own child.
    HandFile h(kCfg);
    Rec p;
    p.type = 128;
    p.file = "P";
    p.title = "Prod";
    p.aux = "d:\\p";
    uint32_t ip = h.add(p);
    Rec freed;
    freed.type = kFreeRecord;
    freed.level = 2;
    freed.parent = ip;
    freed.file = "gone";
    uint32_t ifree = h.add(freed);
    // Copies of the freed record keep its level and its parent P, so only the fields that differ
    // are set.
    Rec odd = freed;
    odd.type = 150;
    odd.file = "odd";
    uint32_t iodd = h.add(odd);
    Rec c = freed;
    c.type = 192;
    c.file = "c";
    c.title = "C";
    c.aux = "d:\\p";
    c.next = 400;
    uint32_t ic = h.add(c);
    Rec q;
    q.type = 128;
    q.file = "Q";
    q.title = "Loop";
    q.aux = "d:\\q";
    q.prev = ip;
    uint32_t iq = h.add(q);
    // Overwrites a two-byte link inside a record already added. Ids are known only once add()
    // returns, so a link to a later record, such as P's first child, cannot be set beforehand.
    auto link = [&](uint32_t id, size_t offset, uint32_t to) { putLE(h.bytes, kCfg.offsetOf(id) + offset, to, 2); };
    link(ip, 12, ifree);  // first child
    link(ip, 16, iq);     // next
    // P's chain is now free record, type 150, component, then 400. The free record is passed over
    // silently, type 150 costs one line, and the component is still listed before the walk fails
    // at 400 and goes on to Q.
    link(ifree, 16, iodd);
    link(iodd, 16, ic);
    // Following this link would never end; the tool is expected to report Q's own id as unreadable
    // when it meets it again as a child.
    link(iq, 12, iq);
    h.root(ip);
    put("kohelp.cfg", h.bytes);
    ToolRun r = kohcfg(dir, {"list"});
    const std::string damaged = "The database " + dir + "\\kohelp.cfg is damaged: record ";
    EXPECT_EQ(r.out,
              "Product: P (Prod)\n"
              "   Writable directory: d:\\p\n"
              "      No update files for this product\n"
              "Unknown node type 150\n"
              "   Comp: c (C)\n"
              "        Zip file: d:\\p\\c.zip\n"
              "        No index for this component\n" +
                  damaged +
                  "400 cannot be read.\n"
                  "Product: Q (Loop)\n"
                  "   Writable directory: d:\\q\n"
                  "      No update files for this product\n" +
                  damaged + std::to_string(iq) + " cannot be read.\n");
    // The status tells of the damage although both products were listed.
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(get("kohelp.cfg"), h.bytes);
}

}  // namespace
