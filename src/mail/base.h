#pragma once
/*
 * Mail: the message editor that every outgoing message passes through, and the
 * documents that received reports are read from.
 *
 * A `Base` is a mail document over a MIME tree: a new message that owns its tree
 * and already carries Message-ID, Mime-Version and Date, or a parsed tree that
 * stays the caller's, with its decoded Subject and From. `Message` (message.h)
 * adds the editor and the signing keys. Nothing here locks: a document is used by
 * one thread at a time (the thread that loads or renders it, then the SMTP worker
 * that sends it). A wrapped tree and the text it was parsed from must outlive the
 * document.
 */
#include "mime/object.h"
#include "mime/targets.h"

#include <memory>
#include <string>

namespace Norvander::Mime
{
class Mailbox;
}

namespace Norvander::Mail
{

class Base
{
public:
    /// A new, empty message with its own tree.
    Base();
    /// Wraps the tree without owning it; adds a Message-ID when it has none (unless `identify` is false: a copy that
    /// is read, not sent, keeps exactly the fields it came with), and never fails on a bad From.
    explicit Base(Mime::Object *tree, bool identify = true);
    Base(const Base &) = delete;
    Base &operator=(const Base &) = delete;
    virtual ~Base();

    /// The tree as it stands; owned by the document or by whoever wrapped it.
    virtual Mime::Object *object() const { return tree; }

    /// The Subject decoded to UTF-8; empty when there is none.
    const std::string &subject() const { return subjectText; }
    /// Null when there is no From field or it does not parse as one mailbox.
    const Mime::Mailbox *from() const { return fromMailbox.get(); }
    /// The addresses of every line of that name (any case), in order; a line that does not parse is skipped.
    Mime::Targets targets(const char *name) const;

protected:
    /// "<" + a unique key + ">" with the nineteenth character of the key turned into "@".
    static std::string messageId();

    Mime::Object *tree;
    std::unique_ptr<Mime::Mailbox> fromMailbox;
    std::string subjectText;
    bool ownsTree;
};

} // namespace Norvander::Mail
