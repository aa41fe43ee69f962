#pragma once
#include "foundation/json/value.h"
#include "mime/dkimsignatures.h"
#include "mime/object.h"

#include <cstddef>
#include <functional>
#include <string>

namespace Norvander::Mime
{
class AuthenticationResults;
class Census;
} // namespace Norvander::Mime

namespace Email
{

/**
 * A message that came in from outside (the SMTP server after DATA, a spool
 * file, standard input) while its record is built: parsed in place, with
 * "hostname" and "received" written at once, the "x-ks-" headers turned into
 * properties by `extract`, and the MIME text put into "mime" by `json`.
 *
 * The message text stays the caller's: it is neither copied nor changed, and it
 * must outlive the object. One thread uses an object at a time; callers read
 * and extend the record directly.
 */
class Received
{
public:
    /// Throws the MIME layer's parse errors (an empty text is "Empty header"). With a census, the fields and parts
    /// of the tree are counted: a text from outside stops with Census::Exceeded before it can cost many times its
    /// size.
    Received(double time, const char *data, size_t size, Norvander::Mime::Census *census = nullptr);
    Received(const Received &) = delete;
    Received &operator=(const Received &) = delete;
    virtual ~Received() = default;

    /**
     * Removes every "x-ks-" line and then writes "extracted". Only a trusted
     * source (an authenticated SMTP session, the spool directory, the command
     * line) may steer delivery with them: for anyone else the lines are removed
     * unused. True when a line was removed.
     */
    bool extract(bool trusted);
    /**
     * Removes every Authentication-Results line whose service identifier is one of
     * these names (any case; a quoted identifier is unquoted); the number removed.
     * Fields with our own identifier are trusted downstream, so none may come in
     * from outside.
     */
    size_t forget(const char *ascii, const char *utf8);
    /// The field becomes the first line of the header.
    void add(const Norvander::Mime::AuthenticationResults &results);
    /**
     * The text is preceded in its buffer by this many bytes of our own trace field, which "mime" carries on top of
     * the message (below our Authentication-Results field, when one was added); the message itself is not read
     * with them. As received, "mime" is then one copy of the buffer.
     */
    void traced(size_t size);
    /// The record with "mime" brought up to date: the bytes as received while the header is untouched.
    const Norvander::JSON::Value &json() const;
    /// A string "envelope" of the record, else the first of Return-Path, From and Sender that is one mailbox.
    Norvander::JSON::Value envelope() const;
    /**
     * Every address of the To, Cc and Bcc lines (group members too) as a JSON string; the number of calls that
     * returned. A callback that throws ends the visits of that line only; the next line is taken.
     */
    size_t recipients(const std::function<void(const Norvander::JSON::Value &)> &callback) const;
    /// The time in the form of "received": "%Y-%m-%d %H:%M:%S" in UTC, fractions dropped.
    static std::string stamp(double time);
    /// Whether the message is a report the mail component recognises; never throws.
    bool report() const;

    Norvander::JSON::Value &record() { return _record; }
    const Norvander::Mime::Object &message() const { return _message; }
    const Norvander::Mime::DkimSignatures &signatures() const { return _signatures; }

private:
    const char *_data;
    size_t _size;
    mutable Norvander::JSON::Value _record;
    Norvander::Mime::Object _message;
    Norvander::Mime::DkimSignatures _signatures;
    /// Bytes of our trace field before the text.
    size_t _trace = 0;
    mutable bool _current = false;
    bool _changed = false;
    /// Our Authentication-Results field heads the header.
    bool _headed = false;
};

} // namespace Email
