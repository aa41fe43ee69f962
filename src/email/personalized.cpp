#include "email/personalized.h"

#include "email/message.h"
#include "email/variables.h"
#include "mime/mailbox.h"
#include "tessarin/buffer.h"
#include "tessarin/template.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace Email
{

namespace
{

/// Nothing is cached between messages: each text is a template of its own.
std::string render(const char *data, size_t size, const Variables &variables)
{
    const Tessarin::Template compiled(Tessarin::Buffer(data, size, 1));
    return compiled.process(variables, compiled.encoding());
}

/// A header line that renders to the text it had but for letter case is left as it was.
bool unchanged(const std::string &result, const Norvander::Mime::Value &value)
{
    return result.size() == value.size &&
           std::equal(result.begin(), result.end(), value.data,
                      [](char a, char b)
                      { return tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b)); });
}

/**
 * Data comes from whoever publishes the record: a line break in what it renders
 * would start a header line of its own choosing (a Bcc, a second From). Folds of
 * the template's own text become blanks too, which reads the same.
 */
std::string &oneLine(std::string &text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

} // namespace

Norvander::Mime::Object *Personalized::parse(const char *text, size_t size)
{
    return new Norvander::Mime::Object(text, size);
}

Personalized::Personalized(const char *text, size_t size) : Norvander::Mail::Message(parse(text, size))
{
    ownsTree = true;
}

Personalized::Personalized(std::string &&text)
    : Buffers(std::move(text)), Norvander::Mail::Message(parse(buffers.front().data(), buffers.front().size()))
{
    ownsTree = true;
}

void Personalized::initialize(const std::shared_ptr<Email::Message> &message)
{
    Variables variables(message.get());
    if (!variables.personalized) return;
    const bool force = message->force();
    const auto step = [force](const char *failure, const std::function<void()> &work)
    {
        try
        {
            work();
        }
        catch (const std::exception &)
        {
            if (!force) throw std::runtime_error(failure);
        }
    };
    step("Personalization of from address failed", [&] { fromLine(variables); });
    step("Personalization of subject failed", [&] { subjectLine(variables); });
    personalize("to", variables, force);
    personalize("list-unsubscribe", variables, force);
    step("Personalization of html failed", [&] { part(variables, true); });
    step("Personalization of text failed", [&] { part(variables, false); });
}

void Personalized::personalize(const char *name, const Variables &variables, bool lenient)
{
    Norvander::Mime::Header &header = tree->header;
    for (auto line = header.find(name); line != header.end(); ++line)
    {
        try
        {
            std::string result = render(line.value().data, line.value().size, variables);
            if (unchanged(result, line.value())) continue;
            header.set(line, oneLine(result).c_str());
            markChanged();
        }
        catch (const std::exception &)
        {
            if (!lenient) throw std::runtime_error(std::string("Personalization of ") + name + " address failed");
        }
    }
}

void Personalized::fromLine(const Variables &variables)
{
    Norvander::Mime::Header &header = tree->header;
    if (!header.contains("from")) return;
    const Norvander::Mime::Value &value = header.get("from");
    std::string result = render(value.data, value.size, variables);
    if (unchanged(result, value)) return;
    header.set("From", oneLine(result).c_str());
    markChanged();
    fromMailbox = std::make_unique<Norvander::Mime::Mailbox>(result.data(), result.size(), true);
}

void Personalized::subjectLine(const Variables &variables)
{
    if (!tree->header.contains("subject")) return;
    std::string result = render(subjectText.data(), subjectText.size(), variables);
    if (result == subjectText) return;
    tree->header.set("Subject", oneLine(result).c_str());
    subjectText = std::move(result);
    markChanged();
}

void Personalized::part(const Variables &variables, bool html)
{
    const char *current = html ? this->html() : this->text();
    if (current == nullptr) return;
    std::string result = render(current, strlen(current), variables);
    if (result == current) return;
    // the part views the buffer, which never moves in the list
    const std::string &kept = buffers.emplace_back(std::move(result));
    if (html)
        this->html(kept.data(), kept.size(), false);
    else
        this->text(kept.data(), kept.size(), false);
}

} // namespace Email
