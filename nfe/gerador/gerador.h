#pragma once
// The older string-based XML generator: groups and typed fields are appended to a
// text as they are written, with the same alerts as the libxml2 writer, and an
// optional TXT layout filled in parallel.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/conversao/conversao_dfe.h"
#include "nfe/xmlbase/variant.h"

enum class TpcnFormatoGravacao { fgXML, fgTXT };

class TGeradorOpcoes {
 public:
  char DecimalChar = '.';
  bool SomenteValidar = false;          // record alerts only, write nothing
  bool IdentarXML = false;              // one element per line, indented
  bool RetirarEspacos = true;
  bool RetirarAcentos = true;
  int TamanhoIdentacao = 3;             // blanks per level
  bool SuprimirDecimais = false;
  bool TagVaziaNoFormatoResumido = true;  // empty mandatory element as <tag/>
  std::string FormatoAlerta;
  std::string QuebraLinha;              // empty: line breaks are removed

  TGeradorOpcoes();
  void Assign(const TGeradorOpcoes& source);

 private:
  friend class TGerador;
  int FNivelIdentacao = 0;
};

class TGerador {
 public:
  std::string ArquivoFormatoXML;
  std::string ArquivoFormatoTXT;
  std::vector<std::string> LayoutArquivoTXT;  // empty: no TXT is produced
  std::vector<std::string> ListaDeAlertas;
  std::string Prefixo;                        // put before every group and field name
  // "|name|name|" lists: groups beginning with a listed name stay out of the level
  // path, or take one indentation level less.
  std::string FIgnorarTagNivel;
  std::string FIgnorarTagIdentacao;

  TGerador() = default;
  void Assign(const TGerador& source);

  TGeradorOpcoes& Opcoes() { return FOpcoes; }
  const TGeradorOpcoes& Opcoes() const { return FOpcoes; }
  const std::string& IDNivel() const { return FIDNivel; }
  // The open groups, each as written in angle brackets (the %TAGNIVEL% of alerts).
  const std::string& TagNivel() const { return FTagNivel; }

  // An opening group ("infProt Id=\"ID1\"") or a closing one ("/infProt").
  void wGrupo(std::string_view grupo, std::string_view id = "", bool identar = true);
  // One typed field element. A negative occurrence writes and records nothing.
  void wCampo(TDUDeTipoCampo tipo, std::string_view id, std::string_view tag, std::int16_t minimo,
              std::int16_t maximo, std::int16_t ocorrencia, const Variant& valor, std::string_view descricao = "",
              bool parse_texto = true, std::string_view atributo = "");
  void wCampoCNPJCPF(std::string_view id_cnpj, std::string_view id_cpf, std::string_view numero,
                     bool obrigatorio = true, bool preencher_zeros = true);
  void wCampoCNPJ(std::string_view id, std::string_view cnpj, int codigo_pais, bool obrigatorio);
  void wCampoCPF(std::string_view id, std::string_view cpf, int codigo_pais, bool obrigatorio);
  void wTexto(std::string_view texto);
  void wAlerta(std::string_view id, std::string_view tag, std::string_view descricao, std::string_view alerta);

  // TXT layout steps; nothing happens while LayoutArquivoTXT is empty.
  void gtNivel(std::string_view id);
  void gtCampo(std::string_view tag, std::string_view valor);
  void gtAjustarRegistros(std::string_view id);

  // Writes the XML or TXT text and a line break; raises base::Exception on failure.
  bool SalvarArquivo(const std::filesystem::path& caminho, TpcnFormatoGravacao formato = TpcnFormatoGravacao::fgXML);

 private:
  void EscreverLinha(std::string_view texto, int nivel);
  void CampoDocumento(std::string_view tag, std::string_view id, std::string_view descricao, int tamanho,
                      std::string_view numero, int codigo_pais, bool obrigatorio, bool cnpj);

  TGeradorOpcoes FOpcoes;
  std::string FTagNivel;
  std::string FIDNivel;
};
