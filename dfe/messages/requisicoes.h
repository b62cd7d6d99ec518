#pragma once
// The SEFAZ NF-e requests: consSitNFe, inutNFe (with its Id and its read-back),
// consReciNFe, consStatServ, ConsCad and admCscNFCe. Each service fills one object and
// puts its text into the SOAP body. Every request but consReciNFe is one line without
// blanks between elements; the root declares the NF-e namespace and carries versao.
// Values are written as given, escaped for XML, and checked by no one here.
#include <filesystem>
#include <string>
#include <string_view>

#include "dfe/messages/respostas.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_nfe.h"
#include "nfe/gerador/gerador.h"
#include "nfe/xmlbase/xml_base.h"

// consSitNFe: the protocol consultation of one access key.
class TConsSitNFe {
 public:
  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  std::string chNFe;
  std::string Versao;

  std::string GerarXML() const;
  // The key from its first pair of digits on + "-ped-sit.xml".
  std::string ObterNomeArquivo() const;
};

// inutNFe: the invalidation of a range of note numbers (signed by the service).
class TinutNFe {
 public:
  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  int cUF = 0;
  int ano = 0;
  std::string CNPJ;
  int modelo = 0;
  int serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  std::string xJust;
  std::string Versao;
  TRetInutNFe RetInutNFe;
  TSignature signature;
  std::string XML;  // the text last read back

  const std::string& ID() const { return FIDInutilizacao; }
  void SetID(std::string_view valor) { FIDInutilizacao = valor; }

  // Computes ID and turns a four-digit ano into two digits, in the object itself.
  std::string GerarXML();
  // ID from its first pair of digits on + "-ped-inu.xml".
  std::string ObterNomeArquivo() const;

  // Reads back a signed inutNFe or a ProcInutNFe (with its answer into RetInutNFe);
  // false on any failure, with what was read before kept.
  bool LerXMLFromString(std::string_view TextoXML);
  bool LerXML(const std::filesystem::path& CaminhoArquivo);

 private:
  std::string FIDInutilizacao;
};

// consReci + group tag (consReciNFe): the receipt poll, through the string generator,
// whose options set the layout.
class TConsReciDFe {
 public:
  // NameSpace is the complete declaration text (xmlns="...").
  TConsReciDFe(std::string_view Versao, std::string_view tagGrupoMsg, std::string_view NameSpace);

  TGerador Gerador;
  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  std::string nRec;

  // True when the generator recorded no alert; the text is in
  // Gerador.ArquivoFormatoXML and is produced even with alerts.
  bool GerarXML();
  // The digits of nRec + "-ped-rec.xml".
  std::string ObterNomeArquivo() const;

 private:
  std::string FVersao;
  std::string FNameSpace;
  std::string FtagGrupoMsg;
};

// consStatServ + group tag: the service status.
class TConsStatServ {
 public:
  TConsStatServ(std::string_view Versao, std::string_view NameSpace, std::string_view tagGrupoMsg,
                bool GerarcUF);

  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  int cUF = 0;

  std::string GerarXML() const;
  // The local date and time as yyyymmddhhnnss + "-ped-sta.xml".
  std::string ObterNomeArquivo() const;

 private:
  std::string FVersao;
  std::string FNameSpace;
  std::string FtagGrupoMsg;
  bool FGerarcUF;
};

// ConsCad: the taxpayer register; one identifier is sent, IE before CNPJ before CPF.
class TConsCad {
 public:
  std::string UF;
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  std::string Versao;

  std::string GerarXML() const;
};

// admCscNFCe: the NFC-e CSC administration.
class TAdmCSCNFCe {
 public:
  std::string Versao;
  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  TpcnIndOperacao indOP = TpcnIndOperacao::ioConsultaCSC;
  std::string raizCNPJ;
  int idCsc = 0;
  std::string codigoCsc;

  std::string GerarXML() const;
  // The local date and time as yyyymmddhhnnss + "-ped-csc.xml".
  std::string ObterNomeArquivo() const;
};
