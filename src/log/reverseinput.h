#pragma once
#include "ferrolyn/record.h"
#include "foundation/json/value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Log
{

class Filter;

/**
 * An attempt record file read from its end to its beginning, one split at a time: the matching records of one
 * split are kept (the batch, in file order) and handed out from the last to the first, each as the JSON object a
 * download sends, before the split in front of it is read. Memory is bounded by one split's matching records,
 * whatever the size of the file; a record's JSON is made only when it is handed out, since a split may hold a
 * hundred thousand of them and a client may ask for ten.
 *
 * Only the splits that the file had when the reader was made are read. A missing, unreadable or damaged file, a
 * split that cannot be read and a record of another kind never fail: what cannot be read is skipped. The filter is
 * not owned and must outlive the reader. One thread at a time.
 */
class ReverseInput
{
public:
    /// Reads the number of splits and loads the newest batch; never throws but for memory.
    ReverseInput(const char *path, const Filter &filter);
    ReverseInput(const ReverseInput &) = delete;
    ReverseInput &operator=(const ReverseInput &) = delete;
    virtual ~ReverseInput() = default;

    /**
     * Loads the batch of the newest split not read yet that has matching records, with index() at its last
     * record; false when no split is left (the batch is then left as it was).
     */
    bool nextsplit();

    /// Whether anything is left: a batch not empty, or splits not read yet.
    bool records() const { return !_batch.empty() || _split >= 0; }
    /// Whether the batch holds no record (nothing matched, or nothing is left).
    bool empty() const { return _batch.empty(); }
    size_t size() const { return _batch.size(); }
    /// The next split to read; negative when none is left.
    int32_t split() const { return _split; }
    /// The place in the batch of the record to hand out next.
    int32_t index() const { return _index; }
    /// The JSON object of the record at index(), made now; null when it cannot be made. The batch must not be empty.
    Norvander::JSON::Value current() const;
    /// Moves to the record before in the batch; false at its first record, where nextsplit() goes on.
    bool previous();

    /// The JSON object that a download sends for an attempt record (see the members in the source).
    static Norvander::JSON::Value json(const Ferrolyn::Record &record);

private:
    std::string _path;
    const Filter &_filter;
    std::vector<Ferrolyn::Record> _batch;
    int32_t _split = 0;
    int32_t _index = 0;
};

} // namespace Log
