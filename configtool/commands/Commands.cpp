/*
 * Maps a command, given by code or by word, to the table row that holds its mode, handler and
 * usage message. Both lookups scan the same constant table and return a pointer into it, so a row
 * stays valid for the whole run and is never freed by the caller. lookupCommand turns the typed
 * word into a code, and ConfigTool::run later turns that code into the row whose mode it checks
 * before it calls the handler.
 */
#include "configtool/commands/Commands.h"

#include <cstring>

namespace {

// regen and install share the handler cmdInstall, so the code identifies a command and the handler
// does not.
const CommandDef kCommands[] = {
    {kCmdHelp, "help", CommandMode::kBoth, cmdHelp, kMsgToolUsage},
    {kCmdList, "list", CommandMode::kBoth, cmdList, kMsgListUsage},
    {kCmdHash, "hash", CommandMode::kBoth, cmdHash, kMsgHashUsage},
    {kCmdRegen, "regen", CommandMode::kOutsideOstra, cmdInstall, kMsgRegenUsage},
    {kCmdAddSamp, "addsamp", CommandMode::kBoth, cmdAddSamp, kMsgAddSampUsage},
    {kCmdVersion, "version", CommandMode::kBoth, cmdVersion, kMsgToolUsage},
    {kCmdInstall, "install", CommandMode::kOutsideOstra, cmdInstall, kMsgInstallUsage},
    {kCmdRemove, "remove", CommandMode::kOutsideOstra, cmdRemove, kMsgRemoveUsage},
    {kCmdRenIndex, "renindex", CommandMode::kOutsideOstra, cmdRenIndex, kMsgRenIndexUsage},
    {kCmdAddProd, "addprod", CommandMode::kOstraOnly, cmdAddProd, kMsgAddProdUsage},
    {kCmdAddLang, "addlang", CommandMode::kOstraOnly, cmdAddLang, kMsgAddLangUsage},
    {kCmdAddComp, "addcomp", CommandMode::kOstraOnly, cmdAddComp, kMsgAddCompUsage},
    {kCmdRemProd, "remprod", CommandMode::kOstraOnly, cmdRemProd, kMsgToolUsage},
    {kCmdRemLang, "remlang", CommandMode::kOstraOnly, cmdRemLang, kMsgToolUsage},
    {kCmdRemComp, "remcomp", CommandMode::kOstraOnly, cmdRemComp, kMsgToolUsage},
    {kCmdRemSamp, "remsamp", CommandMode::kBoth, cmdRemSamp, kMsgRemSampUsage},
};

}  // namespace

const CommandDef* findCommand(CommandCode code) {
    for (const CommandDef& c : kCommands)
        if (c.code == code) return &c;
    return nullptr;
}

// The comparison is case-sensitive and the table words are lower case; lookupCommand lowers "LIST"
// to "list" before it asks here.
const CommandDef* findCommand(const char* word) {
    if (!word) return nullptr;
    for (const CommandDef& c : kCommands)
        if (std::strcmp(c.word, word) == 0) return &c;
    return nullptr;
}
