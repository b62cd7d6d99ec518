#pragma once
// The records that carry the local database's companies and notes through the
// application, the enumerations of the application layer, and the texts that the
// local database and the queue messages store for them.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/datetime.h"

namespace app {

enum class TNFCeAmbiente : std::uint8_t { taProducao = 0, taHomologacao = 1 };

enum class TNFCeSituacaoNotaEletronica : std::uint8_t {
  snEmAberto,
  snEmProcessamento,
  snAutorizada,
  snEmCancelamento,
  snCancelada,
  snErro,
  snContingencia,
  snDenegada,
  snInutilizada,
};

// Which dead-letter table an operation uses.
enum class TOstrelTipoMensagem : std::uint8_t { tmLocal = 0, tmCloud = 1 };

// One company of the local database; all text, empty by default.
struct TOstrelModeloEmpresa {
  std::string Id;  // GUID text, lower case without braces once read
  std::string Nome;
  std::string NomeFantasia;
  std::string NumDocumento;  // CNPJ
  std::string InscricaoEstadual;
  std::string UF;
  std::string CscHomId;
  std::string CscHomCodigo;
  std::string CscProdId;
  std::string CscProdCodigo;
  std::string CertificadoSenha;
};

// One issued NFC-e as the local database and the services see it.
struct TOstrelModeloNotaEletronica {
  std::string IdEmpresa;
  std::string NumeroRP;
  std::string Serie;
  double NumeroNota = 0;
  double ValorTotal = 0;
  base::TDateTime DataEmissao = 0;  // local time
  TNFCeSituacaoNotaEletronica Situacao = TNFCeSituacaoNotaEletronica::snEmAberto;
  std::string ChaveEletronica;
  TNFCeAmbiente Ambiente = TNFCeAmbiente::taProducao;
  std::string ChaveContingencia;
  std::string PathXml;
  std::string PathXmlEnvio;
  std::string PathXmlContingencia;
  std::string Protocolo;
  bool Cancelada = false;    // filled from the ERP only
  bool Inutilizada = false;  // filled from the ERP only
  std::string FormaEmissao;  // "OFFLINE" for contingency issues
  std::int32_t Status = 0;   // last SEFAZ status code
};

// The situation's stored text ("AUTORIZADA" ...).
std::string SituacaoNotaEletronicaToStr(TNFCeSituacaoNotaEletronica value);
// Sets `value` to the situation whose text equals `text` exactly; leaves it
// unchanged when none does.
void StrToSituacaoNotaEletronica(TNFCeSituacaoNotaEletronica& value, std::string_view text);

// "PRODUCAO" for production, "HOMOLOGACAO" for anything else.
std::string AmbienteToStr(TNFCeAmbiente value);
// Production only for exactly "PRODUCAO".
TNFCeAmbiente StrToAmbiente(std::string_view text);
// Reads the identifier form of queue messages: production for "taProducao" in any case.
TNFCeAmbiente EnumNameToAmbiente(std::string_view text);
// The identifier texts of the enumerations ("taProducao", "snAutorizada"), as the
// queue and dead-letter messages write them.
std::string AmbienteEnumName(TNFCeAmbiente value);
std::string SituacaoEnumName(TNFCeSituacaoNotaEletronica value);

// An id the way the program keeps and compares it: the emitter's GUID text without
// its braces, in ASCII lower case.
std::string IdNormalizado(std::string_view id);

// The dead-letter table of the kind.
std::string TipoMensagemToTabela(TOstrelTipoMensagem value);

}  // namespace app
