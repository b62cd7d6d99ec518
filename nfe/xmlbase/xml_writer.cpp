/*
 * Builds typed elements for document writers. AddNode formats a value by its field type, records
 * alert lines through wAlerta and returns an unattached element, and the CNPJ and CPF helpers are
 * built on top of it. The options are created lazily by the subclass, and SomenteValidar keeps the
 * alerts while creating nothing. GerarSignature builds a fixed XML-DSig tree, and the reader side
 * only loads raw text into Arquivo.
 */
#include "nfe/xmlbase/xml_writer.h"

#include <iterator>

#include "base/files.h"
#include "base/text.h"
#include "nfe/util/dfe_util.h"
#include "nfe/xmlbase/campo.h"
#include "nfe/xmlbase/signature_ids.h"

using namespace DUDeXmlBase;

TDUDeXmlWriterOptions::TDUDeXmlWriterOptions() : FormatoAlerta(kFormatoAlertaPadrao) {}

TDUDeXmlWriter::TDUDeXmlWriter() : FDocument(std::make_unique<TDUDeXmlDocument>()) {
  // XML_SAVE_NO_EMPTY makes libxml2 write an empty element as a start and end tag pair instead of
  // a self-closing tag. The XML declaration is left out.
  FDocument->SetSaveOptions(XML_SAVE_NO_DECL | XML_SAVE_NO_EMPTY);
}

TDUDeXmlWriter::~TDUDeXmlWriter() = default;

TDUDeXmlWriterOptions& TDUDeXmlWriter::Opcoes() {
  // Created on first use because a call to the virtual CreateOptions from the base constructor
  // would not reach the subclass.
  if (!FOpcoes) FOpcoes = CreateOptions();
  return *FOpcoes;
}

TDUDeXmlNode* TDUDeXmlWriter::CreateElement(std::string_view nome, std::string_view ns, std::string_view prefixo) {
  // The prefix is joined into the element's name text, independently of the prefixo argument
  // passed on.
  const std::string nome_final = PrefixoPadrao.empty() ? std::string(nome) : PrefixoPadrao + ":" + std::string(nome);
  return FDocument->CreateElement(nome_final, ns, prefixo);
}

TDUDeXmlNode* TDUDeXmlWriter::AddNode(TDUDeTipoCampo tipo, std::string_view id_bruto, std::string_view tag_bruta,
                                      std::int16_t minimo, std::int16_t maximo, std::int16_t ocorrencia,
                                      const Variant& valor, std::string_view descricao, bool parse_texto,
                                      std::string_view atributo_bruto) {
  // A negative occurrence skips everything, alerts included.
  if (ocorrencia < 0) return nullptr;
  TDUDeXmlWriterOptions& opcoes = Opcoes();
  const std::string id = base::Trim(id_bruto);
  const std::string tag = base::Trim(tag_bruta);
  const std::string atributo = base::Trim(atributo_bruto);

  const CampoFormatado campo = FormatarCampo(tipo, valor, minimo, maximo, ocorrencia, opcoes.DecimalChar,
                                             opcoes.SuprimirDecimais, EstiloCampo::Documento);
  if (campo.conteudo_invalido) wAlerta(id, tag, descricao, kMsgConteudoInvalido);
  // Alerts are recorded before the SomenteValidar check, so validating alone fills ListaDeAlertas
  // the same way writing does.
  wAlerta(id, tag, descricao, EscolherAlerta(campo, valor, ocorrencia, EstiloCampo::Documento));

  if (opcoes.SomenteValidar) return nullptr;
  TDUDeXmlNode* elemento = nullptr;
  if (campo.vazio) {
    // An empty value still yields an element only when its occurrence is exactly 1. Any other
    // occurrence produces nothing.
    if (ocorrencia != 1) return nullptr;
    elemento = CreateElement(tag);
  } else {
    elemento = CreateElement(tag);
    const std::string texto =
        parse_texto ? FiltrarTextoXML(opcoes.RetirarEspacos, campo.conteudo, opcoes.RetirarAcentos, true,
                                      opcoes.QuebraLinha)
                    : campo.conteudo;
    // Filtering can leave nothing, and then the element stays without content.
    if (!texto.empty()) elemento->SetContent(texto);
  }
  if (!atributo.empty()) {
    // The attribute text is split at the first '=', so " versao = 4.00 " gives the name "versao"
    // and the value "4.00". Without '=', the whole text is the name and the value is empty.
    const std::size_t igual = atributo.find('=');
    const std::string nome = base::Trim(atributo.substr(0, igual));
    const std::string conteudo = igual == std::string::npos ? std::string() : base::Trim(atributo.substr(igual + 1));
    elemento->SetAttribute(nome, conteudo);
  }
  return elemento;
}

TDUDeXmlNode* TDUDeXmlWriter::AddNodeCNPJCPF(std::string_view id_cnpj, std::string_view id_cpf,
                                             std::string_view numero, bool obrigatorio, bool preencher_zeros) {
  const DocumentoCNPJCPF d =
      PrepararCNPJCPF(DUDeDFeUtil::CNPJCPFNormalizado(numero), obrigatorio, preencher_zeros);
  const std::int16_t ocorrencia = obrigatorio ? 1 : 0;
  TDUDeXmlNode* elemento = nullptr;
  // A CPF always has its check digits verified, and a CNPJ only when PrepararCNPJCPF set conferir.
  if (d.cpf) {
    elemento = AddNode(TDUDeTipoCampo::tcStr, id_cpf, "CPF", 0, 11, ocorrencia, d.numero);
    if (!DUDeDFeUtil::ConferirCPF(d.numero)) wAlerta(id_cpf, "CPF", "CPF", kMsgConteudoInvalido);
  } else {
    elemento = AddNode(TDUDeTipoCampo::tcStr, id_cnpj, "CNPJ", 0, 14, ocorrencia, d.numero);
    if (d.conferir && !DUDeDFeUtil::ConferirCNPJ(d.numero)) wAlerta(id_cnpj, "CNPJ", "CNPJ", kMsgConteudoInvalido);
  }
  // The size alert carries both ids joined by '-', so ids "C02" and "C02a" give "C02-C02a".
  if (d.tamanho_invalido)
    wAlerta(std::string(id_cnpj) + "-" + std::string(id_cpf), "CNPJ-CPF", "CNPJ/CPF", kMsgConteudoInvalido);
  return elemento;
}

TDUDeXmlNode* TDUDeXmlWriter::AddNodeCNPJ(std::string_view id, std::string_view cnpj, int codigo_pais,
                                          bool obrigatorio) {
  // For any other country code, an empty CNPJ element with occurrence 1 is asked for, whatever
  // cnpj and obrigatorio hold.
  if (codigo_pais != 1058) return AddNode(TDUDeTipoCampo::tcStr, id, "CNPJ", 0, 0, 1, std::string());
  const std::string n = DUDeDFeUtil::CNPJCPFNormalizado(cnpj);
  TDUDeXmlNode* elemento =
      AddNode(DUDeXmlBase::TipoCampoCNPJ(n), id, "CNPJ", 14, 14, obrigatorio ? 1 : 0, n, "CNPJ(MF)");
  if (!DUDeDFeUtil::ConferirCNPJ(n)) wAlerta(id, "CNPJ", "CNPJ(MF)", kMsgConteudoInvalido);
  return elemento;
}

void TDUDeXmlWriter::wAlerta(std::string_view id, std::string_view tag, std::string_view descricao,
                             std::string_view alerta) {
  const std::string linha = FormatarAlerta(Opcoes().FormatoAlerta, id, tag, descricao, alerta);
  // Lines the formatter returns empty are not kept.
  if (!linha.empty()) ListaDeAlertas.push_back(linha);
}

TDUDeXmlNode* TDUDeXmlWriter::GerarSignature(const TSignature& signature) {
  // Made through the document directly, so PrefixoPadrao is not applied. The children are added in
  // the order the XML-DSig schema fixes, and an empty value leaves its element without content.
  TDUDeXmlNode* raiz = FDocument->CreateElement("Signature", xmldsig::kNamespace);
  auto algoritmo = [](TDUDeXmlNode* pai, std::string_view nome, std::string_view uri) {
    pai->AddChild(nome)->SetAttribute("Algorithm", uri);
  };
  auto texto = [](TDUDeXmlNode* pai, std::string_view nome, std::string_view valor) {
    TDUDeXmlNode* n = pai->AddChild(nome);
    if (!valor.empty()) n->SetContent(valor);
  };
  TDUDeXmlNode* signed_info = raiz->AddChild("SignedInfo");
  algoritmo(signed_info, "CanonicalizationMethod", xmldsig::kC14N);
  algoritmo(signed_info, "SignatureMethod", xmldsig::kRsaSha1);
  TDUDeXmlNode* reference = signed_info->AddChild("Reference");
  reference->SetAttribute("URI", signature.URI);
  TDUDeXmlNode* transforms = reference->AddChild("Transforms");
  algoritmo(transforms, "Transform", xmldsig::kEnveloped);
  algoritmo(transforms, "Transform", xmldsig::kC14N);
  algoritmo(reference, "DigestMethod", xmldsig::kSha1);
  texto(reference, "DigestValue", signature.DigestValue);
  texto(raiz, "SignatureValue", signature.SignatureValue);
  texto(raiz->AddChild("KeyInfo")->AddChild("X509Data"), "X509Certificate", signature.X509Certificate);
  return raiz;
}

TDUDeXmlReader::TDUDeXmlReader() : FDocument(std::make_unique<TDUDeXmlDocument>()) {}

TDUDeXmlReader::~TDUDeXmlReader() = default;

bool TDUDeXmlReader::CarregarArquivo(const std::filesystem::path& caminho) {
  // The path form normalises the lines to CR LF, while the stream form below keeps the bytes
  // exactly as read.
  Arquivo = base::CrlfLines(base::ReadFileBytes(caminho));
  return true;
}

bool TDUDeXmlReader::CarregarArquivo(std::istream& stream) {
  Arquivo.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  return true;
}
