#pragma once
// The authorisation protocol of one DF-e (the fields of an infProt) and the processed
// document built from the document and its protocol (nfeProc for an NF-e).
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "nfe/conversao/conversao_dfe.h"

// What a copy of a processed document takes: the paths, Id, the protocol fields and
// both texts.
struct TProcDFeDados {
  std::string PathDFe;             // file of the document
  std::string PathRetConsReciDFe;  // file of a receipt answer
  std::string PathRetConsSitDFe;   // file of a consultation answer
  std::string Id;
  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  bool tpAmbInformado = false;  // a protocol read named "1" or "2": see TCabecalhoResposta
  std::string verAplic;
  std::string chDFe;
  base::TDateTime dhRecbto = 0;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  int cMsg = 0;
  std::string xMsg;
  std::string XML_DFe;   // the document text (input or gathered)
  std::string XML_prot;  // the protocol element text (input or built)
};

class TProcDFe : public TProcDFeDados {
 public:
  // Version written on the group and protocol elements, the complete namespace
  // declaration of the group (xmlns="..."), the group element ("nfeProc") and the
  // document kind word ("NFe": document element, "prot" + it, "ch" + it).
  TProcDFe(std::string_view VersaoGrupo, std::string_view NameSpace, std::string_view tagGrupo,
           std::string_view tagDFe);

  // The processed document, or "" when it cannot be built. When XML_DFe and XML_prot
  // are both empty they are gathered first from PathDFe and an answer file, or the
  // protocol from the fields. Raises base::Exception "Arquivo não encontrado" for a
  // missing file and "Numero da chave da DFe:Nenhum valor informado" for a document
  // without key.
  std::string GerarXML();

  // Copies the paths, Id, the protocol fields and both texts; the construction
  // values stay.
  void Assign(const TProcDFe& Source) { static_cast<TProcDFeDados&>(*this) = Source; }

  const std::string& Versao() const { return FpVersao; }

 private:
  std::string ProtocoloDoRecibo();
  std::string ProtocoloDaSituacao(const std::string& resposta);
  std::string ProtocoloDosCampos() const;
  std::string ElementoDocumento() const;

  std::string FpVersao;
  std::string FpNameSpace;
  std::string FptagGrupo;
  std::string FptagDFe;
};
