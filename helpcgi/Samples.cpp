/*
 * Shows the samples directory: as rows in the table of contents, as single files, and as a page
 * about a sample project. The open directories travel in the request path as "head;dir1;dir2". A
 * listing splits that path, scans only along it, and gives each directory row a link whose path
 * opens or closes it. File rows link to the View command, which handleView answers. Names are kept
 * with backslashes inside and turned to semicolons for links. Both handlers need run.request to be
 * set, and both check the requested path before they use it.
 */
#include "helpcgi/Samples.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "helpcgi/ErrorPage.h"
#include "helpcgi/Escape.h"
#include "helpcgi/Handlers.h"
#include "helpcgi/HelpRequest.h"
#include "helpcgi/Response.h"
#include "helpcgi/TocRows.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileList.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/nodedb/Node.h"
#include "platform/file.h"

namespace {

// The open path of a listing: head;dir1;dir2;...
struct OpenPath {
    std::string head;
    std::string directories;  // dir1\dir2...
    int depth = 0;            // the number of ";"
};

// For example "12;src;lib" gives head "12", directories "src\lib" and depth 2. Without a ";" the
// whole path is the head and nothing is open.
OpenPath splitOpenPath(const std::string& path) {
    OpenPath o;
    size_t semi = path.find(';');
    o.head = path.substr(0, semi);
    if (semi == std::string::npos) return o;
    o.directories = path.substr(semi + 1);
    for (char& c : o.directories) {
        if (c == ';') {
            c = '\\';
        }
    }
    o.depth = static_cast<int>(std::count(path.begin(), path.end(), ';'));
    return o;
}

// Whether directory (a path below the listing directory) is the open one or
// one of its parents: whole names only, so "src" is not open when "src2" is.
bool isOnOpenPath(const std::string& open, const std::string& directory) {
    // The character after the shared prefix must be a separator or the end: with "src\lib" open,
    // "src" and "src\lib" match, but "sr" does not.
    return open.compare(0, directory.size(), directory) == 0 &&
           (open.size() == directory.size() || open[directory.size()] == '\\');
}

struct ListedEntry {
    std::string name;  // relative to the listing directory, "\\" separators
    bool directory;
};

// The listing in the order of a recursive scan (files, then each directory
// followed by its own entries), descending only into the directories on the
// open path, at most depth levels: a request opens what it names and
// nothing else, so no request makes the listing walk the whole tree.
void scanListing(const std::string& root, const std::string& relative, int levelsLeft, const std::string& open,
                 std::vector<ListedEntry>& out) {
    std::string dir = relative.empty() ? root : root + "\\" + relative;
    // A directory whose path is too long is left unread; its own row is already in the list.
    if (dir.size() > kMaxPath) return;
    FileList list(dir.c_str(), "*.*", FileList::kBoth, 0, 1);
    for (FileListEntry* e = list.firstEntry(); e; e = e->next()) {
        // The name is handed over as an array to be freed here.
        std::unique_ptr<char[]> name(e->getName());
        if (!name) continue;
        std::string n = relative.empty() ? std::string(name.get()) : relative + "\\" + name.get();
        bool isDir = e->kind() == FileListEntry::kDirectory;
        // Added before the descent, so that a directory's entries come directly after it;
        // listSampleDir relies on this to tell whether an open directory is empty.
        out.push_back({n, isDir});
        if (isDir && levelsLeft > 0 && isOnOpenPath(open, n)) scanListing(root, n, levelsLeft - 1, open, out);
    }
}

std::string semicolons(std::string s) {
    backslashesToSemicolons(s);
    return s;
}

}  // namespace

// Null and "" both give an empty Text, so callers that may pass them read the result through
// textOf.
Text toBackslashes(const char* text) {
    if (!text || !*text) return Text();
    std::string s = text;
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

void backslashesToSemicolons(std::string& text) {
    for (char& c : text)
        if (c == '\\') c = ';';
}

// Returns a position counted from 1, which leaves 0 free for "not found": ";" in "src;lib" is at
// 4.
size_t findFrom(const std::string& text, const char* search, size_t offset) {
    if (offset >= text.size()) return 0;
    size_t at = text.find(search, offset);
    return at == std::string::npos ? 0 : at + 1;
}

size_t findLast(const std::string& text, const char* search, size_t offset) {
    size_t last = 0;
    // A position counted from 1 is also the index just past the start of that match, so passing it
    // back as the offset moves the search on. In "a;b;c" the hits are 2, then 4, and 4 is
    // returned.
    for (size_t at = findFrom(text, search, offset); at; at = findFrom(text, search, at)) last = at;
    return last;
}

// The runtime's default locale has a single-byte code page, in which mblen
// takes every byte other than NUL as one character; so a file is printable
// when it holds no NUL and no control character other than TAB, LF and CR.
bool isPrintable(const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Where char is signed, a byte from 0x80 up would be negative without the cast and count
        // as a control character.
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
}

// The leading "::" picks the free function; without it the method would call itself.
void CgiTocRenderer::listSampleDir(Node* entry, bool readmeShown) { ::listSampleDir(*this, entry, readmeShown); }

void listSampleDir(CgiTocRenderer& r, Node* entry, bool readmeShown) {
    const CgiRun& run = r.run();
    HelpRequest* req = run.request.get();
    if (!req || !req->samplesDirectory || !entry->getFile()) return;
    OpenPath open = splitOpenPath(run.path);
    // The column of the first level of names; a component view shifts it by one. The renderer's
    // width is raised to cover this column and the nesting k of each row.
    int d = entry->level + 1 + (r.componentView ? 1 : 0);
    if (d > r.width) r.width = d;
    const char* sub = entry->getFile() + 1;  // without the "~"
    std::string root = *req->samplesDirectory + "\\" + sub;
    if (root.size() > kMaxPath || !platform::isDirectory(root.c_str())) return;
    std::vector<ListedEntry> entries;
    // The depth of the open path limits the scan: with "12;src;lib" it reads the root, "src" and
    // "src\lib", and no deeper.
    scanListing(root, "", open.depth, open.directories, entries);
    std::string head = encodeUrlPath(open.head.c_str());
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& n = entries[i].name;
        size_t lastSep = n.rfind('\\');
        std::string last = lastSep == std::string::npos ? n : n.substr(lastSep + 1);
        int k = static_cast<int>(std::count(n.begin(), n.end(), '\\'));
        // An entry below the first level gets a row only when the directory that holds it is open.
        if (lastSep != std::string::npos && !isOnOpenPath(open.directories, n.substr(0, lastSep))) continue;
        if (d + k > r.width) r.width = d + k;
        if (entries[i].directory) {
            bool isOpen = isOnOpenPath(open.directories, n);
            std::string s = semicolons(n);
            std::string link;
            // A closed directory links to itself, which opens it.
            if (!isOpen) {
                link = "<a href=\"" + head + ";" + escapeAttribute(s.c_str()) + "\">";
            } else {
                // An open directory links to its parent, which closes it: for "src;lib" the last
                // ";" is at 4, so the first 3 characters, "src", remain. A first-level directory
                // has no ";" and links to the head alone.
                size_t lastSemi = findLast(s, ";", 0);
                link = lastSemi ? "<a href=\"" + head + ";" + escapeAttribute(s.substr(0, lastSemi - 1).c_str()) + "\">"
                                : "<a href=\"" + head + "\">";
            }
            r.addTocRow(isOpen ? kRowExpanded : kRowCollapsed, 0, 0, d, escapeHtml(last.c_str()).c_str(), link.c_str(),
                        kLinkRawBefore, entry->level + 1 + k, false);
            // Entries follow their directory in the list, so looking at the next one is enough.
            // The added ";" keeps a neighbour "src2" from passing as content of "src".
            bool empty =
                i + 1 == entries.size() || semicolons(entries[i + 1].name).compare(0, s.size() + 1, s + ";") != 0;
            if (isOpen && empty) {
                r.width += 1;
                std::string label = cgiMessage(kMsgEmptyDirectory);
                // An open directory without entries gets one row without a link, a level deeper,
                // to say so.
                r.addTocRow(kRowDocument, 0, 0, d + 1, label.c_str(), label.c_str(), kLinkNone, entry->level + 2 + k,
                            false);
            }
        } else {
            if (readmeShown && n.find("readme.htm") != std::string::npos) continue;
            // From an address like /en/prod/Expand/12/0, "../../" leads back to /en/prod/. The two
            // zeros fill parts four and five, so the sample directory and file name become the
            // path that handleView reads.
            std::string link = std::string("<a target=\"content\" href=\"") + "../../View/0/0/" + escapeAttribute(sub) +
                               "/" + escapeAttribute(n.c_str()) + "\">";
            r.addTocRow(kRowDocument, 0, 0, d, escapeHtml(last.c_str()).c_str(), link.c_str(), kLinkRawTitle,
                        entry->level + 1 + k, false);
        }
    }
}

CgiExitStatus handleView(CgiRun& run) {
    HelpRequest* req = run.request.get();
    if (!req->samplesDirectory) return showError(run, kMsgNoSampleDirectory, run.productName);
    const std::string& path = run.path;
    // Tested before the path is joined to the samples directory, so a refused path never reaches
    // the disk from here.
    if (!isSafeRequestPath(path.c_str()))
        return showErrorWithStatus(run, ResponseStatus::kBadRequest, kMsgSelectedFileNotFound);
    Text file = boundedPath(*req->samplesDirectory + "\\" + path);
    if (!file) return showError(run, kMsgSelectedFileNotFound);
    platform::PathAnswer there = platform::examinePath(file->c_str());
    if (there.presence == platform::Presence::kUnknown) run.files.readFailed(file->c_str(), there.error);
    if (!there.regular) return showError(run, kMsgSelectedFileNotFound);
    EditBuffer bytes;
    if (!readHelpFile(run.files, file->c_str(), bytes)) {
        // The size found by examinePath tells an empty file from one that could not be read.
        if (there.size == 0) return showError(run, kMsgSelectedFileEmpty);
        return showError(run, kMsgSelectedFileNotFound);
    }
    size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : lowerCopy(RString(path.c_str() + dot)).text();
    const char* type = "text/plain";
    // Prefixes are compared here, so ".html" counts as ".htm", and ".jpg" and ".jpeg" both match
    // ".jp"; the remaining types need the exact extension. Anything else stays text/plain.
    if (ext.compare(0, 4, ".htm") == 0) type = "text/html";
    else if (ext.compare(0, 3, ".jp") == 0) type = "image/jpeg";
    else if (ext == ".gif") type = "image/gif";
    else if (ext == ".xbm") type = "image/xbm";
    else if (ext == ".pdf") type = "application/pdf";
    // Only the fallback type is tested, as images and PDF files normally hold control bytes.
    if (std::strcmp(type, "text/plain") == 0 && !isPrintable(bytes.text(), static_cast<size_t>(bytes.length())))
        return showError(run, kMsgSelectedFileUnprintable);
    // Has to come before the header: an answer given here takes the place of the file, and a run
    // prints its header only once.
    if (StepAnswer answered = refuseUnreadHelpData(run)) return *answered;
    // The file is read whole: its length goes before it.
    printContentType(type, bytes.length());
    bytes.write(responseStream());
    return kCgiExitOk;
}

// The path is "project;directory", the directory being optional: "demo;src;lib" gives project
// "demo" and directory "src;lib". No file is opened here; the page is a message filled with the
// three names, and showError is used to print it although nothing failed.
CgiExitStatus handleReadme(CgiRun& run) {
    HelpRequest* req = run.request.get();
    if (!req->samplesDirectory) return showError(run, kMsgNoSampleDirectory, run.productName);
    std::string project = run.path;
    std::string directory;
    size_t semi = project.find(';');
    if (semi != std::string::npos) {
        directory = project.substr(semi + 1);
        // The directory is copied out first, because this cuts off everything from the ";" on.
        project.erase(semi);
    }
    // The page names places inside the samples directory only.
    if (!isSafeRequestPath(project.c_str()) || (!directory.empty() && !isSafeRequestPath(directory.c_str())))
        return showErrorWithStatus(run, ResponseStatus::kBadRequest, kMsgSelectedFileNotFound);
    std::string samples = *toBackslashes(req->samplesDirectory->c_str()) + "\\";
    return showError(run, kMsgSampleProjectPage, samples, textOf(toBackslashes(directory.c_str())),
                     textOf(toBackslashes(project.c_str())));
}
