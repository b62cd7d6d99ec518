#pragma once
// The work the NF-e benchmarks time, one call per iteration, shared by the benchmark
// programs and by bench_instrucoes, which counts the instructions of the same calls
// under callgrind (the figure that does not move with the load of a shared machine).
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

#include "nfe/classes/nfe.h"
#include "nfe/escrita/nfe_xml_writer.h"
#include "nfe/leitura/nfe_xml_reader.h"
#include "nfe/xml/xml_parse.h"

namespace bench_nfe {

inline void Ler(const std::string& xml, TNFe& nfe) {
  TNFeXmlReader leitor(&nfe);
  leitor.Arquivo = xml;
  leitor.LerXml();
}

// The text of the document with libxml2's own serialiser, as UTF-8.
inline std::string Serializar(xmlDocPtr doc) {
  xmlChar* texto = nullptr;
  int tamanho = 0;
  xmlDocDumpMemoryEnc(doc, &texto, &tamanho, "UTF-8");
  std::string s(reinterpret_cast<const char*>(texto), static_cast<std::size_t>(tamanho));
  xmlFree(texto);
  return s;
}

// libxml2 alone: the same safe parse the document layer makes, then the text back
// (left in libxml2's buffer: the reader keeps no text either).
inline int ParseSerializa(const std::string& xml) {
  xmlDocPtr doc = nfe_xml::ParseMemory(xml);
  xmlChar* texto = nullptr;
  int tamanho = 0;
  xmlDocDumpMemoryEnc(doc, &texto, &tamanho, "UTF-8");
  xmlFree(texto);
  xmlFreeDoc(doc);
  return tamanho;
}

// The same with the text taken into a string, as the writer hands its text back.
inline std::string ParseSerializaTexto(const std::string& xml) {
  xmlDocPtr doc = nfe_xml::ParseMemory(xml);
  std::string saida = Serializar(doc);
  xmlFreeDoc(doc);
  return saida;
}

// The writer on a model read before: the text it generates.
inline std::string Escrever(TNFe& nfe) {
  TNFeXmlWriter w(&nfe);
  w.GerarXml();
  return w.Document().Xml();
}

// What the product does with a stored note: read it, generate it again, take the text.
inline std::string LerEscrever(const std::string& xml) {
  TNFe nfe;
  Ler(xml, nfe);
  return Escrever(nfe);
}

}  // namespace bench_nfe
