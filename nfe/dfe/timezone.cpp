/*
 * Gives the UTC offset text written in a document's dates, and the current time moved to that
 * offset. OffsetText chooses by detection mode: tzPCN looks the state up in the table below, by
 * sigla or IBGE code; tzManual returns the text kept by SetTimeZoneStr; tzSistema, and tzManual
 * with no text, ask the system for the offset of the given local time. AgoraNoFusoConfigurado
 * copies a configuration into the shared global one before it reads the offset.
 */
#include "nfe/dfe/timezone.h"

#include "base/exceptions.h"
#include "base/system.h"
#include "base/text.h"
#include "nfe/dfe/dfe_util.h"

namespace {

struct FusoUF {
  int codigo;
  const char* sigla;
  int minutos;
};

// Legal time of each state. Brazil has kept no daylight saving time since 2019.
constexpr FusoUF kFusos[] = {
    {12, "AC", -300}, {27, "AL", -180}, {16, "AP", -180}, {13, "AM", -240}, {29, "BA", -180}, {23, "CE", -180},
    {53, "DF", -180}, {32, "ES", -180}, {52, "GO", -180}, {21, "MA", -180}, {51, "MT", -240}, {50, "MS", -240},
    {31, "MG", -180}, {15, "PA", -180}, {25, "PB", -180}, {41, "PR", -180}, {26, "PE", -180}, {22, "PI", -180},
    {33, "RJ", -180}, {24, "RN", -180}, {43, "RS", -180}, {11, "RO", -240}, {14, "RR", -240}, {42, "SC", -180},
    {35, "SP", -180}, {28, "SE", -180}, {17, "TO", -180}};

constexpr int kBrasilia = -180;

}  // namespace

void TTimeZoneConf::SetTimeZoneStr(std::string_view value) {
  const std::string v = base::Trim(value);
  int minutos = 0;
  // Empty text is accepted and makes tzManual use the system offset. Any other text must parse as
  // an offset, or the call throws and the stored text stays unchanged.
  if (!v.empty() && !base::TryParseUtcOffset(v, minutos)) throw EDUDeException("Fuso horário inválido: " + v);
  FTimeZoneStr = v;
}

std::string TTimeZoneConf::OffsetText(base::TDateTime local, std::string_view uf) const {
  switch (FModoDeteccao) {
    case tzPCN:
      for (const FusoUF& f : kFusos) {
        if (base::SameText(uf, f.sigla)) return base::FormatUtcOffset(f.minutos);
      }
      // A sigla not in the table, the empty one included, gets Brasília time.
      return base::FormatUtcOffset(kBrasilia);
    case tzManual:
      if (!FTimeZoneStr.empty()) return FTimeZoneStr;
      break;
    case tzSistema:
      break;
  }
  return base::FormatUtcOffset(base::LocalUtcOffsetMinutes(local));
}

std::string TTimeZoneConf::OffsetText(base::TDateTime local, int codigoUF) const {
  for (const FusoUF& f : kFusos) {
    if (f.codigo == codigoUF) return OffsetText(local, f.sigla);
  }
  // An unknown code passes an empty sigla, which in tzPCN also gives Brasília time.
  return OffsetText(local, std::string_view());
}

TTimeZoneConf& TimeZoneConfGlobal() {
  static TTimeZoneConf global;
  return global;
}

namespace DUDeDFeUtil {

base::TDateTime AgoraNoFusoConfigurado(const TTimeZoneConf& fuso, std::string_view uf) {
  const base::TDateTime local = base::Now();
  if (fuso.ModoDeteccao() == tzSistema) return local;
  TimeZoneConfGlobal().Assign(fuso);
  int minutos = 0;
  const std::string texto = TimeZoneConfGlobal().OffsetText(local, uf);
  // "Z" keeps zero minutes. Text that does not parse falls back to the system offset of the same
  // instant.
  if (texto != "Z" && !base::TryParseUtcOffset(texto, minutos)) minutos = base::LocalUtcOffsetMinutes(local);
  // TDateTime counts days, so minutes are divided by 1440. For a local time at -180 and uf "AM"
  // (-240), UTC is local + 180/1440, and the result is one hour earlier than local.
  const base::TDateTime utc = local - base::LocalUtcOffsetMinutes(local) / 1440.0;
  return utc + minutos / 1440.0;
}

}  // namespace DUDeDFeUtil
