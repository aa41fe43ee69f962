#pragma once
/*
 * `Norvander::Html::Url`: absolute http and https URLs in pieces (lower-cased protocol and host, the port within 0
 * to 65535, IPv6 literals kept whole), the query as `Url::Vars` (decoded `Url::Var`s in order with a by-name index
 * that allows repeats), put together again by `str()` with the query re-encoded through `Filter::UrlEncode`; no
 * DOM.
 *
 * It links: foundation_filter.
 */
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace Norvander::Html
{

/**
 * An absolute http or https URL in pieces, with the query as an ordered list of
 * decoded variables that callers inspect and change, put together again by
 * `str()` with the query re-encoded. A plain value: no DOM, no locks.
 */
class Url
{
public:
    /// One query variable, name and value decoded.
    class Var
    {
    public:
        Var(std::string name, std::string value) : name(std::move(name)), value(std::move(value)) {}
        virtual ~Var() = default;

        std::string name;
        std::string value;
    };

    /// The query: variables in order, and an index by name that allows a name several times.
    class Vars
    {
    public:
        using List = std::list<Var>;
        using Index = std::multimap<std::string, List::iterator>;

        Vars() = default;
        Vars(const Vars &other);
        Vars(Vars &&other) noexcept = default;
        Vars &operator=(const Vars &other);
        Vars &operator=(Vars &&other) noexcept = default;
        virtual ~Vars() = default;

        /// Adds a piece "name=value" (both percent- and plus-decoded); false, adding nothing,
        /// when it has no "=" or anything fails.
        bool add(const std::string &pair);
        /// Adds a name and a value, both decoded; false, adding nothing, when anything fails.
        bool add(const std::string &name, const std::string &value);

        /// The first variable of that name in the index, or `index().end()`.
        Index::iterator find(const std::string &name);
        /// Removes one variable from the list and the index; returns the index entry after it.
        Index::iterator erase(Index::iterator entry);

        const List &list() const { return _list; }
        const Index &index() const { return _index; }
        List::const_iterator begin() const { return _list.begin(); }
        List::const_iterator end() const { return _list.end(); }
        bool empty() const { return _list.empty(); }
        size_t size() const { return _list.size(); }

    private:
        /// Appends decoded texts; strong guarantee.
        void insert(std::string name, std::string value);

        List _list;
        Index _index;
    };

    /// Parses; throws std::runtime_error "Empty url supplied", "No protocol is set", "Unknown protocol",
    /// "Invalid protocol separator" or "Invalid port" (a port outside 0 to 65535).
    Url(const char *text, size_t size);
    virtual ~Url() = default;

    /// The URL as text; without path, query and fragment it ends after the host or port.
    std::string str() const;

    /// "http" or "https".
    std::string protocol;
    /// As written, not decoded; empty when absent.
    std::string user;
    std::string password;
    /// Lower case.
    std::string host;
    /// 0 when the URL names none.
    uint16_t port = 0;
    /// Without its leading "/", spaces as "%20", otherwise as written.
    std::string path;
    Vars vars;
    /// As written, without the "#".
    std::string fragment;
};

} // namespace Norvander::Html
