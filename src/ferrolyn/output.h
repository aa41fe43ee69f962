#pragma once
#include "ferrolyn/rawoutput.h"

namespace Ferrolyn
{

class Record;

/// A record file opened by name, which refuses every record after its first failure. One thread at a time.
class Output
{
public:
    /**
     * Opens path for update ("r+", or "w+" when it does not exist; "w+" at once when asked to empty it) and starts
     * or continues it. OpenError names the mode that failed; the writer's exceptions pass through.
     */
    Output(const char *path, const Settings &settings, bool empty = false);
    virtual ~Output() = default;

    /// False once a record or a flush has failed; exceptions of the writer pass through without that.
    virtual bool add(const Record &record);
    virtual bool flush();
    Output &operator<<(const Record &record)
    {
        add(record);
        return *this;
    }

    bool failed() const { return _failed; }

private:
    static FILE *open(const char *path, bool empty);

    RawOutput _output;
    bool _failed = false;
};

} // namespace Ferrolyn
