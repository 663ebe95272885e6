#pragma once
// Process-wide state shared by the XML scanner, the XML grammar and the
// reader. One document is read at a time; the reader's parse session sets all
// of it before each parse and clears it on every way out.

#include <quor/auxi/name_hash.h>
#include <quor/auxi/parse_session.h>
#include <quor/xml/xml_parser.h>
#include <quor/xml/xml_tree.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

extern int xml_LineNr;
extern int xml_column;
extern FILE* xml_in;

// xml_lex, xml_parse and xml_error never throw: they record the parse's
// first error in xml_first_error, which the reader's parse session throws
// once xml_parse has returned.
extern quor::aux::first_error xml_first_error;
int xml_lex();
int xml_parse();
void xml_error(const char* message, ...);
void xml_lexerr(const char* message, ...);
void xml_count();

namespace quor::xml::parse_detail {

// Token values. A token that carries a text gets a slot of this pool as its
// semantic value; the grammar takes the text out (freeing the slot) when it
// uses the token. A text of white space alone carries -1 and no slot. Slots are reused, so the pool
// stays as small as the number of texts alive at once; the session clears it, abandoned tokens
// included.
int storeText(char const* text, std::size_t length);
std::string takeText(int slot);
void dropText(int slot);

// The text the scanner matched for the current token (empty at the end of
// the input), quoted by error messages. Of a long token whose text is not
// kept (one in content that is skipped), its start, followed by "...".
std::string tokenText();

// Appends the character that a reference stands for to `out` (as UTF-8),
// unless `out` is null. `ref` is the reference's text between "&" and ";",
// which the scanner lets through only in the forms of XML ("amp", "#38",
// "#x26"). False, appending nothing, for a character reference to a
// character that XML does not allow.
bool decodeReference(std::string_view ref, std::string* out);

// Elements whose start tag has been read and whose end has not, outermost
// first.
extern std::vector<std::shared_ptr<midi_xml>> openElements;
// The name and line of every open element (skipped ones included), by
// depth; entries above the current depth are kept for their capacity.
struct OpenName {
  std::string name;
  int line = 0;
};
extern std::vector<OpenName> openNames;
// To refuse an attribute given twice: the names of the attributes of the
// start tag under way when its element is skipped (pendingAttributes holds
// them otherwise), and, past a few, all of them in a table.
extern std::vector<std::string> attributeNames;
extern std::unordered_set<std::string, quor::aux::NameHash> attributeIndex;
// The attributes read for the innermost open element, until its start tag
// ends; the children read for each open element (by depth), until it ends.
// The vectors are kept across elements, so that collecting costs no
// allocation once they have grown.
extern std::vector<midi_xml_attribute> pendingAttributes;
extern std::vector<std::vector<midi_xml_node>> pendingChildren;
// The depth of the open element whose content the consumer skips (its
// descendants are null in openElements and its texts are dropped), or
// kNotSkipping.
constexpr std::size_t kNotSkipping = static_cast<std::size_t>(-1);
extern std::size_t skipFrom;
// Whether the content of the innermost open element is skipped: what stands
// there is checked, not kept.
inline bool contentSkipped() { return skipFrom < openElements.size(); }
// Whether the attributes of the start tag under way are checked, not kept:
// its element stands in content that is skipped.
inline bool attributesSkipped() { return !openElements.empty() && !openElements.back(); }
// The root element once the document is complete.
extern std::shared_ptr<midi_xml> root;
// Told about every element while the document is read; null for a read
// into one whole tree.
extern element_consumer* consumer;

// Scanner lifecycle: forget every buffer and go back to markup mode, then
// read `file` from its first byte.
void scannerBegin(FILE* file);
void scannerEnd();

// Clears everything above; run at the start and at the end of every parse.
void resetState();

}  // namespace quor::xml::parse_detail
