#pragma once
#include "html/document.h"
#include "responsive/countedresources.h"
#include "responsive/generator.h"

#include <memory>

namespace Norvander::Responsive
{

class DocumentImplementation;
class Element;

/**
 * Builds a document's page into a page document that its maker owns (the MIME
 * creator), once every download that the blocks' generators started has
 * answered. The maker hands it every block with `prepare` and then calls
 * `run()`; from then on the creator owns itself and deletes itself when the last
 * answer is in, building the page (unless errors were collected and the flags do
 * not ignore them) and then calling the final callback with the errors. Always
 * made with new, on the thread that runs the inner resources.
 */
class HTMLCreator : public WrappedResources
{
public:
    HTMLCreator(Final final, Resources *inner, Html::Dom::Document *page,
                std::shared_ptr<const DocumentImplementation> document, unsigned flags)
        : WrappedResources(std::move(final), inner), _page(page), _document(std::move(document)), _flags(flags)
    {
    }

    /// Asks the block for its generator with this creator as resources; a runtime error is collected.
    void prepare(const Element &element);
    /// An error of the maker's own, reported with the creator's.
    void append(const std::exception &error) { _errors.append(error); }

protected:
    /// Builds the page, drops the generators and the document, then the base calls the final callback.
    ~HTMLCreator() override;

    Html::Dom::Document *_page;
    std::shared_ptr<const DocumentImplementation> _document;
    unsigned _flags;
    Generators _generators;
};

} // namespace Norvander::Responsive
