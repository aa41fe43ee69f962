#pragma once
#include "css/block.h"

#include <memory>
#include <string>

namespace Norvander::CSS
{

/// What a pseudo-class tests; siblings are nodes of every kind (text and comments too).
template <typename Node> class PseudoImpl
{
public:
    virtual ~PseudoImpl() = default;
    /// Whether the token belongs to this pseudo-class (only a function takes any).
    virtual bool process(int token, const char *text, size_t length);
    virtual bool match(const Node &node) const;
    virtual unsigned specificity() const { return 256; }
    virtual std::string toString() const = 0;
};

// The structural pseudo-classes; a handle without a node passes every one.
template <typename Node> class FirstChild : public PseudoImpl<Node>
{
public:
    bool match(const Node &node) const override;
    std::string toString() const override { return "first-child"; }
};

template <typename Node> class LastChild : public PseudoImpl<Node>
{
public:
    bool match(const Node &node) const override;
    std::string toString() const override { return "last-child"; }
};

template <typename Node> class OnlyChild : public PseudoImpl<Node>
{
public:
    bool match(const Node &node) const override;
    std::string toString() const override { return "only-child"; }
};

template <typename Node> class FirstOfType : public PseudoImpl<Node>
{
public:
    bool match(const Node &node) const override;
    std::string toString() const override { return "first-of-type"; }
};

template <typename Node> class LastOfType : public PseudoImpl<Node>
{
public:
    bool match(const Node &node) const override;
    std::string toString() const override { return "last-of-type"; }
};

template <typename Node> class OnlyOfType : public PseudoImpl<Node>
{
public:
    bool match(const Node &node) const override;
    std::string toString() const override { return "only-of-type"; }
};

/// Any other pseudo-class (":hover", "::before"): kept for the text, never matches.
template <typename Node> class PseudoIdentifier : public PseudoImpl<Node>
{
public:
    explicit PseudoIdentifier(std::string text) : text(std::move(text)) {}
    std::string toString() const override { return text; }

    std::string text;
};

/// A functional pseudo-class (":nth-child(2)"): takes its arguments up to ")", never matches.
template <typename Node> class PseudoFunction : public PseudoImpl<Node>
{
public:
    explicit PseudoFunction(std::string name) : name(std::move(name)) {}
    bool process(int token, const char *text, size_t length) override;
    std::string toString() const override { return name + "(" + arguments + ")"; }

    std::string name;
    std::string arguments;
    bool closed = false;
};

/// One pseudo-class after ":"; without an implementation (":" followed by no name) it never matches.
template <typename Node> class Pseudo : public Block
{
public:
    Block *process(int token, const char *text, size_t length) override;
    std::string toString() const override { return implementation ? implementation->toString() : std::string(); }

    std::unique_ptr<PseudoImpl<Node>> implementation;
};

} // namespace Norvander::CSS
