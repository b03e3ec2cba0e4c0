// The one way a writer of kohcfg gives up after a short write.
#ifndef KOH_HELPDATA_WRITEFAILURE_H
#define KOH_HELPDATA_WRITEFAILURE_H

class FileStream;

#ifndef KOH_FLAVOUR_CGI
// Closes the stream, deletes its file (never standard output) and throws
// IOException with a copy of the file's name.
[[noreturn]] void failedWrite(FileStream& stream);
#endif

#endif
