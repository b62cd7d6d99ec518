#pragma once

namespace app::demo {

// Compact NFe documents (no XML declaration) with the placeholders {CHAVE}, {CNF},
// {CUF}, {UF}, {SERIE}, {NNF}, {DHEMI}, {TPEMIS}, {CDV}, {TPAMB}, {CONTINGENCIA},
// {CNPJ}, {XNOME}, {XFANT} and {VNF}.
extern const char* const kNfceComQrCode;
extern const char* const kNfceSemQrCode;

}  // namespace app::demo
