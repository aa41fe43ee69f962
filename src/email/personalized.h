#pragma once
#include "email/buffers.h"
#include "mail/message.h"

#include <cstddef>
#include <memory>
#include <string>

namespace Email
{

class Message;
class Variables;

/**
 * The MIME message of an outgoing message, parsed in place from its text and
 * personalised once from the record's "data": sender, subject, the "to" and
 * "list-unsubscribe" lines, the HTML and the text part are templates. The
 * personalised bodies stay in the buffer list, which the MIME parts point
 * into, so the object owns every byte it refers to except text passed by
 * pointer, which the caller keeps alive (the record's own "mime" string).
 *
 * Made and personalised by the loader on an SMTP worker, then owned by the
 * message; one thread at a time.
 */
class Personalized : public Buffers, public Norvander::Mail::Message
{
public:
    /// Parses text the caller keeps alive; throws the MIME layer's parse error.
    Personalized(const char *text, size_t size);
    /// Keeps the text in its first buffer and parses it there.
    explicit Personalized(std::string &&text);
    ~Personalized() override = default;

    /**
     * Renders the templates with the message's variables; nothing changes when
     * "data" is no object. Throws std::runtime_error naming the step that failed
     * unless the record's "force" is set, which leaves such a step as it was.
     */
    void initialize(const std::shared_ptr<Email::Message> &message);

    /// Renders every header line of that name; with `lenient` a line that fails stays as it was.
    void personalize(const char *name, const Variables &variables, bool lenient);

private:
    static Norvander::Mime::Object *parse(const char *text, size_t size);

    void fromLine(const Variables &variables);
    void subjectLine(const Variables &variables);
    /// The HTML (true) or text part.
    void part(const Variables &variables, bool html);
};

} // namespace Email
