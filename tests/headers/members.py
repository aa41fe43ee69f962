#!/usr/bin/python3
"""Fails when a component defines a member function of a class that another
component declares: such a definition ties the two into a cycle that only the
linker sees. What one component does to another's objects goes through an
interface the first implements, or through functions of its own.

A class belongs to the component whose header holds its definition; a
definition belongs to the component of its file. Only functions defined at
namespace scope under a class's name count.

usage: members.py SOURCE-ROOT [MARKER]; the components are the libraries that the
build files (MARKER, CMakeLists.txt) define, as the layering check reads them."""
import os
import re
import sys

from layering import Tree

TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|[{}();=<>,~:\[\]]|\S")
# Comments, then string and character literals (raw strings first), each read as one blank token.
LITERAL = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
DIRECTIVE = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)
KEYWORDS = {"class", "struct", "union"}


def tokens(text):
    text = LITERAL.sub(lambda match: " " if match.group(0).startswith("/") else ' "" ', text)
    text = DIRECTIVE.sub("", text)
    return TOKEN.findall(text)


def qualified(statement, end):
    """The qualified name that ends just before index `end`, as a list of its parts."""
    parts = []
    index = end - 1
    if index >= 0 and re.fullmatch(r"\w+", statement[index]):
        parts.append(statement[index])
        index -= 1
        if index >= 0 and statement[index] == "~":
            parts[-1] = "~" + parts[-1]
            index -= 1
        while index >= 1 and statement[index] == "::" and re.fullmatch(r"\w+", statement[index - 1]):
            parts.insert(0, statement[index - 1])
            index -= 2
    return parts


def scan(words, on_class, on_definition):
    """Walks the tokens of one file, reporting class definitions and out-of-class function definitions at
    namespace scope with the namespaces and classes around them."""
    scopes = []  # (kind, name): kind "namespace", "class" or "other"
    statement = []
    for word in words:
        if word == "{":
            kind, name = "other", None
            if statement and statement[0] in ("namespace", "inline"):
                names = [w for w in statement if w not in ("namespace", "inline", "::")]
                kind, name = "namespace", names
            elif statement and statement[0] == "extern":
                kind, name = "namespace", []
            else:
                start = 0
                if statement and statement[0] == "template":
                    depth = 0
                    for start, w in enumerate(statement):
                        depth += (w == "<") - (w == ">")
                        if w == ">" and depth == 0:
                            start += 1
                            break
                head = statement[start:]
                if head and head[0] in KEYWORDS and "(" not in head and "=" not in head:
                    names = []
                    for w in head[1:]:
                        if w in (":", "final", "{"):
                            break
                        names.append(w)
                    parts = [w for w in names if w != "::" and re.fullmatch(r"\w+", w)]
                    if parts and names[-1] != ">":
                        kind, name = "class", parts
                        if all(scope[0] != "other" for scope in scopes):
                            on_class(outer(scopes) + parts)
            scopes.append((kind, name))
            statement = []
        elif word == "}":
            if scopes:
                scopes.pop()
            statement = []
        elif word == ";":
            statement = []
        else:
            statement.append(word)
            if word == "(" and len(statement) > 1 and all(scope[0] == "namespace" for scope in scopes):
                if statement.count("(") == 1 and "=" not in statement and statement[0] not in ("using", "typedef"):
                    parts = qualified(statement, len(statement) - 1)
                    if len(parts) < 2 and len(statement) > 2 and statement[-3] == "operator":
                        parts = qualified(statement, len(statement) - 3)
                    elif len(statement) > 2 and statement[-2] != "operator":
                        for index in range(len(statement) - 2, 0, -1):
                            if statement[index] == "operator" and statement[index - 1] == "::":
                                parts = qualified(statement, index) + ["operator"]
                                break
                    if len(parts) >= 2:
                        on_definition(outer(scopes), parts[:-1])


def outer(scopes):
    names = []
    for kind, name in scopes:
        names.extend(name or [])
    return names


def main(root, marker):
    tree = Tree(root, marker)
    classes = {}  # qualified class name -> components whose headers define it
    sources = []
    for base, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(base, name)
            relative = os.path.relpath(path, root)
            own = tree.component(relative)
            if own is None:
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                words = tokens(text.read())
            sources.append((relative, own, words))
            if name.endswith(".h"):
                scan(words, lambda parts, own=own: classes.setdefault("::".join(parts), set()).add(own),
                     lambda *_: None)

    faults = set()
    for relative, own, words in sources:

        def definition(namespaces, qualifier, relative=relative, own=own):
            # The class as the enclosing namespaces find it, innermost first.
            for depth in range(len(namespaces), -1, -1):
                name = "::".join(namespaces[:depth] + qualifier)
                if name in classes:
                    if own not in classes[name]:
                        homes = ", ".join(sorted(classes[name]))
                        faults.add(f"{relative}: defines members of {name} (a class of {homes})")
                    return

        scan(words, lambda _: None, definition)
    for fault in sorted(faults):
        print("members:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "CMakeLists.txt"))
