#pragma once
/*
 * The console's JSON views of settings rows that are more than plain row objects
 * (`Database::Json`): numbers and flags read out of their stored texts, pause sources
 * told apart, stored secrets left out. Built on a worker from a query's result,
 * serialised into the answer and dropped.
 */
#include "database/json.h"

namespace Norvander::Sql
{
class Row;
class Rows;
} // namespace Norvander::Sql

namespace Web
{

/// A forced error: "code" and "occurrences" integers, "enabled" true unless empty or "0...".
class ErrorData : public Database::Json
{
public:
    explicit ErrorData(const Norvander::Sql::Row &row);
};

class ErrorsData : public Norvander::JSON::Value
{
public:
    explicit ErrorsData(const Norvander::Sql::Rows &rows);
};

/// Suppressions, their "code" an integer (0 for an unreadable text).
class SuppressionsData : public Norvander::JSON::Value
{
public:
    explicit SuppressionsData(const Norvander::Sql::Rows &rows);
};

/// An external MTA, its "connect_port" an integer.
class ExternalMtaData : public Database::Json
{
public:
    explicit ExternalMtaData(const Norvander::Sql::Row &row);
};

class ExternalMtasData : public Norvander::JSON::Value
{
public:
    explicit ExternalMtasData(const Norvander::Sql::Rows &rows);
};

/**
 * Pauses, with "from" (a pool id as an integer when the local IP column holds its
 * plain decimal, else the local IP text) and "to" (the target) in place of those
 * columns; empty texts of "from", "to" and "tag" are null.
 */
class PausedData : public Database::Json
{
public:
    explicit PausedData(const Norvander::Sql::Rows &rows);
};

/// Push subscriptions without the browser's endpoint and keys.
class SubscriptionsData : public Norvander::JSON::Value
{
public:
    explicit SubscriptionsData(const Norvander::Sql::Rows &rows);
};

} // namespace Web
