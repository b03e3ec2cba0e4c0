// Request resolution: the product, language and component words of a
// request turned into places on disk, from "kohelp.cfg" in the current
// directory. Also the navigation databases and page files the navigation
// commands read.
//
// Paths built here (at most 255 characters; a longer one is left unset):
//   language help directory (NLS)  directory + "\\" + language word
//   second directory (NLS)         read-only directory + "\\" + language word
//   component archive              directory [+ "/" + language word] + "/" + name + ".zip"
//   navigation database            language help directory + "/" + name + ".toc"
//   frameset file on disk          language help directory + "\\" [+ language word + "\\"] + name
#ifndef KOH_HELPCGI_HELPREQUEST_H
#define KOH_HELPCGI_HELPREQUEST_H

#include <cstdint>
#include <memory>
#include <string>

#include "helpcgi/CgiRun.h"
#include "helpdata/nodedb/RecordFormat.h"

class EditBuffer;
class FileAccess;
class FileStream;
class Node;
class ProductNode;
class RootNode;

struct HelpRequest {
    Text componentName;  // after resolving "main": the main component's name
    Text samplesDirectory;
    Text mainComponentName;
    Text languageHelpDirectory;
    Text secondDirectory;
    std::string productName;
    bool productNls = false;
    Text componentDirectory;
    Text mainComponentDirectory;
    bool mainUnderLanguage = false;
    bool componentUnderLanguage = false;
    // Whether the second directory is asked for (the front end's request
    // asks for it, makeRequest's does not).
    bool wantSecondDirectory = true;
};

// "kohelp.cfg" in the current directory, read-only, through files (lookups
// find nothing when it is missing).
std::unique_ptr<RootNode> openCgiConfig(FileAccess& files);
// Fills request from "kohelp.cfg"; names that match nothing leave fields
// unset, and so does a "kohelp.cfg" that could not be read (the run's files
// know it). The run's language word and language entry id are set too.
void resolveRequest(CgiRun& run, HelpRequest& request);
// A new request for product and component, resolved at once.
HelpRequestPtr makeRequest(CgiRun& run, const char* product, const char* component, bool nls);
// The run's archive paths from its request; returns the main archive path.
const char* computeZipPaths(CgiRun& run);
Text zipPath(const CgiRun& run, const char* name, const char* directory, bool underLanguage);
// The navigation database name (NULL: the product) of the run's request.
std::unique_ptr<RootNode> openNavDatabase(const CgiRun& run, const char* name);
// A page file: from disk (bare names) or the main archive into buffer.
bool readPageFile(const CgiRun& run, const char* name, EditBuffer& buffer);
// A copy of the product entry found by file at level.
std::unique_ptr<ProductNode> findProduct(RootNode& database, const char* name, int level);
// The component entry of a navigation entry (by its component number among
// the run's language entry's children) and the entry's record id in that
// component's own navigation database (0 when not found there).
// false (both 0) when there is no such component entry.
bool findCompTocNode(const CgiRun& run, Node& entry, uint32_t* recordId, uint32_t* componentId);

// A path of at most kMaxPath characters, else unset.
Text boundedPath(std::string path);
// Opens a regular file for reading through files; NULL when it is not a
// regular file, cannot be opened, is empty or larger than kMaxFileBytes. A
// file that is there but could not be examined, opened or sized is told to
// files (FileAccess::readFailed).
std::unique_ptr<FileStream> openHelpFile(FileAccess& files, const char* path);
// Reads a regular file whole into buffer; false when openHelpFile gives
// nothing or the read comes up short (a failed read told to files).
bool readHelpFile(FileAccess& files, const char* path, EditBuffer& buffer);
// Reads the size bytes of an open file into buffer; false when it comes up
// short (the buffer is left alone).
bool readWhole(FileStream& file, long size, EditBuffer& buffer);
// The largest file a run reads whole.
constexpr long kMaxFileBytes = 0x7FFFFFF0L;

#endif
