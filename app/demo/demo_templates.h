#pragma once

namespace app::demo {

// The infNFe element of an NFC-e (namespace inherited from NFe) with the placeholders
// {CHAVE}, {CNF}, {CUF}, {UF}, {SERIE}, {NNF}, {DHEMI}, {TPEMIS}, {CDV}, {TPAMB},
// {CONTINGENCIA}, {CNPJ}, {IE}, {XNOME}, {XFANT}, {XPROD1} (the first item's description)
// and {VNF}.
extern const char* const kInfNFe;
// The signature block of the real note the template was made from, with {CHAVE}: it
// verifies nothing, and stands in where the demo is generated without signing.
extern const char* const kAssinaturaModelo;

}  // namespace app::demo
