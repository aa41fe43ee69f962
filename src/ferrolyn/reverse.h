#pragma once
#include "ferrolyn/errors.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Ferrolyn
{

/**
 * Hands out the records of a range of splits backwards: inside a split records can only be found forwards, so
 * each split is loaded whole, from the last one down to the stop, passing over empty ones. I is an input that can
 * be positioned on one split, R a record that reads itself from it and throws Eof after the last. One thread at a time.
 */
template <typename I, typename R> class Reverse
{
public:
    /// Loads split last of the file at path (or the nearest split below it that has records, down to stop).
    Reverse(const std::string &path, uint64_t last, uint64_t stop)
        : _input(path, int64_t(last), 1), _split(last), _stop(stop)
    {
        load();
        descend();
    }
    virtual ~Reverse() = default;

    /// Moves the next record, going backwards, into record; false when none is left.
    bool take(R &record)
    {
        if (_split <= _stop && _handed == _records.size()) return false;
        record = std::move(_records[_records.size() - 1 - _handed]);
        ++_handed;
        if (_handed == _records.size()) descend();
        return true;
    }

private:
    void load()
    {
        _records.clear();
        _handed = 0;
        for (;;)
        {
            try
            {
                _records.emplace_back(_input);
            }
            catch (const Eof &)
            {
                return;
            }
        }
    }

    void descend()
    {
        while (_handed == _records.size() && _split > _stop)
        {
            --_split;
            _records.clear();
            _handed = 0;
            if (_input.split(_split, 1)) load();
        }
    }

    I _input;
    uint64_t _split;
    uint64_t _stop;
    std::vector<R> _records;
    size_t _handed = 0;
};

} // namespace Ferrolyn
