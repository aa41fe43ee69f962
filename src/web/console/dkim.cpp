/*
 * Lists, shows, creates, edits, toggles and deletes the DKIM keys of the settings database and
 * their patterns. The handlers read ids and sizes from the request and pass a function on to the
 * frame helpers, which supply it with a database connection; the Data classes turn rows or loaded
 * keys into the JSON answer. Statements that change something carry UpdateFlag::dkim, which marks
 * the group to be announced. Making a new key or deriving a public one uses no database and stores
 * nothing.
 */
#include "web/console/dkim.h"

#include "database/connection.h"
#include "database/queries.h"
#include "database/statement.h"
#include "database/updateflag.h"
#include "dkim/key.h"
#include "dns/context.h"
#include "dns/hostname.h"
#include "foundation/toolbox/datetime.h"
#include "httpd/variables.h"
#include "mime/canonicalization.h"
#include "openssl/publickey.h"
#include "sql/row.h"
#include "sql/rows.h"
#include "sql/statement.h"
#include "web/console/connection.h"
#include "web/console/formframe.h"
#include "web/console/getframe.h"
#include "web/form/boolean.h"
#include "web/form/fields.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <strings.h>

namespace Web
{

namespace
{

using Database::UpdateFlag;
using Norvander::Httpd::Variables;
using Norvander::JSON::Value;

// Reads the number from the cell's text, so that the JSON answer carries a number where the row
// alone might give text.
int32_t integer(const Norvander::Sql::Cell &cell)
{
    return stored(cell.str().c_str());
}

// A missing field becomes an empty string, as a std::string must not be built from a null pointer.
// Callers therefore cannot tell a missing field from an empty one.
std::string field(const Variables &variables, const char *name)
{
    const char *text = variables.get(name);
    return text == nullptr ? std::string() : std::string(text);
}

// Gives 1 or 0 for binding to a statement. The fallback differs by field: a key is enabled unless
// the form says otherwise, but is not enforced, oversigned or reported.
int flag(const Variables &variables, const char *name, bool fallback)
{
    return Boolean(variables.get(name), fallback) ? 1 : 0;
}

/// The key sizes a console may ask for: below, keys are too weak to sign; above, one request holds a worker for
/// minutes.
constexpr int fewest = 1024;
// Both bounds are inclusive: 1024 and 4096 are accepted, 1023 and 4097 are not.
constexpr int most = 4096;

// Inserts or updates one key from the posted form. All checks come before the statement, so a form
// that fails one of them changes no row. The checks report by throwing: an int is the status to
// answer, and the constructors throw their own exceptions.
int key_edit(Database::Connection &database, const Variables &variables)
{
    const char *selector = variables.get("selector");
    const char *privatekey = variables.get("privatekey");
    // An empty selector counts as missing. An empty private key passes here and is left to the key
    // loader on the next line.
    if (selector == nullptr || *selector == '\0' || privatekey == nullptr) throw 500;
    // only a key that loads is stored, as it was sent; the loaded key is never shown nor logged
    Norvander::OpenSSL::PrivateKey key(privatekey, std::strlen(privatekey));
    const Norvander::Dns::Hostname domain(field(variables, "domain").c_str(), true);

    const char *expire = variables.get("expire");
    // Without the field the time is 0, which stands for no expiry: DkimKeyData leaves "expire" out
    // of its answer for 0.
    const int64_t until = expire == nullptr ? 0 : static_cast<int64_t>(Norvander::Toolbox::DateTime(expire).time());

    const char *protocols = variables.get("protocols");
    // The two flags are worked out independently, ignoring case. No field gives dkim 1 and arc 0,
    // "dkim" the same, "arc" gives 0 and 1, and any other text, such as "both", gives 1 and 1.
    const int dkim = protocols == nullptr || strcasecmp(protocols, "arc") != 0 ? 1 : 0;
    const int arc = protocols != nullptr && strcasecmp(protocols, "dkim") != 0 ? 1 : 0;

    // the key loader reads whole words only: anything else would be stored and never sign
    const std::string canonicalization = field(variables, "canonicalization");
    // The object is built only so that its constructor can reject the text. An empty value skips
    // the check and is stored empty.
    if (!canonicalization.empty()) Norvander::Mime::Canonicalization check(canonicalization.c_str());

    // One function fills whichever of the two statements is used, so both must take these values
    // in the same order.
    return insert_or_update(
        database, UpdateFlag::dkim, Database::q_insert_dkim_key, Database::q_update_dkim_key, number(variables, "id"),
        [&](Database::Statement &statement)
        {
            // Fourteen values bound by position: moving one shifts the meaning of those after it.
            // A domain without UTF-8 text is stored as an empty string, and the expiry is bound
            // with 64 bits so that times past 2038 fit.
            statement << std::string(domain.utf8() == nullptr ? "" : domain.utf8()) << std::string(selector)
                      << std::string(privatekey) << field(variables, "headers") << Norvander::Sql::BigInteger(until)
                      << flag(variables, "enforce", false) << dkim << arc << flag(variables, "oversign", false)
                      << number(variables, "priority") << flag(variables, "report", false)
                      << field(variables, "algorithm") << canonicalization << flag(variables, "enabled", true);
        });
}

} // namespace

// Builds an array with one object per row, in the order of the rows; no rows give an empty array.
DkimKeysData::DkimKeysData(const Norvander::Sql::Rows &rows) : Value(fjson_type_array)
{
    for (const auto &row : rows)
    {
        // Takes the row's columns first; the two calls below then replace priority and enabled
        // with a real number and a real boolean.
        Database::Json element(row);
        element.set("priority", Value(integer(row["priority"])));
        element.set("enabled", Value(static_cast<bool>(row["enabled"])));
        append(element);
    }
}

// Starts from the row's columns, then reshapes them for the form. A key that does not load does
// not fail the answer: its reason is put in "error", in place of "publickey", and
// handle_get_dkimkey tests for that member.
DkimKeyData::DkimKeyData(const Norvander::Sql::Row &row, const Norvander::Sql::Rows &patterns) : Json(row)
{
    // An empty cell and a stored 0 both mean no expiry, and the member is then removed instead of
    // being shown as a date.
    const long expire = row["expire"].empty() ? 0 : std::strtol(row["expire"].str().c_str(), nullptr, 10);
    if (expire == 0)
        remove("expire");
    else
    {
        Norvander::Toolbox::DateTime time(static_cast<double>(expire));
        // The text can be null when the time has no date form; the member is then a JSON null.
        const char *text = time.sql();
        set("expire", text == nullptr ? Value() : Value(text));
    }
    set("priority", Value(integer(row["priority"])));
    set("enabled", Value(static_cast<bool>(row["enabled"])));
    // Only the key is handled inside the try, so the patterns are added whether it loads or not.
    try
    {
        const std::string text = row["privatekey"].str();
        // Gives an absent key a clear reason of its own instead of the loader's message.
        if (text.empty()) throw std::runtime_error("private key not set");
        Norvander::OpenSSL::PrivateKey key(text);
        set("publickey", Value(Norvander::OpenSSL::PublicKey(key).pem()));
    }
    catch (const std::runtime_error &error)
    {
        set("error", Value(error.what()));
    }
    set("patterns", Database::Json(patterns));
}

// Both halves come from the same loaded key, so they always match. This is the answer for a newly
// made key, which exists nowhere else until the client posts it back.
PrivateKeyData::PrivateKeyData(const Norvander::OpenSSL::PrivateKey &key) : Value(fjson_type_object)
{
    set("privatekey", Value(key.pem()));
    set("publickey", Value(Norvander::OpenSSL::PublicKey(key).pem()));
}

// Carries the public half alone; the client already has the private key it sent.
PublicKeyData::PublicKeyData(const Norvander::OpenSSL::PrivateKey &key) : Value(fjson_type_object)
{
    set("publickey", Value(Norvander::OpenSSL::PublicKey(key).pem()));
}

void handle_get_dkimkeys(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<DkimKeysData>(context, connection, Database::q_select_dkim_keys_meta);
}

void handle_get_dkimkey(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    // Read before the work is handed on and captured by value, so the function holds no reference
    // to the request.
    const int id = looked(variables(header), "id");
    handle_get_view(context, connection,
                    [id](Norvander::Sql::Connection &database) -> Value
                    {
                        auto rows = select(database, Database::q_select_dkim_key, id);
                        // Must come before the row is taken, because begin() of an empty result
                        // has nothing to point to. The thrown int becomes the status.
                        if (rows.empty()) throw 404;
                        const auto row = *rows.begin();
                        DkimKeyData key(row, select(database, Database::q_select_dkim_key_patterns, id));
                        // A key that did not load cannot sign, so the check below is skipped and
                        // the first reason is kept.
                        if (key.contains("error")) return key;
                        // loads and checks it as delivery would: what its DNS record says goes to the log
                        try
                        {
                            // A DNS context for this one check, gone when the block ends. The
                            // signing key is built just for the checks its constructor makes.
                            Norvander::Dns::Context dns;
                            DKIM::Key signing(dns, row);
                        }
                        catch (const std::runtime_error &error)
                        {
                            // A failed check is part of a normal answer: the form still gets the
                            // key's data, with the reason beside it.
                            key.set("error", Value(error.what()));
                        }
                        return key;
                    });
}

// Makes a key pair without storing it. The size is checked first, so a refused request never
// occupies a worker.
void handle_get_newkey(Context *, Connection &connection, const Norvander::Httpd::Header &header)
{
    const Variables query = variables(header);
    int bits = looked(query, "bits");
    // No size asked for means the smallest one: 0 becomes 1024, while 512 goes on to the range
    // check and gets 404.
    if (bits == 0) bits = fewest;
    if (bits < fewest || bits > most)
    {
        connection.response(404);
        // Without this return the request would be answered a second time, from the worker.
        return;
    }
    // a large key takes seconds to make: never on the web thread
    connection.thread(
        [bits](Connection &connection)
        {
            // Caught here because thread() would answer a runtime error with 500; this route
            // answers 404 instead. The inner `connection` is the worker's own handle and hides the
            // handler's.
            try
            {
                Norvander::OpenSSL::PrivateKey key(bits);
                connection.response(PrivateKeyData(key));
            }
            catch (const std::exception &)
            {
                connection.response(404);
            }
        });
}

// Derives the public half of the key in the query. It answers on the calling thread, since loading
// a key is quick beside making one.
void handle_get_publickey(Context *, Connection &connection, const Norvander::Httpd::Header &header)
{
    const Variables query = variables(header);
    const char *text = query.get("privatekey");
    try
    {
        // Thrown so that a missing key and an unreadable one end in the same 404 below.
        if (text == nullptr) throw std::runtime_error("no private key");
        Norvander::OpenSSL::PrivateKey key(text, std::strlen(text));
        connection.response(PublicKeyData(key));
    }
    catch (const std::exception &)
    {
        connection.response(404);
    }
}

void handle_post_dkimkey(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                         const Variables &variables)
{
    // key_edit does all the work, once it is given a database connection.
    handle_post_query(context, connection, variables, key_edit);
}

void handle_post_dkimkey_toggle(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                const Variables &variables)
{
    // Checked before the work is handed on, so a request without a usable id costs no database
    // connection.
    const int id = number(variables, "id");
    if (id == 0)
    {
        connection.response(400);
        return;
    }
    handle_post_query(context, connection, variables,
                      [id](Database::Connection &database, const Variables &variables)
                      {
                          Database::Statement statement(&database, Database::q_update_dkim_key_toggle,
                                                        UpdateFlag::dkim);
                          // Bound in the order of the statement: the new state first, then the
                          // key. Without an "enabled" field the key is switched on.
                          statement << flag(variables, "enabled", true) << id;
                          if (!statement.execute()) throw 400;
                          // Never 0 here because of the check above, so the result names the key
                          // that was changed: id 12 returns 12.
                          return id;
                      });
}

void handle_post_dkimpattern(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                             const Variables &variables)
{
    handle_post_query(context, connection, variables,
                      [](Database::Connection &database, const Variables &variables)
                      {
                          // Patterns are added and not edited: both statement arguments are the
                          // same insert and the row id is fixed at 0.
                          return insert_or_update(database, UpdateFlag::dkim, Database::q_insert_dkim_pattern,
                                                  Database::q_insert_dkim_pattern, 0,
                                                  [&](Database::Statement &statement) {
                                                      // The posted "id" is a bound value of the new
                                                      // pattern here, not the id of a row to update.
                                                      statement << number(variables, "id") << field(variables, "sign")
                                                                << field(variables, "type");
                                                  });
                      });
}

void handle_delete_dkimkey(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                           const Variables &variables)
{
    const int id = number(variables, "id");
    handle_post_query(context, connection, variables,
                      [id](Database::Connection &database, const Variables &)
                      {
                          // Two statements with the same id: the key's row goes first, then the
                          // patterns that belong to it. Both carry the dkim flag, so the group
                          // counts as changed.
                          Database::Statement key(&database, Database::q_delete_dkim_key, UpdateFlag::dkim);
                          key << id;
                          key.execute();
                          Database::Statement patterns(&database, Database::q_delete_dkim_key_pattern,
                                                       UpdateFlag::dkim);
                          patterns << id;
                          patterns.execute();
                          // 0 means that there is no id to report; the answer does not tell
                          // whether a row with that id existed.
                          return 0;
                      });
}

void handle_delete_dkimpattern(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                               const Variables &variables)
{
    // One statement with one id is enough here, so the shared delete helper does the work and no
    // function is needed.
    handle_delete_query(context, connection, UpdateFlag::dkim, Database::q_delete_dkim_pattern,
                        number(variables, "id"));
}

} // namespace Web
