#pragma once
// Time-zone settings: where the UTC offset written into documents comes from. The
// DF-e component embeds one in its web-service settings; the process-wide one is what
// the XML writer reads.
#include <string>
#include <string_view>

#include "base/datetime.h"

enum TTimeZoneModoDeteccao { tzSistema, tzPCN, tzManual };

class TTimeZoneConf {
 public:
  TTimeZoneModoDeteccao ModoDeteccao() const { return FModoDeteccao; }
  void SetModoDeteccao(TTimeZoneModoDeteccao modo) { FModoDeteccao = modo; }
  // "+hh:mm" or "-hh:mm" (hours up to 14), or "Z"; empty for none. Other text raises
  // EDUDeException and keeps the previous value.
  const std::string& TimeZoneStr() const { return FTimeZoneStr; }
  void SetTimeZoneStr(std::string_view value);
  void Assign(const TTimeZoneConf& source) { *this = source; }

  // The offset text for a local time and a state (abbreviation or IBGE code): the
  // machine's own in tzSistema, the state's legal time in tzPCN (Brasília time for an
  // unknown state), TimeZoneStr in tzManual (the machine's own when it is empty).
  std::string OffsetText(base::TDateTime local, std::string_view uf) const;
  std::string OffsetText(base::TDateTime local, int codigoUF) const;

 private:
  TTimeZoneModoDeteccao FModoDeteccao = tzSistema;
  std::string FTimeZoneStr;
};

// The process-wide settings; not synchronised (all callers run on the GUI thread).
TTimeZoneConf& TimeZoneConfGlobal();
