#pragma once
#include <string>

namespace Tessarin::Internal
{

/**
 * The text of one token: a raw text run, a variable or identifier name, the
 * digits of a number or the contents of a string literal. The scanner makes it,
 * the parser owns it from the moment it receives it, and a syntax-tree node
 * that keeps it owns it from then on.
 */
class Token : public std::string
{
public:
    using std::string::string;
    Token() = default;
    explicit Token(std::string text) : std::string(std::move(text)) {}
    virtual ~Token() = default;
};

} // namespace Tessarin::Internal

/**
 * The token codes that the scanners hand to the parser; the parser's tables are
 * generated with the same numbers (checked where they are built). `Exp` and
 * `UMinus` are never produced.
 */
namespace Tessarin::Internal::Tokens
{

enum Code : int
{
    EndOfInput = 0,
    Or = 1,
    And = 2,
    Not = 3,
    Eq = 4,
    Ne = 5,
    Regex = 6,
    Lt = 7,
    Le = 8,
    Gt = 9,
    Ge = 10,
    Integer = 11,
    Double = 12,
    Plus = 13,
    Minus = 14,
    Multiply = 15,
    Divide = 16,
    Mod = 17,
    Exp = 18,
    UMinus = 19,
    Colon = 20,
    Pipe = 21,
    Dot = 22,
    LBrack = 23,
    RBrack = 24,
    Mode = 25,
    Identifier = 26,
    EndBraces = 27,
    Escape = 28,
    Raw = 29,
    Expression = 30,
    If = 31,
    EndIf = 32,
    Else = 33,
    ElseIf = 34,
    ForEach = 35,
    Variable = 36,
    In = 37,
    EndForEach = 38,
    As = 39,
    AssignForEach = 40,
    ForEachElse = 41,
    Assign = 42,
    To = 43,
    Is = 44,
    LParen = 45,
    RParen = 46,
    True = 47,
    False = 48,
    String = 49,
    /// The scanner's answer to a byte sequence that is no token of its mode.
    Unknown = -1,
};

} // namespace Tessarin::Internal::Tokens
