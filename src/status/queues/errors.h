#pragma once
/*
 * The forced errors of one delivery-state object: rules of the settings that
 * end matching deliveries with a fixed SMTP answer instead of sending them.
 * Filled on the main loop from the installed `Local::Errors` for the object's
 * scope and replaced as a whole when the settings change; only the hit counts
 * change in place, raised by the routing decision and saved by the root.
 */
#include "dns/ipaddress.h"
#include "foundation/json/value.h"
#include "local/errors.h"
#include "status/base/tag.h"
#include "status/monitors/subject.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace Status
{

class ExtWatcher;
class Watcher;

/// One forced error as applied to an object; results built from it carry its local IP.
class Error : public ForcedError
{
public:
    /// From the settings row; no hits yet.
    explicit Error(const Local::Error &row);
    virtual ~Error() = default;

    /// The any-address when the row names none.
    Norvander::Dns::IpAddress local;
    /// Stored in the settings database when loaded, plus the hits saved since.
    uint64_t occurrences;
    /// Since the last save. Raised through the routing decision's const pointers.
    mutable uint64_t hits = 0;
};

/**
 * The forced errors of one object: an owned list in the order of processing, the
 * untagged ones and the ones per tag (a tag may hold several). Not copyable (the
 * indexes point into the list); a move keeps them valid.
 */
class Errors : public Local::Errors::Extractor
{
public:
    Errors() = default;
    Errors(const Errors &) = delete;
    Errors &operator=(const Errors &) = delete;
    Errors(Errors &&) = default;
    Errors &operator=(Errors &&) = default;

    /// Makes an error of the row, filed untagged (empty tag) or under its tag.
    void process(const std::string &tag, const Local::Error &error) override;
    ~Errors() override;

    /// An untagged error with the same id, alias, code, extended code, description and cluster flag.
    bool contains(const Error &error) const;
    /// The same among the errors of the tag.
    bool contains(const Tag &tag, const Error &error) const;
    /// The same errors untagged and per tag, in any order.
    bool operator==(const Errors &other) const;

    /**
     * Tells the node's watchers how `current` differs from this set: "unblocked" for each untagged error it lacks,
     * "blocked" for each it adds, then the same per tag. A rule whose text changed is both.
     */
    void changes(const Subject *node, const Errors &current, const ExtWatcher &watchers) const;
    /// The catch-up of the set: "blocked" for every untagged error in stored order, then for every tagged one in
    /// tag order, each with its tag.
    void sendto(const Subject *node, const Watcher *watcher) const;
    /// The same for a monitor of one tag: the untagged errors, then only those of the tag.
    void sendto(const Subject *node, const Watcher *watcher, const Tag &tag) const;

    bool empty() const { return _errors.empty(); }
    std::list<Error> &errors() { return _errors; }
    const std::list<Error> &errors() const { return _errors; }
    const std::vector<Error *> &untagged() const { return _untagged; }
    /// By tag text, byte-wise.
    const std::multimap<Tag, Error *> &tagged() const { return _tagged; }

private:
    std::list<Error> _errors;
    std::vector<Error *> _untagged;
    std::multimap<Tag, Error *> _tagged;
};

} // namespace Status
