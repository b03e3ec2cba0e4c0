/*
 * Holds the built-in texts of the numbered messages of two sets, kToolMessageSet and
 * kCgiMessageSet, in one constant table and finds them again. findMessage picks a row by set,
 * number and preferred level; builtinText goes through it and reduces the row to its text;
 * messageTable hands out the whole table to a caller that wants to walk it. Texts leave here
 * exactly as written, with markers such as %1 still in them, so putting in the values is the
 * caller's part. Nothing here changes after start-up, so the functions can be called in any order.
 */
#include "helpdata/messages/MessageTable.h"

#include <cstddef>

namespace {

using M = MessageLevel;
// Unqualified names for the levels, so that a table row can state its level in one word; they are
// local to this file. The level is more than a label: findMessage compares it, so changing the
// level of a row can change which row a caller gets when a number has several.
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

// A row gives set, number, level and built-in text; the fifth value is a separate catalog text,
// used for kMsgInstallUsage and null elsewhere. Row order matters only among rows that share set
// and number, because findMessage falls back to the earliest: kMsgCannotReadMarkup has its error
// row first, kMsgInvalidIndexName its warning row. The markers number the values, not their places
// in the sentence: kMsgComponentAdded uses %3, %2 and %1 in that order, so a reworded text must
// keep each number with its meaning. Line ends belong to the text: kMsgMerging has one and
// kMsgUpdating has none.
const MessageDef kMessages[] = {
    {kToolMessageSet, kMsgInstallUsage, kUsage, "Error in kohcfg command\n\n", kInstallUsage},
    {kToolMessageSet, kMsgRegenUsage, kUsage,
     "   kohcfg regen parameters\n       Regenerates help for a product. You must specify either the product \n       "
     "name or the readonly and writable directories.\n       All options other than /nonls can be specified by their "
     "first letter\n\nRequired parameters: At least one of /wdir or /prod:\n     /wdir writeable-directory\n         "
     "Contains help zip files (other than zips found in /rdir if specified),\n         and will contain help system "
     "generated files.  If not specified, the\n         existing writable directory for the product help is used.\n    "
     " /prod product\n         The product name as known by the help system. A one-word identifier.\nOptional "
     "parameters:\n     /rdir readable-directory\n         A second zip file directory (or the parent if /nls is "
     "specified).\n         To remove an existing readable-directory entry, use \" /rdir none \".\n     /quiet\n       "
     "  Prevents the display of messages (for use by install scripts)\n     /nls\n         Use locale subdirectories "
     "of the writeable and readonly directories.\n     /lang LANG\n         Restricts generation to the specified "
     "language (if /nls specified).\n     /nonls\n         Forces regeneration to look in the specified directories "
     "and not in\n         NLS-specific subdirectories. Use when /nls was supplied on install\n         and you want "
     "to regenerate from the parent.\n ",
     nullptr},
    {kToolMessageSet, kMsgRemoveUsage, kUsage,
     "   kohcfg remove /prod name [/quiet] [/i]\n       Removes the help system entries and generated files for the "
     "product.\n\n     /prod name\n         The product name as known by the help system. A one-word identifier.\n     "
     "/i\n         Specifies that component index files and directories should not be \n         removed from the "
     "writable directories.  By default these directories and \n         their contents are deleted. Ignored on "
     "Ostra.\n     /quiet\n         Prevents the display of messages (for use by install scripts)\n",
     nullptr},
    {kToolMessageSet, kMsgAddProdUsage, kUsage,
     "   kohcfg addprod /prod product \n       Creates a product entry in the help system configuration file.\n       "
     "Supported on Ostra only.\n\n     /prod product\n       The product name as it will be known by the help system. "
     "One word.\n\n    Addprod assumes an NLS-enabled environment so no writable or readonly\n    paths need be "
     "specified. If they are specified they are ignored.\n",
     nullptr},
    {kToolMessageSet, kMsgAddLangUsage, kUsage,
     "   kohcfg addlang /prod product /lang language /wdir dir1 [/rdir dir2] \n       Creates a language entry in the "
     "help system configuration file.\n       Supported on Ostra only.\n\n     /prod product\n       The product "
     "previously added with addprod command.\n\n     /lang language\n       The language being installed (e.g. "
     "en_US)\n\n     /wdir writable-directory\n       A writable directory the help system will use to store files it "
     "\n       generates for the product help for this language. May also contain\n       the zip files for that "
     "language\n\n     /rdir readable-directory\n       A directory the help system will search for zip files to "
     "include \n       in the help for this language. If the same zip is found in both the\n       readonly and "
     "writable directories, the one in the writable directory\n       is used.\n\n",
     nullptr},
    {kToolMessageSet, kMsgAddCompUsage, kUsage,
     "   kohcfg addcomp /prod PRD /lang LNG /comp CMP [/rdir readonlypath] \n       Adds a component to the specified "
     "language and product. Supported on Ostra\n       only.  kohcfg looks for CMP.zip in the writable or readonly "
     "path, makes\n       sure that it contains the required files for a component, and if so,\n       builds and "
     "merges the navigation and handles updates.\n\n     /prod product\n       The product previously added with "
     "addprod command.\n\n     /lang language\n       The language this component belongs to. Must already have been\n "
     "      added with addlang command.\n\n     /rdir readable-directory\n       The directory to search for the "
     "component zip file. If not specified, \n       the writable and readonly paths specified for the language are "
     "used.\n\n",
     nullptr},
    {kToolMessageSet, kMsgListUsage, kUsage,
     "   kohcfg list [options]\n       Lists help system entries for products, languages, components, or\n       "
     "combinations thereof.\n\n     /prod product\n         The product name as known by the help system. A one-word "
     "identifier.\n     /lang language\n         The language as known by the help system. Corresponds to a "
     "directory.\n     /comp component\n         The component name as known by the help system. A one-word "
     "identifier.\n     You can specify any combination of /prod, /lang, and /comp, including\n     none of them. If "
     "an option is not specified, all values for that option\n     (ie. all products, or all components, or all "
     "languages) are listed.\n     To limit the list to products or languages only, specify /lang NONE or\n     /comp "
     "NONE respectively.\n",
     nullptr},
    {kToolMessageSet, kMsgHashUsage, kUsage,
     "   kohcfg hash [/prod] name\n       Returns and prints the help system hash value for name. For ensuring\n       "
     "hash value uniqueness among product and component names.\n",
     nullptr},
    {kToolMessageSet, kMsgRenIndexUsage, kUsage,
     "   kohcfg renindex oldname newname path\n       Renames the index specified by oldname to newname.  Scans all "
     "files\n       in the PATH directory for occurrences of OLDNAME and changes them to\n       NEWNAME.  If the path "
     "contains oldname, it gets renamed to contain\n       newname.\n",
     nullptr},
    {kToolMessageSet, kMsgAddSampUsage, kUsage,
     "   kohcfg addsamp /r Sample-directory\n      Sets the root of the product samples directory to "
     "Sample-directory.\n",
     nullptr},
    {kToolMessageSet, kMsgCommandError, kUsage, "Error in kohcfg command\n\n", nullptr},
    {kToolMessageSet, kMsgToolUsage, kUsage,
     "kohcfg - Change product or component configuration in the Halvern Help System\n\nFor details on specific "
     "commands, type kohcfg help command-name.\nThe supported commands are:\n\ninstall  - add or update a product's "
     "help information\nregen    - regenerate help information for an updated product\nremove   - remove help "
     "information for a product\nlist     - list information for a product or all products\nhash     - return the hash "
     "value used for a given string\nrenindex - renames the specified search index\nhelp     - show help on the "
     "specified command.\n\n",
     nullptr},
    {kToolMessageSet, kMsgToolTitle, kUsage,
     "kohcfg - Change product or component configuration in the Halvern Help System\n", nullptr},
    {kToolMessageSet, kMsgOptionMissingParameter, kError, "The option %1 was missing its required parameter.\n",
     nullptr},
    {kToolMessageSet, kMsgNoLocaleDirectories, kError, "No locale-specific directories were found.\n", nullptr},
    {kToolMessageSet, kMsgProductNotNls, kError,
     "The product you specified, %1, is not NLS-enabled. Do not specify the /lang value.\n", nullptr},
    {kToolMessageSet, kMsgListItemNotFound, kError, "The item you asked to list, %1, was not found.\n", nullptr},
    {kToolMessageSet, kMsgNoIndexFilesToRename, kWarning, "No index files could be found to rename in %1.\n", nullptr},
    {kToolMessageSet, kMsgNoAttachmentSite, kError, "Failed to find attachment site for %1 (%2).\n", nullptr},
    {kToolMessageSet, kMsgUpdating, kInfo, "Updating %1", nullptr},
    {kToolMessageSet, kMsgCopyingIndex, kInfo, "Copying index %1 to writable directory\n", nullptr},
    {kToolMessageSet, kMsgCannotReadMarkup, kError, "Could not read markup for %1\n", nullptr},
    {kToolMessageSet, kMsgCannotReadMarkup, kWarning, "Could not read markup for %1.\n", nullptr},
    {kToolMessageSet, kMsgExtractingIndex, kInfo, "Extracting index %1 to writable directory\n", nullptr},
    {kToolMessageSet, kMsgImportingNavigation, kInfo, "Importing navigation entries for component %1", nullptr},
    {kToolMessageSet, kMsgIndexWithoutPrefix, kWarning, "Index %1 in component %2 does not have valid prefix %3\n",
     nullptr},
    {kToolMessageSet, kMsgInvalidIndexPath, kError, "Index path %1 was not valid.\n", nullptr},
    {kToolMessageSet, kMsgMerging, kInfo, "Merging %1 to %2\n", nullptr},
    {kToolMessageSet, kMsgNoFormTag, kWarning, "No <form> tag in search form %1\n", nullptr},
    {kToolMessageSet, kMsgRegisteringIndex, kInfo, "Registering index %1\n", nullptr},
    {kToolMessageSet, kMsgRemovingComponent, kInfo, "Removing component %1\n", nullptr},
    {kToolMessageSet, kMsgRemovingGeneratedFiles, kInfo, "Removing generated files\n", nullptr},
    {kToolMessageSet, kMsgRemovingLanguage, kInfo, "Removing language %1\n", nullptr},
    {kToolMessageSet, kMsgCannotCreateDirectory, kError, "Unable to create or cd to %1\n", nullptr},
    {kToolMessageSet, kMsgUpdatingSearchForm, kInfo, "Updating search form %1\n", nullptr},
    {kToolMessageSet, kMsgIndexNameNotEightCharacters, kWarning, "Warning - Search index %1 is not 8 characters long\n",
     nullptr},
    {kToolMessageSet, kMsgImportedEntries, kInfo, "\nImported %1 entries\n", nullptr},
    {kToolMessageSet, kMsgAttachFromSameDatabase, kError, "Tried to attach two nodes from same database!\n", nullptr},
    {kToolMessageSet, kMsgOnlyProductRemoved, kInfo,
     "This was the only product in the configuration, so kohelp.cfg has been removed.", nullptr},
    {kToolMessageSet, kMsgProductRemoved, kInfo, "The product %1 was removed from the configuration file.\n", nullptr},
    {kToolMessageSet, kMsgNoProducts, kError, "No products were found in the configuration file\n", nullptr},
    {kToolMessageSet, kMsgHashValue, kError, "The hash value for such a product or component name would be %1.\n",
     nullptr},
    {kToolMessageSet, kMsgComponentDirectoryNotFound, kError,
     "Unable to find component directory - kohelp.cfg may be locked or missing.\n", nullptr},
    {kToolMessageSet, kMsgNoProductToRegenerate, kError,
     "No entry for this product found in kohelp.cfg - cannot regenerate.\n", nullptr},
    {kToolMessageSet, kMsgProductExists, kError,
     "An entry already exists for this product in kohelp.cfg - cannot overinstall.\n", nullptr},
    {kToolMessageSet, kMsgLanguageExists, kError, "A language entry %2 already exists for product %1 in kohelp.cfg.",
     nullptr},
    {kToolMessageSet, kMsgComponentExists, kError,
     "A component entry %3 already exists for language %2 in product %1.\n", nullptr},
    {kToolMessageSet, kMsgNoValidHelpFiles, kError, "No valid help files were found to install.\n", nullptr},
    {kToolMessageSet, kMsgRegenerationCompleted, kInfo, "Regeneration completed in %1 seconds\n", nullptr},
    {kToolMessageSet, kMsgInstallationCompleted, kInfo, "Installation completed in %1 seconds\n", nullptr},
    {kToolMessageSet, kMsgCommandNotSupported, kInfo, "The command %1 is not supported on this operating system\n",
     nullptr},
    {kToolMessageSet, kMsgProductAdded, kInfo, "A product entry was added to the help system for product %1.\n",
     nullptr},
    {kToolMessageSet, kMsgLanguageAdded, kInfo, "A language entry %2 was added for product %1.\n", nullptr},
    {kToolMessageSet, kMsgLanguageRemoved, kInfo, "The language entry %2 was removed from product %1.\n", nullptr},
    {kToolMessageSet, kMsgComponentAdded, kInfo, "The component %3 was added to the %2 language entry for %1.\n",
     nullptr},
    {kToolMessageSet, kMsgComponentRemoved, kError, "The component %3 was removed from the %2 language entry for %1.\n",
     nullptr},
    {kToolMessageSet, kMsgProductNotKnown, kError, "The specified product %1 is not known to the help system.\n",
     nullptr},
    {kToolMessageSet, kMsgLanguageNotAdded, kError, "The specified language %1 has not been added for this product.\n",
     nullptr},
    {kToolMessageSet, kMsgComponentArchiveMissing, kError,
     "The component %1 was not in the specified directories, or else was\nmissing control/nav.htm.\n", nullptr},
    {kToolMessageSet, kMsgFirstComponentWithoutHelpCfg, kError,
     "The first component, %1, did not have a control/helpcfg.htm file.\n", nullptr},
    {kToolMessageSet, kMsgUpdatesOrSearchFormsFailed, kError,
     "An error occurred while handling updates or search forms in component %1.\n", nullptr},
    {kToolMessageSet, kMsgComponentNotFound, kError, "The component %1 was not found in language %2, product %3.\n",
     nullptr},
    {kToolMessageSet, kMsgComponentRemovalFailed, kError,
     "An error occurred while attempting to remove component %1.\n", nullptr},
    {kToolMessageSet, kMsgLanguageHasComponents, kError,
     "The language %1 cannot be removed because component %2 is associated with it.\n", nullptr},
    {kToolMessageSet, kMsgProductHasLanguages, kError,
     "The product %1 cannot be removed because language %2 is associated with it.\n", nullptr},
    {kToolMessageSet, kMsgNoValidUpdateEntries, kWarning,
     "No valid entries found in the updates file for component %1.\n", nullptr},
    {kToolMessageSet, kMsgTooManyEndListTags, kError, "\nToo many end list tags found, abandoning %1.\n", nullptr},
    {kToolMessageSet, kMsgConfigAccessFailed, kError,
     "The program failed while trying to access kohelp.cfg \n(/etc/kohelp.cfg on Ostra).\n", nullptr},
    {kToolMessageSet, kMsgSamplesDirectoryAdded, kInfo, "Product %1 was updated with samples directory %2\n", nullptr},
    {kToolMessageSet, kMsgRemSampUsage, kUsage,
     "   kohcfg remsamp /p product\n      Removes the samples directory entry for the specified product.\n", nullptr},
    {kToolMessageSet, kMsgSamplesDirectoryRemoved, kInfo, "The samples directory entry was removed for product %1.\n",
     nullptr},
    {kToolMessageSet, kMsgSamplesDirectoryNotFound, kInfo,
     "The samples directory entry for product %1 could not be found.\n", nullptr},
    {kToolMessageSet, kMsgSamplesDirectoryInaccessible, kError, "Warning: could not access the samples directory %1.\n",
     nullptr},
    {kToolMessageSet, kMsgWriteFailed, kError,
     "\nInsufficient disk space or unwritable directory while trying to write:\n %1. \nFree some space and try "
     "again.\n",
     nullptr},
    {kToolMessageSet, kMsgBackingOutFile, kWarning, "Backing out creation of file %1\n", nullptr},
    {kToolMessageSet, kMsgBackingOutIndex, kWarning, "Backing out registration of index %1\n", nullptr},
    {kToolMessageSet, kMsgBackingOutDirectory, kWarning, "Backing out creation of directory %1\n", nullptr},
    {kToolMessageSet, kMsgInvalidProductName, kError,
     "An invalid product name \"%1\" was specified.\nProduct names must be alphanumeric.\n", nullptr},
    {kToolMessageSet, kMsgInvalidArchiveComponentName, kError,
     "An invalid component name \"%1\" was specified for zip file %2. \nComponent names must be alphanumeric.\n",
     nullptr},
    {kToolMessageSet, kMsgInvalidComponentName, kError,
     "An invalid component name \"%1\" was specified. \nComponent names must be alphanumeric.\n", nullptr},
    {kToolMessageSet, kMsgInvalidIndexName, kWarning,
     "Index names must not exceed 8 characters, and must be alphanumeric. \nIndex name %1 is ignored.\n", nullptr},
    {kToolMessageSet, kMsgInvalidIndexName, kError,
     "Index names must not exceed 8 characters, and must be alphanumeric. \nIndex name %1 is ignored.\n", nullptr},
    {kToolMessageSet, kMsgInvalidIndexPrefix, kError,
     "The index prefix must be exactly 4 alphanumeric characters. \nIndex prefix %1 is not valid.\n", nullptr},
    {kToolMessageSet, kMsgRecursiveInclude, kError,
     "A navigation file recursively imbeds itself in component %1.\nThe component is ignored.\n", nullptr},
    {kToolMessageSet, kMsgComponentNamedLikeProduct, kError,
     "You cannot use a component with the same name as the product.\nThe product %1 was not registered.\n", nullptr},
    {kToolMessageSet, kMsgEntryDoesNotFit, kError,
     "The entry %1 cannot be stored in %2: its %3 does not fit the record.\n", nullptr},
    {kToolMessageSet, kMsgDatabaseDamaged, kError, "The database %1 is damaged: record %2 cannot be read.\n", nullptr},
    {kToolMessageSet, kMsgNameNotPlain, kWarning,
     "Warning: the %2 name \"%1\" in kohelp.cfg is not a plain file name; nothing is removed through it.\n", nullptr},
    {kToolMessageSet, kMsgRunInterrupted, kError,
     "\nThe run was interrupted by %1: everything it changed is put back.\n", nullptr},
    {kToolMessageSet, kMsgInterruptedRunRolledBack, kError,
     "An interrupted run of kohcfg %1 was rolled back: its files are as they were before it.\n", nullptr},
    {kToolMessageSet, kMsgJournalDamaged, kError,
     "The journal %1 of an interrupted run is damaged: only its first %2 records could be read, and only they were "
     "rolled back.\n",
     nullptr},
    {kToolMessageSet, kMsgJournalNameRefused, kError,
     "The journal %1 names %2, which is not a file kohcfg makes in this help directory; it was left alone.\n", nullptr},
    {kToolMessageSet, kMsgInterruptedRunFinished, kError,
     "An interrupted run of kohcfg %1 had put all its changes in place; the copies it left were removed.\n", nullptr},
    {kToolMessageSet, kMsgNotAJournal, kError,
     "The file %1 is not a journal of kohcfg: nothing was rolled back, and it was removed.\n", nullptr},
    {kToolMessageSet, kMsgArchiveMembersCompressed, kError,
     "The archive %1 has members stored compressed, and the help system reads only stored members.\nHelp components "
     "are built with stored members (zip -0). The archive is not used.\n",
     nullptr},
    {kToolMessageSet, kMsgArchiveUnreadable, kError, "The archive %1 is there but cannot be read: %2.\n", nullptr},
    {kToolMessageSet, kMsgUpdateFileRefused, kWarning,
     "Warning: the update file %1 of component %2 names a file of the help system, or one that no earlier update "
     "installed; it is not installed.\n",
     nullptr},
    {kToolMessageSet, kMsgThroughSymbolicLink, kError,
     "\nkohcfg does not write or delete anything through the symbolic link %1: the run is taken back.\n", nullptr},
    {kToolMessageSet, kMsgFileLeftBehind, kError,
     "\nkohcfg could not remove its file %1: %2.\nThe journal kohelp.jnl keeps its name: the next kohcfg command in "
     "this help directory removes it.\n",
     nullptr},
    {kToolMessageSet, kMsgDiskFull, kError,
     "\nThe disk that holds the directory %1 is full: kohcfg could not write there.\nFree some space and try again.\n",
     nullptr},
    {kToolMessageSet, kMsgReadOnlyFileSystem, kError,
     "\nThe directory %1 is on a read-only file system: kohcfg could not write there.\n", nullptr},
    {kToolMessageSet, kMsgRunFailedUnexpectedly, kError,
     "\nThe run stopped on an unexpected failure (%1): everything it changed is put back.\n", nullptr},
    {kToolMessageSet, kMsgChangeRefused, kError, "\nkohcfg could not put %1 in place: %2.\n", nullptr},
    // Set 2: kohwebx's error pages, page header and navigation labels.
    {kCgiMessageSet, kMsgPdfNotFound, kError,
     "The requested PDF file %1 could not be found. The following locations were searched:\n%2", nullptr},
    {kCgiMessageSet, kMsgTocEntryNotFound, kError, "The specified table-of-contents entry could not be found.",
     nullptr},
    {kCgiMessageSet, kMsgCannotOpenDatabase, kError,
     "The CGI was unable to open the database. The full pathname searched was %1.", nullptr},
    {kCgiMessageSet, kMsgBlankRequest, kError, "The CGI received a blank request", nullptr},
    {kCgiMessageSet, kMsgUnrecognizedRequest, kError,
     "The CGI received a request it did not recognize. The request was:<br>%1", nullptr},
    {kCgiMessageSet, kMsgUnknownProduct, kError, "The specified product <b>%1</b> is not known to the help system.",
     nullptr},
    {kCgiMessageSet, kMsgSelectedFileNotFound, kError,
     "The file you selected could not be found.  It may have been erased.", nullptr},
    {kCgiMessageSet, kMsgSelectedFileEmpty, kError, "The file you selected was empty.", nullptr},
    {kCgiMessageSet, kMsgSelectedFileUnprintable, kError, "The file you selected contains unprintable characters.",
     nullptr},
    {kCgiMessageSet, kMsgFileNotInDatabase, kError, "The requested file was not found in the database.", nullptr},
    {kCgiMessageSet, kMsgFramesetNotInDatabase, kError, "The frameset file %1 was not found in the database.", nullptr},
    {kCgiMessageSet, kMsgNoSampleDirectory, kError,
     "The help system could not determine the sample directory for product %1.", nullptr},
    {kCgiMessageSet, kMsgEmptyDirectory, kInfo, "Empty directory", nullptr},
    {kCgiMessageSet, kMsgPageHeader, kInfo,
     "<html><head><title>Corlune C++ Navigation</title></head><body bgcolor=\"#FFFFFF\">", nullptr},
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
    {kCgiMessageSet, kMsgNoSynchFrameset, kError,
     "The navigation database did not specify a frameset file to use for\nsynchronizing the file %1", nullptr},
    {kCgiMessageSet, kMsgSampleProjectPage, kInfo,
     "<html><head><title>Work with a Sample Project</title></head>\n<body bgcolor=\"#FFFFFF\"><p>If you want to work "
     "with this sample project, you \nfirst need to copy the sample files to a directory you have write access to. "
     "Create \na directory with write access, then copy the contents of the following directories to \nthat directory "
     "and corresponding subdirectories:</p>\n<pre>%1/%2</pre>\n<p>You can then load the sample project by doing the "
     "following:</p>\n<ol>\n<li>Start the Corlune C++ IDE</li>\n<li>Open the %3 project configuration file, which is "
     "located in\nfirst directory you copied to above.</li>\n</ol>\n</body></html>",
     nullptr},
    {kCgiMessageSet, kMsgFramesetWrongFormat, kError,
     "The file %2 could not be synchronized because the frameset file \n%1 referenced by the file's topic was not in "
     "the correct format.",
     nullptr},
    {kCgiMessageSet, kMsgMemberCompressed, kError,
     "The requested file %1 is stored compressed in the archive %2. The help system reads only members stored without "
     "compression.",
     nullptr},
    {kCgiMessageSet, kMsgQueryTooLong, kError,
     "The request's query text is longer than the %1 characters the help system accepts.", nullptr},
};

}  // namespace

// Gives the caller the first row and, through count, the number of rows. The table has no closing
// row, so a walk must stop at index *count - 1. The number comes from the size of the array
// itself, so a row added to kMessages is counted without another edit; this works only while
// kMessages is an array and not a pointer. count is written without a test and must not be null.
// Both sets lie in the one run, so a caller that wants a single set has to compare each row's set,
// and a number with two levels turns up as two rows.
const MessageDef* messageTable(size_t* count) {
    *count = sizeof kMessages / sizeof kMessages[0];
    // The rows have static storage: the caller may keep the pointer for as long as the program
    // runs and must not free it. It is the same storage that findMessage points into, so a row
    // reached either way has the same address.
    return kMessages;
}

// The level is a preference and not a filter. A row with the wanted set, number and level wins;
// failing that, the earliest row with that set and number is returned at whatever level it has;
// null means that the pair is not in the table at all. For kMsgInvalidIndexName, kError gives the
// second of its rows, kWarning the first, and kInfo, which it lacks, the first as well. A caller
// that depends on the exact level must therefore compare the level of the row it gets back.
const MessageDef* findMessage(int set, int number, MessageLevel level) {
    const MessageDef* first = nullptr;
    // The loop variable has to be a reference, because the address of m is returned or kept in
    // first. With a copy, that address would belong to a local object that is gone once the pass
    // ends. The scan is linear and relies on no sorting, so a new row may stand anywhere, apart
    // from the order among rows with the same set and number.
    for (const MessageDef& m : kMessages) {
        // Set and number are compared together, since a number identifies a message only within
        // its set: a kCgiMessageSet row must not answer a request for a tool message that happens
        // to carry the same number. The level is left out of this test on purpose of the fallback:
        // if it were included, a row of another level would be skipped before it could be
        // remembered in first.
        if (m.set != set || m.number != number) continue;
        // An exact match ends the scan even when first is already set. Asked for
        // kMsgCannotReadMarkup at kWarning, the loop meets the kError row, remembers it, and
        // returns the kWarning row that follows. Should two rows agree in set, number and level,
        // the later one could never be returned from here, although messageTable would still show
        // it.
        if (m.level == level) return &m;
        // Only the earliest row of another level is kept, and the scan goes on because an exact
        // one may still follow. Without the test on first, the last such row would win:
        // kMsgInvalidIndexName asked for at kInfo would give its kError row in place of the
        // kWarning row that stands before it.
        if (!first) first = &m;
    }
    // Reached when no row had the wanted level. A request for kMsgMerging at kWarning comes here
    // with its kInfo row, the one row that message has. If set and number matched nothing, first
    // is still null, and a caller must test for that before reading the row, as builtinText does.
    return first;
}

// Returns a text in every case, so the result can go to a string function without a null test.
// Since the table has no row with an empty text, an empty result means that the set and number are
// unknown. The pointer leads to a string literal: it stays valid while the program runs, and the
// caller neither frees nor changes it. For kMsgInstallUsage the result is the short error heading,
// the same words as for kMsgCommandError, and not the long usage in kInstallUsage.
const char* builtinText(int set, int number, MessageLevel level) {
    // The fallback of findMessage carries over to the text: a level that the message lacks still
    // yields words, written for another level. For kMsgCannotReadMarkup the choice shows in the
    // result, as the kWarning text has a full stop before its line end and the kError text has
    // none; kInfo gives the kError wording, because that row comes first. The level that was
    // really found is not reported, so a caller that needs it must use findMessage.
    const MessageDef* m = findMessage(set, number, level);
    // The null test turns an unknown message into an empty string instead of reading through a
    // null row. Otherwise the text goes out unchanged: kMsgMerging arrives as "Merging %1 to %2"
    // with its line end, both markers still to be filled. No line end is added where a row has
    // none, so output written straight after kMsgUpdating continues on the same line.
    return m ? m->text : "";
}
