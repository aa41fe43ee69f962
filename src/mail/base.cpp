/*
 * Sets up a mail document around a new tree, stamped with its first fields, or around the
 * caller's, whose Subject and From are read once at construction. The constructor used also
 * decides whether the destructor deletes the tree.
 */
#include "mail/base.h"

#include "foundation/filter/mimeheaderdecode.h"
#include "foundation/filter/string.h"
#include "foundation/toolbox/uniquekey.h"
#include "mime/datetime.h"
#include "mime/mailbox.h"

#include <ctime>

namespace Norvander::Mail
{

namespace
{
Mime::Object *emptyTree()
{
    // Static, so that the address handed to the body stays good after the return.
    static const Mime::Header blank;
    return new Mime::Object(Mime::Body(&blank, nullptr, 0));
}
} // namespace

std::string Base::messageId()
{
    std::string id = "<" + static_cast<const std::string &>(Toolbox::UniqueKey()) + ">";
    // The index counts the leading "<". The key must have at least nineteen characters, or this
    // would overwrite the ">" or write past the end.
    id[19] = '@';
    return id;
}

Base::Base() : tree(emptyTree()), ownsTree(true)
{
    tree->header.set("Message-ID", messageId().c_str());
    tree->header.set("Mime-Version", "1.0");
    tree->header.set(Mime::DateTime(time(nullptr)));
}

Base::Base(Mime::Object *tree, bool identify) : tree(tree), ownsTree(false)
{
    const Mime::Value &subject = tree->header.get("subject");
    if (!subject.empty())
    {
        Filter::String sink(&subjectText);
        Filter::MimeHeaderDecode decoder(&sink);
        decoder.append(subject.data, subject.size, false);
    }
    if (tree->header.contains("from"))
    {
        const Mime::Value &from = tree->header.get("from");
        try
        {
            fromMailbox = std::make_unique<Mime::Mailbox>(from.data, from.size, true);
        }
        catch (const std::exception &)
        {
            // a sender we cannot read is no sender; the message still goes its way
        }
    }
    if (identify && !tree->header.contains("message-id")) tree->header.set("Message-ID", messageId().c_str());
}

Base::~Base()
{
    if (ownsTree) delete tree;
}

Mime::Targets Base::targets(const char *name) const
{
    // Each line is parsed into a list of its own and joined on only when all of it parsed, so a
    // failing line adds nothing.
    Mime::Targets result(nullptr, 0, false);
    for (const Mime::Value &value : tree->header.all(name))
    {
        try
        {
            Mime::Targets line(value.data, value.size, true);
            result.items.insert(result.items.end(), line.items.begin(), line.items.end());
        }
        catch (const std::exception &)
        {
            // one unreadable line does not hide the addresses of the others
        }
    }
    return result;
}

} // namespace Norvander::Mail
