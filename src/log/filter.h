#pragma once
#include "foundation/json/value.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Norvander::Httpd
{
class Variables;
}
namespace Database
{
class Snapshot;
}

namespace Log
{

class Attempt;

/// The words of a "text" filter, which a description must hold in their order, case-blind and not overlapping.
class FilterText
{
public:
    /// Split at blanks (only character 32); empty pieces are dropped.
    explicit FilterText(const char *text);
    virtual ~FilterText() = default;

    bool empty() const { return _words.empty(); }
    const std::vector<std::string> &words() const { return _words; }
    /// Each word found at or after the end of the one before plus one character, ignoring ASCII case.
    bool match(const char *description) const;

private:
    std::vector<std::string> _words;
};

/**
 * The console's choice of attempts, from the variables of its request ("localip", "remoteip", "domain", "pool",
 * "results", "states", "text", "tags", "begin", "until") and the settings current at that moment. Absent or empty
 * variables ask for nothing; bad ones never fail, they only weaken or sharpen the tests. Built on the web server
 * thread and only read afterwards, on any thread.
 */
class Filter
{
public:
    Filter(const Norvander::Httpd::Variables &variables, const std::shared_ptr<const Database::Snapshot> &snapshot);
    virtual ~Filter() = default;

    /// Whether the attempt passes every test that the variables asked for.
    bool match(const Attempt &attempt) const;
    /**
     * Whether the attempt went through the pool asked for: by the pool it names, else by its local address being one
     * of the pool's addresses in the snapshot (records read back do not carry their pool).
     */
    bool sentThroughPool(const Attempt &attempt) const;

private:
    std::string _localip;
    std::string _remoteip;
    std::string _domain;
    Norvander::JSON::Value _tags;
    std::string _pool;
    std::shared_ptr<const Database::Snapshot> _snapshot;
    std::set<std::string> _results;
    std::set<std::string> _states;
    FilterText _text;
    /// Seconds since the epoch; 0 for no bound.
    double _begin = 0.0;
    double _until = 0.0;
};

} // namespace Log
