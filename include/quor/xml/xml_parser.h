#pragma once
// Reading one XML file into an XML tree.
//
// The subset read: an optional declaration (version 1.x, then optionally the
// encoding and the standalone flag) at the very start, comments, elements
// with attributes, and character data, CDATA sections and processing
// instructions (dropped like comments). The five predefined entities and
// character references are decoded in texts and attribute values; no other
// entity is known, and there are no document type declarations or
// namespaces: a name with a prefix (a namespace declaration "xmlns:xsi",
// xml:lang, an element <x:a>) is read as a name like any other, with its
// colon; the reader of the document decides where it may stand. Any other
// colon in a name is refused. A document that is not well-formed is
// refused at the line and column of the fault: an end tag must name the
// element it closes (prefix included), an
// attribute must have a value and must not be given twice, and no
// character is dropped. Texts are trimmed; a text that is only white space
// is dropped. The bytes are read as UTF-8, whatever encoding is declared:
// bytes that are no UTF-8 of a character XML allows (invalid or overlong
// sequences, surrogates, U+FFFE, U+FFFF) and control characters are refused
// wherever they stand, in comments and processing instructions too.
// Elements nest at most about 1660 levels deep.
//
// The scanner and the grammar keep their state in process-wide variables:
// one document is read at a time, and every parse starts from a fresh state
// whatever happened to the one before.

#include <quor/exc/exc.h>
#include <quor/xml/xml_tree.h>

#include <cstddef>
#include <memory>
#include <string>

namespace quor::xml {

// Takes a document's elements while it is read, so that a caller can use
// each subtree as it completes and let the reader release it: a document
// then never has to be held whole.
class element_consumer {
 public:
  virtual ~element_consumer();
  // The start tag of `e` and all its attributes are read, none of its
  // children yet. `depth` is 0 for the root, 1 for its children, ... True
  // reads its content; false skips it: its texts and elements are still
  // checked as XML, but neither built nor handed over, and `e` closes
  // without children. No text, CDATA section or attribute value of skipped
  // content is held whole, however long it is.
  virtual bool opened(midi_xml& e, std::size_t depth) = 0;
  // `e` is complete, at `depth`. True keeps it as a child of its parent;
  // false releases it with its subtree at once. The root is kept whatever
  // the answer.
  virtual bool closed(std::shared_ptr<midi_xml> const& e, std::size_t depth) = 0;
  // An element in content that is skipped, at `depth`, told at its start
  // tag: its name and line, and those of the element that holds it. Nothing
  // of it is built. Does nothing unless overridden.
  virtual void skipped(std::string const& name, int line, std::string const& holder, int holderLine,
                       std::size_t depth);
};

// Memory ran out while a document was read: no fault of the document, and
// no reason to read it again in another way. The counted allocations
// (quor/auxi/memory.h) throw quor::aux::memory_exhausted, which the reader
// passes on as it is ("out of memory: more than 200.0 MB while reading
// <file> at line <n>"); this one stands for a bare std::bad_alloc: "out of
// memory while reading <file> at line <n>". A limit of the run as both are,
// which no catch takes for a fault of the document.
class out_of_memory : public quor::exc::Exc, public quor::exc::RunLimit {
 public:
  using quor::exc::Exc::Exc;
  ~out_of_memory() override;
};

class xml_parser {
 public:
  // Replaces the held tree by the document of `file`. A file that cannot be
  // opened throws quor::exc::Exc "Could not open file <file>"; memory that
  // runs out throws quor::aux::memory_exhausted or out_of_memory; a document outside the subset, a
  // read error or any other failure while reading throws quor::exc::ParseExc "In file <file> in
  // line <n> ! <what>", where what names the line, the column and the token at which the error was
  // found. A limit of the run (quor::aux::passRunLimits) comes out as it is.
  // On failure the held tree stays as it was.
  void parse(std::string const& file);

  // As parse(file), telling `consumer` about every element on the way; the
  // held tree is then the root with the descendants the consumer kept. An
  // exception the consumer throws ends the read as any failure does, and
  // comes out as quor::exc::ParseExc "In file <file> in line <n> ! ...",
  // or as memory_exhausted or out_of_memory for std::bad_alloc; a limit of
  // the run (the work allowance, an interrupt, the time limit) comes out as
  // it is.
  void parse(std::string const& file, element_consumer& consumer);

  // The root of the last document read successfully, or null. The parser
  // keeps ownership; the pointer stays valid while the parser (or a copy
  // sharing its root) lives and until the next successful parse.
  midi_xml* get() const { return root_.get(); }

  std::shared_ptr<midi_xml> root_;

 private:
  void read(std::string const& file, element_consumer* consumer);
};

}  // namespace quor::xml
