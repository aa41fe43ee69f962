#pragma once
#include "responsive/hypertext.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Norvander::Responsive
{

class LinkModifier;
class Modifier;

/**
 * The parsed HTML of a document whose content is one HTML template. The
 * document version picks the parser: libxml2 up to version 23, the
 * source-preserving myhtml wrappers from 24 on (a fragment in 24, a document
 * from 25), so newer documents keep every byte that no modifier touched.
 * Immutable and shared: a modification works on a copy of the tree and gives a
 * new object only when something changed. Used by one thread at a time.
 */
class RawHtml
{
public:
    using Tree = std::shared_ptr<HyperText::DocumentWrapper>;

    RawHtml(uint64_t version, Tree tree) : _version(version), _tree(std::move(tree)) {}
    RawHtml(const RawHtml &) = delete;
    RawHtml &operator=(const RawHtml &) = delete;
    virtual ~RawHtml() = default;

    /// The text parsed as the version asks (compared unsigned); empty when parsing fails. Never throws.
    static Tree wrap(uint64_t version, const std::string &text);
    Tree wrap(const std::string &text) const { return wrap(_version, text); }

    /// Images, then links, changed; empty when nothing changed. Errors of copying the tree pass out.
    std::shared_ptr<const RawHtml> modify(Modifier &modifier) const;
    /// Links changed, also those inside conditional comments; empty when none changed.
    std::shared_ptr<const RawHtml> modifyLink(LinkModifier &modifier) const;

    uint64_t version() const { return _version; }
    const HyperText::DocumentWrapper &tree() const { return *_tree; }
    std::string html() const { return _tree->html(); }

private:
    Tree clone() const { return Tree(_tree->clone()); }

    uint64_t _version;
    Tree _tree;
};

} // namespace Norvander::Responsive
