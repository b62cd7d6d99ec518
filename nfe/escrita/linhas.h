/*
 * Declares, as constexpr `Linha` values, the type, size limits, occurrence, alert ID and
 * description of each NF-e element the writer knows, grouped in namespaces that follow the XML
 * groups. The namespaces let one tag such as cUF, nLote, xTexto or vIBS have several rows with
 * different IDs or sizes without clashing C++ names. The one-letter aliases keep each row on one
 * line. `Taxa` builds the rows that carry the rate flag. `Endereco` builds the four address tables
 * from their IDs plus the few sizes that differ. `LinhasPisCofins` and `LinhasST` bundle the rows
 * of taxes that share one shape, so one builder can take either bundle. The header holds only
 * compile-time data, with no shared mutable state and no call order, and takes `Linha` and
 * `TDUDeTipoCampo` from emissor.h.
 */
#pragma once
// The element rows of the NF-e layout: for every element the writer writes, its tag,
// the layout ID that alerts carry, its field type, minimum and maximum size, its
// occurrence (1 always written, 0 left out when empty) and the description alerts
// quote. Builders pick rows from here and add only the value and the conditions.
//
// Rows marked Taxa() take the layout's rate format; those of one element that several
// groups share are written once (the ICMS catalogue) and narrowed where a group
// differs.
#include "nfe/escrita/emissor.h"

namespace nfe_escrita::linhas {

// Short aliases for the `TDUDeTipoCampo` values the rows use: S is tcStr, Es tcEsp, In tcInt, Dt
// tcDat and Hr tcHor. Being inline constexpr, each alias and each row below has one definition
// shared by every translation unit that includes this header.
inline constexpr TDUDeTipoCampo S = TDUDeTipoCampo::tcStr;
inline constexpr TDUDeTipoCampo Es = TDUDeTipoCampo::tcEsp;
inline constexpr TDUDeTipoCampo In = TDUDeTipoCampo::tcInt;
inline constexpr TDUDeTipoCampo Dt = TDUDeTipoCampo::tcDat;
inline constexpr TDUDeTipoCampo Hr = TDUDeTipoCampo::tcHor;
// D2, D3, D4 and D10 alias tcDe2, tcDe3, tcDe4 and tcDe10. For example, in prod the total vProd
// uses D2, the quantity qCom uses D4 and the unit value vUnCom uses D10.
inline constexpr TDUDeTipoCampo D2 = TDUDeTipoCampo::tcDe2;
inline constexpr TDUDeTipoCampo D3 = TDUDeTipoCampo::tcDe3;
inline constexpr TDUDeTipoCampo D4 = TDUDeTipoCampo::tcDe4;
inline constexpr TDUDeTipoCampo D10 = TDUDeTipoCampo::tcDe10;

// A rate row: the type and sizes are the layout's (see Linha::taxa).
constexpr Linha Taxa(const char* tag, const char* id, int occ, const char* desc) {
  // Fixes the type to D4 and the size to 1..7, and sets the trailing flag to true. For example,
  // `Taxa("pICMS", "N16", 1, ...)` gives `Linha{"pICMS", "N16", D4, 1, 7, 1, ..., true}`. `occ`
  // comes in as int and is cast to int8 explicitly, because braced initialisation rejects a
  // narrowing conversion from a non-constant int.
  return Linha{tag, id, D4, 1, 7, static_cast<std::int8_t>(occ), desc, true};
}

// The text ends with "Máximo " and a trailing space, so anything appended after it follows that
// space.
inline constexpr const char* kMsgOcorrencias = "Número de ocorrências maior que o máximo permitido - Máximo ";

// ---- infNFeSupl ------------------------------------------------------------------------
namespace supl {
// The QR-Code text must be 60 to 1000 characters and has occurrence 1. urlChave is bounded to
// 21..85.
inline constexpr Linha qrCode{"qrCode", "ZX02", S, 60, 1000, 1, "Texto com o QR-Code impresso no DANFE NFC-e."};
inline constexpr Linha urlChave{"urlChave", "ZX03", S, 21, 85, 1,
                                "URL de consulta por chave de acesso a ser impressa no DANFE NFC-e"};
}  // namespace supl

// ---- ide -------------------------------------------------------------------------------
namespace ide {
// The numeric identification fields use In with equal minimum and maximum where the width is
// fixed: cUF 2, cNF 8, mod 2, cMunFG 7, cDV 1. serie and nNF allow 1..3 and 1..9.
inline constexpr Linha cUF{"cUF", "B02", In, 2, 2, 1, "Código IBGE da UF"};
inline constexpr Linha cNF{"cNF", "B03", In, 8, 8, 1, "Código Numérico que compõe a Chave de Acesso"};
inline constexpr Linha natOp{"natOp", "B04", S, 1, 60, 1, "Descrição da Natureza da Operação"};
inline constexpr Linha indPag{"indPag", "B05", S, 1, 1, 1, "Indicador da forma de pagamento"};
inline constexpr Linha mod{"mod", "B06", In, 2, 2, 1, "Código do Modelo do Documento Fiscal"};
inline constexpr Linha serie{"serie", "B07", In, 1, 3, 1, "Série do Documento Fiscal"};
inline constexpr Linha nNF{"nNF", "B08", In, 1, 9, 1, "Número do Documento Fiscal"};
// dEmi, dSaiEnt and hSaiEnt split date and time into Dt and Hr rows of 10 and 8. dhEmi and
// dhSaiEnt carry date and time as one 25-character S value under the same IDs B09 and B10, so the
// two forms are alternative rows for one layout slot.
inline constexpr Linha dEmi{"dEmi", "B09", Dt, 10, 10, 1, "Data de emissão do Documento Fiscal"};
// Occurrence 0, so when there is no value the exit date is left out. The same holds for hSaiEnt,
// dhSaiEnt and dPrevEntrega.
inline constexpr Linha dSaiEnt{"dSaiEnt", "B10", Dt, 10, 10, 0, "Data de Saída ou da Entrada da Mercadoria/Produto"};
inline constexpr Linha hSaiEnt{"hSaiEnt", "B10a", Hr, 8, 8, 0, "Hora de Saída ou da Entrada da Mercadoria/Produto"};
inline constexpr Linha dhEmi{"dhEmi", "B09", S, 25, 25, 1, "Data e Hora de emissão do Documento Fiscal"};
inline constexpr Linha dhSaiEnt{"dhSaiEnt", "B10", S, 25, 25, 0,
                                "Data e Hora de Saída ou da Entrada da Mercadoria/Produto"};
// This row reuses ID B09, so an alert from it carries the same ID as dEmi and dhEmi. The tag and
// description are what tell it apart.
inline constexpr Linha dPrevEntrega{"dPrevEntrega", "B09", Dt, 10, 10, 0,
                                    "Data da previsão de entrega ou disponibilização do bem"};
inline constexpr Linha tpNF{"tpNF", "B11", S, 1, 1, 1, "Tipo do Documento Fiscal"};
inline constexpr Linha idDest{"idDest", "B11a", S, 1, 1, 1, "Identificador de Local de destino da operação"};
inline constexpr Linha cMunFG{"cMunFG", "B12", In, 7, 7, 1, "Código do Município de Ocorrência do Fato Gerador"};
// An optional 7-digit municipality code, unlike cMunFG, which has occurrence 1.
inline constexpr Linha cMunFGIBS{"cMunFGIBS", "B12a", In, 7, 7, 0, "Código do Município de consumo"};
inline constexpr Linha tpImp{"tpImp", "B21", S, 1, 1, 1, "Formato de Impressão do DANFE"};
inline constexpr Linha tpEmis{"tpEmis", "B22", S, 1, 1, 1, "Forma de Emissão da NF-e"};
inline constexpr Linha cDV{"cDV", "B23", In, 1, 1, 1, "Digito Verificador da Chave de Acesso da NF-e"};
inline constexpr Linha tpAmb{"tpAmb", "B24", S, 1, 1, 1, "Identificação do Ambiente"};
inline constexpr Linha finNFe{"finNFe", "B25", S, 1, 1, 1, "Finalidade de emissão da NF-e"};
// The debit and credit note types are both fixed at two characters and optional. Each has its own
// tag, so a builder picks the row that matches finNFe.
inline constexpr Linha tpNFDebito{"tpNFDebito", "B25a", S, 2, 2, 0, "Tipo de Nota de Débito"};
inline constexpr Linha tpNFCredito{"tpNFCredito", "B25b", S, 2, 2, 0, "Tipo de Nota de Crédito"};
inline constexpr Linha indFinal{"indFinal", "B25a", S, 1, 1, 1, "Indica operação com consumidor final"};
inline constexpr Linha indPres{"indPres", "B25b", S, 1, 1, 1,
                               "Indicador de presença do comprador no estabelecimento comercial no momento da oepração"};
// indIntermed has occurrence 0 while indFinal and indPres have 1, so only this indicator drops out
// when empty.
inline constexpr Linha indIntermed{"indIntermed", "B25b", S, 1, 1, 0, "Indicador de intermediador/marketplace"};
inline constexpr Linha procEmi{"procEmi", "B26", S, 1, 1, 1, "Processo de emissão da NF-e"};
// Free text of 1..20 characters that is written whenever the group is built.
inline constexpr Linha verProc{"verProc", "B27", S, 1, 20, 1, "Versão do Processo de emissão da NF-e"};
// dhCont uses the same 25-character S form as dhEmi. Both contingency rows have occurrence 1, so
// once a builder reaches them they are written even when empty.
inline constexpr Linha dhCont{"dhCont", "B28", S, 25, 25, 1, "Data e Hora da entrada em contingência"};
inline constexpr Linha xJust{"xJust", "B29", S, 1, 256, 1, "Justificativa da entrada em contingência"};
}  // namespace ide

namespace nfref {
// Access keys use Es with size 44..44, so only a value of exactly 44 characters fits. refNFeSig
// and refCTe take the same shape.
inline constexpr Linha refNFe{"refNFe", "B13", Es, 44, 44, 1, "Chave de acesso das NF-e referenciadas"};
inline constexpr Linha refNFeSig{"refNFeSig", "B13", Es, 44, 44, 1,
                                 "Chave de acesso das NF-e referenciadas com código numérico zerado"};
// The nf_ and nfp_ prefixes exist only to keep the C++ names distinct. The tag strings stay "cUF",
// "AAMM", "mod" and so on, so several groups write the same element name with their own IDs.
inline constexpr Linha nf_cUF{"cUF", "B15", In, 2, 2, 1, "Código da UF do emitente do Documento Fiscal"};
inline constexpr Linha nf_AAMM{"AAMM", "B16", Es, 4, 4, 1, "Ano e Mês de emissão da NF-e"};
inline constexpr Linha nf_mod{"mod", "B18", In, 2, 2, 1, "Modelo do Documento Fiscal"};
inline constexpr Linha nf_serie{"serie", "B19", In, 1, 3, 1, "Série do Documento Fiscal"};
inline constexpr Linha nf_nNF{"nNF", "B20", In, 1, 9, 1, "Número do Documento Fiscal"};
// The nfp_ rows match the nf_ rows in shape, except that they add IE (1..14) and use the
// B20b..B20h ID range.
inline constexpr Linha nfp_cUF{"cUF", "B20b", In, 2, 2, 1, "Código da UF do emitente do Documento Fiscal"};
inline constexpr Linha nfp_AAMM{"AAMM", "B20c", Es, 4, 4, 1, "Ano e Mês de emissão da NF-e"};
inline constexpr Linha nfp_IE{"IE", "B20f", S, 1, 14, 1, "Inscrição Estadual"};
inline constexpr Linha nfp_mod{"mod", "B20f", In, 2, 2, 1, "Modelo do Documento Fiscal"};
inline constexpr Linha nfp_serie{"serie", "B20g", In, 1, 3, 1, "Série do Documento Fiscal"};
inline constexpr Linha nfp_nNF{"nNF", "B20h", In, 1, 9, 1, "Número do Documento Fiscal"};
inline constexpr Linha refCTe{"refCTe", "B20i", Es, 44, 44, 1, "Chave de acesso do CT-e referenciado"};
// ecf_mod is typed S while nf_mod and nfp_mod are typed In, so a builder must pass this model code
// as text.
inline constexpr Linha ecf_mod{"mod", "B20k", S, 2, 2, 1, "Modelo do Documento Fiscal"};
// nECF and nCOO are In with fixed widths of 3 and 6 digits.
inline constexpr Linha ecf_nECF{"nECF", "B20l", In, 3, 3, 1, "Número de ordem sequencial do ECF"};
inline constexpr Linha ecf_nCOO{"nCOO", "B20m", In, 6, 6, 1, "Número do Contador de Ordem de Operação - COO"};
}  // namespace nfref

// ---- emit, avulsa, dest ----------------------------------------------------------------
namespace emit {
// The issuer's name needs at least 2 characters. The trade name xFant allows 1 and has occurrence
// 0, so an empty trade name is omitted.
inline constexpr Linha xNome{"xNome", "C03", S, 2, 60, 1, "Razão Social ou Nome do emitente"};
inline constexpr Linha xFant{"xFant", "C04", S, 1, 60, 0, "Nome fantasia"};
// Minimum 0 with occurrence 1: the element is written even when the value is empty, and an empty
// value still meets the minimum size. IEST, by contrast, needs 2..14 and is omitted when empty.
inline constexpr Linha IE{"IE", "C17", S, 0, 14, 1, "Inscrição Estadual"};
inline constexpr Linha IEST{"IEST", "C18", S, 2, 14, 0, "IE do Substituto Tributário"};
inline constexpr Linha IM{"IM", "C19", S, 1, 15, 0, "Inscrição Municipal"};
// CNAE is a fixed 7-character string with occurrence 0. CRT is a single required character.
inline constexpr Linha CNAE{"CNAE", "C20", S, 7, 7, 0, "CNAE fiscal"};
inline constexpr Linha CRT{"CRT", "C21", S, 1, 1, 1, "Código de Regime Tributário"};
}  // namespace emit

// The address rows of enderEmit, enderDest, retirada and entrega; IDs and a few sizes
// differ, the rest is shared. A row with a null tag does not exist in that address.
struct LinhasEndereco {
  // These are bare layout IDs for the CNPJ and CPF of retirada and entrega. No row with tag or
  // size is built for them here, and they are null in enderEmit and enderDest.
  const char* id_cnpj;
  const char* id_cpf;
  // Only xNome, email and IE get a null tag when their ID is null. The other rows always carry
  // their tag, even though only the ID varies.
  Linha xNome, xLgr, nro, xCpl, xBairro, cMun, xMun, UF, CEP, cPais, xPais, fone, email, IE;
};

// Builds one address table from its IDs and the sizes that differ between addresses. Each int
// parameter sets a minimum size or an occurrence: min_bairro for xBairro, occ_cep for CEP,
// min_pais for cPais, min_xpais for xPais. Everything else is fixed here: xLgr 2..60, nro 1..60,
// cMun In 1..7, UF 2..2, CEP In 8..8, fone 6..14, IE 2..14.
constexpr LinhasEndereco Endereco(const char* c, const char* cpf, const char* xNome, const char* xLgr,
                                  const char* nro, const char* xCpl, const char* xBairro, int min_bairro,
                                  const char* cMun, const char* xMun, const char* UF, const char* CEP, int occ_cep,
                                  const char* cPais, int min_pais, const char* xPais, int min_xpais,
                                  const char* fone, const char* email, const char* IE) {
  // Fields are filled in declaration order, so the arguments map one to one onto `LinhasEndereco`.
  // The casts to int16 and int8 are needed because braced initialisation rejects narrowing from
  // the int parameters.
  return LinhasEndereco{
      c,
      cpf,
      Linha{xNome ? "xNome" : nullptr, xNome, S, 2, 60, 0, "Razão Social ou Nome"},
      Linha{"xLgr", xLgr, S, 2, 60, 1, "Logradouro"},
      Linha{"nro", nro, S, 1, 60, 1, "Número"},
      Linha{"xCpl", xCpl, S, 1, 60, 0, "Complemento"},
      Linha{"xBairro", xBairro, S, static_cast<std::int16_t>(min_bairro), 60, 1, "Bairro"},
      Linha{"cMun", cMun, In, 1, 7, 1, "Código do município"},
      Linha{"xMun", xMun, S, 2, 60, 1, "Nome do município"},
      Linha{"UF", UF, S, 2, 2, 1, "Sigla da UF"},
      Linha{"CEP", CEP, In, 8, 8, static_cast<std::int8_t>(occ_cep), "Código do CEP"},
      Linha{"cPais", cPais, In, static_cast<std::int16_t>(min_pais), 4, 0, "Código do País"},
      Linha{"xPais", xPais, S, static_cast<std::int16_t>(min_xpais), 60, 0, "Nome do País"},
      Linha{"fone", fone, S, 6, 14, 0, "Telefone"},
      Linha{email ? "email" : nullptr, email, S, 1, 60, 0, "Endereço de e-mail"},
      Linha{IE ? "IE" : nullptr, IE, S, 2, 14, 0, "Inscrição Estadual"},
  };
}

// Has no CNPJ, CPF, xNome, email or IE rows, so those tags are null. xBairro needs 2 characters,
// CEP has occurrence 1, cPais needs 4 digits and xPais 1 character. The IDs run C06 to C16.
inline constexpr LinhasEndereco enderEmit = Endereco(nullptr, nullptr, nullptr, "C06", "C07", "C08", "C09", 2, "C10",
                                                     "C11", "C12", "C13", 1, "C14", 4, "C15", 1, "C16", nullptr,
                                                     nullptr);
// Differs from enderEmit in its sizes: xBairro needs only 1 character, CEP has occurrence 0 and is
// omitted when empty, and cPais and xPais both need 2. The IDs run E06 to E16.
inline constexpr LinhasEndereco enderDest = Endereco(nullptr, nullptr, nullptr, "E06", "E07", "E08", "E09", 1, "E10",
                                                     "E11", "E12", "E13", 0, "E14", 2, "E15", 2, "E16", nullptr,
                                                     nullptr);
// retirada and entrega fill every ID, so all rows here have tags, including xNome (F02b), email
// and IE. Both use min_bairro 2, occ_cep 0, min_pais 1 and min_xpais 2, and differ only in the F
// versus G ID range.
inline constexpr LinhasEndereco retirada = Endereco("F02", "F02a", "F02b", "F03", "F04", "F05", "F06", 2, "F07", "F08",
                                                    "F09", "F10", 0, "F11", 1, "F12", 2, "F13", "F14", "F15");
inline constexpr LinhasEndereco entrega = Endereco("G02", "G02a", "G02b", "G03", "G04", "G05", "G06", 2, "G07", "G08",
                                                   "G09", "G10", 0, "G11", 1, "G12", 2, "G13", "G14", "G15");

namespace avulsa {
// CNPJ is a fixed 14-character string. The DAR rows (nDAR, dEmi, vDAR, dPag) have occurrence 0,
// while the agency, agent, UF and repEmi rows have occurrence 1.
inline constexpr Linha CNPJ{"CNPJ", "D02", S, 14, 14, 1, "CNPJ do Órgão emissor"};
inline constexpr Linha xOrgao{"xOrgao", "D03", S, 1, 60, 1, "Órgão emitente"};
inline constexpr Linha matr{"matr", "D04", S, 1, 60, 1, "Matrícula do agente do Fisco"};
inline constexpr Linha xAgente{"xAgente", "D05", S, 1, 60, 1, "Nome do agente do Fisco"};
inline constexpr Linha fone{"fone", "D06", S, 6, 14, 0, "Telefone"};
inline constexpr Linha UF{"UF", "D07", S, 2, 2, 1, "Sigla da UF"};
inline constexpr Linha nDAR{"nDAR", "D08", S, 1, 60, 0, "Número do Documento de Arrecadação de Receita"};
inline constexpr Linha dEmi{"dEmi", "D09", Dt, 10, 10, 0, "Data de emissão do DAR"};
inline constexpr Linha vDAR{"vDAR", "D10", D2, 1, 15, 0, "Valor Total constante no DAR"};
inline constexpr Linha repEmi{"repEmi", "D11", S, 1, 60, 1, "Repartição Fiscal emitente"};
inline constexpr Linha dPag{"dPag", "D12", Dt, 10, 10, 0, "Data de pagamento do DAR"};
}  // namespace avulsa

namespace dest {
// Minimum 0 with occurrence 1, so the element is written even for an empty foreign identification.
inline constexpr Linha idEstrangeiro{"idEstrangeiro", "E03a", S, 0, 20, 1,
                                     "Identificação do destinatário no caso de comprador estrangeiro"};
inline constexpr Linha xNome{"xNome", "E04", S, 2, 60, 1, "Razão Social ou nome do destinatário"};
// A single-character indicator that is always written. dest::IE, like emit::IE, accepts an empty
// value.
inline constexpr Linha indIEDest{"indIEDest", "E16a", S, 1, 1, 1, "Indicador da IE do destinatário"};
inline constexpr Linha IE{"IE", "E17", S, 0, 14, 1, "Inscrição Estadual"};
// The SUFRAMA registration accepts 8 or 9 characters and is left out when empty. IM and email are
// likewise optional.
inline constexpr Linha ISUF{"ISUF", "E18", S, 8, 9, 0, "Inscrição na SUFRAMA"};
inline constexpr Linha IM{"IM", "E18a", S, 1, 15, 0, "Inscrição Municipal do tomador do serviço"};
inline constexpr Linha email{"email", "E19", S, 1, 60, 0, "Email"};
}  // namespace dest

namespace agro {
// The agro rows give no description, so they take whatever `Linha` holds for the fields left out.
inline constexpr Linha nReceituario{"nReceituario", "ZF03", S, 1, 30, 1};
inline constexpr Linha CPFRespTec{"CPFRespTec", "ZF03a", S, 1, 11, 1};
// tpGuia and UFGuia accept an empty value (minimum 0) but have occurrence 1. serieGuia has minimum
// 1 with occurrence 0, so it drops out when empty.
inline constexpr Linha tpGuia{"tpGuia", "ZF06", S, 0, 1, 1};
inline constexpr Linha UFGuia{"UFGuia", "ZF05", S, 0, 2, 1};
inline constexpr Linha serieGuia{"serieGuia", "ZF07", S, 1, 9, 0};
inline constexpr Linha nGuia{"nGuia", "ZF08", In, 1, 9, 1};
}  // namespace agro

// ---- det and prod ----------------------------------------------------------------------
namespace det {
// infAdProd and vItem share ID V01. The text allows 500 characters and the value uses D2, and both
// are left out when empty.
inline constexpr Linha infAdProd{"infAdProd", "V01", S, 1, 500, 0, "Informações Adicionais do Produto"};
inline constexpr Linha vItem{"vItem", "V01", D2, 1, 15, 0, "Valor total do Item"};
}  // namespace det

namespace prod {
inline constexpr Linha cProd{"cProd", "I02", S, 1, 60, 1, "Código do produto ou serviço"};
// Minimum 0 with occurrence 1: cEAN, like cEANTrib, is written even when empty. The non-GTIN codes
// cBarra and cBarraTrib need 3..30 characters and are optional.
inline constexpr Linha cEAN{"cEAN", "I03", S, 0, 14, 1, "Código de Barra do Item"};
inline constexpr Linha cBarra{"cBarra", "I03a", S, 3, 30, 0, "Código de barras diferente do padrão GTIN"};
inline constexpr Linha xProd{"xProd", "I04", S, 1, 120, 1, "Descrição do produto ou serviço"};
// NCM accepts 2..8 characters. NVE is fixed at 6 and optional.
inline constexpr Linha NCM{"NCM", "I05", S, 2, 8, 1, "Código NCM"};
inline constexpr Linha NVE{"NVE", "I05a", S, 6, 6, 0, "Nomenclatura de Valor aduaneiro e Estatístico"};
// Both CEST rows carry the tag "CEST". CEST_antigo uses ID I05w with occurrence 0, while CEST uses
// I05c with occurrence 1, so a builder picks the row for the layout it writes.
inline constexpr Linha CEST_antigo{"CEST", "I05w", S, 7, 7, 0, "Código Especificador da Substituição Tributária"};
inline constexpr Linha CEST{"CEST", "I05c", S, 7, 7, 1, "Código Especificador da Substituição Tributária"};
inline constexpr Linha indEscala{"indEscala", "I05d", S, 1, 1, 0, "Indicador de Produção em escala relevante"};
inline constexpr Linha CNPJFab{"CNPJFab", "I05e", S, 14, 14, 0, "CNPJ do Fabricante da Mercadoria"};
inline constexpr Linha cBenef{"cBenef", "I05f", S, 8, 10, 0, "Código de Benefício Fiscal na UF aplicado ao item"};
// tpCredPresIBSZFM and EXTIPI share ID I06. Both are optional.
inline constexpr Linha tpCredPresIBSZFM{"tpCredPresIBSZFM", "I06", S, 1, 1, 0,
                                        "Classificação para subapuração do IBS na ZFM"};
inline constexpr Linha EXTIPI{"EXTIPI", "I06", S, 2, 3, 0, "Código EX TIPI"};
// CFOP is Es with exactly 4 characters. ret_CFOP in transp has the same shape under X16.
inline constexpr Linha CFOP{"CFOP", "I08", Es, 4, 4, 1, "Código Fiscal de Operações e Prestações"};
inline constexpr Linha uCom{"uCom", "I09", S, 1, 6, 1, "Unidade Comercial"};
// The commercial and taxable quantities and values accept a minimum size of 0 but have occurrence
// 1, so a zero or empty value is still written. qCom and qTrib are D4 up to 15, and vUnCom and
// vUnTrib are D10 up to 21.
inline constexpr Linha qCom{"qCom", "I10", D4, 0, 15, 1, "Quantidade Comercial"};
inline constexpr Linha vUnCom{"vUnCom", "I10a", D10, 0, 21, 1, "Valor Unitário de Comercialização"};
inline constexpr Linha vProd{"vProd", "I11", D2, 0, 15, 1, "Valor Total Bruto dos Produtos ou Serviços"};
inline constexpr Linha cEANTrib{"cEANTrib", "I12", S, 0, 14, 1, "Código de Barra do Item Tributação"};
inline constexpr Linha cBarraTrib{"cBarraTrib", "I12a", S, 3, 30, 0,
                                  "Código de barras da unidade tributável diferente do padrão GTIN"};
inline constexpr Linha uTrib{"uTrib", "I13", S, 1, 6, 1, "Unidade Tributável"};
inline constexpr Linha qTrib{"qTrib", "I14", D4, 0, 15, 1, "Quantidade Tributável"};
inline constexpr Linha vUnTrib{"vUnTrib", "I14a", D10, 0, 21, 1, "Valor Unitário de tributação"};
// vFrete, vSeg, vDesc and vOutro are D2 with occurrence 0 and are omitted when empty.
inline constexpr Linha vFrete{"vFrete", "I15", D2, 0, 15, 0, "Valor Total do Frete"};
inline constexpr Linha vSeg{"vSeg", "I16", D2, 0, 15, 0, "Valor Total do Seguro"};
inline constexpr Linha vDesc{"vDesc", "I17", D2, 0, 15, 0, "Valor do Desconto"};
inline constexpr Linha vOutro{"vOutro", "I17a", D2, 0, 15, 0, "Outras despesas acessórias"};
// indTot and indBemMovelUsado are single-character rows with occurrence 1.
inline constexpr Linha indTot{"indTot", "I17b", S, 1, 1, 1,
                              "Indica se valor do Item (vProd) entra no valor total da NF-e"};
inline constexpr Linha indBemMovelUsado{"indBemMovelUsado", "I17c", S, 1, 1, 1,
                                        "Indicador de fornecimento de bem móvel usado"};
// xPed (1..15) and nItemPed (1..6) are optional.
inline constexpr Linha xPed{"xPed", "I30", S, 1, 15, 0, "Número do Pedido de Compra"};
inline constexpr Linha nItemPed{"nItemPed", "I31", S, 1, 6, 0, "Item do Pedido de Compra"};
// nFCI needs exactly 36 characters and is optional. nRECOPI needs exactly 20.
inline constexpr Linha nFCI{"nFCI", "I70", S, 36, 36, 0, "Número de controle da FCI - Ficha de Conteúdo de Importação"};
inline constexpr Linha nRECOPI{"nRECOPI", "L109", S, 20, 20, 0, "Número do RECOPI"};
}  // namespace prod

namespace di {
// The rows of the import declaration group. The dates use Dt with 10 characters, and UFDesemb and
// tpViaTransp are fixed at 2.
inline constexpr Linha nDI{"nDI", "I19", S, 1, 15, 1, "Numero do Documento de Importação"};
inline constexpr Linha dDI{"dDI", "I20", Dt, 10, 10, 1, "Data de registro da DI/DSI/DA"};
inline constexpr Linha xLocDesemb{"xLocDesemb", "I21", S, 1, 60, 1, "Local de desembaraço"};
inline constexpr Linha UFDesemb{"UFDesemb", "I22", S, 2, 2, 1, "Sigla da UF onde ocorreu o Desembaraço Aduaneiro"};
inline constexpr Linha dDesemb{"dDesemb", "I23", Dt, 10, 10, 1, "Data do Desembaraço Aduaneiro"};
inline constexpr Linha tpViaTransp{"tpViaTransp", "I23a", S, 2, 2, 1, "Via de transporte internacional"};
// vAFRMM and UFTerceiro have occurrence 0 within the import group, unlike the surrounding rows.
inline constexpr Linha vAFRMM{"vAFRMM", "I23b", D2, 0, 15, 0, "Valor da AFRMM"};
inline constexpr Linha tpIntermedio{"tpIntermedio", "I23c", S, 1, 1, 1, "Forma de importação quanto a intermediação"};
inline constexpr Linha UFTerceiro{"UFTerceiro", "I23e", S, 2, 2, 0, "Sigla da UF do adquirente ou do encomendante"};
inline constexpr Linha cExportador{"cExportador", "I24", S, 1, 60, 1, "Código do exportador"};
// nAdicao is optional while nSeqAdic is required. Both are In with 1..3 digits.
inline constexpr Linha nAdicao{"nAdicao", "I26", In, 1, 3, 0, "Número da Adição"};
inline constexpr Linha nSeqAdic{"nSeqAdic", "I27", In, 1, 3, 1, "Número seqüencial do item dentro da Adição"};
inline constexpr Linha cFabricante{"cFabricante", "I28", S, 1, 60, 1, "Código do fabricante estrangeiro"};
inline constexpr Linha vDescDI{"vDescDI", "I29", D2, 0, 15, 0, "Valor do desconto do item da DI – Adição"};
inline constexpr Linha nDraw{"nDraw", "I29a", S, 9, 20, 0, "Número do ato concessório de Drawback"};
}  // namespace di

namespace exporta_item {
// Uses the same tag and size as `di::nDraw` (9..20) but ID I51. The namespace keeps the two C++
// names apart.
inline constexpr Linha nDraw{"nDraw", "I51", S, 9, 20, 0, "Número do ato concessório de Drawback"};
inline constexpr Linha nRE{"nRE", "I53", S, 12, 12, 1, "Número do Registro de Exportação"};
// chNFe is an Es access key of exactly 44 characters. qExport uses D4 up to 15 with minimum 0.
inline constexpr Linha chNFe{"chNFe", "I54", Es, 44, 44, 1, "Chave de Acesso da NF-e recebida para exportação"};
inline constexpr Linha qExport{"qExport", "I55", D4, 0, 15, 1, "Quantidade do item realmente exportado"};
}  // namespace exporta_item

namespace rastro {
// rastro and med both define nLote, qLote, dFab and dVal with the same types and sizes. They
// differ in IDs (I81.. against K02..) and descriptions.
inline constexpr Linha nLote{"nLote", "I81", S, 1, 20, 1, "Número do Lote do produto"};
inline constexpr Linha qLote{"qLote", "I82", D3, 0, 11, 1, "Quantidade de produto no Lote"};
inline constexpr Linha dFab{"dFab", "I83", Dt, 10, 10, 1, "Data de fabricação/produção"};
inline constexpr Linha dVal{"dVal", "I84", Dt, 10, 10, 1, "Data de validade"};
inline constexpr Linha cAgreg{"cAgreg", "I85", S, 1, 20, 0, "Código de Agregação"};
}  // namespace rastro

namespace nff {
// cProdFisco is fixed at 14 characters. cOperNFF is Es with 1..5.
inline constexpr Linha cProdFisco{"cProdFisco", "I86", S, 14, 14, 1, "Código Fiscal do Produto"};
inline constexpr Linha cOperNFF{"cOperNFF", "I87", Es, 1, 5, 1,
                                "Código da operação selecionada na NFF e relacionada ao item"};
inline constexpr Linha xEmb{"xEmb", "I88", S, 1, 8, 1, "Embalagem do produto"};
// The package volume uses D3 with minimum 1, while rastro::qLote uses D3 with minimum 0.
inline constexpr Linha qVolEmb{"qVolEmb", "I89", D3, 1, 11, 1, "Volume do produto na embalagem"};
inline constexpr Linha uEmb{"uEmb", "I90", S, 1, 8, 1, "Unidade de Medida da Embalagem"};
}  // namespace nff

namespace veic {
// The vehicle rows all have occurrence 1, so each is written once the group is built.
inline constexpr Linha tpOp{"tpOp", "J02", S, 1, 1, 1, "Tipo da operação"};
inline constexpr Linha chassi{"chassi", "J03", S, 17, 17, 1, "Chassi do veículo"};
inline constexpr Linha cCor{"cCor", "J04", S, 1, 4, 1, "Cor"};
inline constexpr Linha xCor{"xCor", "J05", S, 1, 40, 1, "Descrição da Cor"};
inline constexpr Linha pot{"pot", "J06", S, 1, 4, 1, "Potência Motor (CV)"};
inline constexpr Linha cilin{"cilin", "J07", S, 4, 4, 1, "Cilindradas"};
// pesoL, pesoB, nSerie, nMotor, dist and most rows from anoMod onwards accept minimum 0, so an
// empty value passes the size check. chassi, by contrast, must be exactly 17 and CMT exactly 9.
inline constexpr Linha pesoL{"pesoL", "J08", S, 0, 9, 1, "Peso Líquido"};
inline constexpr Linha pesoB{"pesoB", "J09", S, 0, 9, 1, "Peso Bruto"};
inline constexpr Linha nSerie{"nSerie", "J10", S, 0, 9, 1, "Serial (série)"};
inline constexpr Linha tpComb{"tpComb", "J11", S, 1, 2, 1, "Tipo de combustível"};
inline constexpr Linha nMotor{"nMotor", "J12", S, 0, 21, 1, "Número de Motor"};
inline constexpr Linha CMT{"CMT", "J13", S, 9, 9, 1, "Capacidade Máxima de Tração"};
inline constexpr Linha dist{"dist", "J14", S, 0, 4, 1, "Distância entre eixos"};
// anoMod, anoFab, tpVeic, espVeic, lota and tpRest are In. The remaining vehicle codes are S even
// where they hold digits.
inline constexpr Linha anoMod{"anoMod", "J16", In, 0, 4, 1, "Ano Modelo de Fabricação"};
inline constexpr Linha anoFab{"anoFab", "J17", In, 0, 4, 1, "Ano de Fabricação"};
inline constexpr Linha tpPint{"tpPint", "J18", S, 0, 1, 1, "Tipo de Pintura"};
inline constexpr Linha tpVeic{"tpVeic", "J19", In, 0, 2, 1, "Tipo de Veículo"};
inline constexpr Linha espVeic{"espVeic", "J20", In, 0, 1, 1, "Espécie de Veículo"};
inline constexpr Linha VIN{"VIN", "J21", S, 0, 1, 1, "Condição do VIN"};
inline constexpr Linha condVeic{"condVeic", "J22", S, 0, 1, 1, "Condição do Veículo"};
inline constexpr Linha cMod{"cMod", "J23", S, 0, 6, 1, "Código Marca Modelo"};
inline constexpr Linha cCorDENATRAN{"cCorDENATRAN", "J24", S, 0, 2, 1, "Código da Cor"};
inline constexpr Linha lota{"lota", "J25", In, 1, 3, 1, "Capacidade máxima de lotação"};
inline constexpr Linha tpRest{"tpRest", "J26", In, 1, 1, 1, "Restrição"};
}  // namespace veic

namespace med {
// The ANVISA code accepts 6..13 characters. The exemption reason allows up to 255 and is optional.
inline constexpr Linha cProdANVISA{"cProdANVISA", "K01a", S, 6, 13, 1, "Código de Produto da ANVISA"};
inline constexpr Linha xMotivoIsencao{"xMotivoIsencao", "K01b", S, 1, 255, 0, "Motivo da isenção da ANVISA"};
inline constexpr Linha nLote{"nLote", "K02", S, 1, 20, 1, "Número do Lote de medicamentos ou de matérias-primas farmacêuticas"};
inline constexpr Linha qLote{"qLote", "K03", D3, 0, 11, 1, "Quantidade de produto no Lote de medicamentos ou de matérias-primas farmacêuticas"};
inline constexpr Linha dFab{"dFab", "K04", Dt, 10, 10, 1, "Data de fabricação"};
inline constexpr Linha dVal{"dVal", "K05", Dt, 10, 10, 1, "Data de validade"};
// vPMC is D2 with minimum 0 and occurrence 1.
inline constexpr Linha vPMC{"vPMC", "K06", D2, 0, 15, 1, "Preço máximo consumidor"};
}  // namespace med

namespace arma {
// tpArma is a single character. The serial numbers allow 1..15 and the description up to 256.
inline constexpr Linha tpArma{"tpArma", "L02", S, 1, 1, 1, "Indicador do tipo de arma de fogo"};
inline constexpr Linha nSerie{"nSerie", "L03", S, 1, 15, 1, "Número de série da arma"};
inline constexpr Linha nCano{"nCano", "L04", S, 1, 15, 1, "Número de série do cano"};
inline constexpr Linha descr{"descr", "L05", S, 1, 256, 1, "Descrição completa da arma"};
}  // namespace arma

namespace comb {
// cProdANP is In with exactly 9 digits. descANP allows 2..95 characters.
inline constexpr Linha cProdANP{"cProdANP", "L102", In, 9, 9, 1, "Código de produto da ANP"};
// pMixGN is D4 up to 6 with occurrence 0. It is written out directly, not through `Taxa`.
inline constexpr Linha pMixGN{"pMixGN", "L102a", D4, 0, 6, 0, "Percentual de Gás Natural para o produto GLP"};
inline constexpr Linha descANP{"descANP", "LA03", S, 2, 95, 1, "Descrição do produto conforme ANP"};
// pGLP, pGNn, pGNi, pBio and pOrig have the same D4 1..7 shape as `Taxa` but are written out
// directly, so they do not pass the trailing rate flag that `Taxa` sets.
inline constexpr Linha pGLP{"pGLP", "LA03a", D4, 1, 7, 1, "Percentual do GLP derivado do petróleo no produto GLP"};
inline constexpr Linha pGNn{"pGNn", "LA03b", D4, 1, 7, 1, "Percentual de Gás Natural Nacional – GLGNn para o produto GLP"};
inline constexpr Linha pGNi{"pGNi", "LA03c", D4, 1, 7, 1, "Percentual de Gás Natural Importado – GLGNi para o produto GLP"};
inline constexpr Linha vPart{"vPart", "LA03d", D2, 1, 15, 0, "Valor de partida"};
// CODIF is Es with minimum 0 and occurrence 1.
inline constexpr Linha CODIF{"CODIF", "L103", Es, 0, 21, 1, "Código de autorização / registro do CODIF"};
inline constexpr Linha qTemp{"qTemp", "L104", D4, 1, 16, 1, "Quantidade de combustível faturada à temperatura ambiente"};
inline constexpr Linha UFCons{"UFCons", "L120", S, 2, 2, 1, "Sigla da UF de consumo"};
inline constexpr Linha pBio{"pBio", "LA17", D4, 1, 7, 0, "Percentual do índice de mistura do Biodiesel"};
// The CIDE rows: qBCProd and vAliqProd are D4 (1..16 and 1..15), and vCIDE is D2.
inline constexpr Linha qBCProd{"qBCProd", "L106", D4, 1, 16, 1, "BC da CIDE"};
inline constexpr Linha vAliqProd{"vAliqProd", "L107", D4, 1, 15, 1, "Valor da alíquota da CIDE"};
inline constexpr Linha vCIDE{"vCIDE", "L108", D2, 1, 15, 1, "Valor da CIDE"};
// Nozzle and tank numbers are required In of 1..3 digits, while the pump number has occurrence 0.
// The meter readings vEncIni and vEncFin are D3.
inline constexpr Linha nBico{"nBico", "LA12", In, 1, 3, 1, "Número de identificação do bico utilizado no abastecimento"};
inline constexpr Linha nBomba{"nBomba", "LA13", In, 1, 3, 0, "Número de identificação da bomba ao qual o bico está interligado"};
inline constexpr Linha nTanque{"nTanque", "LA14", In, 1, 3, 1, "Número de identificação do tanque ao qual o bico está interligado"};
inline constexpr Linha vEncIni{"vEncIni", "LA15", D3, 1, 15, 1, "Valor do Encerrante no início do abastecimento"};
inline constexpr Linha vEncFin{"vEncFin", "LA16", D3, 1, 15, 1, "Valor do Encerrante no final do abastecimento"};
// indImport, cUFOrig and pOrig have no description, so alerts from them rely on whatever `Linha`
// holds for a missing one.
inline constexpr Linha indImport{"indImport", "LA19", S, 1, 1, 1};
inline constexpr Linha cUFOrig{"cUFOrig", "LA20", In, 2, 2, 1};
inline constexpr Linha pOrig{"pOrig", "LA21", D4, 1, 7, 1};
// The ICMS fuel-repass values vBCICMS through vICMSSTCons are required D2 rows of 1..15.
inline constexpr Linha vBCICMS{"vBCICMS", "L110", D2, 1, 15, 1, "BC do ICMS"};
inline constexpr Linha vICMS{"vICMS", "L111", D2, 1, 15, 1, "Valor do ICMS"};
inline constexpr Linha vBCICMSST{"vBCICMSST", "L112", D2, 1, 15, 1, "BC do ICMS ST retido"};
inline constexpr Linha vICMSST{"vICMSST", "L113", D2, 1, 15, 1, "Valor do ICMS ST retido"};
inline constexpr Linha vBCICMSSTDest{"vBCICMSSTDest", "L115", D2, 1, 15, 1, "BC do ICMS ST da UF de destino"};
inline constexpr Linha vICMSSTDest{"vICMSSTDest", "L116", D2, 1, 15, 1, "Valor do ICMS ST da UF de destino"};
inline constexpr Linha vBCICMSSTCons{"vBCICMSSTCons", "L118", D2, 1, 15, 1, "BC do ICMS ST da UF de consumo"};
inline constexpr Linha vICMSSTCons{"vICMSSTCons", "L119", D2, 1, 15, 1, "Valor do ICMS ST da UF de consumo"};
}  // namespace comb

// ---- ICMS ------------------------------------------------------------------------------
// The catalogue: every element with its usual ID and occurrence; the variants narrow
// the ID, the occurrence or the type where the layout says so.
namespace icms {
// orig is a single character and CST exactly 2.
inline constexpr Linha orig{"orig", "N11", S, 1, 1, 1, "Origem da mercadoria"};
inline constexpr Linha CST{"CST", "N12", S, 2, 2, 1, "Código da situação tributária "};
// CSOSN is fixed at 3 characters where CST is 2.
inline constexpr Linha CSOSN{"CSOSN", "N12a", S, 3, 3, 1, "Código de Situação da Operação – Simples Nacional"};
inline constexpr Linha modBC{"modBC", "N13", S, 1, 1, 1, "Modalidade de determinação da BC do ICMS"};
// The ICMS percentages pRedBC, pICMS, pDif, pFCP, pFCPDif, pICMSST, pFCPST, pBCOp, pST, pFCPSTRet,
// pRedBCEfet, pICMSEfet and pCredSN all come from `Taxa`, so they share D4 1..7 and the rate flag.
inline constexpr Linha pRedBC = Taxa("pRedBC", "N14", 1, "Percentual da Redução de BC");
// cBenefRBC accepts 8..10 characters and is optional.
inline constexpr Linha cBenefRBC{"cBenefRBC", "N14a", S, 8, 10, 0,
                                 "Código de Benefício Fiscal na UF aplicado ao item quando houver RBC."};
// The values in this group are D2 of 1..15 with occurrence 1 unless the row says otherwise.
inline constexpr Linha vBC{"vBC", "N15", D2, 1, 15, 1, "Valor da BC do ICMS"};
inline constexpr Linha pICMS = Taxa("pICMS", "N16", 1, "Alíquota do imposto");
inline constexpr Linha vICMSOp{"vICMSOp", "N16a", D2, 1, 15, 1, "Valor do ICMS"};
inline constexpr Linha pDif = Taxa("pDif", "N16b", 1, "Percentual do diferimento");
inline constexpr Linha vICMSDif{"vICMSDif", "N16c", D2, 1, 15, 1, "Valor do ICMS"};
inline constexpr Linha vICMS{"vICMS", "N17", D2, 1, 15, 1, "Valor do ICMS"};
inline constexpr Linha vBCFCP{"vBCFCP", "N17a", D2, 1, 15, 1, "Valor da Base de Cálculo do FCP"};
inline constexpr Linha pFCP =
    Taxa("pFCP", "N17b", 1, "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
inline constexpr Linha vFCP{"vFCP", "N17c", D2, 1, 15, 1,
                            "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"};
inline constexpr Linha pFCPDif = Taxa("pFCPDif", "N17d", 1,
                                      "Percentual do diferimento do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
inline constexpr Linha vFCPDif{"vFCPDif", "N17e", D2, 1, 15, 1,
                               "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP) diferido"};
// The one value in the FCP block with occurrence 0, so an empty effective FCP value is omitted.
inline constexpr Linha vFCPEfet{"vFCPEfet", "N17f", D2, 1, 15, 0,
                                "Valor efetivo do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"};
inline constexpr Linha modBCST{"modBCST", "N18", S, 1, 1, 1, "Modalidade de determinação da BC do ICMS ST"};
// pMVAST and pRedBCST pass 0 to `Taxa`, so these two rates are left out when empty while the other
// rates are written.
inline constexpr Linha pMVAST = Taxa("pMVAST", "N19", 0, "Percentual da margem de valor Adicionado do ICMS ST");
inline constexpr Linha pRedBCST = Taxa("pRedBCST", "N20", 0, "Percentual da Redução de BC do ICMS ST");
inline constexpr Linha vBCST{"vBCST", "N21", D2, 1, 15, 1, "Valor da BC do ICMS ST"};
inline constexpr Linha pICMSST = Taxa("pICMSST", "N22", 1, "Alíquota do imposto do ICMS ST");
inline constexpr Linha vICMSST{"vICMSST", "N23", D2, 1, 15, 1, "Valor do ICMS Substituição Tributaria"};
inline constexpr Linha vBCFCPST{"vBCFCPST", "N23a", D2, 1, 15, 1,
                                "Valor da Base de Cálculo do FCP por Substituição Tributária"};
inline constexpr Linha pFCPST = Taxa("pFCPST", "N23b", 1, "Percentual do FCP retido por Substituição Tributária");
inline constexpr Linha vFCPST{"vFCPST", "N23d", D2, 1, 15, 1, "Valor do FCP retido por Substituição Tributária"};
inline constexpr Linha pBCOp = Taxa("pBCOp", "N25", 1, "Percentual da BC operação própria");
// UFST is fixed at 2 characters.
inline constexpr Linha UFST{"UFST", "N24", S, 2, 2, 1, "UF para qual é devido o ICMS ST"};
inline constexpr Linha vBCSTRet{"vBCSTRet", "N26", D2, 1, 15, 1, "Valor da BC do ICMS ST Retido"};
inline constexpr Linha pST = Taxa("pST", "N26.1", 1, "Alíquota suportada pelo Consumidor Final");
inline constexpr Linha vICMSSubstituto{"vICMSSubstituto", "N26b", D2, 1, 15, 1, "Valor do ICMS Substituto"};
inline constexpr Linha vICMSSTRet{"vICMSSTRet", "N27", D2, 1, 15, 1, "Valor do ICMS Substituição Tributaria Retido"};
inline constexpr Linha vBCFCPSTRet{"vBCFCPSTRet", "N23a", D2, 1, 15, 1,
                                   "Valor da Base de Cálculo do FCP por Substituição Tributária"};
inline constexpr Linha pFCPSTRet =
    Taxa("pFCPSTRet", "N27b", 1, "Percentual do FCP retido anteriormente por Substituição Tributária");
inline constexpr Linha vFCPSTRet{"vFCPSTRet", "N27d", D2, 1, 15, 1, "Valor do FCP retido por Substituição Tributária"};
inline constexpr Linha vBCSTDest{"vBCSTDest", "N31", D2, 1, 15, 1, "BC do ICMS ST da UF de destino"};
inline constexpr Linha vICMSSTDest{"vICMSSTDest", "N32", D2, 1, 15, 1, "BC do ICMS ST da UF de destino"};
inline constexpr Linha pRedBCEfet = Taxa("pRedBCEfet", "N34", 1, "Percentual de redução da base de cálculo efetiva");
inline constexpr Linha vBCEfet{"vBCEfet", "N35", D2, 1, 15, 1, "Valor da base de cálculo efetiva"};
inline constexpr Linha pICMSEfet = Taxa("pICMSEfet", "N36", 1, "Alíquota do ICMS efetiva");
inline constexpr Linha vICMSEfet{"vICMSEfet", "N37", D2, 1, 15, 1, "Valor do ICMS efetivo"};
inline constexpr Linha vICMSDeson{"vICMSDeson", "N27a", D2, 1, 15, 1, "Valor do ICMS Desoneração"};
inline constexpr Linha motDesICMS{"motDesICMS", "N28", S, 1, 2, 1, "Motivo da desoneração do ICMS"};
inline constexpr Linha indDeduzDeson{"indDeduzDeson", "N28b", S, 1, 1, 0, ""};
inline constexpr Linha vICMSSTDeson{"vICMSSTDeson", "N33a", D2, 1, 15, 1, "Valor do ICMS- ST desonerado"};
inline constexpr Linha motDesICMSST{"motDesICMSST", "N33b", S, 1, 2, 1, "Motivo da desoneração do ICMS- ST"};
inline constexpr Linha pCredSN = Taxa("pCredSN", "N29", 1, "Alíquota aplicável de cálculo do crédito (Simples Nacional).");
// vCredICMSSN is D2 and required. Its description is split across two adjacent literals, which the
// compiler joins into one string.
inline constexpr Linha vCredICMSSN{"vCredICMSSN", "N30", D2, 1, 15, 1,
                                   "Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 "
                                   "(Simples Nacional)"};
// Single-phase taxation.
inline constexpr Linha qBCMono{"qBCMono", "N15", D4, 1, 15, 1, "Quantidade tributada"};
// The ad rem rates are D4 limited to 5 characters, not the 7 of `Taxa`. The quantities are D4 up
// to 15.
inline constexpr Linha adRemICMS{"adRemICMS", "N15", D4, 1, 5, 1, "Alíquota ad rem do imposto"};
inline constexpr Linha vICMSMono{"vICMSMono", "N17", D2, 1, 15, 1, "Valor do ICMS próprio"};
inline constexpr Linha qBCMonoReten{"qBCMonoReten", "N15", D4, 1, 15, 1, "Quantidade tributada sujeita a retenção"};
inline constexpr Linha adRemICMSReten{"adRemICMSReten", "N15", D4, 1, 5, 1, "Alíquota ad rem do imposto com retenção "};
inline constexpr Linha vICMSMonoReten{"vICMSMonoReten", "N17", D2, 1, 15, 1, "Valor do ICMS com retenção"};
// pRedAdRem is D2 of 1..5 rather than D4. motRedAdRem is one character.
inline constexpr Linha pRedAdRem{"pRedAdRem", "N15", D2, 1, 5, 1,
                                 "Percentual de redução do valor da alíquota adrem do ICMS"};
inline constexpr Linha motRedAdRem{"motRedAdRem", "N33b", S, 1, 1, 1, "Motivo da redução do adrem"};
// vICMSMonoOp, pDif53, vICMSMonoDif, qBCMonoDif and adRemICMSDif have occurrence 0, unlike the
// other single-phase rows, which are written even when empty.
inline constexpr Linha vICMSMonoOp{"vICMSMonoOp", "N15", D2, 1, 15, 0, "Valor do ICMS da operação"};
// pDif53 writes the tag "pDif" like icms::pDif, but as D4 of 1..5 with occurrence 0 and without
// the rate flag.
inline constexpr Linha pDif53{"pDif", "N15", D4, 1, 5, 0, "Percentual do diferimento"};
inline constexpr Linha vICMSMonoDif{"vICMSMonoDif", "N43", D2, 1, 15, 0, "Valor do ICMS diferido"};
inline constexpr Linha qBCMonoDif{"qBCMonoDif", "N43a", D4, 1, 15, 0, "Quantidade tributada diferida"};
inline constexpr Linha adRemICMSDif{"adRemICMSDif", "N43b", D4, 1, 5, 0, "Alíquota ad rem do imposto diferido"};
inline constexpr Linha qBCMonoRet{"qBCMonoRet", "N15", D4, 1, 15, 1, "Quantidade tributada retida anteriormente"};
inline constexpr Linha adRemICMSRet{"adRemICMSRet", "N15", D4, 1, 5, 1, "Alíquota ad rem do imposto retido anteriormente"};
inline constexpr Linha vICMSMonoRet{"vICMSMonoRet", "N17", D2, 1, 15, 1, "Valor do ICMS retido anteriormente"};
}  // namespace icms

// ---- other item taxes ------------------------------------------------------------------
namespace imposto {
// The approximate total of taxes is optional D2.
inline constexpr Linha vTotTrib{"vTotTrib", "M02", D2, 1, 15, 0, "Valor Aproximado Total de Tributos"};
}

namespace ipi {
// clEnq, CNPJProd, cSelo and qSelo have occurrence 0. cEnq is a fixed 3-character code with
// occurrence 1.
inline constexpr Linha clEnq{"clEnq", "O02", S, 1, 5, 0, "Classe de enquadramento do IPI para Cigarros e Bebidas"};
inline constexpr Linha CNPJProd{"CNPJProd", "O03", S, 14, 14, 0,
                                "CNPJ do produtor da mercadoria, quando diferente do emitente"};
inline constexpr Linha cSelo{"cSelo", "O04", S, 1, 60, 0, "Código do selo"};
// No short alias covers tcInt64, so the enum value is spelled out. transp::qVol does the same.
inline constexpr Linha qSelo{"qSelo", "O05", TDUDeTipoCampo::tcInt64, 1, 12, 0, "Quantidade de selo de controle"};
inline constexpr Linha cEnq{"cEnq", "O06", S, 3, 3, 1, "Código de Enquadramento Legal do IPI"};
inline constexpr Linha CST{"CST", "O09", S, 2, 2, 1, "Código da situação tributária "};
inline constexpr Linha vBC{"vBC", "O10", D2, 1, 15, 1, "Valor da BC do ICMS"};
// pIPI uses `Taxa`. The per-unit alternative is qUnid (D4 1..16) with vUnid (D4 1..15).
inline constexpr Linha pIPI = Taxa("pIPI", "O13", 1, "Alíquota do IPI");
inline constexpr Linha vIPI{"vIPI", "O14", D2, 1, 15, 1, "Valor do Imposto sobre Produtos Industrializados"};
inline constexpr Linha qUnid{"qUnid", "O11", D4, 1, 16, 1,
                             "Quantidade total na unidade padrão para tributação (somente para os produtos tributados "
                             "por unidade)"};
inline constexpr Linha vUnid{"vUnid", "O12", D4, 1, 15, 1, "Valor por Unidade Tributável"};
}  // namespace ipi

namespace ii {
// The import tax rows are all required D2 of 1..15.
inline constexpr Linha vBC{"vBC", "P02", D2, 1, 15, 1, "Valor da BC do ICMS"};
inline constexpr Linha vDespAdu{"vDespAdu", "P03", D2, 1, 15, 1, "Valor das despesas aduaneiras"};
inline constexpr Linha vII{"vII", "P04", D2, 1, 15, 1, "Valor do Imposto de Importação"};
inline constexpr Linha vIOF{"vIOF", "P04", D2, 1, 15, 1, "Valor do Imposto sobre operações Financeiras"};
}  // namespace ii

// PIS and COFINS share one shape; their rows differ in IDs and texts.
struct LinhasPisCofins {
  // Members are initialised in declaration order, so the rows of pis and cofins must be given as
  // CST, vBC, rate, value, qBCProd, vAliqProd, whatever the order of their IDs.
  Linha CST, vBC, aliquota, valor, qBCProd, vAliqProd;
  // The ID that alerts about the whole group use, as opposed to the IDs of individual rows.
  const char* id_alerta;
  // The tag of the group named for "other" cases: "PISOutr" or "COFINSOutr".
  const char* tag_outr;
  // The text for giving the percentage pair (vBC with the rate) together with the quantity pair
  // (qBCProd with vAliqProd).
  const char* msg_alerta;
};
// The PIS rows run Q06 to Q11 in member order. The rate comes from `Taxa` with tag pPIS.
inline constexpr LinhasPisCofins pis{
    Linha{"CST", "Q06", S, 2, 2, 1, "Código da situação tributária "},
    Linha{"vBC", "Q07", D2, 1, 15, 1, "Valor da BC do ICMS"},
    Taxa("pPIS", "Q08", 1, "Alíquota do PIS (em percentual)"),
    Linha{"vPIS", "Q09", D2, 1, 15, 1, "Valor do PIS"},
    Linha{"qBCProd", "Q10", D4, 1, 16, 1, "BC da CIDE"},
    Linha{"vAliqProd", "Q11", D4, 1, 15, 1, "Valor da alíquota (em reais)"},
    "Q05",
    "PISOutr",
    "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"};
// The rows follow member order, so the value vCOFINS (S11) comes before qBCProd (S09) and
// vAliqProd (S10) even though its ID is later.
inline constexpr LinhasPisCofins cofins{
    Linha{"CST", "S06", S, 2, 2, 1, "Código da situação tributária "},
    Linha{"vBC", "S07", D2, 1, 15, 1, "Valor da BC do ICMS"},
    Taxa("pCOFINS", "S08", 1, "Alíquota da COFINS (em percentual)"),
    Linha{"vCOFINS", "S11", D2, 1, 15, 1, "Valor do COFINS"},
    Linha{"qBCProd", "S09", D4, 1, 16, 1, "BC da CIDE"},
    Linha{"vAliqProd", "S10", D4, 1, 15, 1, "Valor da alíquota (em reais)"},
    "S05",
    "COFINSOutr",
    "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"};

// The shape shared by PIS ST and COFINS ST. Unlike `LinhasPisCofins` it has no CST and adds the
// row indSoma.
struct LinhasST {
  // The member order differs from `LinhasPisCofins`: the value comes after the quantity pair.
  // Initialisers for pisst and cofinsst follow this order.
  Linha vBC, aliquota, qBCProd, vAliqProd, valor, indSoma;
  const char* id_alerta;
  const char* msg_alerta;
  // The group description that alerts quote, beside id_alerta and msg_alerta.
  const char* desc_alerta;
};
// The PIS ST rows run R02 to R07 in member order. The alert ID is R01.
inline constexpr LinhasST pisst{
    Linha{"vBC", "R02", D2, 1, 15, 1, "Valor da BC do ICMS"},
    Taxa("pPIS", "R03", 1, "Alíquota do PIS (em percentual)"),
    Linha{"qBCProd", "R04", D4, 1, 16, 1, "BC da CIDE"},
    Linha{"vAliqProd", "R05", D4, 1, 15, 1, "Valor da alíquota (em reais)"},
    Linha{"vPIS", "R06", D2, 1, 15, 1, "Valor do PIS"},
    Linha{"indSomaPISST", "R07", S, 1, 1, 1, "Indica se o valor do PIS ST compõe o valor total da NF-e"},
    "R01",
    "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>",
    "Grupo PIS outras operações"};
// The COFINS ST rows run T02 to T07. The indSoma tag is "indSomaCOFINSST".
inline constexpr LinhasST cofinsst{
    Linha{"vBC", "T02", D2, 1, 15, 1, "Valor da BC do ICMS"},
    Taxa("pCOFINS", "T03", 1, "Alíquota da COFINS (em percentual)"),
    Linha{"qBCProd", "T04", D4, 1, 16, 1, "BC da CIDE"},
    Linha{"vAliqProd", "T05", D4, 1, 15, 1, "Valor da alíquota (em reais)"},
    Linha{"vCOFINS", "T06", D2, 1, 15, 1, "Valor do COFINS"},
    Linha{"indSomaCOFINSST", "T07", S, 1, 1, 1, "Indica se o valor da COFINS ST compõe o valor total da NF-e"},
    "T01",
    "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>",
    "Grupo de COFINS Substituição Tributária"};

namespace issqn {
// The ISSQN rate vAliq uses `Taxa`. The base and the value are required D2.
inline constexpr Linha vBC{"vBC", "U02", D2, 1, 15, 1, "Valor da Base de Cálculo do ISSQN"};
inline constexpr Linha vAliq = Taxa("vAliq", "U03", 1, "Alíquota");
inline constexpr Linha vISSQN{"vISSQN", "U04", D2, 1, 15, 1, "Valor do Imposto sobre Serviço de Qualquer Natureza"};
// cMunFG is In with exactly 7 digits. cListServ is fixed at 5 characters.
inline constexpr Linha cMunFG{"cMunFG", "U05", In, 7, 7, 1, "Código do Município FG"};
inline constexpr Linha cListServ{"cListServ", "U06", S, 5, 5, 1, "Lista Prestação de Serviços"};
inline constexpr Linha cSitTrib{"cSitTrib", "U07", S, 1, 1, 1, "Código de Tributação do ISSQN"};
// The deduction, discount and withholding values vDeducao through vISSRet are D2 with occurrence
// 0.
inline constexpr Linha vDeducao{"vDeducao", "U07", D2, 1, 15, 0, "Valor da Dedução"};
inline constexpr Linha vOutro{"vOutro", "U08", D2, 1, 15, 0, "Valor Outras Deduções"};
inline constexpr Linha vDescIncond{"vDescIncond", "U09", D2, 1, 15, 0, "Valor Desconto Incondicionado"};
inline constexpr Linha vDescCond{"vDescCond", "U10", D2, 1, 15, 0, "Valor Desconto Condicionado"};
inline constexpr Linha vISSRet{"vISSRet", "U12", D2, 1, 15, 0, "Valor Retenção ISS"};
// indISS and indIncentivo are single characters with occurrence 1. cServico, cMun, cPais and
// nProcesso are optional.
inline constexpr Linha indISS{"indISS", "U13", S, 1, 1, 1, "Indicador da Exigibilidade do ISS"};
inline constexpr Linha cServico{"cServico", "U14", S, 1, 20, 0, "Código do Serviço"};
inline constexpr Linha cMun{"cMun", "U15", In, 1, 7, 0, "Código IBGE do município"};
inline constexpr Linha cPais{"cPais", "U16", In, 1, 4, 0, "Código do País"};
inline constexpr Linha nProcesso{"nProcesso", "U17", S, 1, 30, 0, "Número do Processo"};
inline constexpr Linha indIncentivo{"indIncentivo", "U18", S, 1, 1, 1, "Indicador de Incentivo Fiscal"};
}  // namespace issqn

namespace ufdest {
// Both bases here are D2 and required.
inline constexpr Linha vBCUFDest{"vBCUFDest", "NA03", D2, 1, 15, 1, "Valor da BC do ICMS na UF do destinatário"};
inline constexpr Linha vBCFCPUFDest{"vBCFCPUFDest", "NA04", D2, 1, 15, 1, "Valor da BC do ICMS na UF do destinatário"};
inline constexpr Linha pFCPUFDest =
    Taxa("pFCPUFDest", "NA05", 1, "Alíquota do ICMS realtivo ao Fundo de Combate à Pobreza");
inline constexpr Linha pICMSUFDest = Taxa("pICMSUFDest", "NA07", 1, "Alíquota interna da UF do destinatário");
// pICMSInter is D2 of 1..5 written out directly, while the other percentages in this group use
// `Taxa`.
inline constexpr Linha pICMSInter{"pICMSInter", "NA09", D2, 1, 5, 1, "Alíquota interestadual das UF envolvidas"};
inline constexpr Linha pICMSInterPart =
    Taxa("pICMSInterPart", "NA11", 1, "Percentual provisório de partilha entre os Estados");
// The three split values vFCPUFDest, vICMSUFDest and vICMSUFRemet are required D2.
inline constexpr Linha vFCPUFDest{"vFCPUFDest", "NA13", D2, 1, 15, 1,
                                  "Valor do ICMS realtivo ao Fundo de Combate à Pobreza"};
inline constexpr Linha vICMSUFDest{"vICMSUFDest", "NA15", D2, 1, 15, 1,
                                   "Valor do ICMS de partilha para a UF do destinatário"};
inline constexpr Linha vICMSUFRemet{"vICMSUFRemet", "NA17", D2, 1, 15, 1,
                                    "Valor do ICMS de partilha para a UF do remetente"};
}  // namespace ufdest

namespace devol {
// pDevol is D2 of 1..5 rather than a `Taxa` rate. vIPIDevol is D2.
inline constexpr Linha pDevol{"pDevol", "U51", D2, 1, 5, 1, "Percentual da Mercadoria Devolvida"};
inline constexpr Linha vIPIDevol{"vIPIDevol", "U61", D2, 1, 15, 1, "Valor do IPI Devolvido"};
}  // namespace devol

namespace gcred {
// The presumed-credit code accepts 8..10 characters and has occurrence 1 in this group. The
// percentage uses `Taxa`.
inline constexpr Linha cCredPresumido{"cCredPresumido", "I05h", S, 8, 10, 1,
                                      "Código de Benefício Fiscal de Crédito Presumido na UF aplicado ao item"};
inline constexpr Linha pCredPresumido = Taxa("pCredPresumido", "I05i", 1, "Percentual do Crédito Presumido");
inline constexpr Linha vCredPresumido{"vCredPresumido", "I05j", D2, 1, 15, 1, "Valor do Crédito Presumido"};
}  // namespace gcred

namespace obsitem {
// Both rows write the tag "xTexto" with 1..60 characters, under ID VA04 for the taxpayer text and
// VA07 for the fiscal text.
inline constexpr Linha xTextoCont{"xTexto", "VA04", S, 1, 60, 1, "Conteúdo do Campo"};
inline constexpr Linha xTextoFisco{"xTexto", "VA07", S, 1, 60, 1, "Conteúdo do Campo"};
}  // namespace obsitem

// ---- tax reform ------------------------------------------------------------------------
namespace reforma {
// tpEnteGov and tpOperGov are single characters. pRedutor is D4 of 1..7 written out directly.
inline constexpr Linha tpEnteGov{"tpEnteGov", "B32", S, 1, 1, 1, "Tipo de Ente governamental"};
inline constexpr Linha pRedutor{"pRedutor", "B33", D4, 1, 7, 1, "Percentual de redução de aliquota em compra governamental"};
inline constexpr Linha tpOperGov{"tpOperGov", "B34", S, 1, 1, 1, "Tipo de Operação com o ente governamental"};
// reforma::refNFe is S of 44..44, while nfref::refNFe is Es of the same size.
inline constexpr Linha refNFe{"refNFe", "BB02", S, 44, 44, 1, "Chave de acesso das NF-e referenciadas"};

// The IS rows run UB03 to UB11. CSTIS is 3 characters and cClassTribIS 6. pISEspec and qTrib have
// occurrence 0, and the other rows have 1.
inline constexpr Linha CSTIS{"CSTIS", "UB03", S, 3, 3, 1, "Código da situação tributária "};
inline constexpr Linha cClassTribIS{"cClassTribIS", "UB04", S, 6, 6, 1, "Código de Classificação Tributária do IBS e CBS"};
inline constexpr Linha vBCIS{"vBCIS", "UB06", D2, 1, 15, 1, "Valor da Base de Cálculo do Imposto Seletivo"};
// Rate rows in the reform group are written out as D4 1..7 rather than through `Taxa`.
inline constexpr Linha pIS{"pIS", "UB07", D4, 1, 7, 1, "Alíquota do Imposto Seletivo"};
inline constexpr Linha pISEspec{"pISEspec", "UB08", D4, 1, 7, 0, "Alíquota específica por unidade de medida apropriada"};
inline constexpr Linha uTrib{"uTrib", "UB09", S, 1, 6, 1, "Unidade Tributável"};
inline constexpr Linha qTrib{"qTrib", "UB10", D4, 1, 15, 0, "Quantidade Tributável"};
inline constexpr Linha vIS{"vIS", "UB11", D2, 1, 15, 1, "Valor do Imposto Seletivo"};

// The IBS/CBS CST is 3 characters where icms::CST and ipi::CST are 2.
inline constexpr Linha CST{"CST", "UB12", S, 3, 3, 1, "Código da situação tributária "};
inline constexpr Linha cClassTrib{"cClassTrib", "UB13", S, 6, 6, 1, "Código de Classificação Tributária do IBS e CBS"};
// indDoacao has occurrence 0, so an empty value leaves it out.
inline constexpr Linha indDoacao{"indDoacao", "#3", S, 1, 1, 0, "Informar quando doação"};
inline constexpr Linha vBC{"vBC", "UB16", D2, 1, 15, 1, "Valor da BC do ICMS"};
inline constexpr Linha vIBS{"vIBS", "UB35", D2, 1, 15, 1, "Valor da IBS"};
// pIBSUF and pIBSMun share UB18, and vIBS, vIBSUF and vIBSMun share UB35. Only the tag tells these
// rows apart in an alert.
inline constexpr Linha pIBSUF{"pIBSUF", "UB18", D4, 1, 7, 1, "Alíquota do IBS de competência das UF"};
inline constexpr Linha vIBSUF{"vIBSUF", "UB35", D2, 1, 15, 1, "Valor do IBS de competência da UF"};
inline constexpr Linha pIBSMun{"pIBSMun", "UB18", D4, 1, 7, 1, "Alíquota do IBS de competência do Município"};
inline constexpr Linha vIBSMun{"vIBSMun", "UB35", D2, 1, 15, 1, "Valor do IBS de competência da UF"};
inline constexpr Linha pCBS{"pCBS", "UB61", D4, 1, 7, 1, "Alíquota da CBS"};
inline constexpr Linha vCBS{"vCBS", "UB83", D2, 1, 15, 1, "Valor da CBS"};
inline constexpr Linha pDif{"pDif", "UB22", D4, 1, 7, 1, "Percentual do diferimento"};
inline constexpr Linha vDif{"vDif", "UB23", D2, 1, 15, 1, "Valor do Diferimento"};
inline constexpr Linha vDevTrib{"vDevTrib", "UB25", D2, 1, 15, 1, "Valor do tributo devolvido"};
inline constexpr Linha pRedAliq{"pRedAliq", "UB27", D4, 1, 7, 1, "Percentual da redução de alíquota"};
inline constexpr Linha pAliqEfet{"pAliqEfet", "UB28", D4, 1, 7, 1,
                                 "Aliquota Efetiva do IBS de competência das UF que será aplicada a Base de Cálculo"};
// The Reg rows repeat the CST and classification shapes (3 and 6 characters) and add effective
// rates (D4) and values (D2) for IBS UF, IBS Mun and CBS.
inline constexpr Linha CSTReg{"CSTReg", "#56", S, 3, 3, 1, "Código da situação tributária "};
inline constexpr Linha cClassTribReg{"cClassTribReg", "#57", S, 6, 6, 1, "Código de Classificação Tributária do IBS e CBS"};
inline constexpr Linha pAliqEfetRegIBSUF{"pAliqEfetRegIBSUF", "#58", D4, 1, 7, 1, "Valor da alíquota"};
inline constexpr Linha vTribRegIBSUF{"vTribRegIBSUF", "#59", D2, 1, 15, 1, "Valor do Tributo"};
inline constexpr Linha pAliqEfetRegIBSMun{"pAliqEfetRegIBSMun", "#60", D4, 1, 7, 1, "Valor da alíquota"};
inline constexpr Linha vTribRegIBSMun{"vTribRegIBSMun", "#61", D2, 1, 15, 1, "Valor do Tributo"};
inline constexpr Linha pAliqEfetRegCBS{"pAliqEfetRegCBS", "#62", D4, 1, 7, 1, "Valor da alíquota"};
inline constexpr Linha vTribRegCBS{"vTribRegCBS", "#63", D2, 1, 15, 1, "Valor do Tributo"};
// The pAliq and vTrib pairs for IBS UF, IBS Mun and CBS all carry the same ID.
inline constexpr Linha pAliqIBSUF{"pAliqIBSUF", "#1", D4, 1, 7, 1, "Aliquota do IBS UF"};
inline constexpr Linha vTribIBSUF{"vTribIBSUF", "#1", D2, 1, 15, 1, "Valor da Tributação do IBS UF"};
inline constexpr Linha pAliqIBSMun{"pAliqIBSMun", "#1", D4, 1, 7, 1, "Aliquota do IBS Municipal"};
inline constexpr Linha vTribIBSMun{"vTribIBSMun", "#1", D2, 1, 15, 1, "Valor da Tributação do IBS Municipal"};
inline constexpr Linha pAliqCBS{"pAliqCBS", "#1", D4, 1, 7, 1, "Aliquota do CBS"};
inline constexpr Linha vTribCBS{"vTribCBS", "#1", D2, 1, 15, 1, "Valor da Tributação do CBS"};

// The three quantities are required inside their groups: a zero is written as zero.
inline constexpr Linha qBCMono{"qBCMono", "UB85", D4, 1, 15, 1, "Quantidade tributada"};
// The ad rem rates of IBS and CBS use D4 of 1..7, while the icms ad rem rates are limited to 5.
inline constexpr Linha adRemIBS{"adRemIBS", "UB86", D4, 1, 7, 1, "Alíquota ad rem do IBS"};
inline constexpr Linha adRemCBS{"adRemCBS", "UB87", D4, 1, 7, 1, "Alíqutoa ad rem da CBS"};
inline constexpr Linha vIBSMono{"vIBSMono", "UB88", D2, 1, 15, 1, "Valor do IBS monofásico"};
inline constexpr Linha vCBSMono{"vCBSMono", "UB89", D2, 1, 15, 1, "Valor da CBS monofásica"};
// The Reten and Ret rows reuse the IDs UB91 to UB93 for each pair, so an IBS row and its CBS
// counterpart share an ID.
inline constexpr Linha qBCMonoReten{"qBCMonoReten", "UB91", D4, 1, 15, 1, "Quantidade tributada sujeita a retenção"};
inline constexpr Linha adRemIBSReten{"adRemIBSReten", "UB92", D4, 1, 7, 1, "Alíquota ad rem do imposto sujeito a retenção"};
inline constexpr Linha vIBSMonoReten{"vIBSMonoReten", "UB93", D2, 1, 15, 1, "Valor do IBS monofásico sujeito a retenção"};
inline constexpr Linha adRemCBSReten{"adRemCBSReten", "UB92", D4, 1, 7, 1, "Alíquota ad rem do imposto sujeito a retenção"};
inline constexpr Linha vCBSMonoReten{"vCBSMonoReten", "UB93", D2, 1, 15, 1, "Valor do IBS monofásico sujeito a retenção"};
inline constexpr Linha qBCMonoRet{"qBCMonoRet", "UB91", D4, 1, 15, 1, "Quantidade tributada sujeita a retenção"};
inline constexpr Linha adRemIBSRet{"adRemIBSRet", "UB92", D4, 1, 7, 1, "Alíquota ad rem do imposto sujeito a retenção"};
inline constexpr Linha vIBSMonoRet{"vIBSMonoRet", "UB93", D2, 1, 15, 1, "Valor do IBS monofásico sujeito a retenção"};
inline constexpr Linha adRemCBSRet{"adRemCBSRet", "UB92", D4, 1, 7, 1, "Alíquota ad rem do imposto sujeito a retenção"};
inline constexpr Linha vCBSMonoRet{"vCBSMonoRet", "UB93", D2, 1, 15, 1, "Valor do IBS monofásico sujeito a retenção"};
// The deferral percentages (D4) and deferred values (D2) for IBS and CBS run UB100 to UB103. The
// item totals are UB104 and UB105.
inline constexpr Linha pDifIBS{"pDifIBS", "UB100", D4, 1, 7, 1, "Percentual do diferimento do imposto monofásico"};
inline constexpr Linha vIBSMonoDif{"vIBSMonoDif", "UB101", D2, 1, 15, 1, "Valor do IBS mono diferido."};
inline constexpr Linha pDifCBS{"pDifCBS", "UB102", D4, 1, 7, 1, "Percentual do diferimento do imposto monofásico"};
inline constexpr Linha vCBSMonoDif{"vCBSMonoDif", "UB103", D2, 1, 15, 1, "Valor do CBS Mono diferido."};
inline constexpr Linha vTotIBSMonoItem{"vTotIBSMonoItem", "UB104", D2, 1, 15, 1, "Total de IBS Monofásico."};
inline constexpr Linha vTotCBSMonoItem{"vTotCBSMonoItem", "UB105", D2, 1, 15, 1, "Total da CBS Monofásica"};

// The transf_, ajuste_ and zfm_ prefixes only separate C++ names. The tags written are "vIBS",
// "vCBS" and "competApur".
inline constexpr Linha transf_vIBS{"vIBS", "UB85", D2, 1, 15, 1, "Valor da IBS"};
inline constexpr Linha transf_vCBS{"vCBS", "UB86", D2, 1, 15, 1, "Valor da CBS"};
// competApur is fixed at 7 characters, here and in zfm_competApur.
inline constexpr Linha ajuste_competApur{"competApur", "UB112", S, 7, 7, 1, ""};
inline constexpr Linha ajuste_vIBS{"vIBS", "UB113", D2, 1, 15, 1, "Valor da IBS"};
inline constexpr Linha ajuste_vCBS{"vCBS", "UB114", D2, 1, 15, 1, "Valor da CBS"};
inline constexpr Linha vIBSEstCred{"vIBSEstCred", "#1", D2, 1, 7, 1, "Valor do IBS a ser estornado"};
inline constexpr Linha vCBSEstCred{"vCBSEstCred", "#1", D2, 1, 15, 1, "Valor do CBS a ser estornado"};
// vBCCredPres is D2. cCredPres is a fixed 2-character code.
inline constexpr Linha vBCCredPres{"vBCCredPres", "#1", D2, 1, 15, 1,
                                   "Valor da Base de Cálculo do Crédito Presumido da Operação "};
inline constexpr Linha cCredPres{"cCredPres", "#1", S, 2, 2, 1, "Valor do CBS a ser estornado"};
// pCredPres is D4 written out directly. vCredPres and vCredPresCondSus are D2.
inline constexpr Linha pCredPres{"pCredPres", "UB57", D4, 1, 7, 1, "Percentual do Crédito Presumido"};
inline constexpr Linha vCredPres{"vCredPres", "UB58", D2, 1, 15, 1, "Valor do Crédito Presumido"};
inline constexpr Linha vCredPresCondSus{"vCredPresCondSus", "UB59", D2, 1, 15, 1,
                                        "Valor do Crédito Presumido em condição suspensiva."};
inline constexpr Linha zfm_competApur{"competApur", "UB132", S, 7, 7, 1, ""};
// tpCredPresIBSZFM accepts 1..15 characters here, while prod::tpCredPresIBSZFM is fixed at 1 and
// optional.
inline constexpr Linha tpCredPresIBSZFM{"tpCredPresIBSZFM", "UB133", S, 1, 15, 1,
                                        "Classificação de acordo com o art. 450, § 1º, da LC 214/25 para o cálculo "
                                        "do crédito presumido na ZFM"};
inline constexpr Linha vCredPresIBSZFM{"vCredPresIBSZFM", "UB134", D2, 1, 15, 1,
                                       "Valor do crédito presumido calculado sobre o saldo devedor apurado"};
// chaveAcesso is S of 44..44. nItem is In of 1..3 with occurrence 0.
inline constexpr Linha chaveAcesso{"chaveAcesso", "VB02", S, 44, 44, 1, "Chave de acesso do DF-e referenciado"};
inline constexpr Linha nItem{"nItem", "VB03", In, 1, 3, 0, "Numero do item"};

// The ISTot_, tot_, tot_uf_, tot_mun_, tot_ibs_ and tot_cbs_ prefixes keep apart total rows that
// write the same tags (vIS, vDif, vDevTrib, vCredPres) under their own IDs.
inline constexpr Linha ISTot_vIS{"vIS", "W35", D2, 1, 15, 1, "Valor Total do Imposto Seletivo"};
inline constexpr Linha vBCIBSCBS{"vBCIBSCBS", "W35", D2, 1, 15, 1, "Valor total da BC do IBS e da CBS"};
inline constexpr Linha tot_uf_vDif{"vDif", "W38", D2, 1, 15, 1, "Valor do Diferimento"};
inline constexpr Linha tot_uf_vDevTrib{"vDevTrib", "W39", D2, 1, 15, 1, "Valor do tributo devolvido"};
inline constexpr Linha tot_vIBSUF{"vIBSUF", "W41", D2, 1, 15, 1, "Valor do IBS de competência da UF"};
inline constexpr Linha tot_mun_vDif{"vDif", "W43", D2, 1, 15, 1, "Valor do Diferimento"};
inline constexpr Linha tot_mun_vDevTrib{"vDevTrib", "W44", D2, 1, 15, 1, "Valor do tributo devolvido"};
inline constexpr Linha tot_vIBSMun{"vIBSMun", "W46", D2, 1, 15, 1, "Valor do IBS de competência do Município"};
inline constexpr Linha tot_vIBS{"vIBS", "W48", D2, 1, 15, 1, "Valor da IBS"};
inline constexpr Linha tot_ibs_vCredPres{"vCredPres", "W48", D2, 1, 15, 1, "Valor do Crédito Presumido"};
inline constexpr Linha tot_ibs_vCredPresCondSus{"vCredPresCondSus", "W49", D2, 1, 15, 1,
                                                "Valor do Crédito Presumido em condição suspensiva."};
inline constexpr Linha tot_cbs_vDif{"vDif", "W53", D2, 1, 15, 1, "Valor do Diferimento"};
inline constexpr Linha tot_cbs_vDevTrib{"vDevTrib", "W54", D2, 1, 15, 1, "Valor do tributo devolvido"};
inline constexpr Linha tot_vCBS{"vCBS", "W56", D2, 1, 15, 1, "Valor da CBS"};
inline constexpr Linha tot_cbs_vCredPres{"vCredPres", "W56a", D2, 1, 15, 1, "Valor total do crédito presumido"};
inline constexpr Linha tot_cbs_vCredPresCondSus{"vCredPresCondSus", "W56b", D2, 1, 15, 1,
                                                "Valor do Crédito Presumido em condição suspensiva."};
// The single-phase totals reuse W58 for IBS and W59 for CBS across the plain, Reten and Ret
// variants.
inline constexpr Linha tot_vIBSMono{"vIBSMono", "W58", D2, 1, 15, 1, "Valor do IBS monofásico"};
inline constexpr Linha tot_vCBSMono{"vCBSMono", "W59", D2, 1, 15, 1, "Valor da CBS monofásica"};
inline constexpr Linha tot_vIBSMonoReten{"vIBSMonoReten", "W58", D2, 1, 15, 1, "Valor do IBS monofásico sujeito a retenção"};
inline constexpr Linha tot_vCBSMonoReten{"vCBSMonoReten", "W59", D2, 1, 15, 1,
                                         "Valor total da CBS monofásica sujeita a retenção"};
inline constexpr Linha tot_vIBSMonoRet{"vIBSMonoRet", "W58", D2, 1, 15, 1, "Valor do IBS monofásico retido anteriormente"};
inline constexpr Linha tot_vCBSMonoRet{"vCBSMonoRet", "W59", D2, 1, 15, 1, "Valor da CBS monofásica retida anteriormente"};
}  // namespace reforma

// ---- totals ----------------------------------------------------------------------------
namespace total {
// vNFTot is D2 with occurrence 0, so the total is left out when empty.
inline constexpr Linha vNFTot{"vNFTot", "W60", D2, 1, 15, 0,
                              "Valor Total da NF considerando os impostos por fora IBS, CBS e IS"};
}  // namespace total

// ---- transport, billing, payment, closing ----------------------------------------------
namespace transp {
// modFrete is a single required character. vagao and balsa accept up to 20 and are optional.
inline constexpr Linha modFrete{"modFrete", "X02", S, 1, 1, 1, "Modalidade do Frete"};
inline constexpr Linha vagao{"vagao", "X25a", S, 1, 20, 0, "Identificação do vagão"};
inline constexpr Linha balsa{"balsa", "X25b", S, 1, 20, 0, "Identificação da balsa"};
// The carrier rows xNome, IE, xEnder, xMun and UF have occurrence 0. UF here accepts 1..2 rather
// than the fixed 2 of the other UF rows.
inline constexpr Linha xNome{"xNome", "X06", S, 1, 60, 0, "Razão social ou Nome"};
inline constexpr Linha IE{"IE", "X07", S, 2, 14, 0, "Inscrição Estadual"};
inline constexpr Linha xEnder{"xEnder", "X08", S, 1, 60, 0, "Endereço Completo"};
inline constexpr Linha xMun{"xMun", "X09", S, 1, 60, 0, "Nome do município"};
inline constexpr Linha UF{"UF", "X10", S, 1, 2, 0, "Sigla da UF"};
// The ret_ rows describe the ICMS retention group and are all required. The rate comes from
// `Taxa`, and ret_cMunFG is S of exactly 7 where issqn::cMunFG is In.
inline constexpr Linha ret_vServ{"vServ", "X12", D2, 1, 15, 1,
                                 "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do "
                                 "Serviço"};
inline constexpr Linha ret_vBCRet{"vBCRet", "X13", D2, 1, 15, 1, "BC da Retenção do ICMS"};
inline constexpr Linha ret_pICMSRet = Taxa("pICMSRet", "X14", 1, "Alíquota da Retenção");
inline constexpr Linha ret_vICMSRet{"vICMSRet", "X15", D2, 1, 15, 1, "Valor do ICMS Retido"};
inline constexpr Linha ret_CFOP{"CFOP", "X16", Es, 4, 4, 1, "CFOP"};
inline constexpr Linha ret_cMunFG{"cMunFG", "X17", S, 7, 7, 1, "Código do Município FG"};
// The veic_ and reb_ rows write the same tags placa, UF and RNTC with IDs X19 to X21 and X23 to
// X25. placa accepts 6..7 characters and is required, while UF and RNTC are optional.
inline constexpr Linha veic_placa{"placa", "X19", S, 6, 7, 1, "Placa do Veículo"};
inline constexpr Linha veic_UF{"UF", "X20", S, 2, 2, 0, "Sigla da UF"};
inline constexpr Linha veic_RNTC{"RNTC", "X21", S, 1, 20, 0, "Registro Nacional de Transportador de Carga (ANTT)"};
inline constexpr Linha reb_placa{"placa", "X23", S, 6, 7, 1, "Placa do Veículo"};
inline constexpr Linha reb_UF{"UF", "X24", S, 2, 2, 0, "Sigla da UF"};
inline constexpr Linha reb_RNTC{"RNTC", "X25", S, 1, 20, 0, "Registro Nacional de Transportador de Carga (ANTT)"};
inline constexpr Linha qVol{"qVol", "X27", TDUDeTipoCampo::tcInt64, 1, 15, 1, "Quantidade de volumes transportados"};
// esp, marca and nVol are optional text of 1..60.
inline constexpr Linha esp{"esp", "X28", S, 1, 60, 0, "Espécie dos volumes transportados"};
inline constexpr Linha marca{"marca", "X29", S, 1, 60, 0, "Marca dos volumes transportados"};
inline constexpr Linha nVol{"nVol", "X30", S, 1, 60, 0, "Numeração dos volumes transportados"};
// The weights are D3 of 1..15 and optional. nLacre is required once its group is written.
inline constexpr Linha pesoL{"pesoL", "X31", D3, 1, 15, 0, "Peso Líquido (em kg)"};
inline constexpr Linha pesoB{"pesoB", "X32", D3, 1, 15, 0, "Peso Bruto (em kg)"};
inline constexpr Linha nLacre{"nLacre", "X34", S, 1, 60, 1, "Número dos Lacres"};
}  // namespace transp

namespace cobr {
// The invoice and duplicate rows have occurrence 0 except vDup, which is required. dVenc is a
// 10-character Dt.
inline constexpr Linha nFat{"nFat", "Y03", S, 1, 60, 0, "Número da fatura"};
inline constexpr Linha vOrig{"vOrig", "Y04", D2, 1, 15, 0, "Valor Original da Fatura"};
inline constexpr Linha vDesc{"vDesc", "Y05", D2, 1, 15, 0, "Valor do desconto"};
inline constexpr Linha vLiq{"vLiq", "Y06", D2, 1, 15, 0, "Valor Líquido da Fatura"};
inline constexpr Linha nDup{"nDup", "Y08", S, 1, 60, 0, "Número da duplicata"};
inline constexpr Linha dVenc{"dVenc", "Y09", Dt, 10, 10, 0, "Data de vencimento"};
inline constexpr Linha vDup{"vDup", "Y10", D2, 1, 15, 1, "Valor da duplicata"};
}  // namespace cobr

namespace pag {
// pag::indPag carries the same tag as ide::indPag but ID YA01b and occurrence 0.
inline constexpr Linha indPag{"indPag", "YA01b", S, 1, 1, 0, "Indicador da forma de pagamento"};
// tPag is fixed at 2 characters and vPag is required D2. xPag (2..60) and dPag are optional.
inline constexpr Linha tPag{"tPag", "YA02", S, 2, 2, 1, "Forma de Pagamento"};
inline constexpr Linha xPag{"xPag", "YA02a", S, 2, 60, 0, "Descrição da forma de Pagamento"};
inline constexpr Linha vPag{"vPag", "YA03", D2, 1, 15, 1, "Valor do Pagamento"};
inline constexpr Linha dPag{"dPag", "YA03a", Dt, 10, 10, 0, "Data de pagamento do Documento de Arrecadação"};
// CNPJPag and UFPag are required once their group is written, with fixed sizes of 14 and 2.
inline constexpr Linha CNPJPag{"CNPJPag", "YA03c", S, 14, 14, 1, "CNPJ Transacional do Pagamento"};
inline constexpr Linha UFPag{"UFPag", "YA03d", S, 2, 2, 1,
                             "UF do CNPJ do estabelecimento onde o pagamento foi processado/transacionado/recebido"};
// tpIntegra is required. The card rows CNPJ, tBand, cAut, CNPJReceb and idTermPag have occurrence
// 0.
inline constexpr Linha tpIntegra{"tpIntegra", "YA04a", S, 1, 1, 1, "Tipo de Integração para pagamento"};
inline constexpr Linha CNPJ{"CNPJ", "YA05", S, 14, 14, 0, "CNPJ(MF)"};
inline constexpr Linha tBand{"tBand", "YA06", S, 2, 2, 0, "Bandeira da Operadora de Cartão"};
inline constexpr Linha cAut{"cAut", "YA07", S, 1, 128, 0, "Número da Autorização"};
inline constexpr Linha CNPJReceb{"CNPJReceb", "YA07a", S, 14, 14, 0, "CNPJ do beneficiário do pagamento"};
// idTermPag accepts minimum 0 with occurrence 0.
inline constexpr Linha idTermPag{"idTermPag", "YA07b", S, 0, 40, 0, "Identificador do terminal de pagamento"};
inline constexpr Linha vTroco{"vTroco", "YA09", D2, 1, 15, 0, "Valor do Pagamento"};
}  // namespace pag

namespace fim {
// The intermediary rows: the CNPJ is fixed at 14 and the profile identification accepts 2..60.
// Both are required.
inline constexpr Linha intermed_CNPJ{"CNPJ", "YB02", S, 14, 14, 1, "CNPJ do Intermediador da Transação"};
inline constexpr Linha idCadIntTran{"idCadIntTran", "YB03", S, 2, 60, 1,
                                    "Nome do usuário ou identificação do perfil do vendedor no site do intermediador"};
// The free-text fields infAdFisco (up to 2000) and infCpl (up to 5000) are optional.
inline constexpr Linha infAdFisco{"infAdFisco", "Z02", S, 1, 2000, 0, "Informações adicionais de interesse do Fisco"};
inline constexpr Linha infCpl{"infCpl", "Z03", S, 1, 5000, 0, "Informações complementares de interesse do Contribuinte"};
// obsCont_xTexto and obsFisco_xTexto both write "xTexto" with 1..60 characters, under Z06 and Z09.
inline constexpr Linha obsCont_xTexto{"xTexto", "Z06", S, 1, 60, 1, "Conteúdo do Campo"};
inline constexpr Linha obsFisco_xTexto{"xTexto", "Z09", S, 1, 60, 1, "Conteúdo do Campo"};
// nProc and indProc are required. tpAto is fixed at 2 and optional.
inline constexpr Linha nProc{"nProc", "Z11", S, 1, 60, 1, "Identificador do processo ou ato concessório"};
inline constexpr Linha indProc{"indProc", "Z12", S, 1, 1, 1, "Indicador da origem do processo"};
inline constexpr Linha tpAto{"tpAto", "Z13", S, 2, 2, 0, "Tipo do Ato Concessório"};
// UFSaidaPais/xLocExporta and UFEmbarq/xLocEmbarq have the same IDs and sizes under different
// tags. xLocDespacho is optional.
inline constexpr Linha UFSaidaPais{"UFSaidaPais", "ZA02", S, 2, 2, 1, "Sigla da UF onde ocorrerá o embarque dos produtos"};
inline constexpr Linha xLocExporta{"xLocExporta", "ZA03", S, 1, 60, 1, "Local onde ocorrerá o embarque dos produtos"};
inline constexpr Linha xLocDespacho{"xLocDespacho", "ZA04", S, 1, 60, 0, "Local de Despacho"};
inline constexpr Linha UFEmbarq{"UFEmbarq", "ZA02", S, 2, 2, 1, "Sigla da UF onde ocorrerá o embarque dos produtos"};
inline constexpr Linha xLocEmbarq{"xLocEmbarq", "ZA03", S, 1, 60, 1, "Local onde ocorrerá o embarque dos produtos"};
// The purchase rows xNEmp (up to 22), xPed and xCont are optional.
inline constexpr Linha xNEmp{"xNEmp", "ZB02", S, 1, 22, 0, "Nota de Empenho"};
inline constexpr Linha xPed{"xPed", "ZB03", S, 1, 60, 0, "Pedido"};
inline constexpr Linha xCont{"xCont", "ZB04", S, 1, 60, 0, "Contrato"};
// safra and ref accept 4..9 characters and are optional.
inline constexpr Linha safra{"safra", "ZC02", S, 4, 9, 0, "Identificação da safra"};
inline constexpr Linha ref{"ref", "ZC03", S, 4, 9, 0, "Mês e ano de referência"};
inline constexpr Linha qtde{"qtde", "ZC06", D10, 11, 21, 1, "Quantidade"};
// The monthly, previous and overall quantities are D10 of 1..21. The deduction and supply values
// that follow are D2.
inline constexpr Linha qTotMes{"qTotMes", "ZC07", D10, 1, 21, 1, "Quantidade Total do Mês"};
inline constexpr Linha qTotAnt{"qTotAnt", "ZC08", D10, 1, 21, 1, "Quantidade Total Anterior"};
inline constexpr Linha qTotGer{"qTotGer", "ZC09", D10, 1, 21, 1, "Quantidade Total Geral"};
inline constexpr Linha xDed{"xDed", "ZC11", S, 1, 60, 1, "Descrição da Dedução"};
inline constexpr Linha vDed{"vDed", "ZC12", D2, 1, 15, 1, "Valor da Dedução"};
inline constexpr Linha vFor{"vFor", "ZC13", D2, 1, 15, 1, "Valor dos Fornecimentos"};
inline constexpr Linha vTotDed{"vTotDed", "ZC14", D2, 1, 15, 1, "Valor Total da Dedução"};
inline constexpr Linha vLiqFor{"vLiqFor", "ZC15", D2, 1, 15, 1, "Valor Líquido dos Fornecimentos"};
// The technical contact rows use IDs beginning with "#". xContato needs 2..60, email 6..60 and
// fone 7..12 characters.
inline constexpr Linha xContato{"xContato", "#083", S, 2, 60, 1, "Nome da pessoa a ser contatada"};
inline constexpr Linha email{"email", "#084", S, 6, 60, 1, "Endereço de E-mail"};
inline constexpr Linha fone{"fone", "#085", S, 7, 12, 1, "Telefone"};
// idCSRT is In of exactly 2 digits. hashCSRT is S of exactly 28 characters.
inline constexpr Linha idCSRT{"idCSRT", "#086", In, 2, 2, 1, "Identificador do código de segurança do responsável técnico"};
inline constexpr Linha hashCSRT{"hashCSRT", "#087", S, 28, 28, 1,
                                "Hash do token do código de segurança do responsável técnico"};
// xSolic accepts 2..5000 characters and is required.
inline constexpr Linha xSolic{"xSolic", "ZE02", S, 2, 5000, 1, "Solicitação do pedido de emissão da NFF"};
inline constexpr Linha CNPJPAA{"CNPJPAA", "", S, 14, 14, 1, "CNPJ do aplicativo de assinatura"};
}  // namespace fim

}  // namespace nfe_escrita::linhas
