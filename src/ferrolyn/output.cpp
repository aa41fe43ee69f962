/*
 * Opens the stream that a RawOutput writes to and puts a latch before that writer: once add or
 * flush reports failure, later calls return false without reaching it.
 */
#include "ferrolyn/output.h"

#include "ferrolyn/errors.h"
#include "ferrolyn/io.h"

#include <cerrno>

namespace Ferrolyn
{

FILE *Output::open(const char *path, bool empty)
{
    const char *mode = empty ? "w+" : "r+";
    FILE *file = ioopen(path, mode);
    // Only a missing file falls through to w+, since that mode would empty an existing one.
    if (!file && !empty && errno == ENOENT) file = ioopen(path, mode = "w+");
    if (!file) throw openError(errno, path, mode);
    return file;
}

Output::Output(const char *path, const Settings &settings, bool empty) : _output(open(path, empty), settings) {}

bool Output::add(const Record &record)
{
    if (_failed) return false;
    // A result of 0, as for a record too big for a split, latches like -1.
    if (_output.add(record) > 0) return true;
    _failed = true;
    return false;
}

bool Output::flush()
{
    if (_failed) return false;
    if (_output.flush()) return true;
    _failed = true;
    return false;
}

} // namespace Ferrolyn
