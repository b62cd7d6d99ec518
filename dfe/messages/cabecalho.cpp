/*
 * Fills the common answer header from named-field readers, so the substring reader and the
 * parsed-document reader share one routine; the node overload only wraps its node lookups into a
 * TCamposResposta and delegates.
 */
#include "dfe/messages/cabecalho.h"

#include <utility>

#include "dfe/messages/leitura.h"

void TCabecalhoResposta::LerCabecalho(std::string versaoLida, const TCamposResposta& campos,
                                      TLeituraAmbiente ambiente) {
  versao = std::move(versaoLida);
  const std::string ambienteTexto = campos.Texto("tpAmb");
  switch (ambiente) {
    case TLeituraAmbiente::Estrito:
      tpAmb = DFeLeitura::AmbienteEstrito(ambienteTexto);
      // AmbienteEstrito either yields one of the two environments or raises, so reaching this line
      // means tpAmb was named.
      tpAmbInformado = true;
      break;
    case TLeituraAmbiente::SeInformado:
      // An absent tpAmb leaves both tpAmb and tpAmbInformado as they were, where Leniente would
      // reset them.
      if (ambienteTexto.empty()) break;
      tpAmb = DFeLeitura::AmbienteLeniente(ambienteTexto);
      tpAmbInformado = DFeLeitura::AmbienteInformado(ambienteTexto);
      break;
    case TLeituraAmbiente::Leniente:
      tpAmb = DFeLeitura::AmbienteLeniente(ambienteTexto);
      tpAmbInformado = DFeLeitura::AmbienteInformado(ambienteTexto);
      break;
  }
  verAplic = campos.Texto("verAplic");
  cStat = campos.Inteiro("cStat");
  xMotivo = campos.Texto("xMotivo");
  cUF = campos.Inteiro("cUF");
}

void TCabecalhoResposta::LerCabecalho(const TDUDeXmlNode* raiz, const TDUDeXmlNode* campos,
                                      TLeituraAmbiente ambiente) {
  LerCabecalho(DFeLeitura::Atributo(raiz, "versao"),
               {[campos](std::string_view nome) { return DFeLeitura::Texto(campos, nome); },
                [campos](std::string_view nome) { return DFeLeitura::Inteiro(campos, nome); }},
               ambiente);
}
