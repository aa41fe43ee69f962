#pragma once
#include "foundation/json/value.h"

#include <functional>

namespace Norvander::Mime
{
class Header;
}

namespace Email
{

/**
 * The header edits a record asks for in its "headers" object, applied to the
 * top-level header of a loaded message: "remove", then "prepend", "replace",
 * "update", "add" and "append", each only when present with the right type.
 * The record itself stays as it is.
 *
 * Names come from whoever published the record: one that is not a field name
 * (empty, or with a colon, a blank, a control or 8-bit byte) would write a
 * broken line, so it is passed over. Line breaks inside a text need nothing
 * here: the header writer folds them into the one field.
 */
class Headers
{
public:
    explicit Headers(const Norvander::JSON::Value &headers) : _headers(headers) {}
    virtual ~Headers() = default;

    /// For each member of an object, in member order: its string, or each string element of its array.
    static void split(const Norvander::JSON::Value &value,
                      const std::function<void(const char *, const char *)> &callback);

    /// Every edit in its order.
    void apply(Norvander::Mime::Header &header) const;

    void applyRemove(Norvander::Mime::Header &header) const;
    void applyPrepend(Norvander::Mime::Header &header) const;
    void applyReplace(Norvander::Mime::Header &header) const;
    void applyUpdate(Norvander::Mime::Header &header) const;
    void applyAdd(Norvander::Mime::Header &header) const;
    void applyAppend(Norvander::Mime::Header &header) const;

private:
    /// Calls the edit with each usable name and its text on one line.
    void each(const char *member, const std::function<void(const char *, const char *)> &edit) const;

    Norvander::JSON::Value _headers;
};

} // namespace Email
