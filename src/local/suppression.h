#pragma once
/*
 * The settings groups of this server that are not capacities (namespace `Local`).
 * Each group is read from its table by the loader thread, complete when its
 * constructor returns, and never changed afterwards: readers on any thread
 * share it through the snapshot without locks. A reload builds a new object.
 *
 * This file: one suppressed address or domain (a row of `suppressions`).
 */
#include "dns/hostname.h"

#include <cstddef>
#include <memory>
#include <string>

namespace Norvander::Sql
{
class Row;
}

namespace Local
{

class Suppression
{
public:
    /// Throws for a NULL extended or description, and for a domain that is no host name.
    explicit Suppression(const Norvander::Sql::Row &row);
    /// The value is split at its last "@"; throws as the row constructor does.
    Suppression(const char *value, int code, const char *extended, const char *description);
    Suppression(const Suppression &) = default;
    Suppression(Suppression &&) noexcept = default;
    Suppression &operator=(const Suppression &) = default;
    Suppression &operator=(Suppression &&) noexcept = default;
    virtual ~Suppression() = default;

    const Norvander::Dns::Hostname &domain() const { return _domain; }
    /// Empty: the whole domain.
    const std::string &local() const { return _local; }
    int code() const { return _code; }
    const std::string &extended() const { return _extended; }
    const std::string &description() const { return _description; }

    /**
     * Whether a recipient with this domain and local part is suppressed: the
     * domains are equal in their ASCII forms ignoring case, and the local parts
     * are equal byte for byte (any local part when this one is empty).
     */
    bool match(const Norvander::Dns::Hostname &domain, const char *local, size_t size) const;

private:
    Norvander::Dns::Hostname _domain;
    std::string _local;
    int _code;
    std::string _extended;
    std::string _description;
};

} // namespace Local
