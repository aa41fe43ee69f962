#pragma once
/*
 * DKIM signing keys and their patterns: the list and one key, new key pairs and public keys, and the forms that
 * store, toggle and remove them.
 */
#include "database/json.h"
#include "web/console/handlers.h"

namespace Norvander::OpenSSL
{
class PrivateKey;
}
namespace Norvander::Sql
{
class Row;
class Rows;
} // namespace Norvander::Sql

namespace Web
{

/// The keys without their secrets: "priority" an integer, "enabled" a boolean.
class DkimKeysData : public Norvander::JSON::Value
{
public:
    explicit DkimKeysData(const Norvander::Sql::Rows &rows);
};

/**
 * One key with its "patterns", "expire" as a UTC date (none for 0) and its "publickey"; what keeps the key from
 * loading or signing is its "error".
 */
class DkimKeyData : public Database::Json
{
public:
    DkimKeyData(const Norvander::Sql::Row &row, const Norvander::Sql::Rows &patterns);
};

/// A new pair: "privatekey" in PKCS #8, "publickey" as SubjectPublicKeyInfo, both PEM.
class PrivateKeyData : public Norvander::JSON::Value
{
public:
    explicit PrivateKeyData(const Norvander::OpenSSL::PrivateKey &key);
};

class PublicKeyData : public Norvander::JSON::Value
{
public:
    explicit PublicKeyData(const Norvander::OpenSSL::PrivateKey &key);
};

void handle_get_dkimkeys(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_dkimkey(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_newkey(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_publickey(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_post_dkimkey(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
void handle_post_dkimkey_toggle(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                const Norvander::Httpd::Variables &variables);
void handle_post_dkimpattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                             const Norvander::Httpd::Variables &variables);
void handle_delete_dkimkey(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                           const Norvander::Httpd::Variables &variables);
void handle_delete_dkimpattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                               const Norvander::Httpd::Variables &variables);

} // namespace Web
