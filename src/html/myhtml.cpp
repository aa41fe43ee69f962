/*
 * Owns the myhtml instance and tree behind a container and rebuilds its text with the changed
 * markup spliced in. A Tree parses through its Handle and refuses excessive nesting before
 * anything else can walk it. After that, source() goes through the nodes in tree order,
 * alternating between untouched source and freshly serialised markup. Setup and parse failures
 * surface as std::runtime_error.
 */
#include "html/myhtml.h"

#include <stdexcept>
#include <string>

namespace Norvander::MyHTML
{

namespace
{

struct Status
{
    unsigned int status;
    const char *text;
};

// Kept here rather than taken from the library, so the texts are ours and stay
// the same whatever the installed version calls its own.
constexpr Status statuses[] = {
    {0, "OK"},
    {2, "Failed to allocate memory"},
    {9, "Failed to allocate memory in thread"},
    {10, "Failed to init list in thread"},
    {11, "Failed to malloc attribute in thread"},
    {12, "Failed to init attribute in thread"},
    {13, "Failed to set attribute in thread"},
    {14, "Failed to destroy attribute in thread"},
    {15, "No slots available in thread"},
    {16, "Failed to init batch in thread"},
    {17, "Failed to malloc worker in thread"},
    {18, "Failed to create sem(@TODO@) in thread"},
    {19, "Failed to create worker thread"},
    {20, "Failed to create master thread"},
    {50, "Failed to malloc the sem(@TODO) prefix in thread"},
    {51, "Failed to create the sem(@TODO) in thread"},
    {60, "Failed to malloc the queue in thread"},
    {61, "Failed to malloc the nodes for the queue in thread"},
    {62, "Failed to malloc a node for the queue in thread"},
    {70, "Failed to malloc the mutex in thread"},
    {71, "Failed to init the mutex in thread"},
    {72, "Failed to lock the mutex in thread"},
    {73, "Failed to unlock the mutex in thread"},
    {80, "Failed to compile without perf"},
    {81, "Failed to find cpu clock for perf"},
    {85, "Failed to create cache for mcobjects"},
    {86, "Failed to create chunk for mcobject"},
    {87, "Failed to init chunk for mcobject"},
    {88, "Failed to realloc cache for mcobjects"},
    {96, "Failed to lock async"},
    {97, "Failed to unlock async"},
    {98, "No more free slots available"},
};

const std::string parsePrefix = "failed to parse fragment: ";
// Must stay below parsePrefix: strings in one file are initialised in the order of their
// definitions.
const std::string depthError = parsePrefix + "Excessive depth";

// Relies on myhtml's id order: undefined, text, comment and doctype come first, and the elements'
// ids follow.
bool isElement(myhtml_tree_node_t *node)
{
    return myhtml_node_tag_id(node) > MyHTML_TAG__DOCTYPE;
}

/// Deepest element nesting below and including the top-level siblings from `first` on, walked without recursion.
bool tooDeep(myhtml_tree_node_t *first)
{
    if (first == nullptr) return false;
    // Reaching the parent of the top-level siblings means that the whole tree has been walked.
    myhtml_tree_node_t *stop = myhtml_node_parent(first);
    // Top-level nodes are at depth 1, so 256 nested elements pass and an element at depth 257 is
    // refused. A text at depth 257 is still accepted, because only elements are tested.
    size_t depth = 1;
    for (myhtml_tree_node_t *node = first; node != nullptr;)
    {
        if (depth > maxDepth && isElement(node)) return true;
        if (myhtml_tree_node_t *child = myhtml_node_child(node))
        {
            node = child;
            ++depth;
            continue;
        }
        // Climbs until an ancestor has a next sibling, giving back one level of depth per step.
        // Setting node to null at the top ends this loop and the outer one.
        while (node != nullptr && myhtml_node_next(node) == nullptr)
        {
            node = myhtml_node_parent(node);
            --depth;
            if (node == stop || depth == 0) node = nullptr;
        }
        if (node != nullptr) node = myhtml_node_next(node);
    }
    return false;
}

// Serialisation callback: context is the output string, and the chunks myhtml produces are added
// to its end.
mystatus_t append(const char *buffer, size_t size, void *context)
{
    static_cast<std::string *>(context)->append(buffer, size);
    return MyCORE_STATUS_OK;
}

// position is the source offset up to which the output is already complete. It is shared by
// reference across the recursion, so children and later siblings continue where the last rewrite
// ended. The recursion goes one call deeper per tree level, which tooDeep has bounded.
void serialize(myhtml_tree_node_t *node, const std::string &source, std::string &out, size_t &position)
{
    for (; node != nullptr; node = myhtml_node_next(node))
    {
        // The length is compared with what remains after begin, not as begin + length, so the
        // unsigned arithmetic cannot wrap.
        myhtml_position_t markup = myhtml_node_element_position(node);
        // Only changed markup that still lies ahead is rewritten. A node without markup
        // of its own, or one the parser moved before markup already written, stays as
        // the source has it, but the changes below it are still written where they lie.
        if (myhtml_node_get_data(node) != nullptr && markup.length != 0 && markup.begin >= position &&
            markup.begin <= source.size() && markup.length <= source.size() - markup.begin)
        {
            // With position 10 and markup at 25 of length 8, bytes 10 to 24 are copied, the new
            // markup is written and position becomes 33.
            out.append(source, position, markup.begin - position);
            myhtml_serialization_node_callback(node, append, &out);
            position = markup.begin + markup.length;
        }
        serialize(myhtml_node_child(node), source, out, position);
    }
}

} // namespace

std::string parseError(unsigned int status)
{
    return parsePrefix + myhtml_status_to_string(status);
}

const char *myhtml_status_to_string(unsigned int status)
{
    for (const Status &entry : statuses)
        if (entry.status == status) return entry.text;
    return "Unknown error";
}

Handle::Handle() : _handle(myhtml_create())
{
    if (_handle == nullptr) throw std::runtime_error("parsing error");
    if (myhtml_init(_handle, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) != MyHTML_STATUS_OK)
    {
        // A constructor that throws gets no destructor call, so the instance has to be destroyed
        // here.
        myhtml_destroy(_handle);
        throw std::runtime_error("parsing error");
    }
}

Handle::~Handle()
{
    myhtml_destroy(_handle);
}

Tree::Tree(const Handle &handle, const char *text, size_t size, bool fragment) : _tree(myhtml_tree_create())
{
    if (_tree == nullptr) throw std::runtime_error("failed to allocate tree");
    if (myhtml_tree_init(_tree, handle.handle()) != MyHTML_STATUS_OK)
    {
        myhtml_tree_destroy(_tree);
        throw std::runtime_error("failed to init tree");
    }
    mystatus_t status =
        fragment ? myhtml_parse_fragment(_tree, MyENCODING_UTF_8, text, size, MyHTML_TAG_DIV, MyHTML_NAMESPACE_HTML)
                 : myhtml_parse(_tree, MyENCODING_UTF_8, text, size);
    // The depth walk runs only after a successful parse, since || stops at a bad status.
    if (status != MyHTML_STATUS_OK || tooDeep(myhtml_node_first(_tree)))
    {
        std::string error = status != MyHTML_STATUS_OK ? parseError(status) : depthError;
        // As in Handle, the destructor will not run after this throw, so the tree is released by
        // hand.
        myhtml_tree_destroy(_tree);
        throw std::runtime_error(error);
    }
}

Tree::~Tree()
{
    myhtml_tree_destroy(_tree);
}

Node Container::first() const
{
    return Node(_tree.tree(), myhtml_node_first(_tree.tree()));
}

void Container::traverse(const std::function<bool(Node &)> &callback) const
{
    for (Node node = first(); node.valid();)
    {
        // The callback gets a reference and may point node elsewhere or empty it. The copy keeps
        // the place among the siblings, and an emptied node is not descended into.
        Node current = node;
        if (callback(node) && node.valid()) node.traverse(callback);
        node = current.next();
    }
}

std::string Container::source() const
{
    std::string out;
    // The extra 64 bytes leave room for small edits without a reallocation; larger ones simply
    // grow the string.
    out.reserve(_source.size() + 64);
    size_t position = 0;
    serialize(myhtml_node_first(_tree.tree()), _source, out, position);
    // Copies what follows the last rewrite, or the entire source when nothing was changed.
    // serialize keeps position within the source size, which this append needs to avoid throwing.
    out.append(_source, position);
    return out;
}

std::ostream &operator<<(std::ostream &stream, const Container &container)
{
    return stream << container.source();
}

} // namespace Norvander::MyHTML
