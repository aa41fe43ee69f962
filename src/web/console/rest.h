#pragma once
/*
 * The REST resources under /v1/: each one's handlers for GET, for POST and DELETE with a form body, and for POST and
 * DELETE with a JSON body, which the JSON tables reach by prefix (a path below the resource's takes its handler too).
 * A resource that is not built yet answers 503 with an empty body.
 */
#include "web/console/handlers.h"

namespace Web::V1
{

class Pauses
{
public:
    static void onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Authenticated &authenticated, const Norvander::JSON::Value &body);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::JSON::Value &body);
};

class Errors
{
public:
    static void onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Authenticated &authenticated, const Norvander::JSON::Value &body);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::JSON::Value &body);
};

class Inject
{
public:
    static void onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Authenticated &authenticated, const Norvander::JSON::Value &body);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::JSON::Value &body);
};

class ExternalMtas
{
public:
    static void onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Authenticated &authenticated, const Norvander::JSON::Value &body);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::JSON::Value &body);
};

class Pools
{
public:
    static void onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Authenticated &authenticated, const Norvander::JSON::Value &body);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::JSON::Value &body);
};

class PoolIps
{
public:
    static void onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Authenticated &authenticated, const Norvander::JSON::Value &body);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::JSON::Value &body);
};

class Suppressions
{
public:
    static void onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Authenticated &authenticated, const Norvander::JSON::Value &body);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::JSON::Value &body);
};

} // namespace Web::V1
