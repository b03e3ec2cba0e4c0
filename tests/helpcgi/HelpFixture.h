// Builds help directories for the kohwebx tests and benchmarks: a
// "kohelp.cfg", navigation databases (through the help data library) and
// component archives (stored, with "zip -0").
#ifndef KOH_TESTS_HELPCGI_HELPFIXTURE_H
#define KOH_TESTS_HELPCGI_HELPFIXTURE_H

#include <string>
#include <utility>
#include <vector>

namespace helpfixture {

// One navigation entry and its children.
struct NavEntry {
    std::string file;   // "" = none
    std::string title;  // "" = none
    std::string aux;
    int type = 0;
    int component = 0;
    std::vector<NavEntry> children;
};

NavEntry entry(const std::string& file, const std::string& title, std::vector<NavEntry> children = {});

// Writes a navigation database of the top-level entries (and subtrees).
void writeNavDatabase(const std::string& path, const std::vector<NavEntry>& top);

using Member = std::pair<std::string, std::string>;  // name, bytes
// A stored archive of the members, made by "zip -0" from a scratch tree;
// with compressed, by plain "zip" (members deflated where that helps).
void writeArchive(const std::string& path, const std::vector<Member>& members, bool compressed = false);

struct ComponentDef {
    std::string name;
    std::string directory;
};
struct LanguageDef {
    std::string code;
    std::string directory;  // base directory (aux)
    std::string readOnly;   // extra string 1, "" = none
    std::vector<ComponentDef> components;
};
struct ProductDef {
    std::string name;
    std::string title;
    std::string directory;  // aux
    std::string readOnly;   // extra string 1, "" = none
    std::string samples;    // samples directory, "" = none
    bool samplesFirst = false;
    std::vector<ComponentDef> components;  // products without languages
    std::vector<LanguageDef> languages;    // NLS products
};
void writeConfig(const std::string& path, const std::vector<ProductDef>& products);

// The bytes of the small GIF the tests serve (NUL bytes included), and of
// a 24 x 24 PNG.
std::string gifBytes();
std::string pngBytes();

// The help directory of the end-to-end tests, built into dir (absolute):
//   kohelp.cfg   products "prod" (components main, comp; samples dir),
//                "nls" (languages de_DE, en_US) and "web" (components
//                main, extra, packed, in web/)
//   prod.toc     books "Getting Started" and "Reference", a samples entry,
//                a project entry; comp.toc: the component's own entries
//   main.zip     pages, images, templates, frameset; comp.zip
//   samples/hello  sample files for listings and View
//   web/         web.toc: a book (frameset frame.htm) listing a top-level
//                page, a nested page, a page of the component extra and one
//                of the component-less folder guide (served from main.zip);
//                main.zip: those pages, a page with its stylesheet, script,
//                PNG and SVG images, fonts and other web formats;
//                extra.zip; packed.zip made with plain "zip" (deflated)
void buildStandardHelp(const std::string& dir);

}  // namespace helpfixture

#endif
