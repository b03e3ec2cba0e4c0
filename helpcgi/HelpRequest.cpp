/*
 * Turns the product, language and component words of a request into directories, archive paths and
 * databases. resolveRequest looks the product up in the configuration, settles the language entry,
 * then the samples and component places; computeZipPaths builds archive paths from these, and
 * readPageFile and openNavDatabase use the results. The language must be settled before a path is
 * built, because the lookup may replace the run's language word. A place that can't be found stays
 * unset rather than raising an error, so callers test for it.
 */
#include "helpcgi/HelpRequest.h"

#include <cstring>
#include <memory>

#include "helpdata/archive/ZipReader.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/files/FileStream.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/nodedb/RootNode.h"
#include "helpdata/nodedb/SiblingWalk.h"
#include "platform/file.h"

namespace {

using NodePtr = std::unique_ptr<Node>;

// NULL and a string that is too long both come out as unset. The copy outlives the node that the
// string belongs to.
Text copyOf(const char* s) { return s ? boundedPath(s) : Text(); }

std::string lowered(const char* s) { return lowerCopy(RString(s)).text(); }

bool hasSeparator(const char* name) { return std::strpbrk(name, "\\/") != nullptr; }

}  // namespace

Text boundedPath(std::string path) {
    if (path.size() > kMaxPath) return Text();
    return Text(std::move(path));
}

std::unique_ptr<FileStream> openHelpFile(FileAccess& files, const char* path) {
    if (!path) return nullptr;
    platform::PathAnswer there = platform::examinePath(path);
    // A path that could not be examined is reported, while one that is plainly absent or not a
    // regular file gives NULL without a report.
    if (there.presence == platform::Presence::kUnknown) files.readFailed(path, there.error);
    if (there.presence != platform::Presence::kPresent || !there.regular) return nullptr;
    auto file = std::make_unique<FileStream>(files, path, "rb", -1);
    if (!file->isOpen()) {
        // The file may vanish between the examination and the opening; that counts as absent and
        // is not reported.
        if (file->savedError() != platform::kErrNoFile) files.readFailed(path, file->failure());
        return nullptr;
    }
    long size = file->size();
    if (size < 0) files.readFailed(path, file->failure());
    // The upper limit, 2147483632, keeps the size plus one within a 32-bit long and the size
    // within the int32_t that readWhole passes on.
    if (size <= 0 || size > kMaxFileBytes) return nullptr;
    return file;
}

bool readHelpFile(FileAccess& files, const char* path, EditBuffer& buffer) {
    std::unique_ptr<FileStream> file = openHelpFile(files, path);
    if (!file) return false;
    if (readWhole(*file, file->size(), buffer)) return true;
    // A read that ends early without an error of the stream gives false but no report.
    if (file->failed()) files.readFailed(path, file->failure());
    return false;
}

// The size must not be negative and must fit an int32_t. The text is read into a separate block
// that passes to the buffer after a full read, which is why a short read leaves the buffer as it
// was.
bool readWhole(FileStream& file, long size, EditBuffer& buffer) {
    std::unique_ptr<char[]> text(new char[static_cast<size_t>(size) + 1]);
    if (file.read(text.get(), 1, static_cast<size_t>(size)) != static_cast<size_t>(size)) return false;
    buffer.takeText(std::move(text), static_cast<int32_t>(size));
    return true;
}

std::unique_ptr<RootNode> openCgiConfig(FileAccess& files) {
    return std::make_unique<RootNode>(files, "kohelp.cfg", &kConfigurationLayout);
}

namespace {

// A product that is not found has no places.
void clearPlaces(HelpRequest& request) {
    // The product and component words and the NLS flags stay as they are; what goes is what the
    // path builders test for, so they build nothing from a half-resolved request.
    request.languageHelpDirectory.reset();
    request.secondDirectory.reset();
    request.samplesDirectory.reset();
    request.componentDirectory.reset();
    request.mainComponentName.reset();
    request.mainComponentDirectory.reset();
}

// The language entry of an NLS product: the child whose name equals the
// language word without case, else the first en_US entry in any spelling
// (kohcfg stores the names of language directories in lower case), whose
// name (lower-cased) then stands for the language word. NULL for none.
NodePtr findLanguageEntry(CgiRun& run, RootNode* db, const Node& product) {
    std::string word = lowered(run.languageWord.c_str());
    NodePtr language, fallback;
    SiblingWalk walk(product.firstChildId, db);
    for (Node* child : walk) {
        const char* name = child->getFile();
        if (!name) continue;
        // An exact match ends the walk even when a fallback was taken before. With entries de_de,
        // en_us and fr_fr, the word "FR_FR" first sets en_us aside and then finds fr_fr; "it_IT"
        // reaches the end and gets en_us.
        if (lowered(name) == word) {
            language = walk.take();
            break;
        }
        if (!fallback && lowered(name) == "en_us") fallback = walk.take();
    }
    if (!language && fallback) {
        language = std::move(fallback);
        // Paths built later append this word, so it has to name the directory of the entry really
        // used, not the language asked for.
        run.languageWord = lowered(language->getFile());
    }
    return language;
}

// An NLS product's places, from its language entry: the language help
// directory is the first directory of the language entry, the product and
// the main component, under the language word; the second directory the
// language entry's read-only directory under it. Returns the main
// component (the language entry's first child), NULL without one.
NodePtr resolveLanguage(CgiRun& run, HelpRequest& request, RootNode* db, Node& product) {
    // This comes first because it may change the run's language word, which both directories below
    // end in.
    NodePtr language = findLanguageEntry(run, db, product);
    if (!language) return nullptr;
    run.languageEntryId = language->recordId;
    NodePtr main = takeLoaded(language->firstChild());
    // The first directory that is set wins, from the most specific entry to the most general, with
    // the main component as last resort. With "d:\help" and the word en_us the result is
    // "d:\help\en_us". Without a main component the help directory is left as it was.
    const char* dir = language->getAux() ? language->getAux() : product.getAux();
    if (!dir && main) dir = main->getAux();
    if (dir && main) request.languageHelpDirectory = boundedPath(std::string(dir) + "\\" + run.languageWord);
    const char* readOnly = language->getExtraString(1);
    if (readOnly && request.wantSecondDirectory)
        request.secondDirectory = boundedPath(std::string(readOnly) + "\\" + run.languageWord);
    return main;
}

// Another product's places: its own directory and read-only directory.
// Returns the main component (the product's first child), NULL without one.
NodePtr resolvePlainProduct(CgiRun& run, HelpRequest& request, Node& product) {
    // The product stands in for the language entry, so findCompTocNode can count components among
    // this record's children for both kinds of product.
    run.languageEntryId = product.recordId;
    NodePtr main = takeLoaded(product.firstChild());
    request.languageHelpDirectory = copyOf(product.getAux());
    if (request.wantSecondDirectory) request.secondDirectory = copyOf(product.getExtraString(1));
    return main;
}

// The directory of the product's samples entry (its child "sampdir").
Text findSamplesDirectory(RootNode* db, const Node& product) {
    for (Node* child : SiblingWalk(product.firstChildId, db))
        if (child->getFile() && std::strcmp(child->getFile(), kSamplesEntryName) == 0) return copyOf(child->getAux());
    return Text();
}

// The main component's name and directory, and the requested component's
// directory: "main" is the main component; another name is looked up
// exactly among the main component and its following siblings.
void resolveComponents(HelpRequest& request, RootNode* db, const Node& main) {
    request.mainComponentName = copyOf(main.getFile());
    request.mainComponentDirectory = copyOf(main.getAux());
    request.mainUnderLanguage = (main.type & kLanguageTypeBit) != 0;
    // "main" is an alias: the real name replaces it, since archive names are built from the
    // component's name. If the main component has no name, the requested one becomes unset too.
    if (request.componentName && *request.componentName == "main") {
        request.componentName = request.mainComponentName;
        request.componentDirectory = request.mainComponentDirectory;
        request.componentUnderLanguage = request.mainUnderLanguage;
        return;
    }
    // Cleared before the search, so that an unknown component has no directory and computeZipPaths
    // builds no archive path for it. Its under-language flag keeps its earlier value.
    request.componentDirectory.reset();
    // The walk starts at the main component itself, so asking for it by its own name works as
    // well. Case matters here, unlike in the language lookup.
    for (Node* c : SiblingWalk(main.recordId, db)) {
        if (c->getFile() && request.componentName && *request.componentName == c->getFile()) {
            request.componentDirectory = copyOf(c->getAux());
            request.componentUnderLanguage = (c->type & kLanguageTypeBit) != 0;
            return;
        }
    }
}

}  // namespace

// Without a product name the request is left untouched and the configuration is not opened.
// Otherwise the main component found by the language or product step decides whether components
// can be resolved at all.
void resolveRequest(CgiRun& run, HelpRequest& request) {
    if (request.productName.empty()) return;
    std::unique_ptr<RootNode> config = openCgiConfig(run.files);
    NodePtr product = takeLoaded(config->findByFile(request.productName.c_str(), 1));
    if (!product) {
        clearPlaces(request);
        config->close();
        return;
    }
    RootNode* db = config.get();
    bool nls = (product->type & kLanguageTypeBit) != 0;
    NodePtr main = nls ? resolveLanguage(run, request, db, *product) : resolvePlainProduct(run, request, *product);
    request.samplesDirectory = findSamplesDirectory(db, *product);
    if (main) resolveComponents(request, db, *main);
    request.productNls = nls;
    // Places read in part are no places.
    if (config->readFailure().failed()) clearPlaces(request);
    config->close();
}

// Defined where HelpRequest is complete, so code that merely holds a HelpRequestPtr can do with
// the forward declaration.
void HelpRequestDeleter::operator()(HelpRequest* request) const { std::default_delete<HelpRequest>()(request); }

// The flags start as nls and keep that value where the lookup finds nothing to replace them. A
// NULL product becomes an empty name, for which resolveRequest returns at once. Resolving may also
// change the run's language word and language entry id.
HelpRequestPtr makeRequest(CgiRun& run, const char* product, const char* component, bool nls) {
    HelpRequestPtr r(new HelpRequest());
    r->productName = product ? product : "";
    r->componentName = copyOf(component);
    r->productNls = r->mainUnderLanguage = r->componentUnderLanguage = nls;
    r->wantSecondDirectory = false;
    resolveRequest(run, *r);
    return r;
}

// Name and directory must not be NULL. Directory "d:/help", word en_us and name "base" give
// "d:/help/en_us/base.zip", or "d:/help/base.zip" when not under the language.
Text zipPath(const CgiRun& run, const char* name, const char* directory, bool underLanguage) {
    std::string p = directory;
    if (underLanguage) p += "/" + run.languageWord;
    p += std::string("/") + name + ".zip";
    return boundedPath(p);
}

// Has to run before the archive is read, as readPageFile takes the main archive path from the run.
// A path whose name or directory is unset is not assigned, so the run keeps the value it had.
const char* computeZipPaths(CgiRun& run) {
    HelpRequest* r = run.request.get();
    if (!r) return nullptr;
    if (r->componentName && r->componentDirectory)
        run.componentArchivePath =
            zipPath(run, r->componentName->c_str(), r->componentDirectory->c_str(), r->componentUnderLanguage);
    if (r->mainComponentName && r->mainComponentDirectory)
        run.mainArchivePath =
            zipPath(run, r->mainComponentName->c_str(), r->mainComponentDirectory->c_str(), r->mainUnderLanguage);
    return textOf(run.mainArchivePath);
}

// NULL means there is no request or no help directory. A non-NULL result says nothing about the
// file itself; callers find that out by loading from it.
std::unique_ptr<RootNode> openNavDatabase(const CgiRun& run, const char* name) {
    HelpRequest* r = run.request.get();
    if (!r || !r->languageHelpDirectory) return nullptr;
    Text path = boundedPath(*r->languageHelpDirectory + "/" + (name ? name : r->productName.c_str()) + ".toc");
    // A path too long to hold names no database: it stays closed.
    return std::make_unique<RootNode>(run.files, textOf(path), &kNavigationLayout);
}

bool readPageFile(const CgiRun& run, const char* name, EditBuffer& buffer) {
    HelpRequest* r = run.request.get();
    if (!name || !r) return false;
    // A name with a separator, or "..", is not looked for on disk, because it would lead out of
    // the help directory; it goes straight to the archive. A bare name that can't be read on disk
    // is tried in the archive too.
    if (!hasSeparator(name) && r->languageHelpDirectory && std::strcmp(name, "..") != 0) {
        std::string p = *r->languageHelpDirectory + "\\";
        if (r->mainUnderLanguage) p += run.languageWord + "\\";
        Text path = boundedPath(p + name);
        if (path && readHelpFile(run.files, path->c_str(), buffer)) return true;
    }
    ZipReader archive(run.files, textOf(run.mainArchivePath));
    return archive.loadMember(buffer, name) == ZipReader::kRead;
}

std::unique_ptr<ProductNode> findProduct(RootNode& database, const char* name, int level) {
    NodePtr found = takeLoaded(database.findByFile(name, level));
    if (!found) return nullptr;
    ProductNode* p = dynamic_cast<ProductNode*>(found.get());
    if (!p) return nullptr;
    // The caller gets a copy of its own, while the node found by the lookup is freed on return. An
    // entry that is not a product gives NULL, even if its name matches.
    return std::make_unique<ProductNode>(*p);
}

bool findCompTocNode(const CgiRun& run, Node& entry, uint32_t* recordId, uint32_t* componentId) {
    *recordId = 0;
    *componentId = 0;
    std::unique_ptr<RootNode> config = openCgiConfig(run.files);
    NodePtr language = takeLoaded(loadNode(run.languageEntryId, config.get()));
    NodePtr component;
    // Component numbers count from 1, and 0 means none. For number 2 the first child is compared
    // as 1 and passed over, and the second is taken; a number beyond the last child leaves no
    // component.
    if (language && entry.componentNumber > 0) {
        SiblingWalk walk(language->firstChildId, config.get());
        uint32_t n = 1;
        for ([[maybe_unused]] Node* c : walk) {
            if (n++ == entry.componentNumber) {
                component = walk.take();
                break;
            }
        }
    }
    if (!component) {
        config->close();
        return false;
    }
    *componentId = component->recordId;
    std::unique_ptr<RootNode> nav = openNavDatabase(run, component->getFile());
    // A missing or unreadable database does not fail the call: the component is known by now, so
    // the result is true with a record id of 0.
    if (nav && nav->load()) {
        NodePtr found = takeLoaded(nav->findByFile(entry.getFile(), -1));
        if (found) *recordId = found->recordId;
    }
    if (nav) nav->close();
    config->close();
    return true;
}
