#pragma once
// DF-e helper routines: the 44-character access key, the checks of the codes an NF-e
// carries, and the text routines the signer, the note list and the XML writer need
// around a document's XML. None of them parses XML.
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "nfe/util/digest.h"
#include "nfe/util/timezone.h"

namespace DUDeDFeUtil {

// ---- access key (positions counted from 1)

// Numeric code -1 or 0 draws a random code; -2 or less is written as 0. With an
// optional digit, position 36 holds it and the code takes positions 37-43.
std::string MontarChaveDFe(int codigoUF, std::string_view documentoEmitente, int serie, base::TDateTime dataEmissao,
                           int numero, int tipoEmissao, int codigoNumerico, int modelo, int digito = -1);
// A code from 0 up to (not including) width nines that ConferirCodigoNumerico accepts,
// drawn from the process's random source. A width below 1 raises
// base::EArgumentOutOfRangeException.
int GerarCodigoNumerico(int numero, int largura);
// False when the code equals the number or a forbidden value of its width (7 or 8).
bool ConferirCodigoNumerico(int codigo, int numero, int largura);
// The modulo-11 check digit of exactly 43 characters; false for any other length.
bool CalcularDigitoChave(std::string_view chave43, int& digito);
// The text from its first two adjacent digits on ("NFe3518..." gives "3518...").
std::string RetirarPrefixoChave(std::string_view texto);
int ExtrairUFChave(std::string_view chave);
std::string ExtrairModeloChave(std::string_view chave);
int ExtrairSerieChave(std::string_view chave);
int ExtrairTipoEmissaoChave(std::string_view chave);
// Raises base::EConvertError when the model positions are not a number.
int ExtrairCodigoNumericoChave(std::string_view chave);
int ExtrairDigitoChave(std::string_view chave);
std::string ExtrairCNPJCPFChave(std::string_view chave);
// 44 characters matching [0-9]{6}[0-9A-Z]{12}[0-9]{26}, whatever their check digit.
bool FormatoChaveDFe(std::string_view chave44);
// 44 characters after any letter prefix, matching [0-9]{6}[0-9A-Z]{12}[0-9]{26}, with
// a right check digit, state, year-month and emitter document.
bool ConferirChaveDFe(std::string_view chave);

// ---- code checks

bool ConferirCodigoUF(int codigo);
bool ConferirSiglaUF(std::string_view sigla);
bool ConferirCodigoMunicipio(int codigo);
// 1 listed country, 0 unlisted with a right check digit, -1 wrong check digit.
int ConferirCodigoPais(int codigo);
bool ConferirAAMM(std::string_view aamm);
bool ConferirCodigoNVE(std::string_view nve);
bool ConferirNumeroRE(std::string_view numero);
bool ConferirNumeroDrawback(std::string_view numero);
bool ConferirNumeroRECOPI(std::string_view numero);
bool ConferirInscricaoSuframa(std::string_view inscricao);
bool ConferirItemListaServico(int item);
bool ConferirModeloNFReferenciada(int modelo, double versao);
// A CNPJ or CPF as it is written, compared and keyed: its letters and digits only,
// upper case (the alphanumeric CNPJ holds letters).
std::string CNPJCPFNormalizado(std::string_view documento);
bool ConferirCNPJ(std::string_view cnpj);
bool ConferirCPF(std::string_view cpf);
bool ConferirCNPJCPF(std::string_view documento);
bool ConferirInscricaoEstadual(std::string_view inscricao, std::string_view uf);
bool ConferirGTIN(std::string_view gtin);
bool ConferirPrefixoGTIN(std::string_view gtin);
bool TextoNumerico(std::string_view texto);

// Modulo-11 digit of a text, weights from the rightmost character on, wrapping after
// the last weight; a character counts its code minus 48.
int Modulo11(std::string_view texto, int pesoInicial = 2, int pesoFinal = 9);

// ---- XML text helpers

bool XmlPossuiAssinatura(std::string_view xml);
// The empty enveloped XML-DSig signature the signer fills, on one line.
std::string MontarModeloAssinatura(std::string_view uri, bool comCertificado, std::string_view atributosSignature,
                                   TSSLDgst digest, std::string_view atributosSignatureValue,
                                   bool canonicalizacaoExclusiva);
// The value of the id attribute the signature's reference points to; raises
// EDUDeDFeException when its quotes are missing.
std::string LocalizarURIReferencia(std::string_view xml, std::string_view elemento = "",
                                   std::string_view atributoId = "");
// The first element of that name as its own text with a default namespace declaration,
// behind the input's XML declaration; empty when absent.
std::string IsolarElementoComNamespace(std::string_view xml, std::string_view elemento, std::string_view ns);
// Base64 of the SHA-1 digest of the CSRT followed by the access key (28 characters).
std::string CalcularHashCSRT(std::string_view csrt, std::string_view chave);
std::string AjustarNumeroEndereco(bool ajustar, std::string_view numero);

// ---- time

// The current date and time in the zone the settings give (the state's own zone in
// tzPCN). The settings are also copied into the process-wide time-zone settings.
base::TDateTime AgoraNoFusoConfigurado(const TTimeZoneConf& fuso, std::string_view uf);

}  // namespace DUDeDFeUtil
