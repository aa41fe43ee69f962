#include "web/console/restframe.h"

#include "config/file.h"
#include "database/connection.h"
#include "web/console/connection.h"
#include "web/console/context.h"
#include "web/console/keptdatabase.h"
#include "web/form/boolean.h"
#include "web/form/fields.h"

#include <cmath>
#include <cstdlib>

namespace Web::V1
{

Fields::Fields(const Norvander::Httpd::Variables &variables) : _form(true), _variables(variables) {}

// a deep copy: the worker reads members (and fills their cached texts) while the web thread drops the request's
Fields::Fields(const Norvander::JSON::Value &body) : _form(false), _body(body.clone(true)) {}

const char *Fields::text(const char *name) const
{
    if (_form) return _variables.get(name);
    // the member lives in the body, and so does the text it caches
    return _body.get(name).c_str();
}

const char *Fields::text(const char *name, const char *otherwise) const
{
    const char *value = text(name);
    return value == nullptr ? otherwise : value;
}

int64_t Fields::wide(const char *name) const
{
    if (!_form)
    {
        const auto member = _body.get(name);
        if (member.type() == fjson_type_int) return member.numeric();
        // a whole number written with an exponent or a fraction of zeros is that number; no other is cut to one
        if (member.type() == fjson_type_double)
        {
            const double value = member.decimal();
            if (value != std::trunc(value) || !(value >= -9.2e18 && value <= 9.2e18))
                throw Refused{std::string(name) + " must be a whole number"};
            return static_cast<int64_t>(value);
        }
    }
    return Web::wide(text(name), name);
}

int32_t Fields::integer(const char *name) const
{
    return narrow(wide(name), name);
}

bool Fields::cluster() const
{
    if (_form) return Boolean(_variables.get("cluster"), true);
    // a member that is there but null counts as false, unlike an absent one
    if (!_body.contains("cluster")) return true;
    return _body.get("cluster").boolean();
}

void refuse(Connection &connection, int status)
{
    connection.close(status, "");
}

void post(Context *context, Connection &connection, Fields fields,
          std::function<void(Context *, Connection &, const Fields &)> work)
{
    connection.database(
        [context, fields = std::move(fields), work = std::move(work)](Connection &connection)
        {
            try
            {
                work(context, connection, fields);
            }
            catch (int status)
            {
                refuse(connection, status);
            }
        });
}

void remove(Context *context, Connection &connection, Fields fields,
            std::function<bool(Context *, const Fields &)> operation)
{
    connection.database(
        [context, fields = std::move(fields), operation = std::move(operation)](Connection &connection)
        {
            bool removed = false;
            try
            {
                removed = operation(context, fields);
            }
            catch (const Norvander::Sql::Timeout &)
            {
                throw;
            }
            catch (const Refused &)
            {
                throw;
            }
            catch (...)
            {
                // a database that cannot be opened refuses the delete like a failed statement
            }
            if (removed) return connection.response(200);
            refuse(connection, 400);
        });
}

bool write(Context *context, const std::function<bool(Database::Connection &)> &statements)
{
    WriteDatabase database(context);
    return statements(database);
}

bool change(Context *context, const std::function<bool(Database::Connection &)> &statements)
{
    try
    {
        return write(context, statements);
    }
    catch (const Norvander::Sql::Timeout &)
    {
        throw;
    }
    catch (const Refused &)
    {
        throw;
    }
    catch (...)
    {
        return false;
    }
}

} // namespace Web::V1
