#pragma once
#include "mime/capabilities.h"
#include "plugin/outgoing.h"

#include <string>

namespace Norvander::Mail
{
class Message;
}

namespace Plugin
{

/**
 * The handle of a message after it was sent, for one run of the out-sent hook:
 * the capabilities it went with, its deliverable and the message that was
 * sent (not owned: the client's replacement or the message record's MIME,
 * both alive while the deliverable is held). Shared by the hook runner and
 * the plugin work of that run; on the client's worker only.
 */
class WrappedMime : public Outgoing
{
public:
    WrappedMime(const Norvander::Mime::Capabilities &capabilities, const Email::Deliverable &deliverable,
                const Norvander::Mail::Message *message);

    /// The message as it was serialised for sending, without dot-stuffing or end line; rendered on the first call.
    const char *mime() override;
    /// Replaces the rendered text; nothing is sent again.
    void setMime(const char *mime) override;

private:
    Norvander::Mime::Capabilities _capabilities;
    const Norvander::Mail::Message *_message;
    std::string _rendered;
    bool _done = false;
};

} // namespace Plugin
