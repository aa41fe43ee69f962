#pragma once
#include "responsive/blockgenerator.h"
#include "responsive/document.h"
#include "responsive/elements.h"
#include "responsive/helpers.h"
#include "responsive/implementation.h"
#include "responsive/resources.h"

#include "html/element.h"

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ResponsiveTest
{

/**
 * A block that exists only in the tests, made with Factory<TestBlock> (the
 * factory map never sees it). Its JSON says what it does: "text" goes into its
 * cell as a paragraph, "images" is what images() reports, "measure" asks for
 * the size of that "src" when prepared, "size" is the text's font size, "failing" makes that answer's callback
 * throw, and "throws" makes prepare throw.
 */
class TestBlock : public Norvander::Responsive::IndependentBlock
{
public:
    using IndependentBlock::IndependentBlock;
    TestBlock(const TestBlock &other, const Tessarin::Data *data) : IndependentBlock(other, data) {}

    const char *type() const override { return "test"; }
    Pointer personalize(const Tessarin::Data *data) const override { return std::make_shared<TestBlock>(*this, data); }
    int images() const override { return static_cast<int>(json().get("images").numeric()); }

    std::shared_ptr<const Norvander::Responsive::Generator> prepare(Norvander::Responsive::Resources *resources,
                                                                    unsigned flags) const override
    {
        Norvander::JSON::Value json = this->json();
        if (json.contains("throws")) throw std::runtime_error(json.get("throws").c_str());
        if (json.contains("measure"))
        {
            std::string failing = json.contains("failing") ? json.get("failing").c_str() : "";
            resources->dimension(json.get("measure").c_str(),
                                 [failing](const Norvander::Responsive::Dimension &)
                                 {
                                     if (!failing.empty()) throw std::runtime_error(failing);
                                 });
        }
        return IndependentBlock::prepare(resources, flags);
    }

    void generate(Norvander::Html::Dom::Element &cell) const override
    {
        Norvander::JSON::Value text = json().get("text");
        Norvander::Html::Dom::Element paragraph =
            cell.append("p", text.type() == fjson_type_string ? text.c_str() : "x");
        if (json().contains("size")) paragraph.css("font-size", json().get("size").c_str());
    }
};

/// Resources that hold every request until answer() is called; sizes come back as 1 by 1.
class HeldResources : public Norvander::Responsive::Resources
{
public:
    void get(const char *, const Norvander::Responsive::ResourceCallback &callback) override
    {
        _held.push_back([callback] { callback(nullptr); });
    }
    void dimension(const char *, const Norvander::Responsive::DimensionCallback &callback) override
    {
        _held.push_back([callback] { callback(Norvander::Responsive::Dimension(1, 1)); });
    }

    size_t held() const { return _held.size(); }
    void answer()
    {
        auto held = std::move(_held);
        _held.clear();
        for (const auto &one : held)
            one();
    }

private:
    std::vector<std::function<void()>> _held;
};

/// Files by URL, answered at once; every request is counted.
class MemoryResources : public Norvander::Responsive::Resources
{
public:
    class Picture : public Norvander::Responsive::Resource
    {
    public:
        Picture(std::string name, std::string data) : _name(std::move(name)), _data(std::move(data)) {}
        const char *name() const override { return _name.c_str(); }
        const char *data() const override { return _data.data(); }
        const char *type() const override { return "image/png"; }
        uint64_t size() const override { return _data.size(); }

    private:
        std::string _name, _data;
    };

    void get(const char *url, const Norvander::Responsive::ResourceCallback &callback) override
    {
        ++asked;
        auto found = files.find(url);
        if (found == files.end()) return callback(nullptr);
        callback(std::make_shared<const Picture>(found->first.substr(found->first.rfind('/') + 1), found->second));
    }

    std::map<std::string, std::string> files;
    size_t asked = 0;
};

/// A PNG head of the given size.
inline std::string png(uint32_t width, uint32_t height)
{
    std::string data("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            data.push_back(char((value >> shift) & 0xff));
    static const char tail[] = "\x08\x02\0\0\0\0\0\0\0\0\0\0\0IEND\xae\x42\x60\x82";
    return data.append(tail, sizeof tail - 1);
}

/// A document from its JSON with test blocks (each given as JSON) in place of its own.
inline std::shared_ptr<const Norvander::Responsive::DocumentImplementation>
documentWith(const std::string &json, const std::vector<std::string> &blocks)
{
    using namespace Norvander::Responsive;
    auto base = std::make_shared<const DocumentImplementation>(parse(json));
    Elements::List list;
    for (const auto &block : blocks)
        list.push_back(Factory<TestBlock>(base->readOnly(), parse(block)));
    return std::make_shared<const DocumentImplementation>(*base, Elements(std::move(list)));
}

inline std::string documentOf(const std::string &blocks, int version = 28)
{
    return R"({"version":)" + std::to_string(version) + R"(,"content":{"blocks":[)" + blocks + "]}}";
}

/// A page or message with the errors collected while it was made.
struct Rendered
{
    std::string text;
    std::vector<std::string> errors;
};

inline Rendered html(const Norvander::Responsive::Document &document, Norvander::Responsive::Resources &resources,
                     unsigned flags = Norvander::Responsive::Flags::noInlining)
{
    Rendered out;
    document.html(
        &resources,
        [&out](std::string &&page, const auto &errors)
        {
            out.text = std::move(page);
            out.errors.assign(errors.begin(), errors.end());
        },
        flags);
    return out;
}

} // namespace ResponsiveTest
