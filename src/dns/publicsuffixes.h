#pragma once
/*
 * The rules of the public suffix list, embedded in the program, and the public
 * suffix and organisational (registrable) domain of a name under them.
 *
 * One process-wide instance, built on first use and read-only afterwards, so
 * every thread may ask it at once. The rules point into the embedded block and
 * are never copied, except that every international rule (in UTF-8 there) is
 * also held in its A-label form: DNS answers, certificates and DKIM d= values
 * carry names as A-labels, and a name must have the same organisational domain
 * in either form. Names are matched byte-wise with ASCII case folding, so a name
 * that mixes both forms matches only rules written the same way. There is no
 * default rule: a name under a top-level label that the list lacks has no public
 * suffix.
 *
 * The public suffix list of Debian's publicsuffix package, embedded when building (`PublicSuffixes`, read-only
 * after its one-time construction, any thread; its international rules are also held in A-labels, so a name has one
 * organisational domain in either form) and the organisational domain of a name as a host name (`Organization`);
 * TLSA records for DANE (`TlsaRecord`, `TlsaRecords`), read from an answer and owning their data.
 *
 * It links: as above.
 */
#include <cstddef>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace Norvander::Dns
{

/// The starts of the label suffixes of a name, whole name first; refers into the name.
class SplittedDomain
{
public:
    /// Splitting stops at an empty label (two dots in a row, or a trailing dot).
    explicit SplittedDomain(const char *name);
    virtual ~SplittedDomain() = default;

    const std::vector<const char *> &positions() const { return _positions; }

private:
    std::vector<const char *> _positions;
};

class PublicSuffixes
{
public:
    /// One rule: its text points into the embedded list and is zero-terminated there.
    class Suffix
    {
    public:
        /// A rule line; a leading "!" makes an exception rule and is left out of the name.
        explicit Suffix(const char *line);
        Suffix(const char *name, size_t size) : _name(name), _size(size) {}
        virtual ~Suffix() = default;

        bool exception() const { return _exception; }
        const char *name() const { return _name; }
        size_t size() const { return _size; }

    private:
        bool _exception = false;
        const char *_name;
        size_t _size;
    };

    class Wildcard : public Suffix
    {
    public:
        using Suffix::Suffix;
    };

    static const PublicSuffixes &instance();

    PublicSuffixes(const PublicSuffixes &) = delete;
    PublicSuffixes &operator=(const PublicSuffixes &) = delete;
    virtual ~PublicSuffixes() = default;

    /// The rule that decides the name's public suffix, or null.
    const Suffix *match(const char *name) const;
    /// The public suffix as text (into the list or into the name), or null.
    const char *suffix(const char *name) const;
    /// Where in `name` its organisational domain starts, or null when it has none.
    const char *organization(const char *name) const;

private:
    PublicSuffixes(const char *block, size_t size);
    /// Adds one rule line; the text must outlive the instance.
    void add(const char *line);
    /// The rule line in A-labels, kept in `_converted`; null for an ASCII line or one that does not convert.
    const char *aLabels(const char *line);

    // Shorter rules first, equal lengths by case-insensitive text.
    struct Order
    {
        bool operator()(const Suffix &a, const Suffix &b) const;
    };

    std::set<Suffix, Order> _exact;
    std::set<Wildcard, Order> _wildcards;
    /// The A-label forms of the international rule lines, which the rules above point into.
    std::deque<std::string> _converted;
};

} // namespace Norvander::Dns
