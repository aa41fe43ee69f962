#pragma once
/*
 * The console's route tables: one per method and body type, each a constant array of rows that ends with a row
 * whose path is null. GET and form rows match their path exactly and say whether the route needs a login; JSON rows
 * (REST under /v1/) match a prefix that the path ends with or continues with "/", and always need an authenticated
 * request, as do the WebSocket rows. The dispatch takes the first matching row of a table.
 */
#include "web/console/handlers.h"

#include <cstddef>

namespace Web
{

struct GetRoute
{
    const char *path;
    GetHandler handler;
    bool login;
};

struct FormRoute
{
    const char *path;
    FormHandler handler;
    bool login;
};

struct RestPostRoute
{
    const char *path;
    RestPostHandler handler;
};

struct RestDeleteRoute
{
    const char *path;
    RestDeleteHandler handler;
};

struct ConnectRoute
{
    const char *path;
    ConnectHandler handler;
};

extern const GetRoute get_methods[];
extern const FormRoute post_methods[];
extern const FormRoute delete_methods[];
extern const RestPostRoute post_rest_methods[];
extern const RestDeleteRoute delete_rest_methods[];
extern const ConnectRoute connect_methods[];

/// The six tables that one server dispatches to: the console's own unless a test serves rows of its own.
struct Routes
{
    const GetRoute *get = get_methods;
    const FormRoute *post = post_methods;
    const FormRoute *remove = delete_methods;
    const RestPostRoute *postRest = post_rest_methods;
    const RestDeleteRoute *deleteRest = delete_rest_methods;
    const ConnectRoute *connect = connect_methods;
};

/// The first row from `rows` on whose path equals the `size` bytes at `path`; null when none does.
template <typename Row> const Row *exact(const Row *rows, const char *path, size_t size)
{
    for (; rows->path != nullptr; ++rows)
    {
        size_t i = 0;
        while (i < size && rows->path[i] == path[i] && rows->path[i] != '\0')
            ++i;
        if (i == size && rows->path[i] == '\0') return rows;
    }
    return nullptr;
}

/// The first row whose path is the path, or the path's part before a "/"; null when none is.
template <typename Row> const Row *prefix(const Row *rows, const char *path, size_t size)
{
    for (; rows->path != nullptr; ++rows)
    {
        size_t i = 0;
        while (rows->path[i] != '\0' && i < size && rows->path[i] == path[i])
            ++i;
        if (rows->path[i] == '\0' && (i == size || path[i] == '/')) return rows;
    }
    return nullptr;
}

} // namespace Web
