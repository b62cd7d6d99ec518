#pragma once
// What the message tests share: schema validation with libxml2, a scratch folder,
// and the compressors that build distribution documents the way SEFAZ sends them.
#include <gtest/gtest.h>
#include <libxml/xmlschemas.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/base64.h"
#include "base/files.h"
#include "nfe/xml/xml_document.h"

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

class PastaTemporaria {
 public:
  PastaTemporaria()
      : caminho_(fs::temp_directory_path() /
                 ("nfce-dfe-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {
    fs::remove_all(caminho_);
    fs::create_directories(caminho_);
  }
  ~PastaTemporaria() { fs::remove_all(caminho_); }
  const fs::path& Caminho() const { return caminho_; }
  std::string Escrever(const std::string& nome, const std::string& conteudo) const {
    base::WriteFileAtomic(caminho_ / nome, conteudo);
    return (caminho_ / nome).string();
  }

 private:
  fs::path caminho_;
};

// windowBits 15 + 16 writes gzip, 15 zlib.
inline std::string Deflate(const std::string& dados, int window_bits) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string saida(deflateBound(&z, dados.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  const int rc = deflate(&z, Z_FINISH);
  saida.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return saida;
}

inline std::string Gzip(const std::string& dados) { return Deflate(dados, 15 + 16); }
inline std::string Zlib(const std::string& dados) { return Deflate(dados, 15); }

// A zip archive in memory holding one member.
inline std::string Zip(const std::string& nome, const std::string& dados) {
  zip_error_t erro;
  zip_error_init(&erro);
  zip_source_t* destino = zip_source_buffer_create(nullptr, 0, 0, &erro);
  zip_t* arquivo = zip_open_from_source(destino, ZIP_TRUNCATE, &erro);
  if (!arquivo) throw std::runtime_error("zip_open_from_source");
  zip_source_keep(destino);
  zip_source_t* membro = zip_source_buffer(arquivo, dados.data(), dados.size(), 0);
  if (zip_file_add(arquivo, nome.c_str(), membro, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("zip_file_add");
  if (zip_close(arquivo) < 0) throw std::runtime_error("zip_close");
  zip_stat_t info;
  zip_source_stat(destino, &info);
  std::string saida(info.size, '\0');
  zip_source_open(destino);
  zip_source_read(destino, saida.data(), info.size);
  zip_source_close(destino);
  zip_source_free(destino);
  zip_error_fini(&erro);
  return saida;
}

inline std::string DocZip(const std::string& nsu, const std::string& schema, const std::string& compactado) {
  return "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + base::EncodeBase64(compactado) + "</docZip>";
}

}  // namespace apoio
