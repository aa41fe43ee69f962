#pragma once
/*
 * The HTML tree that pages are built in and that the CSS inliner and the mail
 * editor change: handles (Node, Element, Text, Comment, Document, MSComment,
 * Attribute) on libxml2's own HTML tree, reached through the run-time binding
 * in dynamic/xml.h, so a host without libxml2 still runs and only these
 * operations fail, with the binding's "Method ... not found" error.
 *
 * Ownership: a document made from text or from nothing owns its tree; a linked
 * node belongs to its tree; an unlinked node to the Element (and its copies),
 * Text or Comment handle that holds it. Plain Node handles own nothing.
 * Element style edits are kept in a shared InlineCss and written once, when the
 * last copy of the handle goes.
 *
 * A tree and its handles belong to one thread at a time. Handles must not
 * outlive their document, and walks must not unlink or free the nodes they are
 * given.
 */
#include "html/attribute.h"
#include "html/document.h"
#include "html/element.h"
#include "html/empty.h"
#include "html/entity.h"
#include "html/inlinecss.h"
#include "html/mscomment.h"
#include "html/node.h"
