/*
 * Keeps the text and level of each numbered message in one constant array and gives three ways
 * into it. messageTable hands out the whole array for a caller that walks the rows, while
 * findMessage scans it for one row by set, number and level. builtinText goes through findMessage
 * and reduces the row to its text. Nothing here fills in the %1, %2 and %3 markers or adds line
 * ends, so a text reaches the caller just as it stands in its row. The array is never written, so
 * the functions need no set-up call and share no changing state.
 */
#include "helpdata/MessageTable.h"

#include <cstddef>

namespace {

using M = MessageLevel;
// Bare names for the scoped MessageLevel enumerators, so that a table row can say kError instead
// of MessageLevel::kError. They are constexpr, which keeps the rows constant expressions: the
// array is ready before any constructor of a static object runs, and a message can be looked up
// that early.
constexpr MessageLevel kUsage = M::kUsage, kError = M::kError, kWarning = M::kWarning, kInfo = M::kInfo;

// The install usage is only in the catalog; its built-in text is the error heading.
const char kInstallUsage[] =
    "   kohcfg install parameters\n"
    "       Installs or updates help for a product from its help zip files.\n"
    "       All options can be specified by their first letter\n"
    "\n"
    "Required parameters:\n"
    "     /wdir writeable-directory\n"
    "         Contains help zip files (other than zips found in /rdir if specified),\n"
    "         and will contain help system generated files.\n"
    "Optional parameters:\n"
    "     /prod product\n"
    "         The product name as known by the help system. A one-word identifier.\n"
    "         If not specified, the name given in the product description is used.\n"
    "     /rdir readable-directory\n"
    "         A second zip file directory (or the parent if /nls is specified).\n"
    "     /sprefix prefix\n"
    "         Four alphanumeric characters that begin the names of the product's\n"
    "         search indexes.\n"
    "     /quiet\n"
    "         Prevents the display of messages (for use by install scripts)\n"
    "     /nls\n"
    "         Use locale subdirectories of the writeable and readonly directories.\n"
    "     /lang LANG\n"
    "         Restricts installation to the specified language (if /nls specified).\n";

// A row is set, number, level, built-in text and catalog text. Only row 1 of set 4 has a catalog
// text of its own; nullptr elsewhere means the two are the same. A number may have one row per
// level: 24 and 87 of set 4 each have an error and a warning. Their order matters, as the first
// row answers for a level that has none: the error for 24, the warning for 87. Marker numbers
// follow the row and not a common scheme: %1 is the product in row 59 but the component in row 67,
// so check the arguments passed before renumbering markers.
const MessageDef kMessages[] = {
    {4, 1, kUsage, "Error in kohcfg command\n\n", kInstallUsage},
    {4, 2, kUsage, "   kohcfg regen parameters\n       Regenerates help for a product. You must specify either the product \n       name or the readonly and writable directories.\n       All options other than /nonls can be specified by their first letter\n\nRequired parameters: At least one of /wdir or /prod:\n     /wdir writeable-directory\n         Contains help zip files (other than zips found in /rdir if specified),\n         and will contain help system generated files.  If not specified, the\n         existing writable directory for the product help is used.\n     /prod product\n         The product name as known by the help system. A one-word identifier.\nOptional parameters:\n     /rdir readable-directory\n         A second zip file directory (or the parent if /nls is specified).\n         To remove an existing readable-directory entry, use \" /rdir none \".\n     /quiet\n         Prevents the display of messages (for use by install scripts)\n     /nls\n         Use locale subdirectories of the writeable and readonly directories.\n     /lang LANG\n         Restricts generation to the specified language (if /nls specified).\n     /nonls\n         Forces regeneration to look in the specified directories and not in\n         NLS-specific subdirectories. Use when /nls was supplied on install\n         and you want to regenerate from the parent.\n ", nullptr},
    {4, 3, kUsage, "   kohcfg remove /prod name [/quiet] [/i]\n       Removes the help system entries and generated files for the product.\n\n     /prod name\n         The product name as known by the help system. A one-word identifier.\n     /i\n         Specifies that component index files and directories should not be \n         removed from the writable directories.  By default these directories and \n         their contents are deleted. Ignored on Ostra.\n     /quiet\n         Prevents the display of messages (for use by install scripts)\n", nullptr},
    {4, 4, kUsage, "   kohcfg addprod /prod product \n       Creates a product entry in the help system configuration file.\n       Supported on Ostra only.\n\n     /prod product\n       The product name as it will be known by the help system. One word.\n\n    Addprod assumes an NLS-enabled environment so no writable or readonly\n    paths need be specified. If they are specified they are ignored.\n", nullptr},
    {4, 5, kUsage, "   kohcfg addlang /prod product /lang language /wdir dir1 [/rdir dir2] \n       Creates a language entry in the help system configuration file.\n       Supported on Ostra only.\n\n     /prod product\n       The product previously added with addprod command.\n\n     /lang language\n       The language being installed (e.g. en_US)\n\n     /wdir writable-directory\n       A writable directory the help system will use to store files it \n       generates for the product help for this language. May also contain\n       the zip files for that language\n\n     /rdir readable-directory\n       A directory the help system will search for zip files to include \n       in the help for this language. If the same zip is found in both the\n       readonly and writable directories, the one in the writable directory\n       is used.\n\n", nullptr},
    {4, 6, kUsage, "   kohcfg addcomp /prod PRD /lang LNG /comp CMP [/rdir readonlypath] \n       Adds a component to the specified language and product. Supported on Ostra\n       only.  kohcfg looks for CMP.zip in the writable or readonly path, makes\n       sure that it contains the required files for a component, and if so,\n       builds and merges the navigation and handles updates.\n\n     /prod product\n       The product previously added with addprod command.\n\n     /lang language\n       The language this component belongs to. Must already have been\n       added with addlang command.\n\n     /rdir readable-directory\n       The directory to search for the component zip file. If not specified, \n       the writable and readonly paths specified for the language are used.\n\n", nullptr},
    {4, 7, kUsage, "   kohcfg list [options]\n       Lists help system entries for products, languages, components, or\n       combinations thereof.\n\n     /prod product\n         The product name as known by the help system. A one-word identifier.\n     /lang language\n         The language as known by the help system. Corresponds to a directory.\n     /comp component\n         The component name as known by the help system. A one-word identifier.\n     You can specify any combination of /prod, /lang, and /comp, including\n     none of them. If an option is not specified, all values for that option\n     (ie. all products, or all components, or all languages) are listed.\n     To limit the list to products or languages only, specify /lang NONE or\n     /comp NONE respectively.\n", nullptr},
    {4, 8, kUsage, "   kohcfg hash [/prod] name\n       Returns and prints the help system hash value for name. For ensuring\n       hash value uniqueness among product and component names.\n", nullptr},
    {4, 9, kUsage, "   kohcfg renindex oldname newname path\n       Renames the index specified by oldname to newname.  Scans all files\n       in the PATH directory for occurrences of OLDNAME and changes them to\n       NEWNAME.  If the path contains oldname, it gets renamed to contain\n       newname.\n", nullptr},
    {4, 10, kUsage, "   kohcfg addsamp /r Sample-directory\n      Sets the root of the product samples directory to Sample-directory.\n", nullptr},
    {4, 11, kUsage, "Error in kohcfg command\n\n", nullptr},
    {4, 12, kUsage, "kohcfg - Change product or component configuration in the Halvern Help System\n\nFor details on specific commands, type kohcfg help command-name.\nThe supported commands are:\n\ninstall  - add or update a product's help information\nregen    - regenerate help information for an updated product\nremove   - remove help information for a product\nlist     - list information for a product or all products\nhash     - return the hash value used for a given string\nrenindex - renames the specified search index\nhelp     - show help on the specified command.\n\n", nullptr},
    {4, 13, kUsage, "kohcfg - Change product or component configuration in the Halvern Help System\n", nullptr},
    {4, 14, kError, "The option %1 was missing its required parameter.\n", nullptr},
    {4, 15, kError, "No locale-specific directories were found.\n", nullptr},
    {4, 18, kError, "The product you specified, %1, is not NLS-enabled. Do not specify the /lang value.\n", nullptr},
    {4, 19, kError, "The item you asked to list, %1, was not found.\n", nullptr},
    {4, 20, kWarning, "No index files could be found to rename in %1.\n", nullptr},
    {4, 21, kError, "Failed to find attachment site for %1 (%2).\n", nullptr},
    {4, 22, kInfo, "Updating %1", nullptr},
    {4, 23, kInfo, "Copying index %1 to writable directory\n", nullptr},
    {4, 24, kError, "Could not read markup for %1\n", nullptr},
    {4, 24, kWarning, "Could not read markup for %1.\n", nullptr},
    {4, 25, kInfo, "Extracting index %1 to writable directory\n", nullptr},
    {4, 26, kInfo, "Importing navigation entries for component %1", nullptr},
    {4, 27, kWarning, "Index %1 in component %2 does not have valid prefix %3\n", nullptr},
    {4, 28, kError, "Index path %1 was not valid.\n", nullptr},
    {4, 29, kInfo, "Merging %1 to %2\n", nullptr},
    {4, 30, kWarning, "No <form> tag in search form %1\n", nullptr},
    {4, 31, kInfo, "Registering index %1\n", nullptr},
    {4, 33, kInfo, "Removing component %1\n", nullptr},
    {4, 34, kInfo, "Removing generated files\n", nullptr},
    {4, 35, kInfo, "Removing language %1\n", nullptr},
    {4, 36, kError, "Unable to create or cd to %1\n", nullptr},
    {4, 37, kInfo, "Updating search form %1\n", nullptr},
    {4, 38, kWarning, "Warning - Search index %1 is not 8 characters long\n", nullptr},
    {4, 39, kInfo, "\nImported %1 entries\n", nullptr},
    {4, 40, kError, "Tried to attach two nodes from same database!\n", nullptr},
    {4, 41, kInfo, "This was the only product in the configuration, so kohelp.cfg has been removed.", nullptr},
    {4, 42, kInfo, "The product %1 was removed from the configuration file.\n", nullptr},
    {4, 43, kError, "No products were found in the configuration file\n", nullptr},
    {4, 45, kError, "The hash value for such a product or component name would be %1.\n", nullptr},
    {4, 47, kError, "Unable to find component directory - kohelp.cfg may be locked or missing.\n", nullptr},
    {4, 48, kError, "No entry for this product found in kohelp.cfg - cannot regenerate.\n", nullptr},
    {4, 49, kError, "An entry already exists for this product in kohelp.cfg - cannot overinstall.\n", nullptr},
    {4, 50, kError, "A language entry %2 already exists for product %1 in kohelp.cfg.", nullptr},
    {4, 51, kError, "A component entry %3 already exists for language %2 in product %1.\n", nullptr},
    {4, 52, kError, "No valid help files were found to install.\n", nullptr},
    {4, 53, kInfo, "Regeneration completed in %1 seconds\n", nullptr},
    {4, 54, kInfo, "Installation completed in %1 seconds\n", nullptr},
    {4, 55, kInfo, "The command %1 is not supported on this operating system\n", nullptr},
    {4, 56, kInfo, "A product entry was added to the help system for product %1.\n", nullptr},
    {4, 57, kInfo, "A language entry %2 was added for product %1.\n", nullptr},
    {4, 58, kInfo, "The language entry %2 was removed from product %1.\n", nullptr},
    {4, 59, kInfo, "The component %3 was added to the %2 language entry for %1.\n", nullptr},
    {4, 60, kError, "The component %3 was removed from the %2 language entry for %1.\n", nullptr},
    {4, 61, kError, "The specified product %1 is not known to the help system.\n", nullptr},
    {4, 62, kError, "The specified language %1 has not been added for this product.\n", nullptr},
    {4, 63, kError, "The component %1 was not in the specified directories, or else was\nmissing control/nav.htm.\n", nullptr},
    {4, 64, kError, "The first component, %1, did not have a control/helpcfg.htm file.\n", nullptr},
    {4, 66, kError, "An error occurred while handling updates or search forms in component %1.\n", nullptr},
    {4, 67, kError, "The component %1 was not found in language %2, product %3.\n", nullptr},
    {4, 68, kError, "An error occurred while attempting to remove component %1.\n", nullptr},
    {4, 69, kError, "The language %1 cannot be removed because component %2 is associated with it.\n", nullptr},
    {4, 70, kError, "The product %1 cannot be removed because language %2 is associated with it.\n", nullptr},
    {4, 71, kWarning, "No valid entries found in the updates file for component %1.\n", nullptr},
    {4, 72, kError, "\nToo many end list tags found, abandoning %1.\n", nullptr},
    {4, 73, kError, "The program failed while trying to access kohelp.cfg \n(/etc/kohelp.cfg on Ostra).\n", nullptr},
    {4, 74, kInfo, "Product %1 was updated with samples directory %2\n", nullptr},
    {4, 75, kUsage, "   kohcfg remsamp /p product\n      Removes the samples directory entry for the specified product.\n", nullptr},
    {4, 76, kInfo, "The samples directory entry was removed for product %1.\n", nullptr},
    {4, 77, kInfo, "The samples directory entry for product %1 could not be found.\n", nullptr},
    {4, 78, kError, "Warning: could not access the samples directory %1.\n", nullptr},
    {4, 80, kError, "\nInsufficient disk space or unwritable directory while trying to write:\n %1. \nFree some space and try again.\n", nullptr},
    {4, 81, kWarning, "Backing out creation of file %1\n", nullptr},
    {4, 82, kWarning, "Backing out registration of index %1\n", nullptr},
    {4, 83, kWarning, "Backing out creation of directory %1\n", nullptr},
    {4, 84, kError, "An invalid product name \"%1\" was specified.\nProduct names must be alphanumeric.\n", nullptr},
    {4, 85, kError, "An invalid component name \"%1\" was specified for zip file %2. \nComponent names must be alphanumeric.\n", nullptr},
    {4, 86, kError, "An invalid component name \"%1\" was specified. \nComponent names must be alphanumeric.\n", nullptr},
    {4, 87, kWarning, "Index names must not exceed 8 characters, and must be alphanumeric. \nIndex name %1 is ignored.\n", nullptr},
    {4, 87, kError, "Index names must not exceed 8 characters, and must be alphanumeric. \nIndex name %1 is ignored.\n", nullptr},
    {4, 88, kError, "The index prefix must be exactly 4 alphanumeric characters. \nIndex prefix %1 is not valid.\n", nullptr},
    {4, 89, kError, "A navigation file recursively imbeds itself in component %1.\nThe component is ignored.\n", nullptr},
    {4, 90, kError, "You cannot use a component with the same name as the product.\nThe product %1 was not registered.\n", nullptr},
    {4, 91, kError, "The entry %1 cannot be stored in %2: its %3 does not fit the record.\n", nullptr},
    {4, 92, kError, "The database %1 is damaged: record %2 cannot be read.\n", nullptr},
    {4, 93, kWarning, "Warning: the %2 name \"%1\" in kohelp.cfg is not a plain file name; nothing is removed through it.\n", nullptr},
    {4, 100, kError, "\nThe run was interrupted by %1: everything it changed is put back.\n", nullptr},
    {4, 101, kError, "An interrupted run of kohcfg %1 was rolled back: its files are as they were before it.\n", nullptr},
    {4, 102, kError, "The journal %1 of an interrupted run is damaged: only its first %2 records could be read, and only they were rolled back.\n", nullptr},
    {4, 103, kError, "The journal %1 names %2, which is not a file kohcfg makes in this help directory; it was left alone.\n", nullptr},
    {4, 104, kError, "An interrupted run of kohcfg %1 had put all its changes in place; the copies it left were removed.\n", nullptr},
    {4, 105, kError, "The file %1 is not a journal of kohcfg: nothing was rolled back, and it was removed.\n", nullptr},
    {4, 110, kError, "The archive %1 has members stored compressed, and the help system reads only stored members.\nHelp components are built with stored members (zip -0). The archive is not used.\n", nullptr},
    // Set 2: kohwebx's error pages, page header and navigation labels.
    {kCgiMessageSet, kMsgPdfNotFound, kError, "The requested PDF file %1 could not be found. The following locations were searched:\n%2", nullptr},
    {kCgiMessageSet, kMsgTocEntryNotFound, kError, "The specified table-of-contents entry could not be found.", nullptr},
    {kCgiMessageSet, kMsgCannotOpenDatabase, kError, "The CGI was unable to open the database. The full pathname searched was %1.", nullptr},
    {kCgiMessageSet, kMsgBlankRequest, kError, "The CGI received a blank request", nullptr},
    {kCgiMessageSet, kMsgUnrecognizedRequest, kError, "The CGI received a request it did not recognize. The request was:<br>%1", nullptr},
    {kCgiMessageSet, kMsgUnknownProduct, kError, "The specified product <b>%1</b> is not known to the help system.", nullptr},
    {kCgiMessageSet, kMsgSelectedFileNotFound, kError, "The file you selected could not be found.  It may have been erased.", nullptr},
    {kCgiMessageSet, kMsgSelectedFileEmpty, kError, "The file you selected was empty.", nullptr},
    {kCgiMessageSet, kMsgSelectedFileUnprintable, kError, "The file you selected contains unprintable characters.", nullptr},
    {kCgiMessageSet, kMsgFileNotInDatabase, kError, "The requested file was not found in the database.", nullptr},
    {kCgiMessageSet, kMsgFramesetNotInDatabase, kError, "The frameset file %1 was not found in the database.", nullptr},
    {kCgiMessageSet, kMsgNoSampleDirectory, kError, "The help system could not determine the sample directory for product %1.", nullptr},
    {kCgiMessageSet, kMsgEmptyDirectory, kInfo, "Empty directory", nullptr},
    {kCgiMessageSet, kMsgPageHeader, kInfo, "<html><head><title>Corlune C++ Navigation</title></head><body bgcolor=\"#FFFFFF\">", nullptr},
    {kCgiMessageSet, kMsgBpjFileLabel, kInfo, ".bpj file", nullptr},
    {kCgiMessageSet, kMsgCppFileLabel, kInfo, ".cpp file", nullptr},
    {kCgiMessageSet, kMsgHppFileLabel, kInfo, ".hpp file", nullptr},
    {kCgiMessageSet, kMsgCFileLabel, kInfo, ".c file", nullptr},
    {kCgiMessageSet, kMsgHFileLabel, kInfo, ".h file", nullptr},
    {kCgiMessageSet, kMsgExeOrDllLabel, kInfo, ".exe or .dll", nullptr},
    {kCgiMessageSet, kMsgExpandLabel, kInfo, "Expand", nullptr},
    {kCgiMessageSet, kMsgContractLabel, kInfo, "Contract", nullptr},
    {kCgiMessageSet, kMsgWhereAmILabel, kInfo, "Where Am I?", nullptr},
    {kCgiMessageSet, kMsgDocumentLabel, kInfo, "Document", nullptr},
    {kCgiMessageSet, kMsgCurrentDocumentLabel, kInfo, "Current document", nullptr},
    {kCgiMessageSet, kMsgNoSynchFrameset, kError, "The navigation database did not specify a frameset file to use for\nsynchronizing the file %1", nullptr},
    {kCgiMessageSet, kMsgSampleProjectPage, kInfo, "<html><head><title>Work with a Sample Project</title></head>\n<body bgcolor=\"#FFFFFF\"><p>If you want to work with this sample project, you \nfirst need to copy the sample files to a directory you have write access to. Create \na directory with write access, then copy the contents of the following directories to \nthat directory and corresponding subdirectories:</p>\n<pre>%1/%2</pre>\n<p>You can then load the sample project by doing the following:</p>\n<ol>\n<li>Start the Corlune C++ IDE</li>\n<li>Open the %3 project configuration file, which is located in\nfirst directory you copied to above.</li>\n</ol>\n</body></html>", nullptr},
    {kCgiMessageSet, kMsgFramesetWrongFormat, kError, "The file %2 could not be synchronized because the frameset file \n%1 referenced by the file's topic was not in the correct format.", nullptr},
    {kCgiMessageSet, kMsgMemberCompressed, kError, "The requested file %1 is stored compressed in the archive %2. The help system reads only members stored without compression.", nullptr},
    {kCgiMessageSet, kMsgQueryTooLong, kError, "The request's query text is longer than the %1 characters the help system accepts.", nullptr},
};

}  // namespace

// Stores the number of rows through count and returns the first row. The count is worked out from
// the size of the array, so a row added to or taken from the table needs no change here. count is
// written without a test and must not be null. Numbers have gaps and two of them occur twice in
// set 4, so an index into the array is not a message number: index 0 holds number 1 of set 4, but
// number 18 comes directly after number 15.
const MessageDef* messageTable(size_t* count) {
    *count = sizeof kMessages / sizeof kMessages[0];
    // The rows have static storage: the pointer stays good for the whole run, the caller must not
    // free it, and a row's text may be kept without copying.
    return kMessages;
}

// Looks for an exact match of set, number and level, and remembers a second-best row on the way.
// Asked for 24 of set 4 as a warning, it passes the error row, keeps it in first, and returns the
// warning row that follows. Asked for 24 as kInfo, it finds no such level and gives back the error
// row. The level of the returned row can therefore differ from the one asked for; a caller that
// acts on the level should read it from the row.
const MessageDef* findMessage(int set, int number, MessageLevel level) {
    // Stays null until a row with the right set and number but another level turns up, so at the
    // end it tells an unknown number from one that merely lacks the level.
    const MessageDef* first = nullptr;
    // m has to be a reference: the addresses taken below then point into the table itself, whereas
    // those of a by-value copy would dangle once the loop moved on. The scan covers the table from
    // the top and does not stop where the number changes, so rows of one number need not be
    // neighbours and the rows need no sorting. The cost is one pass over the table for an unknown
    // number or a missing level.
    for (const MessageDef& m : kMessages) {
        // Both parts of the key count, because the two sets reuse numbers: 1 is a usage text in
        // set 4 and the missing PDF page in set 2. Dropping the test of the set would give kohwebx
        // the texts of kohcfg, whose rows come first.
        if (m.set != set || m.number != number) continue;
        // An exact level wins at once, even when first is already set. For 87 of set 4 as an
        // error, the warning row is met first and kept, and this line still returns the error row
        // after it. If two rows had the same set, number and level, the later one could never be
        // found.
        if (m.level == level) return &m;
        // Only the earliest row is kept. Without the test a later row would replace it, and 87 of
        // set 4 asked for as kInfo would come back as the error instead of the warning.
        if (!first) first = &m;
    }
    // Reached when no row has the level. Number 30 of set 4 exists only as a warning, so asking
    // for it as an error ends here with the warning row. Number 16 of set 4 has no row, so the
    // result is null and must be tested before use.
    return first;
}

// Gives the built-in text and does not look at catalogText. For number 1 of set 4 that means the
// short error heading, not the install usage, which a caller can reach only through the row
// itself. The text is a string constant that the caller neither frees nor changes, and its markers
// are still in place: number 22 of set 4 comes back as "Updating %1", with no line end.
const char* builtinText(int set, int number, MessageLevel level) {
    // The fallback of findMessage applies here too, so the text may belong to a row of another
    // level. It makes a difference where the wordings differ: the warning for 24 of set 4 ends in
    // a full stop and the error does not.
    const MessageDef* m = findMessage(set, number, level);
    // The result is never null as long as each row has a text, which holds for the whole table. A
    // new row must keep to this, since a nullptr text would be passed straight on; nullptr belongs
    // only in the catalog column.
    return m ? m->text : "";
}
