#include "web/console/rest.h"

#include "web/console/connection.h"

namespace Web::V1
{

void Pauses::onGet(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void Pauses::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &,
                    const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Pauses::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                    const Norvander::JSON::Value &)
{
    connection.response(503);
}

void Pauses::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Pauses::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::JSON::Value &)
{
    connection.response(503);
}

void Errors::onGet(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void Errors::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &,
                    const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Errors::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                    const Norvander::JSON::Value &)
{
    connection.response(503);
}

void Errors::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Errors::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::JSON::Value &)
{
    connection.response(503);
}

void Inject::onGet(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void Inject::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &,
                    const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Inject::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                    const Norvander::JSON::Value &)
{
    connection.response(503);
}

void Inject::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Inject::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::JSON::Value &)
{
    connection.response(503);
}

void ExternalMtas::onGet(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void ExternalMtas::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &,
                          const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void ExternalMtas::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                          const Norvander::JSON::Value &)
{
    connection.response(503);
}

void ExternalMtas::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void ExternalMtas::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::JSON::Value &)
{
    connection.response(503);
}

void Pools::onGet(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void Pools::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &,
                   const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Pools::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                   const Norvander::JSON::Value &)
{
    connection.response(503);
}

void Pools::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                     const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Pools::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                     const Norvander::JSON::Value &)
{
    connection.response(503);
}

void PoolIps::onGet(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void PoolIps::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &,
                     const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void PoolIps::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                     const Norvander::JSON::Value &)
{
    connection.response(503);
}

void PoolIps::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                       const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void PoolIps::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                       const Norvander::JSON::Value &)
{
    connection.response(503);
}

void Suppressions::onGet(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void Suppressions::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &,
                          const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Suppressions::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                          const Norvander::JSON::Value &)
{
    connection.response(503);
}

void Suppressions::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Suppressions::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::JSON::Value &)
{
    connection.response(503);
}

} // namespace Web::V1
