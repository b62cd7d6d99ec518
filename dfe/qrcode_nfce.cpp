// The NFC-e QR-code text, the consultation address printed on the receipt and the
// contingency key of a note.
#include <openssl/sha.h>

#include <cstdint>
#include <cstdlib>

#include "base/numfmt.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe_ssl/texto.h"
#include "nfe/classes/nfe.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/util/dfe_util.h"

namespace {

// States whose QR codes carry the hexadecimal texts (date, digest value) in lower case.
bool HexaMinusculo(int cUF) { return cUF == 35 || cUF == 41 || cUF == 50; }

// Hex text of the bytes, lowered only for the states HexaMinusculo names, so the same date or
// digest value reads differently from state to state.
std::string Hexa(std::string_view texto, bool minusculo) {
  const std::string hexa = DUDeDFeSSLTexto::ParaHexa(texto);
  return minusculo ? base::LowerCase(hexa) : hexa;
}

// SHA-1 over the raw bytes of the text, and the 20-byte digest turned into hex by ParaHexa; no
// case change is applied here.
std::string Sha1Hexa(std::string_view texto) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(texto.data()), texto.size(), digest);
  return DUDeDFeSSLTexto::ParaHexa(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// Two decimals with '.' as separator, whatever the locale.
std::string Valor(base::Currency valor) { return valor.ToString(2, '.'); }

// Any environment other than production is written as "2".
std::string Ambiente(TDUDeTipoAmbiente tpAmb) { return tpAmb == TDUDeTipoAmbiente::taProducao ? "1" : "2"; }

// The token identifier as a number: 0 when it is not one.
std::int64_t NumeroIdToken(const std::string& idCSC) {
  std::int64_t numero = 0;
  // Only an all-digit text is converted, so "000001" gives 1 while "A1" or a value too large for
  // TryStrToInt64 gives 0.
  return base::IsAllDigits(idCSC) && base::TryStrToInt64(idCSC, numero) ? numero : 0;
}

std::string ComParametros(const std::string& endereco, const std::string& separador) {
  // The separator is appended only when it does not already occur in the address, so "…/qrcode?p="
  // stays as it is and "…/qrcode" becomes "…/qrcode?p=".
  return endereco + (endereco.find(separador) == std::string::npos ? separador : "");
}

// The values the QR-code forms share.
struct DadosQRCode {
  std::string chave;
  std::string tpAmb;
  std::string destinatario;
  std::string dhEmi;  // "yyyy-mm-ddThh:nn:ss" and the UTC offset
  // The two-digit day of the month of the emission, used by the offline forms.
  std::string dia;
  std::string vNF;
  std::string vICMS;
  std::string digestValue;
  int cUF = 0;
  // True when the emission type read from the key is 9; it adds the day, value and digest (or
  // recipient) fields.
  bool offline = false;
};

// Version 1: named parameters and the hash of the CSC at the end.
std::string FormaVersao1(const std::string& endereco, const DadosQRCode& d, const std::string& idToken,
                         const std::string& csc) {
  const bool minusculo = HexaMinusculo(d.cUF);
  // The text ends with "&cIdToken=" so that the hash below covers the parameters, the six-digit
  // token and the CSC in that order, while the address shows only the first two.
  const std::string parametros = "chNFe=" + d.chave + "&nVersao=100&tpAmb=" + d.tpAmb +
                                 (d.destinatario.empty() ? "" : "&cDest=" + d.destinatario) +
                                 "&dhEmi=" + Hexa(d.dhEmi, minusculo) + "&vNF=" + d.vNF + "&vICMS=" + d.vICMS +
                                 "&digVal=" + Hexa(d.digestValue, minusculo) + "&cIdToken=";
  // Token "1" becomes "000001"; a non-numeric token becomes "000000".
  const std::string idToken6 = base::IntToStrZero(NumeroIdToken(idToken), 6);
  const std::string hash = Sha1Hexa(parametros + idToken6 + csc);
  // Joined with "?" unless the address already has a query, then with "&".
  return endereco + (endereco.find('?') == std::string::npos ? "?" : "&") + parametros + idToken6 +
         "&cHashQRCode=" + hash;
}

// Version 2 (and the explicit-value form of 3): fields joined by "|", the CSC's hash last.
std::string FormaVersao2(const std::string& endereco, const DadosQRCode& d, const std::string& versao,
                         const std::string& idToken, const std::string& csc) {
  // Online: "key|version|environment|" only; offline also carries the day, vNF and the digest
  // value in hex.
  std::string parametros = d.chave + "|" + versao + "|" + d.tpAmb + "|";
  if (d.offline) parametros += d.dia + "|" + d.vNF + "|" + Hexa(d.digestValue, HexaMinusculo(d.cUF)) + "|";
  // Unlike version 1 the token is not zero-padded: "000001" is written as "1".
  const std::string id = std::to_string(NumeroIdToken(idToken));
  return ComParametros(endereco, "?p=") + parametros + id + "|" + Sha1Hexa(parametros + id + csc);
}

}  // namespace

TpcnVersaoQrCode TDUDeNFe::AjustarVersaoQRCode(TpcnVersaoQrCode VersaoQRCode, TpcnVersaoDF VersaoXML) const {
  // Documents of layout 3.10 or older get veqr000, which GetURLQRCode still builds as version 1;
  // newer ones get at least veqr100.
  if (VersaoXML <= TpcnVersaoDF::ve310) return TpcnVersaoQrCode::veqr000;
  return VersaoQRCode < TpcnVersaoQrCode::veqr100 ? TpcnVersaoQrCode::veqr100 : VersaoQRCode;
}

const std::string& TDUDeNFe::CSCObrigatorio(int versaoQRCode) const {
  const std::string& csc = Configuracoes().Geral().CSC();
  if (csc.empty()) {
    // A made-up token would only give a QR code that SEFAZ rejects after the sale.
    throw EDUDeNFeException("CSC não informado: o QR Code da NFC-e na versão " + std::to_string(versaoQRCode) +
                            " é protegido pelo Código de Segurança do Contribuinte (Geral.CSC)");
  }
  return csc;
}

std::string TDUDeNFe::GetURLQRCode(const TNFe& FNFe) {
  bool ok = false;
  const TpcnVersaoQrCode versao = AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode(),
                                                      pcnConversaoNFe::DblToVersaoDF(FNFe.infNFe.Versao, ok));
  // Anything but veqr200 or veqr300 (veqr000 and veqr100) builds the version-1 form.
  const int numeroVersao = versao == TpcnVersaoQrCode::veqr200   ? 2
                           : versao == TpcnVersaoQrCode::veqr300 ? 3
                                                                 : 1;

  DadosQRCode d;
  d.cUF = FNFe.Ide.cUF;
  d.chave = DUDeDFeUtil::RetirarPrefixoChave(FNFe.infNFe.ID);
  d.tpAmb = Ambiente(FNFe.Ide.tpAmb);
  d.offline = DUDeDFeUtil::ExtrairTipoEmissaoChave(d.chave) == 9;
  d.vNF = Valor(FNFe.Total.ICMSTot.vNF);
  d.vICMS = Valor(FNFe.Total.ICMSTot.vICMS);
  d.digestValue = FNFe.signature.DigestValue;
  d.dia = base::FormatDateTime("dd", FNFe.Ide.dEmi);
  // The foreign identifier wins over the CNPJ/CPF; either is trimmed before use.
  d.destinatario = base::Trim(!FNFe.Dest.idEstrangeiro.empty()
                                  ? FNFe.Dest.idEstrangeiro
                                  : DUDeDFeUtil::CNPJCPFNormalizado(FNFe.Dest.CNPJCPF));
  // The offset the document itself was written with, so the QR code names the same
  // instant as dhEmi; the configured zone when the note carries none.
  const std::string offset = FNFe.Ide.dEmi.HasOffset()
                                 ? FNFe.Ide.dEmi.offset
                                 : Configuracoes().WebServices().TimeZoneConf().OffsetText(FNFe.Ide.dEmi, d.cUF);
  d.dhEmi = base::DateTimeWithOffset(FNFe.Ide.dEmi, offset);

  // The table is looked up with the version number as a double, e.g. 2.0 for version 2.
  const std::string endereco = LerURLDeParams("NFCe", pcnConversao::cUFToUF(d.cUF), FNFe.Ide.tpAmb, "URL-QRCode",
                                              static_cast<double>(numeroVersao));
  const std::string& idToken = Configuracoes().Geral().IdCSC();
  if (numeroVersao == 1) return FormaVersao1(endereco, d, idToken, CSCObrigatorio(1));
  if (numeroVersao == 2) return FormaVersao2(endereco, d, "2", idToken, CSCObrigatorio(2));

  // Version 3 online is only "key|3|environment" and asks for no CSC at all.
  std::string parametros = d.chave + "|3|" + d.tpAmb;
  if (d.offline) {
    std::string tipoDestinatario;
    if (!FNFe.Dest.idEstrangeiro.empty()) {
      tipoDestinatario = "3";
    } else if (d.destinatario.size() == 11) {
      tipoDestinatario = "2";
    } else if (d.destinatario.size() == 14) {
      tipoDestinatario = "1";
    }
    parametros += "|" + d.dia + "|" + d.vNF + "|" + tipoDestinatario + "|" + d.destinatario;
    // The SHA-1 hash, in Base64, that the SSL layer computes over all the fields before it is
    // appended as the last field.
    parametros += "|" + SSL().CalcHash(parametros, dgstSHA1, outBase64, true);
  }
  return ComParametros(endereco, "?p=") + parametros;
}

std::string TDUDeNFe::GetURLQRCode(int CUF, TDUDeTipoAmbiente TipoAmbiente, const std::string& ChaveNFe,
                                   const std::string& Destinatario, base::TDateTime DataHoraEmissao,
                                   base::Currency ValorTotalNF, base::Currency ValorTotalICMS,
                                   const std::string& DigestValue, double Versao) {
  bool ok = false;
  const TpcnVersaoQrCode versao =
      AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode(), pcnConversaoNFe::DblToVersaoDF(Versao, ok));

  DadosQRCode d;
  d.cUF = CUF;
  d.chave = DUDeDFeUtil::RetirarPrefixoChave(ChaveNFe);
  d.tpAmb = Ambiente(TipoAmbiente);
  d.offline = DUDeDFeUtil::ExtrairTipoEmissaoChave(d.chave) == 9;
  d.vNF = Valor(ValorTotalNF);
  d.vICMS = Valor(ValorTotalICMS);
  d.digestValue = DigestValue;
  d.dia = base::FormatDateTime("dd", DataHoraEmissao);
  d.destinatario = base::Trim(Destinatario);
  // Unlike the note overload there is no offset of the note to use, so the configured zone always
  // supplies it.
  d.dhEmi = base::DateTimeWithOffset(DataHoraEmissao,
                                     Configuracoes().WebServices().TimeZoneConf().OffsetText(DataHoraEmissao, CUF));

  const std::string endereco = LerURLDeParams("NFCe", pcnConversao::cUFToUF(CUF), TipoAmbiente, "URL-QRCode",
                                              pcnConversaoNFe::VersaoQrCodeToDbl(versao));
  const std::string& idToken = Configuracoes().Geral().IdCSC();
  // Here versions 2 and 3 both take the "|" form with the CSC hash; 3 differs from 2 only by the
  // number written in it.
  if (versao < TpcnVersaoQrCode::veqr200) return FormaVersao1(endereco, d, idToken, CSCObrigatorio(1));
  const int numero = versao == TpcnVersaoQrCode::veqr300 ? 3 : 2;
  return FormaVersao2(endereco, d, std::to_string(numero), idToken, CSCObrigatorio(numero));
}

std::string TDUDeNFe::GetURLConsultaNFCe(int CUF, TDUDeTipoAmbiente TipoAmbiente, double Versao) {
  bool ok = false;
  const TpcnVersaoQrCode versao =
      AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode(), pcnConversaoNFe::DblToVersaoDF(Versao, ok));
  // Same version adjustment as the QR code, so the printed address matches the table entry the QR
  // code used.
  return LerURLDeParams("NFCe", pcnConversao::cUFToUF(CUF), TipoAmbiente, "URL-ConsultaNFCe",
                        pcnConversaoNFe::VersaoQrCodeToDbl(versao));
}

std::string TDUDeNFe::GerarChaveContingencia(const TNFe& FNFe) const {
  const bool exterior = FNFe.Dest.EnderDest.UF == "EX";
  std::string chave;
  // Abroad the key starts with "99" and later carries 14 zeros instead of the recipient's
  // document.
  if (exterior) {
    chave = "99";
  } else {
    // The first two digits of the municipality code: the recipient's for an outgoing note, the
    // emitter's otherwise; a one-digit code 5 becomes "05".
    const int municipio =
        FNFe.Ide.tpNF == TTipoNFe::tnSaida ? FNFe.Dest.EnderDest.cMun : FNFe.Emit.EnderEmit.cMun;
    chave = base::PadLeft(std::to_string(municipio).substr(0, 2), 2, '0');
  }

  switch (FNFe.Ide.tpEmis) {
    case TDUDeTipoEmissao::teContingencia:
    case TDUDeTipoEmissao::teFSDA:
    case TDUDeTipoEmissao::teSVCAN:
    case TDUDeTipoEmissao::teSVCRS:
      // Only these contingency types write their own code; every other type writes "0".
      chave += pcnConversao::TpEmisToStr(FNFe.Ide.tpEmis);
      break;
    default:
      chave += "0";
  }

  // The document's digits are left-padded to 14, so an 11-digit CPF gets three leading zeros.
  chave += exterior ? std::string(14, '0') : base::PadLeft(base::SomenteNumeros(FNFe.Dest.CNPJCPF), 14, '0');

  // Whole cents, a half going to the even neighbour.
  const std::int64_t bruto = FNFe.Total.ICMSTot.vNF.Raw();
  // The sign is dropped. A raw 12350 gives 123 and a rest of 50, and 123 being odd becomes 124;
  // 12450 stays 124, 12351 gives 124.
  std::int64_t centavos = std::llabs(bruto) / 100;
  const std::int64_t resto = std::llabs(bruto) % 100;
  if (resto > 50 || (resto == 50 && centavos % 2 == 1)) ++centavos;
  chave += base::IntToStrZero(centavos, 14);

  // "1" when there is any ICMS, "2" when it is zero; the ST flag below follows the same rule.
  chave += FNFe.Total.ICMSTot.vICMS.Raw() != 0 ? "1" : "2";
  chave += FNFe.Total.ICMSTot.vST.Raw() != 0 ? "1" : "2";
  chave += base::FormatDateTime("dd", FNFe.Ide.dEmi);
  // The check digit from Modulo11 over everything before it closes the key.
  return chave + std::to_string(DUDeDFeUtil::Modulo11(chave));
}
