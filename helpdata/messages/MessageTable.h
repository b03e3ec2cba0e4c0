// The one table of numbered messages: every message number of the system
// with its level and built-in text. The catalog "kohwebx.cat" is generated
// from it (mkcatalog.cpp), so the two never drift.
//
// Set 4 holds the messages of kohcfg; set 2 those of kohwebx's error page.
#ifndef KOH_HELPDATA_MESSAGES_MESSAGETABLE_H
#define KOH_HELPDATA_MESSAGES_MESSAGETABLE_H

#include <cstddef>

enum class MessageLevel { kUsage, kError, kWarning, kInfo };

struct MessageDef {
    int set;
    int number;
    MessageLevel level;
    const char* text;         // the built-in text
    const char* catalogText;  // the catalog's text when it differs, else NULL
};

constexpr int kToolMessageSet = 4;
constexpr int kCgiMessageSet = 2;

// The messages of set 4: kohcfg's usage texts, errors, warnings and progress.
enum ToolMessage : int {
    kMsgInstallUsage = 1,
    kMsgRegenUsage = 2,
    kMsgRemoveUsage = 3,
    kMsgAddProdUsage = 4,
    kMsgAddLangUsage = 5,
    kMsgAddCompUsage = 6,
    kMsgListUsage = 7,
    kMsgHashUsage = 8,
    kMsgRenIndexUsage = 9,
    kMsgAddSampUsage = 10,
    kMsgCommandError = 11,
    kMsgToolUsage = 12,
    kMsgToolTitle = 13,
    kMsgOptionMissingParameter = 14,
    kMsgNoLocaleDirectories = 15,
    kMsgProductNotNls = 18,
    kMsgListItemNotFound = 19,
    kMsgNoIndexFilesToRename = 20,
    kMsgNoAttachmentSite = 21,
    kMsgUpdating = 22,
    kMsgCopyingIndex = 23,
    kMsgCannotReadMarkup = 24,
    kMsgExtractingIndex = 25,
    kMsgImportingNavigation = 26,
    kMsgIndexWithoutPrefix = 27,
    kMsgInvalidIndexPath = 28,
    kMsgMerging = 29,
    kMsgNoFormTag = 30,
    kMsgRegisteringIndex = 31,
    kMsgRemovingComponent = 33,
    kMsgRemovingGeneratedFiles = 34,
    kMsgRemovingLanguage = 35,
    kMsgCannotCreateDirectory = 36,
    kMsgUpdatingSearchForm = 37,
    kMsgIndexNameNotEightCharacters = 38,
    kMsgImportedEntries = 39,
    kMsgAttachFromSameDatabase = 40,
    kMsgOnlyProductRemoved = 41,
    kMsgProductRemoved = 42,
    kMsgNoProducts = 43,
    kMsgHashValue = 45,
    kMsgComponentDirectoryNotFound = 47,
    kMsgNoProductToRegenerate = 48,
    kMsgProductExists = 49,
    kMsgLanguageExists = 50,
    kMsgComponentExists = 51,
    kMsgNoValidHelpFiles = 52,
    kMsgRegenerationCompleted = 53,
    kMsgInstallationCompleted = 54,
    kMsgCommandNotSupported = 55,
    kMsgProductAdded = 56,
    kMsgLanguageAdded = 57,
    kMsgLanguageRemoved = 58,
    kMsgComponentAdded = 59,
    kMsgComponentRemoved = 60,
    kMsgProductNotKnown = 61,
    kMsgLanguageNotAdded = 62,
    kMsgComponentArchiveMissing = 63,
    kMsgFirstComponentWithoutHelpCfg = 64,
    kMsgUpdatesOrSearchFormsFailed = 66,
    kMsgComponentNotFound = 67,
    kMsgComponentRemovalFailed = 68,
    kMsgLanguageHasComponents = 69,
    kMsgProductHasLanguages = 70,
    kMsgNoValidUpdateEntries = 71,
    kMsgTooManyEndListTags = 72,
    kMsgConfigAccessFailed = 73,
    kMsgSamplesDirectoryAdded = 74,
    kMsgRemSampUsage = 75,
    kMsgSamplesDirectoryRemoved = 76,
    kMsgSamplesDirectoryNotFound = 77,
    kMsgSamplesDirectoryInaccessible = 78,
    kMsgWriteFailed = 80,
    kMsgBackingOutFile = 81,
    kMsgBackingOutIndex = 82,
    kMsgBackingOutDirectory = 83,
    kMsgInvalidProductName = 84,
    kMsgInvalidArchiveComponentName = 85,
    kMsgInvalidComponentName = 86,
    kMsgInvalidIndexName = 87,
    kMsgInvalidIndexPrefix = 88,
    kMsgRecursiveInclude = 89,
    kMsgComponentNamedLikeProduct = 90,
    kMsgEntryDoesNotFit = 91,
    kMsgDatabaseDamaged = 92,
    kMsgNameNotPlain = 93,
    kMsgRunInterrupted = 100,
    kMsgInterruptedRunRolledBack = 101,
    kMsgJournalDamaged = 102,
    kMsgJournalNameRefused = 103,
    kMsgInterruptedRunFinished = 104,
    kMsgNotAJournal = 105,
    kMsgArchiveMembersCompressed = 110,
    kMsgArchiveUnreadable = 111,
    kMsgUpdateFileRefused = 120,
    kMsgThroughSymbolicLink = 121,
    kMsgFileLeftBehind = 122,
    kMsgDiskFull = 123,
    kMsgReadOnlyFileSystem = 124,
    kMsgRunFailedUnexpectedly = 125,
    kMsgChangeRefused = 126,
};

// The messages of set 2: kohwebx's error pages, the page header and the
// navigation labels.
enum CgiMessage : int {
    kMsgPdfNotFound = 1,
    kMsgTocEntryNotFound = 2,
    kMsgCannotOpenDatabase = 5,
    kMsgBlankRequest = 7,
    kMsgUnrecognizedRequest = 8,
    kMsgUnknownProduct = 9,
    kMsgSelectedFileNotFound = 13,
    kMsgSelectedFileEmpty = 14,
    kMsgSelectedFileUnprintable = 15,
    kMsgFileNotInDatabase = 16,
    kMsgFramesetNotInDatabase = 17,
    kMsgNoSampleDirectory = 18,
    kMsgEmptyDirectory = 20,
    kMsgPageHeader = 22,
    kMsgBpjFileLabel = 23,
    kMsgCppFileLabel = 24,
    kMsgHppFileLabel = 25,
    kMsgCFileLabel = 26,
    kMsgHFileLabel = 27,
    kMsgExeOrDllLabel = 28,
    kMsgExpandLabel = 29,
    kMsgContractLabel = 30,
    kMsgWhereAmILabel = 31,
    kMsgDocumentLabel = 32,
    kMsgCurrentDocumentLabel = 33,
    kMsgNoSynchFrameset = 34,
    kMsgSampleProjectPage = 35,
    kMsgFramesetWrongFormat = 36,
    kMsgMemberCompressed = 37,
    kMsgQueryTooLong = 38,
};

const MessageDef* messageTable(size_t* count);
// The row of a number at a level; the first row of the number when no row
// has that level; NULL for an unknown number.
const MessageDef* findMessage(int set, int number, MessageLevel level);
// The built-in text of findMessage, "" for an unknown number.
const char* builtinText(int set, int number, MessageLevel level);

#endif
