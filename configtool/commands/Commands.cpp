#include "configtool/commands/Commands.h"

#include <cstring>

namespace {

const CommandDef kCommands[] = {
    {1, "help", CommandMode::kBoth, cmdHelp, 12},
    {2, "list", CommandMode::kBoth, cmdList, 7},
    {3, "hash", CommandMode::kBoth, cmdHash, 8},
    {4, "regen", CommandMode::kOutsideOstra, cmdInstall, 2},
    {5, "addsamp", CommandMode::kBoth, cmdAddSamp, 10},
    {6, "version", CommandMode::kBoth, cmdVersion, 12},
    {7, "install", CommandMode::kOutsideOstra, cmdInstall, 1},
    {8, "remove", CommandMode::kOutsideOstra, cmdRemove, 3},
    {9, "renindex", CommandMode::kOutsideOstra, cmdRenIndex, 9},
    {10, "addprod", CommandMode::kOstraOnly, cmdAddProd, 4},
    {11, "addlang", CommandMode::kOstraOnly, cmdAddLang, 5},
    {12, "addcomp", CommandMode::kOstraOnly, cmdAddComp, 6},
    {13, "remprod", CommandMode::kOstraOnly, cmdRemProd, 12},
    {14, "remlang", CommandMode::kOstraOnly, cmdRemLang, 12},
    {15, "remcomp", CommandMode::kOstraOnly, cmdRemComp, 12},
    {16, "remsamp", CommandMode::kBoth, cmdRemSamp, 75},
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
