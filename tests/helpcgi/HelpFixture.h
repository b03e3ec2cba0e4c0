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
// A stored archive of the members, made by "zip -0" from a scratch tree.
void writeArchive(const std::string& path, const std::vector<Member>& members);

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

// The bytes of the small GIF the tests serve (NUL bytes included).
std::string gifBytes();

// The help directory of the end-to-end tests, built into dir (absolute):
//   kohelp.cfg   products "prod" (components main, comp; samples dir) and
//                "nls" (languages de_DE, en_US)
//   prod.toc     books "Getting Started" and "Reference", a samples entry,
//                a project entry; comp.toc: the component's own entries
//   main.zip     pages, images, templates, frameset; comp.zip
//   samples/hello  sample files for listings and View
void buildStandardHelp(const std::string& dir);

}  // namespace helpfixture

#endif
