// The one way a writer of kohcfg gives up after a short write.
#ifndef KOH_HELPDATA_PUBLISH_WRITEFAILURE_H
#define KOH_HELPDATA_PUBLISH_WRITEFAILURE_H

class FileStream;

#ifndef KOH_FLAVOUR_CGI
// Closes the stream, deletes its file (never standard output) and throws
// IOException with a copy of the file's name. A version that the run built
// aside for a file goes, and the exception names the file it stood for.
[[noreturn]] void failedWrite(FileStream& stream);
#endif

#endif
