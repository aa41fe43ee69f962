#!/usr/bin/python3
"""Fails when a file includes a header of a component that its component does not link, or when a component links
one that the table of layers does not put below it.

The components are the libraries (and the executable) that the build files of the tree define: a source belongs to
the library that lists it, a header to the library of its source of the same name, else to the library named after
its directory. A component may include the headers of what it links, directly or through what that links; a lower
one names a higher type only through a forward declaration or an interface that the higher one implements.

usage: layering.py SOURCE-ROOT [MARKER] [--partial] [--diagram=FILE]; every directory holding MARKER
(CMakeLists.txt) is read for kestrom_library, add_executable, target_sources and target_link_libraries. --partial:
the tree holds only some of the components, so names of the table that it lacks are no fault. --diagram: the first
block of FILE after "## Layers" draws the table, highest row first, and must draw it as it stands."""
import os
import re
import sys

# Every component, lowest first; a component links only components on lower lines. The libraries outside the tree
# (libev, Boost, ...) are not named.
LAYERS = [
    ["dns_resolver", "dynamic", "foundation_event"],
    ["dns", "foundation_toolbox", "foundation_json", "amqp"],
    ["openssl", "foundation_logging"],
    ["foundation_filter", "global"],
    ["network", "mime", "html", "xml", "sql", "tessarin", "magic", "ferrolyn", "amqp_addresses"],
    ["httpd", "css", "zip", "image"],
    ["mail", "browse", "web", "web_form"],
    ["responsive", "auth", "webpush", "spamassassin"],
    ["config", "nosql"],
    ["database"],
    ["capacity", "local"],
    ["result"],
    ["threads", "storage", "dkim", "identifier"],
    ["email"],
    ["status_base", "notifications"],
    # the counters, console watchers and TLS memory that the delivery tree is built from
    ["status_counters", "status_security"],
    # the broker layer's consumer and parking queues run the simple rewrite pass
    ["rewrites", "log"],
    ["rabbitmq", "responses", "status_cluster", "pliantdoc"],
    # the delivery tree's roles, lowest first: a lower one reaches a higher one through the interfaces it declares
    ["status_pipes"],
    ["status_monitors"],
    ["status_queues"],
    ["status_domains"],
    ["status_mtas"],
    ["status_pools"],
    ["status"],
    ["plugin", "web_sockets"],
    ["smtp", "spool", "cluster"],
    ["web_console"],
    ["application"],
    ["kestrom"],
]

# Includes of a component that it does not link, each with the reason it may: they read only inline members of the
# higher type and call nothing that it defines out of line. Keyed by the including component and the header.
READS = {
    ("web_form", "database/refused.h"):
        "a form field the console refuses is the same plain struct as a text the statements refuse; it defines nothing",
    ("email", "status/mtas/mtainfo.h"):
        "the notifications of a result name the facts of the sending MTA, which the delivery report reads",
    ("status_mtas", "smtp/handshake.h"):
        "the facts of an external MTA start a proxy handshake through the SMTP handler's inline members",
    ("status_pipes", "smtp/answer.h"): "a connection's pipe reads the server's replies that its SMTP client reports",
    ("status_pipes", "smtp/features.h"):
        "a connection's pipe reads the features that the server announced to its client",
    ("web_console", "application/application.h"):
        "the console reaches the parts of the server (loader, hub, cluster, delivery state, logs) through the "
        "application's inline accessors; the application builds the console and so links it",
}

RANK = {name: rank for rank, names in enumerate(LAYERS) for name in names}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
CALL = re.compile(r"\b(kestrom_library|add_executable|target_sources|target_link_libraries)\s*\(([^)]*)\)")
KEYWORDS = {"SOURCES", "DEPENDS", "PUBLIC", "PRIVATE", "INTERFACE"}


class Tree:
    """The components of a source tree as its build files define them."""

    def __init__(self, root, marker):
        self.root = root
        self.owner = {}  # source path -> component
        self.links = {}  # component -> what it links
        self.defined = {}  # directory -> the components that its build file defines
        for base, _, files in os.walk(root):
            if marker not in files:
                continue
            directory = os.path.relpath(base, root)
            directory = "" if directory == "." else directory
            with open(os.path.join(base, marker), encoding="utf-8") as text:
                calls = CALL.findall(re.sub(r"#[^\n]*", "", text.read()))
            for kind, arguments in calls:
                name, *words = arguments.split()
                self.links.setdefault(name, set())
                if kind in ("kestrom_library", "add_executable"):
                    self.defined.setdefault(directory, []).append(name)
                part = "DEPENDS" if kind == "target_link_libraries" else "SOURCES"
                for word in words:
                    if word in ("SOURCES", "DEPENDS"):
                        part = word
                    elif word in KEYWORDS or word.startswith("$"):
                        continue
                    elif part == "SOURCES":
                        self.owner[os.path.normpath(os.path.join(directory, word))] = name
                    else:
                        self.links[name].add(word)
        for name in self.links:
            self.links[name] &= self.links.keys()
        self.below = {}
        for name in self.links:
            reached, open_ = set(), list(self.links[name])
            while open_:
                other = open_.pop()
                if other not in reached:
                    reached.add(other)
                    open_.extend(self.links[other])
            self.below[name] = reached

    def component(self, path):
        """The component of a file, None outside every component or for a file that does not exist."""
        if not os.path.exists(os.path.join(self.root, path)):
            return None
        stem = os.path.splitext(path)[0]
        for candidate in (path, stem + ".cpp", stem + ".c"):
            if candidate in self.owner:
                return self.owner[candidate]
        directory = os.path.dirname(path)
        while True:
            if directory in self.defined:
                named = directory.replace("/", "_")
                return named if named in self.defined[directory] else self.defined[directory][0]
            if not directory:
                return None
            directory = os.path.dirname(directory)


def relation(own, other):
    if RANK[other] > RANK[own]:
        return "above"
    if RANK[other] == RANK[own]:
        return "beside"
    return "below"


def drawn(path):
    """The rows of the layer diagram of a document, lowest first."""
    with open(path, encoding="utf-8") as text:
        document = text.read()
    block = document[document.index("## Layers"):].split("```")[1]
    return [line.replace("(executable)", "").split() for line in block.strip("\n").split("\n")][::-1]


def main(root, marker, partial, diagram):
    tree = Tree(root, marker)
    faults = []
    if diagram and drawn(diagram) != LAYERS:
        faults.append(f"the diagram of {diagram} does not draw the rows of the table")
    for name in sorted(tree.links):
        if name not in RANK:
            faults.append(f"{name} is in no layer of the table")
    if not partial:
        for name in sorted(RANK.keys() - tree.links.keys()):
            faults.append(f"the table names {name}, which no build file defines")
    for name in sorted(tree.links.keys() & RANK.keys()):
        for other in sorted(tree.links[name] & RANK.keys()):
            if RANK[other] >= RANK[name]:
                faults.append(f"{name} links {other}, which the table puts {relation(name, other)} it")
    used = set()
    named = 0
    for base, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            relative = os.path.relpath(os.path.join(base, name), root)
            own = tree.component(relative)
            if own is None:
                continue
            with open(os.path.join(base, name), encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    header = match.group(1)
                    other = tree.component(header)
                    if other is None or other == own or other in tree.below[own]:
                        continue
                    if (own, header) in READS:
                        used.add((own, header))
                        named += 1
                        continue
                    where = relation(own, other) if own in RANK and other in RANK else "unranked beside"
                    faults.append(f"{relative}:{number}: includes {header} ({other} is {where} {own}, "
                                  f"which does not link it)")
    if not partial:
        for own, header in sorted(READS.keys() - used):
            faults.append(f"the exception of {own} for {header} is used by no include")
    for fault in sorted(faults):
        print("layering:", fault)
    print(f"layering: {len(tree.links)} components, {len(faults)} faults, {named} includes named as exceptions")
    return 1 if faults else 0


if __name__ == "__main__":
    options = [argument for argument in sys.argv[1:] if argument.startswith("--")]
    arguments = [argument for argument in sys.argv[1:] if not argument.startswith("--")]
    diagram = next((option.split("=", 1)[1] for option in options if option.startswith("--diagram=")), None)
    sys.exit(main(arguments[0], arguments[1] if len(arguments) > 1 else "CMakeLists.txt", "--partial" in options,
                  diagram))
