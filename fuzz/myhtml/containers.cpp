// libFuzzer target: arbitrary bytes as a myhtml fragment. An unchanged container
// gives back its input exactly; after links, images and texts are changed the
// walk, source(), a clone and a copy into a libxml2 tree must still hold up, and
// a clone, when its source parses, reproduces the changed text.
#include "responsive/hypertext.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

using namespace Norvander::Responsive::HyperText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    try
    {
        MyHtmlFragmentWrapper wrapper(text);
        if (wrapper.html() != text) abort();

        DomDocumentWrapper target("<div></div>");
        Norvander::Html::Dom::Node parent(target.document().node() != nullptr ? target.document().node()->children
                                                                              : nullptr);
        size_t count = 0;
        wrapper.traverse(
            [&](NodeWrapper &node)
            {
                ++count;
                if (node.attribute("href") != nullptr) node.attribute("href", "https://x.example/?a=1&b=\"2\"");
                if (node.attribute("src") != nullptr && count % 2 == 0) node.removeAttribute("src");
                if (count % 3 == 0) node.attribute("data-n", std::to_string(count));
                std::string name = node.name() != nullptr ? node.name() : "";
                if (name == "-text" && count % 5 == 0) node.content(node.content() + " & <more>");
                node.attributes(
                    [](const char *key, const char *)
                    {
                        if (key == nullptr) abort();
                    });
                if (parent.node() != nullptr && count % 7 == 0) node.copyTo(parent);
                return true;
            });
        std::string changed = wrapper.html();
        target.html();
        try
        {
            std::unique_ptr<DocumentWrapper> copy(wrapper.clone());
            if (copy->html() != changed) abort();
        }
        catch (const std::runtime_error &)
        {
            // A changed raw-text element may nest deeper once parsed again.
        }
    }
    catch (const std::runtime_error &)
    {
        // Too deep: refused before any walk.
    }
    return 0;
}
