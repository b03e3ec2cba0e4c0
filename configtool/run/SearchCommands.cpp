/*
 * Holds the command texts of both editions in two constant tables and picks one by a flag, which
 * isDoubleByteLanguage can supply. The tables are filled by position, so their entries must keep
 * the order of SearchCommandSet's fields.
 */
#include "configtool/run/SearchCommands.h"

#include "helpdata/files/FileUtil.h"

namespace {

const SearchCommandSet kSingleByte = {"sxrss start server", "sxrss stop server", "sxrixlst", "sxrdomap -d ",
                                      "sxrixdel ",          "sxrmtupd -m ",      "sxrdomap "};
const SearchCommandSet kDoubleByte = {"sxwss -start dbcshelp",
                                      "sxwss -stop dbcshelp",
                                      "sxwixlst",
                                      "sxwdomap -d ",
                                      "sxwixdel ",
                                      "sxwmtupd -m ",
                                      "sxwdomap "};

}  // namespace

const SearchCommandSet& searchCommands(bool doubleByte) { return doubleByte ? kDoubleByte : kSingleByte; }

// indexOf counts from 1, so 1 means the start: "ZH_TW" matches, "en_zh" does not.
bool isDoubleByteLanguage(const RString& language) {
    RString code = lowerCopy(language);
    return code.indexOf("ja") == 1 || code.indexOf("zh") == 1 || code.indexOf("ko") == 1;
}
