#pragma once
// The two messages of the national DF-e distribution: the request distDFeInt (the
// documents after an NSU, one NSU, or one access key) and the answer retDistDFeInt,
// whose docZip elements carry compressed documents. Each document is decoded,
// decompressed, classified by its root element and summarised, and gets a file name
// under the download folders of the component that owns the reader.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/object_list.h"
#include "dfe/messages/cabecalho.h"
#include "dfe/messages/compactacao.h"
#include "dfe/messages/eventos.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/tipo_evento.h"

class TDUDeXmlNode;

// What the answer reader needs of the DF-e component that owns it: the file settings
// (whether to save, the download folders) and the file writer. The component
// implements it; a reader without owner names no folder and saves nothing.
class IDistribuicaoDFeOwner {
 public:
  virtual ~IDistribuicaoDFeOwner() = default;
  // Arquivos.Salvar.
  virtual bool SalvarArquivos() const = 0;
  // Arquivos.GetPathDownload: the folder of a document summary or document.
  virtual std::string GetPathDownload(std::string_view xNome, std::string_view CNPJ, std::string_view IE,
                                      base::TDateTime Data) = 0;
  // Arquivos.GetPathDownloadEvento: the folder of an event.
  virtual std::string GetPathDownloadEvento(TDUDeTipoEvento tipoEvento, std::string_view xNome,
                                            std::string_view CNPJ, std::string_view IE, base::TDateTime Data) = 0;
  // The component's Gravar: writes the XML under that name; true when written.
  virtual bool Gravar(std::string_view NomeArquivo, std::string_view ConteudoXML, std::string_view Pasta,
                      bool ConteudoEhUTF8) = 0;
};

// distDFeInt: the request.
class TDistDFeInt {
 public:
  // NameSpace is the complete declaration text (xmlns="..."); tagGrupoMsg the
  // wrapper element ("" for none); the two key tags name the key query.
  TDistDFeInt(std::string_view Versao, std::string_view NameSpace, std::string_view tagGrupoMsg,
              std::string_view tagconsChDFe, std::string_view tagchDFe, bool GerarcUFAutor);

  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  int cUFAutor = 0;
  std::string CNPJCPF;
  std::string ultNSU;
  std::string NSU;
  std::string Chave;

  // One NSU, else one key, else the documents after ultNSU.
  std::string GerarXML() const;
  // The local date and time as yyyymmddhhnnss + "-con-dist-dfe.xml".
  std::string ObterNomeArquivo() const;

 private:
  std::string FpVersao;
  std::string FpNameSpace;
  std::string FptagGrupoMsg;
  std::string FptagconsChDFe;
  std::string FptagchDFe;
  bool FpGerarcUFAutor;
};

// The summary of a document (resNFe, or read from a full nfeProc).
struct TresDFe {
  std::string chDFe;
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  base::TDateTime dhEmi = 0;
  TTipoNFe tpNF = TTipoNFe::tnEntrada;
  base::Currency vNF;
  std::string digVal;
  base::TDateTime dhRecbto = 0;
  std::string nProt;
  TSituacaoDFe cSitDFe = TSituacaoDFe::snAutorizado;
};

// The summary of an event (resEvento).
struct TresEvento {
  int cOrgao = 0;
  std::string CNPJCPF;
  std::string chDFe;
  base::TDateTime dhEvento = 0;
  TDUDeTipoEvento tpEvento = TDUDeTipoEvento::teNaoMapeado;
  int nSeqEvento = 0;
  std::string xEvento;
  base::TDateTime dhRecbto = 0;
  std::string nProt;
};

struct TDetEventoCTe {
  std::string chCTe;
  TModal modal = TModal::mdRodoviario;
  base::TDateTime dhEmi = 0;
  std::string nProt;
  base::TDateTime dhRecbto = 0;
};

struct TDetEventoEmit {
  std::string CNPJ;
  std::string IE;
  std::string xNome;
};

struct TitensAverbadosCollectionItem {
  base::TDateTime dhEmbarque = 0;
  base::TDateTime dhAverbacao = 0;
  std::string nDue;
  int nItem = 0;
  int nItemDue = 0;
  double qItem = 0;
  int motAlteracao = 0;
};
using TitensAverbadosCollection = base::OwningList<TitensAverbadosCollectionItem>;

struct TprocEvento_DetEvento {
  std::string versao;
  std::string descEvento;
  std::string nProt;
  std::string xJust;
  std::string xCorrecao;
  int tpAutor = 0;
  std::string verAplic;
  TDetEventoCTe CTe;
  TDetEventoEmit emit;
  TitensAverbadosCollection itensAverbados;
};

// The registration of a distributed event: a retEvento's infEvento, read as the answer
// to an event batch is (its key, of whatever kind, in chNFe).
using TprocEvento_RetInfEvento = TRetInfEvento;

// A full event with its registration (procEventoNFe).
struct TprocEvento {
  std::string Id;
  int cOrgao = 0;
  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  std::string CNPJ;
  std::string chDFe;
  base::TDateTime dhEvento = 0;
  TDUDeTipoEvento tpEvento = TDUDeTipoEvento::teNaoMapeado;
  int nSeqEvento = 0;
  std::string verEvento;
  TprocEvento_DetEvento detEvento;
  TprocEvento_RetInfEvento RetinfEvento;
};

// One docZip of the answer.
struct TdocZipCollectionItem {
  std::string NSU;
  TSchemaDFe schema = TSchemaDFe::schresNFe;
  std::string SchemaTexto;  // the schema attribute as received
  std::string InfZip;       // the Base64 text as received
  TresDFe resDFe;
  TresEvento resEvento;
  TprocEvento procEvento;
  // The decoded document with an XML declaration in front; "" when the item could
  // not be read or its document is of a kind this reader does not know.
  std::string XML;
  std::string NomeArq;  // folder / file name
  // Why the item could not be read (unknown schema, damaged or oversized data, a
  // page grown past its cap, a document that does not parse); "" when it was read.
  // Such an item keeps its NSU, its schema and the Base64 text as received and
  // nothing else, so the caller can report it and ask for that NSU again.
  std::string Erro;

  bool Ilegivel() const { return !Erro.empty(); }
};
using TdocZipCollection = base::OwningList<TdocZipCollectionItem>;

// A page holds at most 50 documents, none of them near SEFAZ's 500 KB limit of a
// batch; all of a page's documents together decompress to far less than this.
inline constexpr std::size_t kTamanhoMaximoPaginaPadrao = 32u * 1024u * 1024u;
// Within those 500 KB a note holds a few hundred items of some hundred nodes each
// (elements, attributes, texts), a few tens of thousands in all. A parser holds each in
// over a hundred bytes, so a document of many more, however few bytes it compresses to
// (a megabyte of empty elements gzips to a few kilobytes), is an unreadable item, not
// parsed.
inline constexpr std::size_t kNosMaximosDoDocumento = 128u * 1024u;

// retDistDFeInt: the answer (no cUF: it reads as 0).
class TRetDistDFeInt : public TCabecalhoResposta {
 public:
  // Dono may be nullptr; tpDFe is the document kind word ("NFe").
  TRetDistDFeInt(IDistribuicaoDFeOwner* Dono, std::string_view tpDFe);

  base::TDateTime dhResp = 0;
  std::string ultNSU;  // as written; a read that returned true holds digits only here
  std::string maxNSU;
  TdocZipCollection docZip;
  // The last decoded document, or the whole answer when there was none.
  std::string XML;
  std::string XmlRetorno;
  // Largest decompressed document accepted; a larger one makes its item unreadable.
  std::size_t TamanhoMaximoDocumento = DFeCompactacao::kTamanhoMaximoPadrao;
  // Largest decompressed size of a page's documents together: a page of small
  // archives, each under the document's cap, must not fill the memory. A document
  // that would pass it is an unreadable item; the ones after it that fit are read.
  std::size_t TamanhoMaximoPagina = kTamanhoMaximoPaginaPadrao;

  // Reads XmlRetorno; never raises. False when it is empty or does not parse, or
  // when ultNSU or maxNSU is not a number (the page cannot be trusted to move the
  // query on). A docZip that cannot be read fails on its own (see Erro) and the read
  // goes on with the next ones.
  bool LerXml();
  // Reads the file and, when the owner saves files, writes each read document under
  // its NomeArq. Raises EDUDeDFeException "Arquivo: <path> não encontrado." for a
  // missing file.
  bool LerXMLFromFile(const std::filesystem::path& CaminhoArquivo, std::string_view tpDFe);
  void CarregarArquivo(const std::filesystem::path& CaminhoArquivo);

  // The folder and the file name of one item; names keep only letters and digits
  // of what comes from the answer.
  std::string GerarPathDistribuicao(const TdocZipCollectionItem& Item) const;
  // The same folder for the date given instead of the document's own.
  std::string GerarPathDistribuicao(const TdocZipCollectionItem& Item, base::TDateTime Data) const;
  std::string GerarNomeArquivo(const TdocZipCollectionItem& Item) const;

 private:
  // Reads one docZip whose document may decompress to at most limite bytes; the
  // number of bytes it decompressed to.
  std::size_t LerItem(const TDUDeXmlNode* zip, TdocZipCollectionItem& item, std::size_t limite);
  void LerResumoDFe(const TDUDeXmlNode* raiz, TresDFe& res) const;
  void LerResumoEvento(const TDUDeXmlNode* raiz, TresEvento& res) const;
  void LerDocumento(const TDUDeXmlNode* raiz, TresDFe& res) const;
  // The registration it keeps is a part of the document, among `partes`.
  bool LerEvento(const TDUDeXmlNode* raiz, TprocEvento& proc, DFeLeitura::TPartesGuardadas& partes) const;

  IDistribuicaoDFeOwner* FOwner;
  std::string FptpDFe;
};
