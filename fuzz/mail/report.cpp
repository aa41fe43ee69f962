// libFuzzer target over a received message read as a report about earlier mail:
// the classification with every provider recogniser, and each part read as a
// DMARC aggregate report (plain, gzip or zip, unpacked under its cap).
// A message that does not parse, and a part that is no DMARC report, may only
// throw std::runtime_error; classification never throws.
#include "mail/report.h"
#include "mail/dmarcmimereport.h"
#include "mime/object.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

using namespace Norvander;

namespace
{

// Every part of the tree, depth first, bounded so that deep nesting stays quick.
template <typename Visit> void parts(const Mime::Object *object, Visit &&visit, int depth = 0)
{
    visit(object);
    if (depth >= 8) return;
    for (const auto &child : object->body.parts)
        parts(child.get(), visit, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::unique_ptr<Mime::Object> parsed;
    try
    {
        parsed = std::make_unique<Mime::Object>(text.data(), text.size());
    }
    catch (const std::runtime_error &)
    {
        return 0;
    }
    Mime::Object &tree = *parsed;
    {
        Mail::Report report(&tree);
        (void)report.process(&tree);
        (void)report.plainText();
    }
    // each recogniser on its own, as a message that only one of them would claim
    Mail::Report report(&tree);
    report.processExim(&tree);
    report.processQmail(&tree);
    report.processHotmail(&tree);
    report.processYahoo(&tree);
    report.processGmail(&tree);
    report.processRediffmail(&tree);
    report.processWebDe(&tree);
    report.processGmx(&tree);
    report.processTOnline(&tree);
    report.processMSExchange(&tree);
    parts(&tree,
          [](const Mime::Object *part)
          {
              try
              {
                  Mail::DMARC::MIMEReport dmarc(part);
                  (void)dmarc.records().size();
              }
              catch (const std::runtime_error &)
              {
              }
          });
    return 0;
}
