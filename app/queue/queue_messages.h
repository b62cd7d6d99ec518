#pragma once
// The two messages the program leaves for the cloud service in its outbound queue,
// as JSON text. Their consumer reads them letter for letter, so the text is fixed:
// compact, members in a fixed order, pure ASCII.
#include <cstdint>
#include <string>

#include "app/core/modelo.h"
#include "base/datetime.h"

namespace app {

inline constexpr const char* kAcaoIntegrarNotaEletronica = "AC_INTEGRAR_NOTA_ELETRONICA";
inline constexpr const char* kAcaoAtualizarNumeracao = "AC_ATUALIZAR_NUMERACAO";

// One note to integrate; id is the message's own GUID text.
std::string MensagemIntegrarNotaEletronica(const TOstrelModeloNotaEletronica& nota, const std::string& id);

// One invalidated number of a series; agora is the local time the message is made.
std::string MensagemAtualizarNumeracao(const std::string& id_empresa, TNFCeAmbiente ambiente,
                                       const std::string& serie, std::int32_t numero, const std::string& path_xml,
                                       base::TDateTime agora);

}  // namespace app
