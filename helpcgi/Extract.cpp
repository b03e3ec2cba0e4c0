#include "helpcgi/Extract.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "helpcgi/ErrorPage.h"
#include "helpcgi/Escape.h"
#include "helpcgi/Handlers.h"
#include "helpcgi/HelpRequest.h"
#include "helpcgi/RequestParts.h"
#include "helpcgi/Response.h"
#include "helpdata/archive/ZipReader.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/files/FileStream.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/SystemFiles.h"
#include "helpdata/nodedb/RootNode.h"
#include "platform/file.h"

namespace {

// A document address up to its sixth slash names the script and the request
// up to its handler: "/cgi-bin/kohwebx.exe/<language>/<product>/Extract/".
constexpr size_t kSlashesThroughHandler = 6;
constexpr char kSourceAttribute[] = "src=\"";

const char kSynchSites[] = "a<!--synch--> a<body b<h3> b</h2> b</h1>";
const char kBaseSites[] = "b</head>";

size_t countOf(const std::string& s, char c) { return static_cast<size_t>(std::count(s.begin(), s.end(), c)); }

std::string repeat(const char* s, size_t n) {
    std::string r;
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
}

std::unique_ptr<Node> findEntry(RootNode* db, const char* name) { return takeLoaded(db->findByFile(name, -1)); }

// "<base href=...>" for a page whose relative links would resolve against
// the wrong place; unset without a plain host and port or a document address.
Text baseReference(const CgiRun& run, const std::string& lookupName) {
    const char* host = cgiVariable(run, "SERVER_NAME");
    const char* port = cgiVariable(run, "SERVER_PORT");
    if (!host || !port) return Text();
    std::string address;
    if (const char* uri = cgiVariable(run, "DOCUMENT_URI")) {
        address = uri;
    } else {
        const char* script = cgiVariable(run, "SCRIPT_NAME");
        const char* info = cgiVariable(run, "PATH_INFO");
        if (!script || !info) return Text();
        address = std::string(script) + info;
    }
    // Only a plain host name and port go into the reference.
    if (!isPlainHostName((std::string(host) + ":" + port).c_str())) return Text();
    size_t slashes = 0;
    for (size_t i = 0; i < address.size(); ++i) {
        if (address[i] == '/' && ++slashes == kSlashesThroughHandler) {
            address.erase(i + 1);
            break;
        }
    }
    address += "0/" + lookupName;
    for (char& c : address)
        if (c == '\\') c = '/';
    std::string base = "<base href=\"http://" + std::string(host);
    if (std::strcmp(port, "80") != 0) base += std::string(":") + port;
    return base + escapeAttribute(encodeUrlPath(address.c_str())) + "\">";
}

}  // namespace

namespace {

// The extensions compared whole, after the two prefix rows (".htm...",
// ".jp...").
struct WebType {
    const char* extension;
    ContentKind kind;
    const char* type;
};
const WebType kWebTypes[] = {
    {".css", ContentKind::kCss, "text/css"},
    {".gif", ContentKind::kGif, "image/gif"},
    {".xbm", ContentKind::kXbm, "image/xbm"},
    {".pdf", ContentKind::kPdf, "application/pdf"},
    {".png", ContentKind::kPng, "image/png"},
    {".svg", ContentKind::kSvg, "image/svg+xml"},
    {".js", ContentKind::kJavaScript, "text/javascript"},
    {".mjs", ContentKind::kJavaScript, "text/javascript"},
    {".json", ContentKind::kJson, "application/json"},
    {".xml", ContentKind::kXml, "application/xml"},
    {".ico", ContentKind::kIcon, "image/vnd.microsoft.icon"},
    {".woff", ContentKind::kWoff, "font/woff"},
    {".woff2", ContentKind::kWoff2, "font/woff2"},
    {".ttf", ContentKind::kTtf, "font/ttf"},
    {".otf", ContentKind::kOtf, "font/otf"},
    {".webp", ContentKind::kWebp, "image/webp"},
};

}  // namespace

ContentKind contentKindOf(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return ContentKind::kPlain;
    std::string ext = lowerCopy(RString(path.c_str() + dot)).text();
    if (ext.compare(0, 4, ".htm") == 0) return ContentKind::kHtml;
    if (ext.compare(0, 3, ".jp") == 0) return ContentKind::kJpeg;
    for (const WebType& w : kWebTypes)
        if (ext == w.extension) return w.kind;
    return ContentKind::kPlain;
}

const char* contentTypeOf(ContentKind kind) {
    if (kind == ContentKind::kHtml) return nullptr;
    if (kind == ContentKind::kJpeg) return "image/jpeg";
    for (const WebType& w : kWebTypes)
        if (w.kind == kind) return w.type;
    return "text/plain";
}

bool isEditedKind(ContentKind kind) {
    return kind == ContentKind::kHtml || kind == ContentKind::kCss || kind == ContentKind::kPlain;
}

std::string synchLink(uint32_t recordId, const std::string& lookupName, size_t up, const std::string& label) {
    return "<a target=\"_top\" href=\"" + repeat("../", up + 2) + "Synch/" + std::to_string(recordId) + "/" +
           encodeUrlPath(lookupName.c_str()) + "\"><img src=\"" + repeat("../", up) +
           "main/images/ngsynch.gif\" align=right alt=\"" + escapeAttribute(label) + "\" border=0></a>";
}

Text queryValue(const char* query, const char* key) {
    if (!query || !*query || !key) return Text();
    const char* at = std::strstr(query, key);
    if (!at) return Text();
    std::string value = at + std::strlen(key);
    size_t eq = value.find('=');
    if (eq != std::string::npos) {
        size_t plus = value.rfind('+', eq);
        if (plus != std::string::npos) value.erase(plus);
    }
    if (value.empty()) return Text();
    for (char& c : value)
        if (c == '+') c = ' ';
    if (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

std::unique_ptr<FileStream> findPdf(FileAccess& files, const char* directory, std::string& list, const char* name) {
    if (!directory || !isSafeRequestPath(name)) return nullptr;
    Text plain = boundedPath(std::string(directory) + "/" + name);
    Text inPdf = boundedPath(std::string(directory) + "/pdf/" + name);
    for (const Text* p : {&plain, &inPdf}) {
        if (!*p) continue;
        platform::PathAnswer there = platform::examinePath((*p)->c_str());
        if (there.presence == platform::Presence::kUnknown) files.readFailed((*p)->c_str(), there.error);
        if (!there.regular) continue;
        auto f = std::make_unique<FileStream>(files, (*p)->c_str(), "rb", -1);
        if (f->isOpen()) return f;
        if (f->savedError() != platform::kErrNoFile) files.readFailed((*p)->c_str(), f->failure());
    }
    for (const Text* p : {&inPdf, &plain})
        if (*p) list += "<li>" + escapeHtml((*p)->c_str()) + "</li>\n";
    return nullptr;
}

void rewriteFrame(EditBuffer& page, const char* query, RootNode* navigation) {
    Text b = queryValue(query, "b=");
    if (!b) return;
    // A frame name or source that could leave the attribute, the product or
    // the host is ignored, as an unknown key is.
    Text f = queryValue(query, "f=");
    if (f && !isFrameName(f->c_str())) f.reset();
    Text r = queryValue(query, "r=");
    if (r && !isFrameSource(r->c_str())) r.reset();
    std::string_view text(page.text() ? page.text() : "", static_cast<size_t>(page.length()));
    // The tag that names the frame: an attribute value f after an "e"
    // (name="content").
    std::string attribute = "=\"" + (f ? *f : std::string("content")) + "\"";
    size_t at = text.find(attribute);
    while (at != std::string::npos && !(at > 0 && (text[at - 1] == 'e' || text[at - 1] == 'E')))
        at = text.find(attribute, at + 1);
    if (at == std::string::npos) return;
    size_t open = text.rfind('<', at);
    size_t close = text.find('>', at);
    if (open == std::string::npos || close == std::string::npos) return;
    size_t src = text.find(kSourceAttribute, open);
    if (src == std::string::npos || src > close) return;
    size_t valueStart = src + sizeof kSourceAttribute - 1;
    size_t quote = text.find('"', valueStart + 1);
    if (quote == std::string::npos) return;
    std::string s(text.substr(src, quote - src));
    size_t hash = s.find('#');
    std::string n = (hash == std::string::npos ? s + "#" : s.substr(0, hash + 1)) + encodeUrlPath(b->c_str());
    if (r) {
        n = "src=\"" + encodeUrlPath(r->c_str()) + n.substr(n.find('#'));
        if (navigation && navigation->load()) {
            std::unique_ptr<Node> entry = findEntry(navigation, r->c_str());
            if (!entry) entry = findEntry(navigation, ("main/" + *r).c_str());
            size_t expand = entry ? text.find("Expand/root/") : std::string::npos;
            if (expand != std::string::npos) {
                size_t end = text.find_first_of("\"'", expand);
                std::string old(text.substr(expand, end == std::string::npos ? std::string::npos : end - expand));
                std::string id = std::to_string(entry->recordId);
                page.replaceAll(old.c_str(), ("Expand/" + id + "/0#" + id).c_str());
            }
        }
    }
    page.replaceAll(s.c_str(), n.c_str());
}

namespace {

// What one Extract request serves: a page it edits whole, anything else
// (written unchanged) from a file on disk or from the member open in its
// archive, in pieces.
struct ExtractedFile {
    std::string path;        // the request's path, cut at "+m=", with "/" separators
    std::string lookupName;  // component + "/" + path
    // The "\\" turned into "/" in the path, and 1 for a request re-routed to
    // the main archive: a page that gets a base reference.
    size_t baseCount = 0;
    EditBuffer page;
    std::unique_ptr<FileStream> diskFile;
    int64_t diskSize = 0;
    int64_t diskRead = 0;  // bytes of the file on disk given so far
    std::unique_ptr<ZipReader> archive;
    bool fromDisk = false;
    int loadResult = ZipReader::kRead;
};

// The most a file written unchanged holds in memory at once.
const size_t kPieceBytes = 65536;

// A request names a file inside the help data only.
StepAnswer refuseOutsidePaths(const CgiRun& run, const std::string& path) {
    if (!isSafeRequestPath(path.c_str()) || !isSafeRequestPath(run.componentName.c_str()))
        return showErrorWithStatus(run, ResponseStatus::kBadRequest, kMsgFileNotInDatabase,
                                   run.componentName + "/" + path, textOf(run.componentArchivePath));
    return std::nullopt;
}

// A bare file name of the main component comes from the language help
// directory first: the file opened there, NULL when it is not there (or
// empty), and for the help system's own files, which are never served.
std::unique_ptr<FileStream> openFromDisk(const CgiRun& run, const HelpRequest& req, const std::string& path) {
    if (std::strpbrk(path.c_str(), "\\/") || !req.componentName || !req.mainComponentName ||
        *req.componentName != *req.mainComponentName || !req.languageHelpDirectory ||
        isSystemFileName(path.c_str(), SystemFiles::kNeverServed))
        return nullptr;
    Text name = boundedPath(*req.languageHelpDirectory + "\\" + path);
    return name ? openHelpFile(run.files, name->c_str()) : nullptr;
}

// Takes a file of the help directory for what is written: read whole for
// a page that is edited, else kept open to be written in pieces. false when
// a read of it fails.
bool takeDiskFile(ExtractedFile& file, std::unique_ptr<FileStream> opened, bool edited) {
    long size = opened->size();
    if (edited) return readWhole(*opened, size, file.page);
    file.diskSize = size;
    file.diskFile = std::move(opened);
    return true;
}

// Turns every "\\" of path into "/"; returns how many there were.
size_t toForwardSlashes(std::string& path) {
    size_t n = 0;
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
            ++n;
        }
    }
    return n;
}

// The component name a request resolved to (the request's word when it
// did not resolve).
std::string componentOf(const CgiRun& run) {
    return run.request->componentName ? *run.request->componentName : run.componentName;
}

// A component without an archive: its member of the main archive. The run's
// request becomes one for the main component, and the path names the member
// under the old component's name.
void rerouteToMainComponent(CgiRun& run, ExtractedFile& file) {
    ++file.baseCount;
    std::string old = componentOf(run);
    run.request = makeRequest(run, run.productName.c_str(), "main", run.request->productNls);
    file.path = old + "/" + file.path;
    computeZipPaths(run);
}

// Loads a page that is edited whole (mapped when large); opens anything else
// in its archive. An archive that is not there, or not a regular file (a
// FIFO, a device, refused before anything is read), gives
// kMsgCannotOpenDatabase (5) (it is looked for only when it did not open).
StepAnswer loadFromArchive(const CgiRun& run, ExtractedFile& file, bool edited) {
    file.archive = std::make_unique<ZipReader>(run.files, textOf(run.componentArchivePath));
    if (edited) file.loadResult = file.archive->mapMember(file.page, file.path.c_str());
    else file.loadResult = file.archive->openMember(file.path.c_str());
    bool unopened = file.loadResult == ZipReader::kNoPath || file.loadResult == ZipReader::kCannotOpen;
    if (unopened && (file.archive->notRegularFile() || file.archive->presence() != platform::Presence::kPresent))
        return showError(run, kMsgCannotOpenDatabase, textOf(run.componentArchivePath));
    if (edited) file.archive.reset();
    return std::nullopt;
}

// A member that could not be loaded: an error page, except for a PDF, which
// is read from the component directory or the second directory (each
// plain and under "pdf/") when it is there.
StepAnswer readMissingMember(const CgiRun& run, ExtractedFile& file, ContentKind kind) {
    file.archive.reset();
    const char* archive = textOf(run.componentArchivePath);
    if (file.loadResult == ZipReader::kCompressed)
        return showError(run, kMsgMemberCompressed, file.lookupName, archive);
    // A member that is not there, or an archive that cannot be read.
    ResponseStatus status =
        file.loadResult == ZipReader::kNotFound ? ResponseStatus::kNotFound : ResponseStatus::kHelpDataFailure;
    if (kind != ContentKind::kPdf)
        return showErrorWithStatus(run, status, kMsgFileNotInDatabase, file.lookupName, archive);
    const HelpRequest& req = *run.request;
    std::string list = "<ul><li>" + escapeHtml(archive) + "</li>\n";
    std::unique_ptr<FileStream> pdf = findPdf(run.files, textOf(req.componentDirectory), list, file.path.c_str());
    if (!pdf) pdf = findPdf(run.files, textOf(req.secondDirectory), list, file.path.c_str());
    list += "</ul>";
    long size = pdf ? pdf->size() : -1;
    bool found = size >= 0 && size < kMaxFileBytes && takeDiskFile(file, std::move(pdf), false);
    if (!found) return showError(run, kMsgPdfNotFound, file.path, ErrorArg::html(list));
    return std::nullopt;
}

// Up to n more bytes of what is written unchanged: of the member open in its
// archive, or of the file on disk (as many as it had when opened); 0 once
// all were given or a read failed.
size_t readPiece(const CgiRun& run, ExtractedFile& file, char* into, size_t n) {
    if (file.archive) return file.archive->readOpenMember(into, n);
    size_t got = file.diskFile->readAt(file.diskRead, into, n);
    file.diskRead += static_cast<int64_t>(got);
    if (got < n && file.diskFile->failed()) run.files.readFailed(file.diskFile->getName(), file.diskFile->failure());
    return got;
}

// Writes a file that is not edited, its length in the header, in pieces
// read straight into one buffer. A read that fails before anything of the
// file went out gives an error page; later the response is cut short and
// incomplete (the length tells the client so).
CgiExitStatus writeUnchanged(const CgiRun& run, ExtractedFile& file, ContentKind kind) {
    size_t length = file.archive ? file.archive->entry().size : static_cast<size_t>(file.diskSize);
    std::unique_ptr<char[]> piece(new char[length < kPieceBytes ? length + 1 : kPieceBytes]);
    for (size_t left = length, sent = 0; left > 0;) {
        size_t want = left < kPieceBytes ? left : kPieceBytes;
        size_t got = readPiece(run, file, piece.get(), want);
        if (got == 0 && sent == 0)
            return showErrorWithStatus(run, ResponseStatus::kHelpDataFailure, kMsgFileNotInDatabase, file.lookupName,
                                       textOf(run.componentArchivePath));
        if (got == 0) {
            response().markIncomplete();
            break;
        }
        printContentType(contentTypeOf(kind), static_cast<int64_t>(length));
        std::pair<const char*, size_t> bytes(piece.get(), got);
        respondPieces(&bytes, 1);
        if (!response().complete()) break;  // the output takes nothing more
        left -= got;
        sent += got;
    }
    printContentType(contentTypeOf(kind), static_cast<int64_t>(length));  // an empty file
    return kCgiExitOk;
}

// The edits a markup or text page gets, known before it is read: the frame
// rewrite from the query, the base reference, and the "Where Am I?" link
// when the product's navigation database lists the page.
struct PageEdits {
    const char* query = nullptr;  // with a frame to rewrite ("b=")
    std::unique_ptr<RootNode> navigation;
    bool listed = false;  // the navigation database is open
    std::unique_ptr<Node> entry;
    bool any(const Text& base) const { return query != nullptr || base || entry; }
};

PageEdits plannedEdits(const CgiRun& run, const ExtractedFile& file) {
    PageEdits edits;
    edits.navigation = openNavDatabase(run, nullptr);
    edits.listed = edits.navigation && edits.navigation->load();
    const char* query = cgiVariable(run, "QUERY_STRING");
    if (query != nullptr && *query != '\0' && queryValue(query, "b=")) edits.query = query;
    if (!edits.listed) return edits;
    edits.entry = findEntry(edits.navigation.get(), file.lookupName.c_str());
    if (!edits.entry) edits.entry = findEntry(edits.navigation.get(), file.path.c_str());
    return edits;
}

void editPage(CgiRun& run, ExtractedFile& file, const Text& base, PageEdits& edits) {
    if (edits.query) rewriteFrame(file.page, edits.query, edits.listed ? edits.navigation.get() : nullptr);
    // The page's links resolve against its base reference when it has one,
    // else against the address it was requested at.
    bool based = base && file.page.insertAtSite(kBaseSites, base->c_str());
    if (!edits.entry) return;
    loadNavLabels(LabelGroup::kSynchLabel);
    size_t up = based ? countOf(file.lookupName, '/') : slashesAfterPart(run.requestPathText, kNumberPart);
    file.page.insertAtSite(kSynchSites,
                           synchLink(edits.entry->recordId, file.lookupName, up, run.labelWhereAmI).c_str());
}

// Writes an edited page, its length in the header: the stretches of the
// page and the edit texts, each from where it lies.
void writeEdited(ExtractedFile& file, ContentKind kind) {
    std::vector<std::pair<const char*, size_t>> pieces;
    int64_t length = 0;
    file.page.forEachPiece([&](const char* from, size_t bytes) {
        pieces.emplace_back(from, bytes);
        length += static_cast<int64_t>(bytes);
        return true;
    });
    printContentType(contentTypeOf(kind), length);
    respondPieces(pieces.data(), pieces.size());
}

}  // namespace

CgiExitStatus handleExtract(CgiRun& run) {
    ExtractedFile file;
    file.path = run.path.substr(0, run.path.find("+m="));
    computeZipPaths(run);
    if (!run.request->mainComponentDirectory) return showError(run, kMsgUnknownProduct, run.productName);
    if (StepAnswer answered = refuseOutsidePaths(run, file.path)) return *answered;
    std::unique_ptr<FileStream> disk = openFromDisk(run, *run.request, file.path);
    file.fromDisk = disk != nullptr;
    file.baseCount = toForwardSlashes(file.path);
    if (!file.fromDisk && !run.componentArchivePath) rerouteToMainComponent(run, file);
    file.lookupName = componentOf(run) + "/" + file.path;
    ContentKind kind = contentKindOf(file.path);
    Text base;
    if (file.baseCount > 0) base = baseReference(run, file.lookupName);
    // Only a page that gets an edit is held whole; any other is written
    // as it is read.
    PageEdits edits;
    if (isEditedKind(kind)) edits = plannedEdits(run, file);
    bool edited = isEditedKind(kind) && edits.any(base);
    if (file.fromDisk && !takeDiskFile(file, std::move(disk), edited))
        return showErrorWithStatus(run, ResponseStatus::kHelpDataFailure, kMsgFileNotInDatabase, file.lookupName,
                                   textOf(run.componentArchivePath));
    if (!file.fromDisk)
        if (StepAnswer answered = loadFromArchive(run, file, edited)) return *answered;
    if (file.loadResult != ZipReader::kRead)
        if (StepAnswer answered = readMissingMember(run, file, kind)) return *answered;
    if (StepAnswer answered = refuseUnreadHelpData(run)) return *answered;
    if (!edited) return writeUnchanged(run, file, kind);
    editPage(run, file, base, edits);
    // The archive shrank under the page mapped: what was read of it is no
    // answer, as when a read of it fails.
    if (file.page.lost())
        return showErrorWithStatus(run, ResponseStatus::kHelpDataFailure, kMsgFileNotInDatabase, file.lookupName,
                                   textOf(run.componentArchivePath));
    writeEdited(file, kind);
    // Cut while it was written, the page went out with zeros where the
    // archive's bytes were: the response is not the page.
    if (file.page.lost()) response().markIncomplete();
    return kCgiExitOk;
}
