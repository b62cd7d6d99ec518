// Checks of the codes an NF-e carries.
#include <algorithm>

#include "base/system.h"
#include "base/text.h"
#include "nfe/util/dfe_util.h"
#include "nfe/util/validadores.h"

namespace DUDeDFeUtil {

namespace {

// State codes ConferirCodigoUF accepts; ConferirCodigoMunicipio also checks a municipality code's
// first two digits against them.
constexpr int kCodigosUF[] = {12, 27, 16, 13, 29, 23, 53, 32, 52, 21, 51, 50, 31, 15, 25,
                              41, 26, 22, 33, 24, 43, 11, 14, 42, 35, 28, 17, 90, 91};

// Municipalities whose codes do not follow the check-digit rule.
constexpr int kMunicipiosExcecao[] = {2201919, 2202251, 2201988, 2611533, 3117836,
                                      3152131, 4305871, 5203939, 5203962};

// Codes ConferirCodigoPais accepts as listed (result 1) without looking at their check digit.
constexpr int kPaises[] = {
    9946, 132, 7560, 175, 230, 370, 400, 418, 434, 477, 531, 590, 639, 647, 655, 698,
    728, 736, 779, 809, 9950, 817, 833, 850, 876, 884, 2291, 906, 973, 990, 981, 1015,
    1058, 1082, 1112, 310, 1155, 1198, 1279, 1457, 1414, 1490, 1511, 1546, 1376, 1538, 7889, 1589,
    1600, 1635, 5118, 7412, 1651, 1694, 1732, 1775, 8885, 1830, 1872, 1902, 1937, 1961, 1988, 1953,
    1996, 2003, 2321, 7838, 2356, 2402, 6874, 2445, 2399, 2437, 2470, 2461, 2453, 2496, 2518, 7544,
    2534, 2550, 2593, 8702, 2674, 2712, 1619, 2755, 2810, 2852, 2895, 2917, 2933, 2976, 3018, 3050,
    3093, 3131, 3174, 1504, 3379, 3255, 3298, 3344, 3310, 3417, 3450, 3514, 3557, 3573, 3611, 3654,
    3727, 3697, 3751, 3794, 3832, 3867, 3913, 3999, 1508, 3964, 4030, 4111, 4200, 4235, 4260, 4278,
    4316, 4340, 4383, 4405, 4421, 4456, 4472, 4499, 4502, 4525, 4553, 4588, 4618, 4642, 4677, 3595,
    4723, 4740, 4766, 4774, 4855, 4880, 4885, 4936, 930, 4995, 4901, 5053, 4944, 4952, 4979, 4985,
    5010, 5070, 5088, 5177, 5215, 5258, 5282, 5312, 5355, 5380, 5428, 5487, 5568, 9970, 5665, 5738,
    5754, 5780, 5800, 5452, 5762, 5860, 5894, 5932, 5991, 6033, 6114, 6076, 9903, 6238, 6254, 6289,
    6408, 6475, 6602, 6700, 6750, 6769, 6858, 6781, 6777, 6904, 6912, 6971, 7102, 7153, 6955, 6980,
    6998, 699, 7005, 7200, 7056, 7285, 7358, 7370, 7315, 7447, 7480, 7501, 7595, 7600, 7641, 7676,
    7706, 7722, 7765, 7803, 7919, 7820, 7951, 8001, 8109, 8052, 8150, 8206, 8230, 8249, 8273, 8281,
    8311, 8338, 8451, 8478, 5517, 8486, 8508, 8583, 8630, 8664, 8737, 8907, 6653, 8958,
};

// Service-list items, as inclusive ranges.
constexpr int kItensServico[][2] = {
    {101, 108},   {201, 201},   {302, 305},   {401, 423},   {501, 509},   {601, 605},   {701, 713},
    {716, 722},   {801, 802},   {901, 903},   {1001, 1010}, {1101, 1104}, {1201, 1217}, {1302, 1305},
    {1401, 1413}, {1501, 1518}, {1601, 1601}, {1701, 1706}, {1708, 1724}, {1801, 1801}, {1901, 1901},
    {2001, 2003}, {2101, 2101}, {2201, 2201}, {2301, 2301}, {2401, 2401}, {2501, 2504}, {2601, 2601},
    {2701, 2701}, {2801, 2801}, {2901, 2901}, {3001, 3001}, {3101, 3101}, {3201, 3201}, {3301, 3301},
    {3401, 3401}, {3501, 3501}, {3601, 3601}, {3701, 3701}, {3801, 3801}, {3901, 3901}, {4001, 4001}};

// Linear search; T is deduced from both the array and the value, so their types must match.
template <typename T, std::size_t N>
bool Contem(const T (&lista)[N], T valor) {
  return std::find(std::begin(lista), std::end(lista), valor) != std::end(lista);
}

// ASCII letters only, so an accented letter is rejected.
bool Letra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The current year modulo 100, which the RE and drawback year windows compare against as plain
// numbers.
int AnoCorrenteDoisDigitos() { return base::DecodeDateTime(base::Now()).year % 100; }

}  // namespace

std::string CNPJCPFNormalizado(std::string_view documento) {
  return base::UpperCase(base::SomenteLetrasNumeros(documento));
}

bool ConferirCodigoUF(int codigo) { return Contem(kCodigosUF, codigo); }

// The dots around the abbreviation keep a single letter or an empty text from matching inside
// another pair. The match is case-sensitive, so lower-case abbreviations fail.
bool ConferirSiglaUF(std::string_view sigla) {
  static constexpr std::string_view kSiglas = ".AC.AL.AP.AM.BA.CE.DF.ES.GO.MA.MT.MS.MG.PA.PB.PR.PE.PI.RJ.RN.RS.RO.RR.SC.SP.SE.TO.EX.";
  return kSiglas.find("." + std::string(sigla) + ".") != std::string_view::npos;
}

// 9999999 is accepted outright. A code sharing its first six digits with a listed exception is
// accepted only if it is that exception, and the digit rule is skipped. Any other code needs seven
// digits, a state code in its first two digits, something other than 0000 in the next four, and a
// matching seventh digit.
bool ConferirCodigoMunicipio(int codigo) {
  if (codigo == 9999999) return true;
  const std::string texto = std::to_string(codigo);
  for (int excecao : kMunicipiosExcecao) {
    if (texto.substr(0, 6) == std::to_string(excecao).substr(0, 6)) return Contem(kMunicipiosExcecao, codigo);
  }
  if (texto.size() != 7 || !base::IsAllDigits(texto)) return false;
  if (!ConferirCodigoUF(std::stoi(texto.substr(0, 2))) || texto.substr(2, 4) == "0000") return false;
  // Weights 1,2,1,2,1,2 apply to the first six digits; the last weight 0 keeps the check digit out
  // of the sum. A two-digit product adds its digits. For 3550308 the products 3,10,5,0,3,0 give
  // 3+1+5+0+3+0 = 12, remainder 2, so the digit must be 10-2 = 8, which it is.
  static constexpr std::string_view kPesos = "1212120";
  int soma = 0;
  for (std::size_t i = 0; i < 7; ++i) {
    const int produto = (texto[i] - '0') * (kPesos[i] - '0');
    soma += produto >= 10 ? produto / 10 + produto % 10 : produto;
  }
  const int r = soma % 10;
  return (r == 0 ? 0 : 10 - r) == texto[6] - '0';
}

// Listed codes return 1 before any digit check. Others are padded to four digits, so 45 is read as
// 0045. Negative or five-digit codes fail the length or digit test and give -1.
int ConferirCodigoPais(int codigo) {
  if (Contem(kPaises, codigo)) return 1;
  const std::string texto = base::PadLeft(std::to_string(codigo), 4, '0');
  if (texto.size() != 4 || !base::IsAllDigits(texto)) return -1;
  return Modulo11(std::string_view(texto).substr(0, 3)) == texto[3] - '0' ? 0 : -1;
}

// Only the month is checked (01 to 12); the year digits may be any digits, so 9913 fails and 9912
// passes.
bool ConferirAAMM(std::string_view aamm) {
  if (aamm.size() != 4 || !base::IsAllDigits(aamm)) return false;
  const int mes = (aamm[2] - '0') * 10 + (aamm[3] - '0');
  return mes >= 1 && mes <= 12;
}

bool ConferirCodigoNVE(std::string_view nve) {
  return nve.size() == 6 && Letra(nve[0]) && Letra(nve[1]) && base::IsAllDigits(nve.substr(2));
}

// An empty number or twelve zeros is valid. Otherwise the number needs twelve digits, a first pair
// within one of the current two-digit year, and last three digits that are not all zero.
bool ConferirNumeroRE(std::string_view numero) {
  if (numero.empty() || numero == "000000000000") return true;
  if (numero.size() != 12 || !base::IsAllDigits(numero)) return false;
  const int ano = std::stoi(std::string(numero.substr(0, 2)));
  const int atual = AnoCorrenteDoisDigitos();
  return ano >= atual - 1 && ano <= atual + 1 && std::stoi(std::string(numero.substr(9, 3))) != 0;
}

// Formatting is removed first, and an eleven-digit number loses its first two digits. The
// remaining nine need a year within two of the current year, and a ninth digit equal to the
// modulo-11 digit of the first eight with weights 2 to 9.
bool ConferirNumeroDrawback(std::string_view numero) {
  std::string n = base::SomenteNumeros(numero);
  if (n.size() == 11) n = n.substr(2);
  if (n.size() != 9) return false;
  const int ano = std::stoi(n.substr(0, 2));
  const int atual = AnoCorrenteDoisDigitos();
  if (ano < atual - 2 || ano > atual + 2) return false;
  return Modulo11(std::string_view(n).substr(0, 8), 2, 9) == n[8] - '0';
}

// Digit 19 checks the first 18 digits with weights 1 to 18. Digit 20 checks the first 19, digit 19
// included, with weights 1 to 19, so neither weight sequence wraps.
bool ConferirNumeroRECOPI(std::string_view numero) {
  const std::string n = base::SomenteNumeros(numero);
  if (n.size() != 20) return false;
  return Modulo11(std::string_view(n).substr(0, 18), 1, 18) == n[18] - '0' &&
         Modulo11(std::string_view(n).substr(0, 19), 1, 19) == n[19] - '0';
}

// Digits are counted over the whole text, so 12.345.678-9 passes this test and then fails below,
// because its first nine characters hold separators.
bool ConferirInscricaoSuframa(std::string_view inscricao) {
  if (base::SomenteNumeros(inscricao).size() < 9) return false;
  // The first nine characters as given: a non-digit among them makes the
  // registration invalid (a check never raises).
  const std::string_view nove = inscricao.substr(0, 9);
  if (!base::IsAllDigits(nove)) return false;
  // Modulo 11 of the first eight digits against the ninth.
  return Modulo11(nove.substr(0, 8)) == nove[8] - '0';
}

// Inclusive ranges, scanned in order; a gap such as 714, between 701-713 and 716-722, returns
// false.
bool ConferirItemListaServico(int item) {
  for (const auto& faixa : kItensServico) {
    if (item >= faixa[0] && item <= faixa[1]) return true;
  }
  return false;
}

// Below version 4.0 only model 1 is accepted; from 4.0 on, model 2 is accepted as well.
bool ConferirModeloNFReferenciada(int modelo, double versao) {
  if (versao < 4.0) return modelo == 1;
  return modelo == 1 || modelo == 2;
}

// These wrappers are true when the matching validator returns an empty error text.
bool ConferirCNPJ(std::string_view cnpj) { return DUDeValidador::ValidarCNPJ(cnpj).empty(); }

bool ConferirCPF(std::string_view cpf) { return DUDeValidador::ValidarCPF(cpf).empty(); }

// More than eleven letters and digits selects the CNPJ rule, so twelve or thirteen characters are
// judged as a CNPJ; eleven or fewer go to the CPF rule.
bool ConferirCNPJCPF(std::string_view documento) {
  return base::SomenteLetrasNumeros(documento).size() > 11 ? ConferirCNPJ(documento) : ConferirCPF(documento);
}

bool ConferirInscricaoEstadual(std::string_view inscricao, std::string_view uf) {
  return DUDeValidador::ValidarInscricaoEstadual(inscricao, uf).empty();
}

bool ConferirGTIN(std::string_view gtin) { return DUDeValidador::ValidarGTIN(gtin).empty(); }

bool ConferirPrefixoGTIN(std::string_view gtin) { return DUDeValidador::ValidarPrefixoGTIN(gtin).empty(); }

bool TextoNumerico(std::string_view texto) { return base::IsAllDigits(texto); }

}  // namespace DUDeDFeUtil
