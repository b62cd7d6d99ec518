#pragma once
// What the message tests share: schema validation with libxml2, a scratch folder,
// and the compressors that build distribution documents the way SEFAZ sends them.
#include <gtest/gtest.h>
#include <libxml/xmlschemas.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/base64.h"
#include "base/files.h"
#include "nfe/xml/xml_document.h"
#include "support/compactacao.h"
#include "support/pasta_temporaria.h"

namespace apoio {

namespace fs = std::filesystem;

inline const std::string kNS = "http://www.portalfiscal.inf.br/nfe";

// The validation errors of the text against a schema of the repository's copy;
// empty when it is valid.
inline std::string ErrosDeSchema(const std::string& xml, const std::string& xsd) {
  TDUDeXmlDocument doc;
  try {
    doc.LoadFromXml(xml);
  } catch (const EDUDeXmlException& e) {
    return "not well formed: " + e.Message();
  }
  const std::string caminho = (fs::path(NFCE_SCHEMA_DIR) / xsd).string();
  xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(caminho.c_str());
  xmlSchemaPtr schema = xmlSchemaParse(pctx);
  if (!schema) {
    xmlSchemaFreeParserCtxt(pctx);
    return "schema did not load: " + caminho;
  }
  xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schema);
  std::string erros;
  xmlSchemaSetValidStructuredErrors(
      vctx, [](void* ctx, xmlError* e) { *static_cast<std::string*>(ctx) += e->message ? e->message : "?"; },
      &erros);
  const int rc = xmlSchemaValidateDoc(vctx, doc.XmlDocInternal());
  xmlSchemaFreeValidCtxt(vctx);
  xmlSchemaFree(schema);
  xmlSchemaFreeParserCtxt(pctx);
  return rc == 0 ? std::string() : erros + " (rc " + std::to_string(rc) + ")";
}

// A scratch folder of the run's own.
using nfce_teste::PastaTemporaria;

using testcompacta::Gzip;
using testcompacta::Zip;
using testcompacta::Zlib;

inline std::string DocZip(const std::string& nsu, const std::string& schema, const std::string& compactado) {
  return "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + base::EncodeBase64(compactado) + "</docZip>";
}

}  // namespace apoio
