/* The XML subset that carries PNML: an optional declaration, comments,
 * elements with attributes, and character data.
 *
 * The tree is built in place: a start tag opens an element on
 * parse_detail::openElements; its attributes and children are collected
 * beside it (parse_detail::pendingAttributes, pendingChildren) and given to
 * it in one piece, sized exactly, at the end of its start tag and at its
 * end; the end of an element hands it to its parent (or makes it the
 * root). Texts are trimmed, dropped when nothing is left,
 * and decoded: the five predefined entities and character references become
 * the characters they stand for.
 *
 * The document must be well-formed: an end tag names the element it closes,
 * and an element gives each attribute once, with a value.
 *
 * Errors never leave xml_parse as exceptions: the first one is recorded and
 * the parse is aborted; the reader throws the recorded exception. Elements
 * nest up to quor::aux::kMaxNesting levels; the start tag of one more is
 * refused. Each open element holds six entries of the parser stack (the
 * start tag, the action after it, the attributes, the ">", the action after
 * it and the content), and the stack is sized for that. */

%code top {
#include <string>
}

%code {
#include <quor/auxi/memory.h>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <quor/auxi/log.h>
#include <quor/exc/exc.h>
#include <quor/xml/xml_tree.h>

#include "quor/xml/xml_state.h"

namespace {

namespace pd = quor::xml::parse_detail;
using quor::xml::midi_xml;
using quor::xml::midi_xml_attribute;
using quor::xml::midi_xml_node;

// The document echo: pieces of the document as read, on standard error, at
// log level 4 and above.
bool echoing() { return quor::aux::loglevel() > 3; }

void echo(std::string_view piece) {
  if (echoing()) quor::aux::logIt(quor::aux::LOG_DETAIL, false) << piece;
}

void echoToken(int slot) {
  if (echoing())
    echo(pd::takeText(slot));
  else
    pd::dropText(slot);
}

void recordAt(std::string const& what) {
  xml_first_error.record(std::make_exception_ptr(quor::exc::ParseExc(
      QUOR_ORIGIN, "XML: " + what + " on the line " + std::to_string(xml_LineNr) + " column " +
                       std::to_string(xml_column) + " near \"" + pd::tokenText() + "\"\n")));
}

// Replaces the references in `text` by their characters. The scanner lets an
// "&" through only at the start of a well-formed reference, so only the
// value of a character reference can be wrong; false, with the error
// recorded, for a reference to a character that XML does not allow.
bool decode(std::string& text) {
  std::size_t amp = text.find('&');
  if (amp == std::string::npos) return true;
  std::string out(text, 0, amp);
  std::size_t i = amp;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    std::size_t const end = text.find(';', i);
    if (end == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    std::string const ref = text.substr(i + 1, end - i - 1);
    i = end + 1;
    if (!pd::decodeReference(ref, &out)) {
      recordAt("Reference to a character that XML does not allow (&" + ref + ";)");
      return false;
    }
  }
  text = std::move(out);
  return true;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Removes white space from both ends of the text.
void trim(std::string& text) {
  std::size_t e = text.size();
  while (e > 0 && isBlank(text[e - 1])) --e;
  text.erase(e);
  std::size_t b = 0;
  while (b < e && isBlank(text[b])) ++b;
  text.erase(0, b);
}

// Whether the content of the innermost open element is being skipped.
bool skipping() { return pd::contentSkipped(); }

// Records that the start tag just read opens one level more than the
// nesting allowed.
void nestingTooDeep() {
  xml_first_error.record(std::make_exception_ptr(quor::exc::ParseExc(
      QUOR_ORIGIN, "XML: Parse error on the line " + std::to_string(xml_LineNr) + " column " +
                       std::to_string(xml_column) + " near \"" + pd::tokenText() +
                       "\": " + quor::aux::nestingTooDeep() + "\n")));
}

// Below an element whose content is skipped, an element is only a place
// holder (null) that matches its end tag, and the consumer is told its name
// and where it stands. Every open element's name and line are kept, skipped
// ones included, so that its end tag is checked.
// False, with the error recorded, for an element nested deeper than allowed.
bool openElement(int nameSlot) {
  std::size_t const depth = pd::openElements.size();
  if (depth == quor::aux::kMaxNesting) {
    pd::dropText(nameSlot);
    nestingTooDeep();
    return false;
  }
  std::string name = pd::takeText(nameSlot);
  if (echoing()) echo("\n<" + name);
  if (pd::openNames.size() == depth) pd::openNames.emplace_back();
  pd::openNames[depth].name.assign(name);
  pd::openNames[depth].line = xml_LineNr;
  std::shared_ptr<midi_xml> e;
  if (!skipping()) {
    e = std::make_shared<midi_xml>(std::move(name), std::vector<midi_xml_attribute>{},
                                   std::vector<midi_xml_node>{});
    e->line_ = xml_LineNr;
  } else if (pd::consumer) {
    pd::OpenName const& holder = pd::openNames[depth - 1];
    pd::consumer->skipped(pd::openNames[depth].name, xml_LineNr, holder.name, holder.line, depth);
  }
  pd::openElements.push_back(std::move(e));
  if (pd::pendingChildren.size() < pd::openElements.size()) pd::pendingChildren.emplace_back();
  pd::attributeNames.clear();
  if (!pd::attributeIndex.empty()) pd::attributeIndex.clear();
  return true;
}

// The end tag of the innermost open element names it.
bool endTag(int nameSlot) {
  std::string const name = pd::takeText(nameSlot);
  if (echoing()) echo("\n</" + name + ">\n");
  pd::OpenName const& open = pd::openNames[pd::openElements.size() - 1];
  if (name == open.name) return true;
  recordAt("The end tag </" + name + "> does not match the start tag <" + open.name + "> (line " +
           std::to_string(open.line) + ")");
  return false;
}

// Gives the innermost open element the attributes read for it and tells the
// consumer, if any, that it has them all.
void elementOpened() {
  midi_xml* e = pd::openElements.back().get();
  if (!e) {
    pd::pendingAttributes.clear();
    return;
  }
  e->attributes_.assign(std::make_move_iterator(pd::pendingAttributes.begin()),
                        std::make_move_iterator(pd::pendingAttributes.end()));
  pd::pendingAttributes.clear();
  std::size_t const depth = pd::openElements.size() - 1;
  if (pd::consumer && !pd::consumer->opened(*e, depth)) pd::skipFrom = depth;
}

// An element the consumer does not keep is released here, with its subtree;
// the root is always kept, so that a complete document has one.
void closeElement() {
  std::shared_ptr<midi_xml> e = std::move(pd::openElements.back());
  std::size_t const depth = pd::openElements.size() - 1;
  if (!e) {
    pd::openElements.pop_back();
    return;
  }
  if (pd::skipFrom == depth) pd::skipFrom = pd::kNotSkipping;
  std::vector<midi_xml_node>& children = pd::pendingChildren[depth];
  e->children_.assign(std::make_move_iterator(children.begin()),
                      std::make_move_iterator(children.end()));
  children.clear();
  pd::openElements.pop_back();
  if (pd::consumer && !pd::consumer->closed(e, depth) && depth > 0) return;
  if (depth == 0)
    pd::root = std::move(e);
  else
    pd::pendingChildren[depth - 1].emplace_back(std::move(e));
}

// Whether the start tag under way gave an attribute of this name before.
// Start tags hold a few attributes: a look along those read costs less than
// a table, up to a hostile tag of thousands. The names are those kept for
// the element, or, for an element that is skipped, copies.
bool repeated(std::string const& name) {
  constexpr std::size_t kListed = 16;
  bool const kept = pd::openElements.back() != nullptr;
  std::size_t const count = kept ? pd::pendingAttributes.size() : pd::attributeNames.size();
  if (count < kListed) {
    for (std::size_t i = 0; i < count; ++i)
      if ((kept ? pd::pendingAttributes[i].name_ : pd::attributeNames[i]) == name) return true;
    if (!kept) pd::attributeNames.push_back(name);
    if (count + 1 == kListed) {
      for (std::size_t i = 0; i < count; ++i)
        pd::attributeIndex.insert(kept ? pd::pendingAttributes[i].name_ : pd::attributeNames[i]);
      pd::attributeIndex.insert(name);
    }
    return false;
  }
  if (!kept) pd::attributeNames.push_back(name);
  return !pd::attributeIndex.insert(name).second;
}

bool addAttribute(int nameSlot, int valueSlot) {
  std::string name = pd::takeText(nameSlot);
  std::string value = valueSlot >= 0 ? pd::takeText(valueSlot) : std::string();
  if (echoing()) echo(" " + name + (valueSlot >= 0 ? "=" + value : std::string()));
  if (valueSlot < 0) {
    recordAt("The attribute " + name + " has no value");
    return false;
  }
  if (repeated(name)) {
    recordAt("The attribute " + name + " is given twice");
    return false;
  }
  if (!decode(value)) return false;
  if (pd::attributesSkipped()) return true;  // checked like any other
  pd::pendingAttributes.emplace_back(std::move(name), std::move(value));
  return true;
}

// Texts are trimmed before they are decoded, so white space written as a
// character reference is kept. The text of a CDATA section holds no
// references: it is taken as it stands.
bool addText(int slot, bool references) {
  if (slot < 0) return true;  // white space alone
  std::string text = pd::takeText(slot);
  echo(text);
  trim(text);
  if (text.empty()) return true;
  if (references && !decode(text)) return false;
  if (skipping()) return true;  // checked like any other
  pd::pendingChildren[pd::openElements.size() - 1].emplace_back(std::move(text));
  return true;
}

}  // namespace

/* Runs an action's work; an exception it raises (no memory for a text or an
 * element) becomes the parse's error instead of leaving through the
 * parser. */
#define ACT(stmt)                                       \
  do {                                                  \
    try {                                               \
      stmt;                                             \
    } catch (...) {                                     \
      xml_first_error.record(std::current_exception()); \
      YYABORT;                                          \
    }                                                   \
  } while (0)

#define YYINITDEPTH 200
/* Six entries an open element, with the prolog's and the trailer's. */
#define YYMAXDEPTH (6 * quor::aux::kMaxNesting + 200)
// The parser's stack, counted against the memory cap: past it the stack
// does not grow and the parse ends as "memory exhausted", which
// parse_session::run turns into the memory error.
#define YYMALLOC quor::aux::allocate
#define YYFREE quor::aux::release
}

%define api.prefix {xml_}
%define api.token.prefix {XML_T_}
%define api.value.type {int}
%define parse.error simple
%require "3.6"
%expect 0

%token XML_DECL_OPEN 258
%token DECL_CLOSE 259
%token EQUALS 260
%token SLASH 261
%token TAG_CLOSE 262
%token END_TAG_OPEN 263
%token VERSION 264
%token ENCODING 265
%token STANDALONE 266
%token NAME 267
%token VALUE 268
%token TEXT 269
%token COMMENT 270
%token START_TAG 271
%token CDATA 272

%start document

%%

document
  : prolog element trailer
  ;

prolog
  : xml_declaration misc
  ;

xml_declaration
  : %empty
  | declaration_open version encoding_opt standalone_opt DECL_CLOSE { ACT(echo("?>\n")); }
  ;

declaration_open
  : XML_DECL_OPEN { ACT(echo("\n<?xml ")); }
  ;

version
  : VERSION { ACT(echoToken($1)); }
  ;

encoding_opt
  : %empty
  | ENCODING { ACT(echoToken($1)); }
  ;

standalone_opt
  : %empty
  | STANDALONE { ACT(echoToken($1)); }
  ;

misc
  : %empty
  | misc COMMENT { ACT(echoToken($2)); }
  ;

/* After the root: comments and white space only. */
trailer
  : %empty
  | trailer COMMENT { ACT(echoToken($2)); }
  | trailer TEXT {
      if ($2 >= 0) {  /* more than white space */
        xml_error("syntax error");
        YYABORT;
      }
    }
  ;

element
  : START_TAG { ACT(if (!openElement($1)) YYABORT); } attributes element_end { ACT(closeElement()); }
  ;

element_end
  : SLASH TAG_CLOSE { ACT(echo("/>\n"); elementOpened()); }
  | TAG_CLOSE { ACT(echo(">\n"); elementOpened()); } content END_TAG_OPEN NAME {
      ACT(if (!endTag($5)) YYABORT);
    } TAG_CLOSE
  ;

content
  : %empty
  | content TEXT { ACT(if (!addText($2, true)) YYABORT); }
  | content CDATA { ACT(if (!addText($2, false)) YYABORT); }
  | content COMMENT { ACT(echoToken($2)); }
  | content element
  ;

attributes
  : %empty
  | attributes attribute
  ;

attribute
  : NAME { ACT(if (!addAttribute($1, -1)) YYABORT); }
  | NAME EQUALS VALUE { ACT(if (!addAttribute($1, $3)) YYABORT); }
  ;

%%

/* The generated parser's own text ("syntax error", "memory exhausted") is
 * not used: every error names the line, the column and the token. Should
 * building the message fail, that failure is the parse's error: nothing may
 * be thrown through the parser. */
void xml_error(const char*, ...) {
  try {
    recordAt("Parse error");
  } catch (...) {
    xml_first_error.record(std::current_exception());
  }
}
