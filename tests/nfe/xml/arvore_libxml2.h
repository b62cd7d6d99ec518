#pragma once
// A parsed libxml2 document freed with its scope, and the elements of a tree, for the
// tests that hold the XML layer's shortcuts to libxml2's own answers.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "nfe/xml/xml_parse.h"

namespace teste_xml {

struct DocLibXml2 {
  // pelaLibXml2: read by libxml2's own parser, for the trees the system's parser refuses
  // to build from text (a document type declaration, entity references) but code may
  // still build by hand.
  explicit DocLibXml2(const std::string& xml, bool pelaLibXml2 = false)
      : doc(pelaLibXml2 ? xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET)
                        : nfe_xml::ParseMemory(xml)) {}
  ~DocLibXml2() { xmlFreeDoc(doc); }
  DocLibXml2(const DocLibXml2&) = delete;
  DocLibXml2& operator=(const DocLibXml2&) = delete;
  xmlDocPtr doc;
};

// Every element from no on (its siblings included), in document order.
inline void Elementos(xmlNodePtr no, std::vector<xmlNodePtr>& todos) {
  for (; no; no = no->next) {
    if (no->type != XML_ELEMENT_NODE) continue;
    todos.push_back(no);
    Elementos(no->children, todos);
  }
}

}  // namespace teste_xml
