#include "configtool/commands/Commands.h"

#include <cstring>

namespace {

const CommandDef kCommands[] = {
    {1, "help", CommandMode::kBoth, cmdHelp, kMsgToolUsage},
    {2, "list", CommandMode::kBoth, cmdList, kMsgListUsage},
    {3, "hash", CommandMode::kBoth, cmdHash, kMsgHashUsage},
    {4, "regen", CommandMode::kOutsideOstra, cmdInstall, kMsgRegenUsage},
    {5, "addsamp", CommandMode::kBoth, cmdAddSamp, kMsgAddSampUsage},
    {6, "version", CommandMode::kBoth, cmdVersion, kMsgToolUsage},
    {7, "install", CommandMode::kOutsideOstra, cmdInstall, kMsgInstallUsage},
    {8, "remove", CommandMode::kOutsideOstra, cmdRemove, kMsgRemoveUsage},
    {9, "renindex", CommandMode::kOutsideOstra, cmdRenIndex, kMsgRenIndexUsage},
    {10, "addprod", CommandMode::kOstraOnly, cmdAddProd, kMsgAddProdUsage},
    {11, "addlang", CommandMode::kOstraOnly, cmdAddLang, kMsgAddLangUsage},
    {12, "addcomp", CommandMode::kOstraOnly, cmdAddComp, kMsgAddCompUsage},
    {13, "remprod", CommandMode::kOstraOnly, cmdRemProd, kMsgToolUsage},
    {14, "remlang", CommandMode::kOstraOnly, cmdRemLang, kMsgToolUsage},
    {15, "remcomp", CommandMode::kOstraOnly, cmdRemComp, kMsgToolUsage},
    {16, "remsamp", CommandMode::kBoth, cmdRemSamp, kMsgRemSampUsage},
};

}  // namespace

const CommandDef* findCommand(int code) {
    for (const CommandDef& c : kCommands)
        if (c.code == code) return &c;
    return nullptr;
}

const CommandDef* findCommand(const char* word) {
    if (!word) return nullptr;
    for (const CommandDef& c : kCommands)
        if (std::strcmp(c.word, word) == 0) return &c;
    return nullptr;
}
