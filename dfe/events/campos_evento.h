#pragma once
// What the detail layouts of the event writer share: typed fields appended to an
// element, the date-time text with its UTC offset, repeated groups with their
// occurrence limit, and the opening every detEvento has.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "dfe/messages/eventos.h"
#include "nfe/xmlbase/xml_writer.h"

namespace DFeEventos {

inline constexpr std::int16_t kOpcional = 0;
inline constexpr std::int16_t kObrigatorio = 1;

// The alert of a list or batch with more entries than its layout allows.
std::string AlertaOcorrencias(int limite);

// Appends typed fields (AddNode's formatting, checks and alerts) to one element.
class Campos {
 public:
  Campos(TDUDeXmlWriter& escritor, TDUDeXmlNode* no) : FEscritor(escritor), FNo(no) {}

  TDUDeXmlNode* No() const { return FNo; }
  TDUDeXmlWriter& Escritor() const { return FEscritor; }

  void Texto(std::string_view id, std::string_view tag, int minimo, int maximo, std::int16_t ocorrencia,
             std::string_view valor, std::string_view descricao = "");
  void Inteiro(std::string_view id, std::string_view tag, int minimo, int maximo, std::int16_t ocorrencia,
               std::int64_t valor, std::string_view descricao = "");
  // tipo is one of the decimal field types (tcDe2, tcDe4, tcDe6).
  void Decimal(TDUDeTipoCampo tipo, std::string_view id, std::string_view tag, int minimo, int maximo,
               std::int16_t ocorrencia, const Variant& valor, std::string_view descricao = "");
  void Data(std::string_view id, std::string_view tag, int minimo, int maximo, std::int16_t ocorrencia,
            base::TDateTime valor, std::string_view descricao = "");
  void Alerta(std::string_view id, std::string_view tag, std::string_view descricao, std::string_view alerta) const;

  // A new child element, appended.
  Campos Grupo(std::string_view nome) const;

  // One group per list entry, in list order; more entries than the limit add the
  // occurrence alert, and every entry is still written.
  template <class Lista, class Escrever>
  void Repetir(const Lista& lista, std::string_view grupo, int limite, Escrever escrever) const {
    for (const auto& item : lista) {
      Campos g = Grupo(grupo);
      escrever(g, *item);
    }
    if (lista.Count() > limite) Alerta("#1", grupo, "", AlertaOcorrencias(limite));
  }

 private:
  void Campo(TDUDeTipoCampo tipo, std::string_view id, std::string_view tag, int minimo, int maximo,
             std::int16_t ocorrencia, const Variant& valor, std::string_view descricao);

  TDUDeXmlWriter& FEscritor;
  TDUDeXmlNode* FNo;
};

// yyyy-mm-ddThh:nn:ss followed by the UTC offset the process-wide time-zone settings
// give for that state (IBGE code or abbreviation) and moment. A date-time that was
// never set is the empty text, so a required element reports it as missing and an
// optional one is left out.
std::string DataHoraComFuso(base::TDateTime valor, int codigo_uf);
std::string DataHoraComFuso(base::TDateTime valor, std::string_view uf);

// detEvento with its versao, holding descEvento (the kind's description).
Campos AbrirDetEvento(const Campos& infEvento, std::string_view versao, std::string_view id_desc,
                      const TInfEvento& inf);

// The three author fields most layouts begin with; tpAutor is given as its code.
void Autor(Campos& det, std::string_view id_orgao, int cOrgaoAutor, std::string_view id_tipo,
           std::string_view tpAutor);
void VersaoAplicativo(Campos& det, std::string_view id, std::string_view verAplic);

// The kinds whose details the tax reform introduced, from the generic cancellation to
// the delivery-forecast update.
bool EventoReformaTributaria(TDUDeTipoEvento tipo);
// The detEvento of one of those kinds, appended to infEvento.
void GerarDetReformaTributaria(const Campos& infEvento, std::string_view versao, const TInfEvento& inf);

}  // namespace DFeEventos
