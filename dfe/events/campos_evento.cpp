/*
 * Builds the XML fields of event details through Campos, a handle that pairs the writer with one
 * element. Every typed method funnels into Campo, which has the writer build the node and appends
 * it to the handle's element, so elements come out in call order. Grupo appends a child and
 * returns a handle on it, so nesting follows the groups opened. Free helpers format date-times
 * with their UTC offset and write the detEvento opening and the author and version fields.
 */
#include "dfe/events/campos_evento.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "nfe/util/timezone.h"

namespace DFeEventos {

namespace {

// The quoted T is emitted literally between date and time, giving 19 characters such as
// 2024-05-01T10:30:00 before the offset is appended.
constexpr std::string_view kFormatoDataHora = "yyyy-mm-dd\"T\"hh:nn:ss";

// Only the integer day part is tested, so any time on day zero (0.5, or -0.5 whose trunc is -0)
// counts as unset and yields the empty text.
bool NuncaDefinida(base::TDateTime valor) { return std::trunc(valor) == 0; }

}  // namespace

std::string AlertaOcorrencias(int limite) {
  return "Número de ocorrências maior que o máximo permitido - Máximo " + std::to_string(limite);
}

void Campos::Campo(TDUDeTipoCampo tipo, std::string_view id, std::string_view tag, int minimo, int maximo,
                   std::int16_t ocorrencia, const Variant& valor, std::string_view descricao) {
  // minimo and maximo are narrowed to 16 bits here; the node is appended at once, so a field's
  // position is fixed by when its method is called.
  FNo->AppendChild(FEscritor.AddNode(tipo, id, tag, static_cast<std::int16_t>(minimo),
                                     static_cast<std::int16_t>(maximo), ocorrencia, valor, descricao));
}

void Campos::Texto(std::string_view id, std::string_view tag, int minimo, int maximo, std::int16_t ocorrencia,
                   std::string_view valor, std::string_view descricao) {
  Campo(TDUDeTipoCampo::tcStr, id, tag, minimo, maximo, ocorrencia, Variant(valor), descricao);
}

void Campos::Inteiro(std::string_view id, std::string_view tag, int minimo, int maximo, std::int16_t ocorrencia,
                     std::int64_t valor, std::string_view descricao) {
  // The value picks the field type by whether it survives a round trip through 32 bits: 42 goes
  // out as tcInt, 3000000000 as tcInt64; either way the Variant carries the full 64-bit value.
  const bool de_32_bits = valor == static_cast<std::int32_t>(valor);
  Campo(de_32_bits ? TDUDeTipoCampo::tcInt : TDUDeTipoCampo::tcInt64, id, tag, minimo, maximo, ocorrencia,
        Variant(static_cast<long long>(valor)), descricao);
}

void Campos::Decimal(TDUDeTipoCampo tipo, std::string_view id, std::string_view tag, int minimo, int maximo,
                     std::int16_t ocorrencia, const Variant& valor, std::string_view descricao) {
  Campo(tipo, id, tag, minimo, maximo, ocorrencia, valor, descricao);
}

void Campos::Data(std::string_view id, std::string_view tag, int minimo, int maximo, std::int16_t ocorrencia,
                  base::TDateTime valor, std::string_view descricao) {
  Campo(TDUDeTipoCampo::tcDat, id, tag, minimo, maximo, ocorrencia, Variant::FromDateTime(valor), descricao);
}

void Campos::Alerta(std::string_view id, std::string_view tag, std::string_view descricao,
                    std::string_view alerta) const {
  FEscritor.wAlerta(id, tag, descricao, alerta);
}

Campos Campos::Grupo(std::string_view nome) const {
  TDUDeXmlNode* grupo = FEscritor.CreateElement(nome);
  FNo->AppendChild(grupo);
  // The child is appended before any field is written into it, so the group keeps its place even
  // if it stays empty; the returned handle shares this writer.
  return Campos(FEscritor, grupo);
}

std::string DataHoraComFuso(base::TDateTime valor, int codigo_uf) {
  if (NuncaDefinida(valor)) return {};
  return base::FormatDateTime(kFormatoDataHora, valor) + TimeZoneConfGlobal().OffsetText(valor, codigo_uf);
}

std::string DataHoraComFuso(base::TDateTime valor, std::string_view uf) {
  if (NuncaDefinida(valor)) return {};
  return base::FormatDateTime(kFormatoDataHora, valor) + TimeZoneConfGlobal().OffsetText(valor, uf);
}

Campos AbrirDetEvento(const Campos& infEvento, std::string_view versao, std::string_view id_desc,
                      const TInfEvento& inf) {
  Campos det = infEvento.Grupo("detEvento");
  det.No()->SetAttribute("versao", versao);
  // The description is the kind's own fixed text, which for the tax-reform kinds runs
  // past the 60 characters of the older layouts; it must not earn a size alert.
  const std::string descricao = inf.DescEvento();
  // Worked example: a 30-character description keeps maximo 60, a 90-character one raises it to
  // 90; the minimum stays 4.
  const int maximo = std::max(60, static_cast<int>(base::Utf8Length(descricao)));
  det.Texto(id_desc, "descEvento", 4, maximo, kObrigatorio, descricao);
  return det;
}

void Autor(Campos& det, std::string_view id_orgao, int cOrgaoAutor, std::string_view id_tipo,
           std::string_view tpAutor) {
  det.Inteiro(id_orgao, "cOrgaoAutor", 1, 2, kObrigatorio, cOrgaoAutor);
  det.Texto(id_tipo, "tpAutor", 1, 1, kObrigatorio, tpAutor);
}

void VersaoAplicativo(Campos& det, std::string_view id, std::string_view verAplic) {
  det.Texto(id, "verAplic", 1, 20, kObrigatorio, verAplic);
}

}  // namespace DFeEventos
