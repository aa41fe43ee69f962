#include "local/suppression.h"

#include "sql/row.h"

#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace Local
{

namespace
{

std::string text(const char *value, const char *what)
{
    if (value == nullptr) throw std::runtime_error(std::string("suppression without ") + what);
    return value;
}

// A NULL field has no text at all: the row cannot say what to report.
std::string field(const Norvander::Sql::Row &row, const char *name)
{
    auto cell = row[name];
    if (cell.data() == nullptr) throw std::runtime_error(std::string("suppression without ") + name);
    return cell.str();
}

} // namespace

Suppression::Suppression(const Norvander::Sql::Row &row)
    : Suppression(row["value"].str().c_str(), static_cast<int>(row["code"]), field(row, "extended").c_str(),
                  field(row, "description").c_str())
{
}

Suppression::Suppression(const char *value, int code, const char *extended, const char *description)
    : _code(code), _extended(text(extended, "extended code")), _description(text(description, "description"))
{
    if (value == nullptr) value = "";
    const char *at = strrchr(value, '@');
    if (at == nullptr)
        _domain = Norvander::Dns::Hostname(value, false);
    else
    {
        _local.assign(value, static_cast<size_t>(at - value));
        _domain = Norvander::Dns::Hostname(at + 1, false);
    }
}

bool Suppression::match(const Norvander::Dns::Hostname &domain, const char *local, size_t size) const
{
    const char *mine = _domain.ascii(), *theirs = domain.ascii();
    if (strcasecmp(mine == nullptr ? "" : mine, theirs == nullptr ? "" : theirs) != 0) return false;
    if (_local.empty()) return true;
    return size == _local.size() && memcmp(local, _local.data(), size) == 0;
}

} // namespace Local
