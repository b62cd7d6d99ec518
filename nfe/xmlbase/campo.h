#pragma once
// The rules of one typed field shared by the libxml2 writer and the string
// generator: how a value becomes the element's text, when it counts as empty, which
// alert it earns and how an alert line is worded.
#include <string>
#include <string_view>

#include "nfe/conversao/conversao_dfe.h"
#include "nfe/xmlbase/variant.h"

namespace DUDeXmlBase {

inline constexpr std::string_view kMsgNenhumValor = "Nenhum valor informado";
inline constexpr std::string_view kMsgTamanhoMenor = "Tamanho menor que o mínimo permitido";
inline constexpr std::string_view kMsgTamanhoMaior = "Tamanho maior que o máximo permitido";
inline constexpr std::string_view kMsgConteudoInvalido = "Conteúdo inválido";
inline constexpr std::string_view kMsgArquivoNaoEncontrado = "Arquivo não encontrado";

inline constexpr std::string_view kFormatoAlertaPadrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

// The two writers differ in the types they format and in the short-size rule.
enum class EstiloCampo { Documento, Gerador };

struct CampoFormatado {
  std::string conteudo;            // the element's text before the text filter
  bool vazio = false;              // the value counts as empty
  int minimo = 0;                  // size limits, widened for the decimal separator
  int maximo = 0;
  bool conteudo_invalido = false;  // tcEsp that is not a run of digits
};

// Formats the value by its field type. decimal_char separates decimals; with
// suprimir_decimais whole decimal values are written without decimals.
CampoFormatado FormatarCampo(TDUDeTipoCampo tipo, const Variant& valor, int minimo, int maximo, int ocorrencia,
                             char decimal_char, bool suprimir_decimais, EstiloCampo estilo);

// The one alert a formatted field earns, empty when none; size alerts of a value
// that is not empty carry the value in square brackets.
std::string EscolherAlerta(const CampoFormatado& campo, const Variant& valor, int ocorrencia, EstiloCampo estilo);

// An alert line from its pattern; %TAGNIVEL% is left for the caller. Empty when the
// trimmed alert is empty.
std::string FormatarAlerta(std::string_view formato, std::string_view id, std::string_view tag,
                           std::string_view descricao, std::string_view alerta);

// The CNPJ-or-CPF choice of both writers, from the number already reduced to its
// characters: 1 to 11 characters are a CPF (padded to 11 when asked), anything else
// a CNPJ (padded to 14 when asked and the number is mandatory or given).
struct DocumentoCNPJCPF {
  bool cpf = false;
  std::string numero;
  bool conferir = false;          // the number must pass its validator
  bool tamanho_invalido = false;  // neither empty nor 11 nor 14 characters
};
DocumentoCNPJCPF PrepararCNPJCPF(std::string numero, bool obrigatorio, bool preencher_zeros);

// The field type a CNPJ is written with: tcEsp (digits only) for a numeric or empty one, as
// always; tcStr for an alphanumeric one, which tcEsp would call invalid. The CNPJ
// validator judges both.
TDUDeTipoCampo TipoCampoCNPJ(std::string_view cnpj);

}  // namespace DUDeXmlBase
