#pragma once
#include "dns/context.h"
#include "dns/exception.h"
#include "dns/record.h"
#include "dns/resolver/handler.h"
#include "dns/resolver/message.h"

#include <arpa/nameser.h>

#include <cstddef>
#include <vector>

namespace Norvander::Dns
{

/**
 * The records of type T in one response, in answer order, built by the record
 * class R. Also the library handler of a blocking query that fills it. The
 * check after filling throws what the lookup ends in: TimeoutException,
 * RcodeException, or Exception "No records of this type" (NoData) for an empty
 * list.
 */
template <typename R, ns_type T> class Resources : public DNS::Handler
{
public:
    using value_type = R;
    static constexpr ns_type type = T;

    Resources() = default;
    /// Filled from a response and checked.
    explicit Resources(const DNS::Response &response)
    {
        fill(response);
        check();
    }
    /// Blocking: one query of the name, then the check.
    Resources(Context &context, const char *name)
    {
        context.query(name, T, this);
        check();
    }

    /// Adds every answer record that R can read; all others are skipped (and counted when they could be of type T).
    void fill(const DNS::Response &response)
    {
        for (size_t index = 0; index < response.records(ns_s_an); ++index)
        {
            try
            {
                _records.emplace_back(response.handle(), static_cast<int>(index));
            }
            catch (const Mismatch &mismatch)
            {
                // the CNAMEs of an alias chain, or data that R cannot read
                if (mismatch.found() == T) ++_unreadable;
            }
            catch (...)
            {
                ++_unreadable; // a record that does not parse at all
            }
        }
    }

    void onResolved(const DNS::Operation *, const DNS::Response &response) override { fill(response); }
    void onFailure(const DNS::Operation *, int rcode) override { _rcode = rcode; }
    void onTimeout(const DNS::Operation *) override { _timedout = true; }

    bool timedout() const { return _timedout; }
    /// Answer records of type T (or of no readable type) that R could not read.
    size_t unreadable() const { return _unreadable; }
    int rcode() const { return _rcode; }

    size_t size() const { return _records.size(); }
    bool empty() const { return _records.empty(); }
    const R &operator[](size_t index) const { return _records[index]; }
    typename std::vector<R>::const_iterator begin() const { return _records.begin(); }
    typename std::vector<R>::const_iterator end() const { return _records.end(); }

protected:
    void check() const
    {
        if (_timedout) throw TimeoutException();
        if (_rcode > 0) throw RcodeException(_rcode);
        // An MX answer whose records cannot be read is no domain without MX
        // records, which would make the domain its own exchanger: asked again later.
        if constexpr (T == ns_t_mx)
            if (_records.empty() && _unreadable > 0) throw Exception("unreadable MX records", Error::TemporaryFailure);
        if (_records.empty()) throw Exception(Error::NoData);
    }

    std::vector<R> _records;

private:
    bool _timedout = false;
    int _rcode = 0;
    size_t _unreadable = 0;
};

} // namespace Norvander::Dns
