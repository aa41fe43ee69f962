#pragma once
/*
 * The built-in style sheets of responsive pages: fixed widths for desktop
 * clients, full-width stacking and the show/hide classes below 600 pixels. Six
 * generations, picked by the document's format version. Each holds its text in
 * a readable and a minified form and the parsed rules that the page builder
 * inlines into style attributes.
 *
 * Built once, on the first call of instance() from any thread, and only read
 * afterwards, so every rendering thread shares it.
 */
#include "css/stylesheet.h"
#include "html/document.h"
#include "html/element.h"
#include "html/node.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Norvander::Responsive
{

class Stylesheet
{
public:
    using Rules = CSS::Stylesheet<Html::Dom::Document, Html::Dom::Node>;

    class Version
    {
    public:
        /// One text in its two forms; both hold the same rules.
        class Helper
        {
        public:
            Helper() = default;
            Helper(std::string formatted, std::string compact)
                : _formatted(std::move(formatted)), _compact(std::move(compact))
            {
            }
            virtual ~Helper() = default;

            const std::string &formatted() const { return _formatted; }
            const std::string &compact() const { return _compact; }

            /// Appends a "style" element holding the readable (`formatted`) or the minified text to `parent`.
            void embed(Html::Dom::Element &parent, bool formatted) const;

        private:
            std::string _formatted;
            std::string _compact;
        };

        /// `rules` is the minified text whose plain rules are inlined.
        Version(Helper full, Helper head, const std::string &rules);
        Version(const Version &) = delete;
        Version &operator=(const Version &) = delete;
        virtual ~Version() = default;

        /// The whole sheet: plain rules and the small-screen media query.
        const Helper &full() const { return _full; }
        /// What cannot be inlined: the media query; empty in the three oldest generations.
        const Helper &head() const { return _head; }
        const Rules &rules() const { return _rules; }

    private:
        Helper _full;
        Helper _head;
        Rules _rules;
    };

    /// The process-wide sheets, built on the first call.
    static const Stylesheet &instance();

    /// The generation for a document version, compared unsigned (so a negative version is the newest).
    const Version &version(uint64_t number) const;
    /// Generation 0 to 5.
    const Version &generation(size_t index) const { return *_versions.at(index); }

    /// The generation index for a document version.
    static size_t index(uint64_t number);

private:
    Stylesheet();

    std::array<std::unique_ptr<const Version>, 6> _versions;
};

} // namespace Norvander::Responsive
