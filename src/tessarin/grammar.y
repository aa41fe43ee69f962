// The template grammar, made into an LALR(1) parser by lemon at build time. The
// tables decide precedence, associativity and where a filter ends; the actions
// build the syntax tree. Tokens and nodes are owned by the parser's stack until
// a rule keeps them: lemon deletes every symbol a rule leaves unnamed. An action
// that runs out of memory must leave its symbols to the stack: it allocates
// first, then hands them over (node constructors and `append` with room to spare
// take pointers without allocating), and sets its result last.

%name TessarinParse
%token_prefix TESSARIN_
%extra_argument { Tessarin::Internal::TokenProcessor *processor }
%stack_size 1000
%start_symbol start

%include {
#include "tessarin/expression.h"
#include "tessarin/modifierexpression.h"
#include "tessarin/parser.h"
#include "tessarin/statement.h"
#include "tessarin/tokenprocessor.h"
#include "tessarin/variable.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace Tessarin::Internal;

namespace
{

template <typename Node> Node *bounded(TokenProcessor *processor, Node *node)
{
    processor->bounded(node);
    return node;
}

} // namespace
}

%token_type { Tessarin::Internal::Token * }
%token_destructor { (void)processor; delete $$; }

%syntax_error {
    (void)yymajor;
    (void)yyminor;
    processor->syntaxError();
}
%parse_failure { processor->parseFailure(); }
%stack_overflow { processor->stackOverflow(); }

// In the order of the token codes the scanners produce.
%token OR AND NOT EQ NE REGEX LT LE GT GE INTEGER DOUBLE PLUS MINUS MULTIPLY DIVIDE MOD EXP UMINUS
       COLON PIPE DOT LBRACK RBRACK MODE IDENTIFIER END_BRACES ESCAPE RAW EXPRESSION IF ENDIF ELSE ELSEIF
       FOREACH VARIABLE IN ENDFOREACH AS ASSIGN_FOREACH FOREACH_ELSE ASSIGN TO IS LPAREN RPAREN TRUE FALSE
       STRING.

%left OR.
%left AND.
%right NOT.
%left EQ NE REGEX.
%left LT LE GT GE.
%left PLUS MINUS.
%left MULTIPLY DIVIDE MOD.
%right EXP.
%right UMINUS.
// A vertical bar after a filter closes it: $a|x|y filters the result of $a|x.
%left PIPE.

%type statements { Tessarin::Internal::Statements * }
%destructor statements { delete $$; }
%type statement { Tessarin::Internal::Statement * }
%destructor statement { delete $$; }
%type ifStatement { Tessarin::Internal::Statement * }
%destructor ifStatement { delete $$; }
%type elseStatement { Tessarin::Internal::Statements * }
%destructor elseStatement { delete $$; }
%type foreachStatement { Tessarin::Internal::Statement * }
%destructor foreachStatement { delete $$; }
%type assignStatement { Tessarin::Internal::Statement * }
%destructor assignStatement { delete $$; }
%type expr { Tessarin::Internal::Expression * }
%destructor expr { delete $$; }
%type literal { Tessarin::Internal::Expression * }
%destructor literal { delete $$; }
%type variable { Tessarin::Internal::Variable * }
%destructor variable { delete $$; }
%type modifiers { Tessarin::Internal::Modifiers * }
%destructor modifiers { delete $$; }
%type modifier { Tessarin::Internal::ModifierExpression * }
%destructor modifier { delete $$; }
%type parameters { Tessarin::Internal::Parameters * }
%destructor parameters { delete $$; }

start ::= MODE IDENTIFIER(I) END_BRACES statements(S). { processor->mode(I); processor->root(S); }
start ::= ESCAPE statements(S). { processor->mode(new Token("html")); processor->root(S); }
start ::= statements(S). { processor->root(S); }

statements(A) ::= statements(B) statement(C). { A = B; A->append(C); }
statements(A) ::= statement(B).
{
    std::unique_ptr<Statements> list(new Statements());
    list->append(B);
    A = list.release();
}

statement(A) ::= RAW(B). { A = new RawStatement(B); }
statement(A) ::= EXPRESSION expr(B) END_BRACES. { A = new ExpressionStatement(B); }
statement(A) ::= ifStatement(B). { A = B; }
statement(A) ::= foreachStatement(B). { A = B; }
statement(A) ::= assignStatement(B). { A = B; }

ifStatement(A) ::= IF expr(B) END_BRACES statements(C) ENDIF. { A = new IfStatement(B, C, nullptr); }
ifStatement(A) ::= IF expr(B) END_BRACES statements(C) elseStatement(D). { A = new IfStatement(B, C, D); }

elseStatement(A) ::= ELSE statements(B) ENDIF. { A = B; }
elseStatement(A) ::= ELSEIF expr(B) END_BRACES statements(C) ENDIF.
{
    // Everything that can fail comes before the tree takes B and C: after an exception the
    // parser's stack still owns them, and only it.
    std::unique_ptr<Statements> list(new Statements());
    list->reserve(1);
    list->append(new IfStatement(B, C, nullptr));
    A = list.release();
}
elseStatement(A) ::= ELSEIF expr(B) END_BRACES statements(C) elseStatement(D).
{
    std::unique_ptr<Statements> list(new Statements());
    list->reserve(1);
    list->append(new IfStatement(B, C, D));
    A = list.release();
}

foreachStatement(A) ::= FOREACH VARIABLE(V) IN variable(S) END_BRACES statements(B) ENDFOREACH.
{ A = new ForEachStatement(S, nullptr, V, B, nullptr); }
foreachStatement(A) ::= FOREACH variable(S) AS VARIABLE(V) END_BRACES statements(B) ENDFOREACH.
{ A = new ForEachStatement(S, nullptr, V, B, nullptr); }
foreachStatement(A) ::= FOREACH variable(S) AS VARIABLE(K) ASSIGN_FOREACH VARIABLE(V) END_BRACES statements(B)
                        ENDFOREACH.
{ A = new ForEachStatement(S, K, V, B, nullptr); }
foreachStatement(A) ::= FOREACH VARIABLE(V) IN variable(S) END_BRACES statements(B) FOREACH_ELSE statements(E)
                        ENDFOREACH.
{ A = new ForEachStatement(S, nullptr, V, B, E); }
foreachStatement(A) ::= FOREACH variable(S) AS VARIABLE(V) END_BRACES statements(B) FOREACH_ELSE statements(E)
                        ENDFOREACH.
{ A = new ForEachStatement(S, nullptr, V, B, E); }
foreachStatement(A) ::= FOREACH variable(S) AS VARIABLE(K) ASSIGN_FOREACH VARIABLE(V) END_BRACES statements(B)
                        FOREACH_ELSE statements(E) ENDFOREACH.
{ A = new ForEachStatement(S, K, V, B, E); }

assignStatement(A) ::= ASSIGN expr(B) TO VARIABLE(C) END_BRACES. { A = new AssignStatement(C, B); }
assignStatement(A) ::= EXPRESSION VARIABLE(C) IS expr(B) END_BRACES. { A = new AssignStatement(C, B); }

expr(A) ::= expr(B) REGEX expr(C). { A = bounded(processor, new BinaryRegexOperator(B, C)); }
expr(A) ::= expr(B) EQ expr(C). { A = bounded(processor, new BinaryEqualsOperator(B, C)); }
expr(A) ::= expr(B) NE expr(C). { A = bounded(processor, new BinaryNotEqualsOperator(B, C)); }
expr(A) ::= expr(B) GT expr(C). { A = bounded(processor, new BinaryGreaterOperator(B, C)); }
expr(A) ::= expr(B) GE expr(C). { A = bounded(processor, new BinaryGreaterEqualsOperator(B, C)); }
expr(A) ::= expr(B) LT expr(C). { A = bounded(processor, new BinaryLesserOperator(B, C)); }
expr(A) ::= expr(B) LE expr(C). { A = bounded(processor, new BinaryLesserEqualsOperator(B, C)); }
expr(A) ::= NOT expr(B). { A = bounded(processor, new BooleanInverter(B)); }
expr(A) ::= expr(B) AND expr(C). { A = bounded(processor, new BinaryAndOperator(B, C)); }
expr(A) ::= expr(B) OR expr(C). { A = bounded(processor, new BinaryOrOperator(B, C)); }
expr(A) ::= LPAREN expr(B) RPAREN. { A = B; }
expr(A) ::= variable(B). { A = B; }
expr(A) ::= literal(B). { A = B; }
expr(A) ::= expr(B) PLUS expr(C). { A = bounded(processor, new BinaryPlusOperator(B, C)); }
expr(A) ::= expr(B) MINUS expr(C). { A = bounded(processor, new BinaryMinusOperator(B, C)); }
expr(A) ::= expr(B) MULTIPLY expr(C). { A = bounded(processor, new BinaryMultiplyOperator(B, C)); }
expr(A) ::= expr(B) DIVIDE expr(C). { A = bounded(processor, new BinaryDivideOperator(B, C)); }
expr(A) ::= expr(B) MOD expr(C). { A = bounded(processor, new BinaryModuloOperator(B, C)); }

literal(A) ::= TRUE. { A = new LiteralBoolean(true); }
literal(A) ::= FALSE. { A = new LiteralBoolean(false); }
literal(A) ::= INTEGER(B). { A = new LiteralInteger(B); }
literal(A) ::= MINUS INTEGER(B). { B->insert(0, 1, '-'); A = new LiteralInteger(B); }
literal(A) ::= DOUBLE(B). { A = new LiteralDouble(B); }
literal(A) ::= MINUS DOUBLE(B). { B->insert(0, 1, '-'); A = new LiteralDouble(B); }
literal(A) ::= STRING(B). { A = new LiteralString(B); }

variable(A) ::= VARIABLE(B). { A = new LiteralVariable(B); processor->personalize(); }
variable(A) ::= variable(B) LBRACK expr(C) RBRACK.
{
    A = bounded(processor, new VariableArrayAccess(B, C));
    processor->personalize();
}
variable(A) ::= variable(B) DOT IDENTIFIER(C).
{
    A = bounded(processor, new LiteralArrayAccess(B, C));
    processor->personalize();
}
variable(A) ::= variable(B) PIPE modifiers(C). { A = bounded(processor, new Filter(B, C)); }
variable(A) ::= literal(B) PIPE modifiers(C). { A = new Filter(new AnonymousVariable(B), C); }

modifiers(A) ::= modifiers(B) PIPE modifier(C). { A = B; A->append(C); }
modifiers(A) ::= modifier(B).
{
    std::unique_ptr<Modifiers> list(new Modifiers());
    list->append(B);
    A = list.release();
}

modifier(A) ::= IDENTIFIER(B). { A = new ModifierExpression(B, nullptr); }
modifier(A) ::= IDENTIFIER(B) COLON parameters(C). { A = new ModifierExpression(B, C); }

parameters(A) ::= parameters(B) COLON literal(C). { A = B; A->append(C); }
parameters(A) ::= literal(B).
{
    std::unique_ptr<Parameters> list(new Parameters());
    list->append(B);
    A = list.release();
}

%code {
static_assert(TESSARIN_OR == Tokens::Or && TESSARIN_NOT == Tokens::Not && TESSARIN_INTEGER == Tokens::Integer);
static_assert(TESSARIN_UMINUS == Tokens::UMinus && TESSARIN_COLON == Tokens::Colon && TESSARIN_PIPE == Tokens::Pipe);
static_assert(TESSARIN_MODE == Tokens::Mode && TESSARIN_RAW == Tokens::Raw && TESSARIN_IF == Tokens::If);
static_assert(TESSARIN_VARIABLE == Tokens::Variable && TESSARIN_FOREACH_ELSE == Tokens::ForEachElse);
static_assert(TESSARIN_IS == Tokens::Is && TESSARIN_TRUE == Tokens::True && TESSARIN_STRING == Tokens::String);
static_assert(YYNTOKEN == Tokens::String + 1, "the parser knows other tokens than the scanners");
}
