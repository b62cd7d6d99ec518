#pragma once
// Base of the libxml2-based document writers. AddNode is the typed element writer:
// it formats a value by its field type, checks occurrence and size, records an
// alert line for every broken rule and hands back the element to attach, or
// nothing. Writers never raise for bad content; the caller reads ListaDeAlertas.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/conversao/conversao_dfe.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xmlbase/variant.h"
#include "nfe/xmlbase/xml_base.h"

class TDUDeXmlWriterOptions {
 public:
  TDUDeXmlWriterOptions();
  virtual ~TDUDeXmlWriterOptions() = default;

  char DecimalChar = '.';
  bool SomenteValidar = false;  // check and record alerts only; AddNode creates nothing
  bool RetirarEspacos = true;
  bool RetirarAcentos = true;
  bool IdentarXML = false;      // for subclasses; the base writer does not read it
  bool SuprimirDecimais = false;
  // %TAGNIVEL% stays in the line as written: this writer keeps no path of groups.
  std::string FormatoAlerta;
  std::string QuebraLinha = ";";
};

class TDUDeXmlWriter {
 public:
  TDUDeXmlWriter();
  virtual ~TDUDeXmlWriter();
  TDUDeXmlWriter(const TDUDeXmlWriter&) = delete;
  TDUDeXmlWriter& operator=(const TDUDeXmlWriter&) = delete;

  std::vector<std::string> ListaDeAlertas;
  std::string PrefixoPadrao;  // prefix of every element made by CreateElement

  TDUDeXmlDocument& Document() { return *FDocument; }
  const TDUDeXmlDocument& Document() const { return *FDocument; }
  // The options object, made by CreateOptions of the actual class on first use.
  TDUDeXmlWriterOptions& Opcoes();

  virtual TDUDeXmlNode* CreateElement(std::string_view nome, std::string_view ns = "", std::string_view prefixo = "");
  // The element for one typed field, unattached, or nullptr: for a negative
  // occurrence (nothing checked either), an optional empty value, or SomenteValidar.
  virtual TDUDeXmlNode* AddNode(TDUDeTipoCampo tipo, std::string_view id, std::string_view tag, std::int16_t minimo,
                                std::int16_t maximo, std::int16_t ocorrencia, const Variant& valor,
                                std::string_view descricao = "", bool parse_texto = true,
                                std::string_view atributo = "");
  virtual bool GerarXml() = 0;
  virtual std::string ObterNomeArquivo() const { return {}; }

  TDUDeXmlNode* AddNodeCNPJCPF(std::string_view id_cnpj, std::string_view id_cpf, std::string_view numero,
                               bool obrigatorio = true, bool preencher_zeros = true);
  TDUDeXmlNode* AddNodeCNPJ(std::string_view id, std::string_view cnpj, int codigo_pais, bool obrigatorio);
  void wAlerta(std::string_view id, std::string_view tag, std::string_view descricao, std::string_view alerta);
  // A new Signature element tree in the XML-DSig namespace, unattached.
  TDUDeXmlNode* GerarSignature(const TSignature& signature);

 protected:
  virtual std::unique_ptr<TDUDeXmlWriterOptions> CreateOptions() = 0;

 private:
  std::unique_ptr<TDUDeXmlDocument> FDocument;
  std::unique_ptr<TDUDeXmlWriterOptions> FOpcoes;
};

class TDUDeXmlReader {
 public:
  TDUDeXmlReader();
  virtual ~TDUDeXmlReader();
  TDUDeXmlReader(const TDUDeXmlReader&) = delete;
  TDUDeXmlReader& operator=(const TDUDeXmlReader&) = delete;

  std::string Arquivo;  // the XML text to read

  TDUDeXmlDocument& Document() { return *FDocument; }

  // Reads Arquivo into the subclass's model (clearing Document first).
  virtual bool LerXml() = 0;

  // The file's lines joined by CR LF with a final line break, bytes not decoded;
  // raises base::Exception when the file cannot be read.
  bool CarregarArquivo(const std::filesystem::path& caminho);
  bool CarregarArquivo(std::istream& stream);

  static Variant ObterConteudo(TDUDeXmlNode* node, TDUDeTipoCampo tipo) {
    return DUDeXmlBase::ObterConteudoTag(node, tipo);
  }
  static std::string ObterCNPJCPF(TDUDeXmlNode* node) { return DUDeXmlBase::LerCNPJCPF(node); }

 private:
  std::unique_ptr<TDUDeXmlDocument> FDocument;
};
