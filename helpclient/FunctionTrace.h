// A scoped trace of a function in the library's log: "%03d Enter %s" with
// the new nesting depth at construction, "%03d Leave %s" with the same
// depth at destruction. The depth is the log's, shared by all threads.
// Neither throws.
#ifndef KOH_HELPCLIENT_FUNCTIONTRACE_H
#define KOH_HELPCLIENT_FUNCTIONTRACE_H

class HelpLog;

class FunctionTrace {
public:
    FunctionTrace(HelpLog& log, const char* name) noexcept;
    ~FunctionTrace() noexcept;
    FunctionTrace(const FunctionTrace&) = delete;
    FunctionTrace& operator=(const FunctionTrace&) = delete;

private:
    HelpLog& log_;
    const char* name_;
    int depth_;
};

#endif
