/*
 * Builds help directories on disk from plain structs: navigation and configuration databases go
 * through the help data library, and component archives through the zip program run on a scratch
 * tree. appendAfter links one record into the tree, addEntries calls it recursively for navigation
 * entries, and writeConfig calls it for products, components and languages. The caller holds the
 * last sibling at each level, because that record gains a link when the next one arrives.
 * buildStandardHelp and buildWebProduct combine the writers into a fixed directory whose record
 * ids and page bytes the end-to-end tests spell out. Directories must exist before a database is
 * written into them.
 */
#include "tests/helpcgi/HelpFixture.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <stdexcept>

#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/MemoryRootNode.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRun.h"

namespace helpfixture {

namespace {

// Creates each prefix that ends before a slash, then the whole path: "/a/b" gives mkdir("/a") and
// mkdir("/a/b"). Starting at 1 skips the empty prefix before a leading slash, and an empty path
// does nothing. Results of mkdir are ignored, so directories that already exist are no obstacle.
void makeDirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
}

void writeFile(const std::string& path, const std::string& bytes) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) makeDirs(path.substr(0, slash));
    // The length comes from the string, so NUL bytes are written too, and empty bytes still create
    // an empty file. The temporary stream closes the file at the end of this statement, before zip
    // or a test reads it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Appends child below parent after the last child (known to the caller),
// as the tree editing does, without walking the siblings.
void appendAfter(NodeDatabase& db, Node& parent, Node* last, Node& child) {
    child.level = parent.level + 1;
    child.parentId = parent.recordId;
    // A parent whose bookId is 0 is itself the book. With a parent of record 1 and bookId 0, its
    // children get 1, and they pass the same 1 on to their own children, so a whole subtree names
    // one book.
    child.bookId = parent.bookId ? parent.bookId : parent.recordId;
    child.previousId = last ? last->recordId : 0;
    // Written before the neighbour or parent is changed, so that the links stored below name a
    // record that is already in the database.
    db.writeNode(&child);
    // The neighbour is linked from a fresh copy: its hash successor may have
    // changed in the file since it was loaded.
    if (last) {
        Node fresh(last->recordId, &db);
        fresh.nextId = child.recordId;
        db.writeLinks(&fresh);
        // The caller's copy is kept in step with the file, since the link itself was stored
        // through the fresh copy.
        last->nextId = child.recordId;
    } else if (parent.recordId) {
        Node fresh(parent.recordId, &db);
        fresh.firstChildId = child.recordId;
        db.writeLinks(&fresh);
        parent.firstChildId = child.recordId;
    } else {
        // A recordId of 0 marks the database root, which the callers pass as both db and parent.
        // It is updated directly instead of through a copy loaded by id.
        parent.firstChildId = child.recordId;
        db.writeLinks(&parent);
    }
    db.addToHash(&child);
}

// Works depth first: an entry is written, then its whole subtree, then its next sibling. Records
// therefore enter the database in reading order, which the ids used by the tests depend on. Only
// the previous sibling is kept alive at each level, and an empty list ends the recursion.
void addEntries(NodeDatabase& db, Node& parent, const std::vector<NavEntry>& list) {
    std::unique_ptr<Node> last;
    for (const NavEntry& e : list) {
        std::unique_ptr<Node> n(new Node(&db));
        n->setFile(e.file.c_str());
        n->setTitle(e.title.c_str());
        n->setAux(e.aux.c_str());
        n->type = e.type;
        n->componentNumber = static_cast<uint32_t>(e.component);
        appendAfter(db, parent, last.get(), *n);
        addEntries(db, *n, e.children);
        last = std::move(n);
    }
}

}  // namespace

// Leaves aux empty and type and component at 0; callers that need other values set them on the
// returned entry.
NavEntry entry(const std::string& file, const std::string& title, std::vector<NavEntry> children) {
    NavEntry e;
    e.file = file;
    e.title = title;
    e.children = std::move(children);
    return e;
}

// Does not create the directory of path, so callers make it first, with makeDirs or by writing an
// archive there.
void writeNavDatabase(const std::string& path, const std::vector<NavEntry>& top) {
    // Deleting an older file keeps records of an earlier build out of the new database; a missing
    // file is fine.
    std::remove(path.c_str());
    // Declared before db, which is built on run.publication: locals are destroyed in reverse
    // order, so run outlives the database.
    TestRun run;
    MemoryRootNode db(run.publication, path.c_str(), &kNavigationLayout, RootNode::kCreate);
    addEntries(db, db, top);
    db.close();
}

// The path should be absolute: zip runs inside the scratch tree and would resolve a relative one
// there, while the removal and makeDirs below use the test's own working directory.
void writeArchive(const std::string& path, const std::vector<Member>& members, bool compressed) {
    testsupport::TempDir tree;
    for (const Member& m : members) writeFile(tree.file(m.first), m.second);
    // zip updates an archive that already exists and would keep its old members, so the file has
    // to go first.
    std::remove(path.c_str());
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) makeDirs(path.substr(0, slash));
    // With -D no directory entries are added and with -X no extra file attributes, which leaves
    // just the members named below.
    std::vector<std::string> args = {"-X", "-D", "-q", "-r", path};
    if (!compressed) args.insert(args.begin(), "-0");
    // Many members (benchmark archives) are named on standard input, not on
    // the command line; either way the entries come in the members' order.
    testsupport::RunOptions options;
    options.cwd = tree.path();
    // Exactly 2000 members still go on the command line; 2001 switch to -@. That form reads one
    // name per line, so a member name must not contain a newline.
    if (members.size() > 2000) {
        args.push_back("-@");
        for (const Member& m : members) options.input += m.first + "\n";
    } else {
        for (const Member& m : members) args.push_back(m.first);
    }
    testsupport::RunResult r = testsupport::runProgram("/usr/bin/zip", args, options);
    if (r.status != 0) throw std::runtime_error("zip failed (" + std::to_string(r.status) + "): " + r.err + r.out);
}

// Builds a tree of products, with samples, components and languages as siblings below a product,
// and a language's components below the language. One chain of "last" pointers is kept per level,
// since appendAfter needs the preceding sibling.
void writeConfig(const std::string& path, const std::vector<ProductDef>& products) {
    std::remove(path.c_str());
    TestRun run;
    NodeDatabase db(run.publication, path.c_str(), &kConfigurationLayout, RootNode::kCreate);
    std::unique_ptr<Node> lastProduct;
    for (const ProductDef& p : products) {
        std::unique_ptr<ProductNode> product(
            new ProductNode(&db, p.name.c_str(), p.title.c_str(), p.directory.c_str(), !p.languages.empty()));
        // Has to precede appendAfter, which writes the record.
        if (!p.readOnly.empty()) product->setExtraString(1, p.readOnly.c_str());
        appendAfter(db, db, lastProduct.get(), *product);
        std::unique_ptr<Node> last;
        // Captures last by reference, so the samples entry joins the same sibling chain wherever
        // it is called. samplesFirst selects one of the two calls below; a product without a
        // samples directory gets no entry.
        auto addSamples = [&] {
            if (p.samples.empty()) return;
            std::unique_ptr<Node> s(
                new ComponentNode(&db, kSamplesEntryName, kSamplesEntryTitle, p.samples.c_str(), false));
            appendAfter(db, *product, last.get(), *s);
            last = std::move(s);
        };
        if (p.samplesFirst) addSamples();
        int number = 0;
        for (const ComponentDef& c : p.components) {
            std::unique_ptr<Node> n(new ComponentNode(&db, c.name.c_str(), c.name.c_str(), c.directory.c_str(), false));
            // Numbers start at 1 and follow the order of the list. The samples entry takes none,
            // so samplesFirst does not shift them.
            n->componentNumber = static_cast<uint32_t>(++number);
            appendAfter(db, *product, last.get(), *n);
            last = std::move(n);
        }
        for (const LanguageDef& l : p.languages) {
            std::unique_ptr<Node> lang(new LanguageNode(&db, l.code.c_str(), l.code.c_str(), l.directory.c_str(),
                                                        l.readOnly.empty() ? nullptr : l.readOnly.c_str()));
            appendAfter(db, *product, last.get(), *lang);
            std::unique_ptr<Node> lastComponent;
            int n = 0;
            for (const ComponentDef& c : l.components) {
                std::unique_ptr<Node> k(
                    new ComponentNode(&db, c.name.c_str(), c.name.c_str(), c.directory.c_str(), true));
                // Counting restarts for each language: in the "nls" product main is 1 under both
                // languages, and extra is 2 under en_US.
                k->componentNumber = static_cast<uint32_t>(++n);
                appendAfter(db, *lang, lastComponent.get(), *k);
                lastComponent = std::move(k);
            }
            // Handed over only after the components are appended, because they need lang as their
            // parent; the next language or the samples entry then links to it.
            last = std::move(lang);
        }
        if (!p.samplesFirst) addSamples();
        lastProduct = std::move(product);
    }
    db.close();
}

std::string gifBytes() {
    static const unsigned char gif[] = {'G', 'I',  'F',  '8',  '9', 'a',  1, 0, 1, 0,   0x80, 0, 0,   0, 0,
                                        0,   0xFF, 0xFF, 0xFF, '!', 0xF9, 4, 1, 0, 0,   0,    0, ',', 0, 0,
                                        0,   0,    1,    0,    1,   0,    0, 2, 2, 'D', 1,    0, ';'};
    // The explicit length is needed because the bytes contain NULs, at which a plain C string
    // would end.
    return std::string(reinterpret_cast<const char*>(gif), sizeof gif);
}

std::string pngBytes() {
    static const unsigned char png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x18, 0x00, 0x00, 0x00, 0x18, 0x08, 0x02, 0x00, 0x00, 0x00, 0x6F, 0x15, 0xAA, 0xAF, 0x00, 0x00, 0x00,
        0x1F, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0x50, 0x98, 0x50, 0x40, 0x15, 0xC4, 0x30, 0x6A, 0xD0, 0xA8,
        0x41, 0xA3, 0x06, 0x8D, 0x1A, 0x34, 0x6A, 0xD0, 0xA8, 0x41, 0x03, 0x6F, 0x10, 0x00, 0x34, 0xBF, 0x88, 0x1F,
        0xAE, 0x23, 0xAC, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(png), sizeof png);
}

namespace {

// The product "web": pages as a documentation set has them, with the web
// formats they link.
void buildWebProduct(const std::string& dir) {
    std::string web = dir + "/web";
    // Needed first, because the navigation database is written before any archive has created this
    // directory.
    makeDirs(web);
    // The first path part names a component's archive: main/docs/deep.htm is docs/deep.htm in
    // main.zip, and extra/topic.htm is topic.htm in extra.zip. Renaming a member means changing
    // its entry here too.
    writeNavDatabase(
        web + "/web.toc",
        {entry("$frame.htm", "Web book",
               {entry("page.htm", "Styled page"), entry("main/docs/deep.htm", "Deep page"),
                entry("main/guide/intro.htm", "Folder page"), entry("extra/topic.htm", "Component page")})});
    const std::string styled =
        "<html><head><title>Styled</title><link rel=\"stylesheet\" href=\"assets/style.css\">"
        "<script src=\"assets/app.js\"></script></head><body>\n<h1 id=\"title\">Styled page</h1>\n"
        "<p><img id=\"png\" src=\"assets/logo.png\" alt=\"PNG logo\"> <img id=\"svg\" src=\"assets/logo.svg\" "
        "alt=\"SVG logo\"></p>\n"
        "</body></html>\n";
    auto page = [](const char* title) {
        return std::string("<html><head><title>") + title + "</title></head><body>\n<h1>" + title +
               "</h1>\n</body></html>\n";
    };
    // Several members that are not HTML pages contain "</head>", the place where a page can get
    // its base reference, so an insertion into them would change their bytes. Those with NULs
    // carry explicit lengths: the icon has 6 bytes plus the 7 of "</head>", hence 13. The script
    // marks the body, which makes its run visible in the DOM.
    writeArchive(web + "/main.zip", {{"frame.htm",
                                      "<html><frameset rows=\"70,*\"><frame name=\"banner\" src=\"banner.htm\">"
                                      "<frameset cols=\"35%,65%\"><frame name=\"nav\" src=\"navframe.htm\">"
                                      "<frame name=\"content\" src=\"start.htm\"></frameset></frameset></html>\n"},
                                     {"banner.htm", page("Banner")},
                                     {"page.htm", styled},
                                     {"docs/deep.htm", page("Deep")},
                                     {"guide/intro.htm", page("Folder")},
                                     {"assets/style.css", "h1 { color: rgb(0, 128, 0); }\n"},
                                     {"assets/app.js",
                                      "document.addEventListener('DOMContentLoaded', function () {\n"
                                      "  document.body.setAttribute('data-script', 'ran');\n});\n"},
                                     {"assets/logo.png", pngBytes()},
                                     {"assets/logo.svg",
                                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"24\">"
                                      "<rect width=\"40\" height=\"24\" fill=\"#3366cc\"/></svg>\n"},
                                     {"assets/data.json", "{\"a\": \"</head>\"}\n"},
                                     {"assets/feed.xml", "<?xml version=\"1.0\"?><feed>&lt;/head&gt;</head></feed>\n"},
                                     {"assets/module.mjs", "export const x = '</head>';\n"},
                                     {"assets/favicon.ico", std::string("\0\0\1\0\1\0</head>", 13)},
                                     {"assets/font.woff", std::string("wOFF\0\1\0\0</head>", 15)},
                                     {"assets/font.woff2", std::string("wOF2\0\1\0\0</head>", 15)},
                                     {"assets/font.ttf", std::string("\0\1\0\0\0</head>", 12)},
                                     {"assets/font.otf", std::string("OTTO\0</head>", 12)},
                                     {"assets/photo.webp", std::string("RIFF\4\0\0\0WEBP</head>", 19)},
                                     {"images/ngsynch.gif", gifBytes()},
                                     {"images/ngcacrar.gif", gifBytes()},
                                     {"images/ngcdwnar.gif", gifBytes()},
                                     {"images/ngdoc.gif", gifBytes()},
                                     {"images/ngseldoc.gif", gifBytes()},
                                     {"control/prodview.htm", "<html><body><!--nav-->\n</body></html>\n"}});
    writeArchive(web + "/extra.zip", {{"topic.htm", page("Component")}});
    std::string text;
    while (text.size() < 4000) text += "<p>Compressed text compresses well.</p>\n";
    // The text is one 40-byte line repeated 100 times, which stops the loop at exactly 4000 bytes.
    // Such repetition shrinks well, so zip deflates the member instead of storing it.
    writeArchive(web + "/packed.zip", {{"page.htm", "<html><body>\n" + text + "</body></html>\n"}}, true);
}

}  // namespace

void buildStandardHelp(const std::string& dir) {
    makeDirs(dir);
    // The end-to-end tests compare whole responses and repeat this text, so a change here, even to
    // the line break after the body tag, must be made there as well.
    const std::string page = "<html><head><title>P</title></head><body>\n<h1>Page</h1>\n</body></html>\n";
    // Products.
    // Directories are relative to the help directory (kohwebx runs in it),
    // so record ids do not depend on where the tests build it.
    ProductDef prod;
    prod.name = "prod";
    prod.title = "Product";
    prod.directory = ".";
    prod.readOnly = "./ro";
    prod.samples = "./samples";
    // The last two components exist to fail: notzip.zip is written below as plain text, and
    // ./nowhere is never created. The Check tests expect exit codes 3 and 2 for them, against 213
    // for a page that is found.
    prod.components = {{"main", "."}, {"comp", "."}, {"notzip", "."}, {"gone", "./nowhere"}};
    ProductDef nls;
    nls.name = "nls";
    nls.title = "NLS product";
    nls.directory = "./nls";
    // Both languages name the same base directory; their files lie one level deeper, in nls/de_DE
    // and nls/en_US. Only en_US has the component extra, which shows in the component view when an
    // unknown language falls back to en_US.
    nls.languages = {{"de_DE", "./nls", "", {{"main", "./nls"}}},
                     {"en_US", "./nls", "", {{"main", "./nls"}, {"extra", "./nls"}}}};
    ProductDef web;
    web.name = "web";
    web.title = "Web product";
    web.directory = "./web";
    web.components = {{"main", "./web"}, {"extra", "./web"}, {"packed", "./web"}};
    writeConfig(dir + "/kohelp.cfg", {prod, nls, web});

    // The product's navigation database.
    NavEntry section = entry("sec.htm", "Section");
    section.aux = "s1";
    NavEntry compPage = entry("comp/cpage.htm", "Component page");
    // Matches the number writeConfig gives to comp, the second component of "prod".
    compPage.component = 2;
    // The tests address these entries by record id: 1 is Getting Started, 6 Introduction, 10 Sub
    // page, 14 Chapter, 22 Reference, 42 Samples and 50 Hello project. Adding or reordering
    // entries can shift the ids that follow.
    writeNavDatabase(dir + "/prod.toc",
                     {entry("$main/frame.htm", "Getting Started",
                            {entry("index.htm", "Introduction"), entry("main/sub/page.htm", "Sub page"),
                             entry("chap.htm", "Chapter", {section})}),
                      entry("$frame.htm", "Reference",
                            {entry("!top.htm", "Whole window"), entry("@nt.htm", "No target"),
                             entry("^caret.htm", "Caret"), compPage}),
                      entry("~hello", "Samples", {entry("hello/readme.htm", "Read me")}),
                      entry("hello.bpj;hello", "Hello project")});
    // The component view test opens comp at entry 5 of this database, which is "Second".
    writeNavDatabase(dir + "/comp.toc", {entry("comp/cpage.htm", "Component page"), entry("comp/c2.htm", "Second")});
    writeNavDatabase(dir + "/main.toc", {entry("main/index.htm", "Main index")});

    const std::string frameset =
        "<html><frameset cols=\"30%,70%\"><frame name=\"banner\" src=\"banner.htm\">"
        "<frame name=\"nav\" src=\"navframe.htm\"><frame name=\"content\" src=\"start.htm\"></frameset></html>\n";
    // The pages differ in where the "Where Am I?" link goes: after the synch comment in
    // sub/page.htm, after an upper-case BODY tag in chap.htm, and nowhere in other/page.htm, which
    // prod.toc does not list. framed.htm has an anchor and an Expand link for the rewriting tests.
    writeArchive(
        dir + "/main.zip",
        {{"index.htm", page},
         {"sub/page.htm", "<html><head><title>Sub</title></head><body><!--synch-->\n<p>sub</p></body></html>\n"},
         {"other/page.htm", "<html><head><title>Other</title></head><body>\n<h3>Other</h3></body></html>\n"},
         {"chap.htm", "<html><head><title>C</title></head><BODY BGCOLOR=white>\n<p>chapter</p></BODY></html>\n"},
         {"frame.htm", frameset},
         {"framed.htm",
          "<html><head></head><body><frame name=\"content\" src=\"start.htm#old\">"
          "<a href=\"Expand/root/Getting+Started\">nav</a></body></html>\n"},
         {"style.css", "body { color: black }\n"},
         {"notes.txt", "plain notes\n"},
         {"images/ngsynch.gif", gifBytes()},
         {"images/photo.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11)},
         {"control/prodview.htm", "<html><body><!--nav-->\n</body></html>\n"},
         {"control/compview.htm", "<html><body class=\"c\"><!--nav-->\n</body></html>\n"}});
    writeArchive(dir + "/comp.zip", {{"cpage.htm", page}, {"c2.htm", page}});
    writeFile(dir + "/notzip.zip", "this is not an archive\n");
    // Disk pages of the main component and the read-only PDF place.
    writeFile(dir + "/disk.htm", "<html><head></head><body>disk page</body></html>\n");
    writeFile(dir + "/ro/pdf/manual.pdf", "%PDF-1.4 manual\n");
    writeFile(dir + "/secret.txt", "outside the samples\n");
    // The NLS product's archives and databases.
    for (const char* lang : {"de_DE", "en_US"}) {
        std::string base = dir + "/nls/" + lang;
        // Comes before the two databases because writeArchive creates the language's directory.
        writeArchive(base + "/main.zip", {{"index.htm", std::string("<html><body>") + lang + "</body></html>\n"}});
        writeNavDatabase(base + "/nls.toc", {entry("main/index.htm", std::string("Index ") + lang)});
        writeNavDatabase(base + "/main.toc", {entry("main/index.htm", std::string("Main ") + lang)});
    }
    writeNavDatabase(dir + "/nls/en_US/extra.toc", {entry("extra/topic.htm", "Extra topic")});
    // Samples.
    std::string s = dir + "/samples/hello";
    writeFile(s + "/hello.cpp", "int main() { return 0; }\n");
    writeFile(s + "/readme.htm", "<html><body>readme</body></html>\n");
    // The same six bytes are written under two extensions: the control character makes View refuse
    // the .txt, while the .gif is sent unchanged.
    writeFile(s + "/bell.txt", "ding\x07\n");
    writeFile(s + "/bell.gif", "ding\x07\n");
    writeFile(s + "/style.css", "p { }\n");
    writeFile(s + "/empty.txt", "");
    writeFile(s + "/src/main.c", "int x;\n");
    writeFile(s + "/src/util/u.c", "int u;\n");
    writeFile(s + "/src/util/deep/d.c", "int d;\n");
    // The name begins with "src", so the listing test can tell that opening src leaves src2
    // closed.
    writeFile(s + "/src2/other.c", "int o;\n");
    // writeFile makes directories only for a file, so an empty one has to be made directly; its
    // listing shows "Empty directory".
    makeDirs(s + "/void");
    buildWebProduct(dir);
}

}  // namespace helpfixture
