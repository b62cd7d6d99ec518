/*
 * Works out the UTC offset text written into documents and the current time in the configured
 * zone. OffsetText picks the offset by mode. AgoraNoFusoConfigurado copies the given settings into
 * the process-wide instance, asks it for the offset, then shifts the machine's local time to that
 * offset.
 */
#include "nfe/util/timezone.h"

#include "base/exceptions.h"
#include "base/system.h"
#include "base/text.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/util/dfe_util.h"

namespace {

struct FusoUF {
  const char* sigla;
  int minutos;
};

// Legal time of the states off Brasília time. Brazil has kept no daylight saving
// time since 2019.
constexpr FusoUF kFusos[] = {{"AC", -300}, {"AM", -240}, {"MT", -240}, {"MS", -240}, {"RO", -240}, {"RR", -240}};

// Brasília time in minutes from UTC, used for any state not in kFusos.
constexpr int kBrasilia = -180;

}  // namespace

void TTimeZoneConf::SetTimeZoneStr(std::string_view value) {
  const std::string v = base::Trim(value);
  int minutos = 0;
  // The text is checked before it is stored, so a rejected text keeps the old value; an empty text
  // is stored without parsing.
  if (!v.empty() && !base::TryParseUtcOffset(v, minutos)) throw EDUDeException("Fuso horário inválido: " + v);
  FTimeZoneStr = v;
}

std::string TTimeZoneConf::OffsetText(base::TDateTime local, std::string_view uf) const {
  switch (FModoDeteccao) {
    case tzPCN:
      for (const FusoUF& f : kFusos) {
        if (base::SameText(uf, f.sigla)) return base::FormatUtcOffset(f.minutos);
      }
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
  return OffsetText(local, pcnConversao::cUFToUF(codigoUF));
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
  if (texto != "Z" && !base::TryParseUtcOffset(texto, minutos)) minutos = base::LocalUtcOffsetMinutes(local);
  // Local time minus the machine's offset, in days, is UTC; the target offset is then added. With
  // the machine at -180 and a state at -240, 12:00 local gives 15:00 UTC and then 11:00.
  const base::TDateTime utc = local - base::LocalUtcOffsetMinutes(local) / 1440.0;
  return utc + minutos / 1440.0;
}

}  // namespace DUDeDFeUtil
