#pragma once
/*
 * Stand-ins for the handlers that are not built yet, one line each, so that every route row can name its final
 * handler from the start: a GET or form handler answers 503 with an empty body, a connect handler refuses the
 * upgrade with 503. A family's source drops this header once its last stand-in is replaced.
 */
#include "web/console/connection.h"
#include "web/console/handlers.h"

#define WEB_STANDIN_GET(name)                                                                                          \
    void name(Context *, Connection &connection, const Norvander::Httpd::Header &)                                     \
    {                                                                                                                  \
        connection.response(503);                                                                                      \
    }

#define WEB_STANDIN_FORM(name)                                                                                         \
    void name(Context *, Connection &connection, const Norvander::Httpd::Header &,                                     \
              const Norvander::Httpd::Variables &)                                                                     \
    {                                                                                                                  \
        connection.response(503);                                                                                      \
    }

#define WEB_STANDIN_CONNECT(name)                                                                                      \
    Norvander::Httpd::Endpoint *name(Context *, Pool &, const Norvander::Httpd::Header &)                              \
    {                                                                                                                  \
        throw 503;                                                                                                     \
    }
