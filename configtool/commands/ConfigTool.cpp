#include "configtool/commands/ConfigTool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "configtool/commands/Commands.h"
#include "configtool/install/ConfigDatabase.h"
#include "configtool/run/Backout.h"
#include "helpdata/files/FileUtil.h"
#include "platform/ascii.h"
#include "platform/file.h"

namespace {

// A word that begins with "/" and holds a second "/" is a path, not an option.
bool isOptionWord(const char* word) { return word[0] == '/' && std::strchr(word + 1, '/') == nullptr; }

// The from directory as every later path needs it: a relative one is taken
// against the current directory now, once, before the tool changes into it.
// A drive in front is dropped (the system has none).
RString resolvedDirectory(const char* dir) {
    const char* rest = dir;
    if (((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= 'A' && rest[0] <= 'Z')) && rest[1] == ':') rest += 2;
    if (rest[0] == '/' || rest[0] == '\\') return dir;
    return (platform::currentDirectory() + "/" + rest).c_str();
}

}  // namespace

CommandCode lookupCommand(const char* word) {
    if (!word) return kCmdNone;
    const CommandDef* def = findCommand(platform::asciiLowerCopy(word).c_str());
    return def ? def->code : kCmdNone;
}

const char* optionValue(const Messages& messages, const char* name, const char* word, const char* next, int& index) {
    const char* given = word + 1;
    bool matches = (given[0] == name[0] && given[1] == '\0') || std::strcmp(given, name) == 0;
    if (!matches) return nullptr;
    if (!next || !*next) {
        messages.error(kMsgOptionMissingParameter, word);
        return nullptr;
    }
    ++index;
    return next;
}

ConfigTool::ConfigTool(int argc, char** argv) {
    ostraMode = false;
    removeIndexFiles = true;

    std::string cwd = platform::currentDirectory();
    messages.setCatalogDirectory(cwd.c_str());
    fromDirectory = cwd.c_str();

    messages.setQuiet(false);
    messages.setLogFile(std::getenv("KOHCFG_LOG"));
    command = kCmdNone;

    if (argc > 1) {
        command = lookupCommand(argv[1]);
        words.emplace_back(argv[1]);
    }
    if (command == kCmdList) messages.setLogFile(nullptr);
    writableDir = readOnlyDir = component = product = "";
    nls = false;
    if (argc <= 1) {
        command = kCmdHelp;
        messages.setLogFile(nullptr);
        return;
    }
    for (int i = 2; i < argc; ++i) {
        if (isOptionWord(argv[i])) readOption(argc, argv, i);
        else words.emplace_back(argv[i]);
    }
    if (messages.logging()) {
        std::string log = messages.logFile();
        bool opened = static_cast<bool>(platform::File::open(log.c_str(), "ab"));  // closed again at once
        if (!opened) {
            std::printf("Could not open log file %s \n(specified by KOHCFG_LOG environment variable)\n", log.c_str());
            messages.setLogFile(nullptr);
        } else {
            std::printf("Output will be written to log file %s\n(specified by KOHCFG_LOG environment variable)\n",
                        log.c_str());
        }
        std::fflush(stdout);
    }
}

void ConfigTool::readOption(int argc, char** argv, int& i) {
    const char* word = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    auto value = [&](const char* name, RString& field) { field = optionValue(messages, name, word, next, i); };
    switch (word[1]) {
    case 'c': value("comp", component); break;
    case 'f': {
        // Without a value (kMsgOptionMissingParameter, 14) the directory stays as it was.
        const char* dir = optionValue(messages, "from", word, next, i);
        if (dir && *dir) {
            fromDirectory = resolvedDirectory(dir);
            messages.setCatalogDirectory(fromDirectory.text());
            changeDirectory(fromDirectory.text());  // a failure is not reported
        }
        break;
    }
    case 'i': removeIndexFiles = false; break;
    case 'l': value("lang", language); break;
    case 'n':
        if (std::strcmp(word, "/n") == 0 || std::strcmp(word, "/nls") == 0) nls = true;
        break;
    case 'o':
        if (std::strcmp(word, "/ostra") == 0) ostraMode = true;
        break;
    case 'p': value("prod", product); break;
    case 'q':
        if (std::strcmp(word, "/q") == 0 || std::strcmp(word, "/quiet") == 0) messages.setQuiet(true);
        break;
    case 'r': value("rdir", readOnlyDir); break;
    case 's': value("sprefix", searchPrefix); break;
    case 'w': value("wdir", writableDir); break;
    default: break;  // every other option word is ignored
    }
}

ExitStatus ConfigTool::run() {
    const CommandDef* def = findCommand(command);
    bool allowed =
        def != nullptr && (def->mode == CommandMode::kBoth || (def->mode == CommandMode::kOstraOnly) == ostraMode);
    if (allowed) return def->handler(*this);
    if (command != kCmdNone) {
        messages.info(kMsgCommandNotSupported, words[0].c_str());
        command = kCmdNone;
    }
    return printUsage(*this, true);
}

int kohcfgMain(int argc, char** argv) {
    std::unique_ptr<ConfigTool> tool;  // lives until the command and any back-out are done
    try {
        tool = std::make_unique<ConfigTool>(argc, argv);
    } catch (...) {
        std::fputs("Unidentified exception caught\n", stdout);
        std::fflush(stdout);
        return kExitFailed;
    }
    ConfigTool& run = *tool;
    run.interrupts.arm();
    run.publication.nameRun(run.words.empty() ? "" : run.words[0].c_str());
    ExitStatus status = runBackedOut(run, configPath(run).text(), [&run] { return run.run(); });
    // What was printed (the version, help, list, messages) and could not be
    // written makes no success: a full disk, or /dev/full.
    if (!platform::File::standardOutput().flush() || std::ferror(stdout)) return kExitFailed;
    return status;
}
