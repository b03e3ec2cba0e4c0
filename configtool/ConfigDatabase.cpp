/*
 * Builds the path of the configuration database and opens it; a failed open for writing is deleted
 * here, so callers get NULL and have nothing to release.
 */
#include "configtool/ConfigDatabase.h"

#include <new>

#include "configtool/ConfigTool.h"
#include "helpdata/RecordFormat.h"
#include "helpdata/RootNode.h"

RString configPath() {
    RString path = fromDirectory;
    // The length is tested first, since an empty text has no last character; an empty
    // fromDirectory gives "\kohelp.cfg".
    if (path.length() == 0 || path.text()[path.length() - 1] != '\\') path += "\\";
    path += "kohelp.cfg";
    return path;
}

RootNode* openConfig(int mode) {
    RString path = configPath();
    RootNode* db = new (std::nothrow) RootNode(path.text(), &kConfigurationLayout, mode);
    if (db && mode != RootNode::kRead && db->openFailed()) {
        delete db;
        return nullptr;
    }
    return db;
}
