#pragma once
/*
 * What the REST resources under /v1/ share: the fields of a form or JSON body read one way, the work of a POST or
 * DELETE on an "httpd" worker with its own copy of them, settings changes written on a connection of their own (one
 * the workers keep), and
 * the bare-status answers.
 *
 * A refusal is the status alone: an empty body, and the connection closed. A change is announced for reload (on every
 * instance) when its connection closes, which is before the answer goes out; anything that reads the settings snapshot
 * (pool names, for one) sees it only once that reload has been installed, while the views read the database at once.
 */
#include "database/statement.h"
#include "foundation/json/value.h"
#include "httpd/variables.h"
#include "sql/statement.h"

#include <cstdint>
#include <functional>

namespace Database
{
class Connection;
}

namespace Web
{

class Connection;
class Context;

namespace V1
{

/**
 * The fields of one request, from a form or from the members of a posted JSON object, in a copy of their own that a
 * worker may read after the request's own objects are gone. A text is used as it came: a form variable's value, a
 * JSON string's text, or the JSON text of any other member (25 reads "25", true "true", an object its serialisation);
 * an absent member and JSON null are absent.
 */
class Fields
{
public:
    explicit Fields(const Norvander::Httpd::Variables &variables);
    /// Web thread: takes a deep copy of the body, so that nothing is shared with the request.
    explicit Fields(const Norvander::JSON::Value &body);
    Fields(const Fields &) = default;
    Fields &operator=(const Fields &) = default;
    virtual ~Fields() = default;

    /// The text, valid as long as these fields; null when absent.
    const char *text(const char *name) const;
    /// The text, or `otherwise` when absent.
    const char *text(const char *name, const char *otherwise) const;
    /**
     * A number in 64 bits, exactly: a text as `Web::wide` reads it (0 when absent or empty), a JSON number that is
     * a whole one. Anything else, a fraction or a number beyond the range, is refused (`Web::Refused`). So a
     * number sent as a JSON number and as its text read alike.
     */
    int64_t wide(const char *name) const;
    /// wide() within 32 bits, refused beyond them.
    int32_t integer(const char *name) const;
    /**
     * The "cluster" flag: true when absent. A form's text is a yes/no word (`Web::Boolean`); a JSON member its
     * truth value, so any string is true ("false" too), null, false and 0 are false.
     */
    bool cluster() const;

    /// Whether they came from a form.
    bool form() const { return _form; }
    /// The posted object of a JSON body; null for a form.
    const Norvander::JSON::Value &body() const { return _body; }

private:
    bool _form;
    Norvander::Httpd::Variables _variables;
    Norvander::JSON::Value _body;
};

/// The status as the whole answer: an empty body, the connection closed.
void refuse(Connection &connection, int status);

/**
 * Runs `work` on a worker with the fields; it answers. A thrown int is answered by refuse(); a runtime error is 500
 * with the info line "Error while handling request - " and its text.
 */
void post(Context *context, Connection &connection, Fields fields,
          std::function<void(Context *, Connection &, const Fields &)> work);

/// Runs `operation` on a worker with the fields: true is an empty 200, false (or anything thrown) 400.
void remove(Context *context, Connection &connection, Fields fields,
            std::function<bool(Context *, const Fields &)> operation);

/**
 * Takes a settings-database connection for the request (a kept one, or a new one) and runs `statements` on it; their
 * result. Before this returns the connection is given back, and announces the groups of the statements that
 * succeeded, unless an exception leaves, which this lets through (the database cannot be opened, for one).
 */
bool write(Context *context, const std::function<bool(Database::Connection &)> &statements);
/// As write(), but false for anything thrown.
bool change(Context *context, const std::function<bool(Database::Connection &)> &statements);

/// One statement of a change: `text` with the values bound in order (texts quoted, numbers as integers) under the
/// settings groups it changes; whether the database accepted it.
template <typename... Values>
bool execute(Database::Connection &database, Norvander::Sql::Constant text, const Database::UpdateFlag &groups,
             const Values &...values)
{
    Database::Statement statement(&database, text, groups);
    (statement << ... << values);
    return statement.execute();
}

} // namespace V1

} // namespace Web
